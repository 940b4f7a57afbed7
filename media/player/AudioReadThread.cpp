/*
 * Serves one local socket under a set name and hands each chunk read from its current client to
 * the data callback. start() needs a name from setServerName() or restart(). A new client replaces
 * the one before it, and close() drops both the socket and the server, so start() can run again.
 */
#include "AudioReadThread.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

AudioReadThread::AudioReadThread(QObject *parent)
    : QObject(parent)
{
}

AudioReadThread::~AudioReadThread()
{
    close();
}

void AudioReadThread::setServerName(const QString &name)
{
    m_serverName = name;
}

void AudioReadThread::setDataCallback(const DataCallback &callback)
{
    m_callback = callback;
}

void AudioReadThread::start()
{
    // Does nothing while a server exists or when no name is set; restart() closes first so that it
    // can listen anew.
    if (m_server || m_serverName.isEmpty())
        return;
    m_server = new QLocalServer(this);
    QLocalServer::removeServer(m_serverName); // a socket file left by a killed program
    if (m_server->listen(m_serverName))
        connect(m_server, &QLocalServer::newConnection, this, &AudioReadThread::onNewConnection);
    else
        qDebug() << "audio server listen failed:" << m_server->errorString();
}

void AudioReadThread::restart(const QString &name)
{
    close();
    m_serverName = name;
    start();
}

void AudioReadThread::onNewConnection()
{
    QLocalSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    // Only the newest client counts; the earlier one is deleted from the event loop rather than at
    // once.
    if (m_socket)
        m_socket->deleteLater();
    m_socket = socket;
    connect(m_socket, &QLocalSocket::readyRead, this, &AudioReadThread::onReadyRead);
}

void AudioReadThread::onReadyRead()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket)
        return;
    const QByteArray data = socket->readAll();
    // sound of an earlier connection is dropped
    if (socket == m_socket && m_callback && !data.isEmpty())
        m_callback(data);
}

void AudioReadThread::close()
{
    if (m_socket) {
        // abort() disconnects at once and drops unread data, so nothing more from this client
        // reaches the callback.
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}
