#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class QLocalServer;
class QLocalSocket;

// Listens on a named local socket and talks to the peer that connected last.
// Each received line becomes ipcCommandChanged(code, value).
class IPCServer : public QObject
{
    Q_OBJECT
public:
    explicit IPCServer(QObject *parent = nullptr);

    void setServerName(const QString &name);
    QString serverName() const { return m_serverName; }
    bool start();
    void stop();
    // Written as Latin-1, unchanged: the caller adds the line end.
    void sendCommand(const QString &text);
    bool isListening() const;

signals:
    void IPCServerReady();
    void IPCPauseChanged(const QString &value);
    void ipcCommandChanged(const QString &command, const QVariant &value);

public slots:
    void onNewConnection();
    void onCtrlSocketReadyRead();

private:
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_ctrlSocket = nullptr;
    QString m_serverName;
};
