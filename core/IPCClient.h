#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class QLocalSocket;

// Connects to a named local socket; each received line becomes
// ipcCommandChanged(code, value).
class IPCClient : public QObject
{
    Q_OBJECT
public:
    explicit IPCClient(QObject *parent = nullptr);

    void setServerName(const QString &name);
    // Blocks up to 2000 ms; false when no server answers in time.
    bool connectToServer();
    // Written as UTF-8, unchanged: the caller adds the line end.
    void sendCommand(const QString &text);
    // Blocks until everything sent has reached the peer's socket, or the time is out.
    bool waitForBytesWritten(int msecs = 2000);

signals:
    void connected();
    void disconnected();
    void ipcCommandChanged(const QString &command, const QVariant &value);

public slots:
    void onClientReadReady();

private:
    QString m_serverName;
    QLocalSocket *m_socket = nullptr;
};
