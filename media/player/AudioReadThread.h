#ifndef AUDIOREADTHREAD_H
#define AUDIOREADTHREAD_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// Listens on the player's audio socket (control socket name + "_audio") and
// passes every chunk of sound the host writes to the data callback. Lives on
// its own thread: every slot runs there.
class AudioReadThread : public QObject
{
    Q_OBJECT
public:
    using DataCallback = std::function<void(const QByteArray &data)>;

    explicit AudioReadThread(QObject *parent = nullptr);
    ~AudioReadThread() override;

    void setServerName(const QString &name);
    void setDataCallback(const DataCallback &callback);
    void close();

public slots:
    void start();
    // closes the server and listens again under another name
    void restart(const QString &name);
    void onNewConnection();
    void onReadyRead();

private:
    QString m_serverName;
    DataCallback m_callback;
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_socket = nullptr;
};

#endif // AUDIOREADTHREAD_H
