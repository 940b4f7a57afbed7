#ifndef LOCALSERVER_H
#define LOCALSERVER_H

#include <QObject>
#include <QString>

class QLocalSocket;

// The host's end of the control channel: it connects to the main program's
// control socket, hands every command line to the player library and writes
// the library's replies back. The process ends when the channel drops.
class LocalServer : public QObject
{
    Q_OBJECT
public:
    using WriteCmd = void (*)(const char *code, const char *value);

    explicit LocalServer(WriteCmd writeCmd, QObject *parent = nullptr);

    // starts connecting; the process exits 12 unless connected 10,000 ms later
    void connectToMain(const QString &name);
    // formats a library reply; callable from any thread
    void reply(const char *name, const char *value);

signals:
    void writeCommand(const QString &text);

public slots:
    void onCtrlSocketReadyRead();
    void onDisconnected();
    void delayCheckStatus();
    void onWriteCommand(const QString &text);

private:
    void handleLine(const QString &line);

    QLocalSocket *m_socket = nullptr;
    QString m_name;
    WriteCmd m_writeCmd;
};

#endif // LOCALSERVER_H
