/*
 * Server side of the same line protocol. start() creates the QLocalServer once and listens. Each
 * new connection becomes the control socket that sendCommand writes to, and lines from any peer
 * become ipcCommandChanged. stop() aborts the control socket and schedules the server for
 * deletion, so a later start() builds a fresh server.
 */
#include "IPCServer.h"

#include "IPCLine.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

IPCServer::IPCServer(QObject *parent)
    : QObject(parent)
{
}

void IPCServer::setServerName(const QString &name)
{
    m_serverName = name;
}

bool IPCServer::start()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &IPCServer::onNewConnection);
    }
    return m_server->listen(m_serverName);
}

bool IPCServer::isListening() const
{
    return m_server && m_server->isListening();
}

void IPCServer::stop()
{
    if (m_ctrlSocket) {
        if (m_ctrlSocket->isOpen())
            m_ctrlSocket->abort();
        m_ctrlSocket = nullptr;
        qDebug() << "ctrl socket stop.";
    }
    if (m_server) {
        if (m_server->isListening())
            m_server->close();
        m_server->deleteLater();
        // Clearing the pointer makes the next start() create a new server; sockets parented to the
        // old server are deleted along with it.
        m_server = nullptr;
        qDebug() << "m_Server close.";
    }
}

void IPCServer::sendCommand(const QString &text)
{
    if (m_ctrlSocket && m_ctrlSocket->state() == QLocalSocket::ConnectedState) {
        // Characters outside Latin-1 become '?'.
        m_ctrlSocket->write(text.toLatin1());
        m_ctrlSocket->flush();
        qDebug() << "main send cmd: " << text;
    }
}

void IPCServer::onNewConnection()
{
    if (!m_server || !m_server->hasPendingConnections())
        return;
    // The earlier peer's socket stays a child of the server.
    m_ctrlSocket = m_server->nextPendingConnection();
    connect(m_ctrlSocket, &QLocalSocket::readyRead, this, &IPCServer::onCtrlSocketReadyRead);
    emit IPCServerReady();
    qDebug() << "ctrl socket connected.";
}

void IPCServer::onCtrlSocketReadyRead()
{
    // Lines are read from whichever peer signalled: a replaced peer's last
    // lines still arrive.
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    // A direct call has no sender, so the current control socket is read instead.
    if (!socket)
        socket = m_ctrlSocket;
    bool overflow = false;
    const QList<IPCLine> lines = IPCLine::readAll(socket, &overflow);
    for (const IPCLine &line : lines) {
        qDebug() << "main recv cmd, " << line.text;
        emit ipcCommandChanged(line.code, QVariant(line.value));
    }
    if (overflow && socket) {
        qDebug() << "ctrl socket sent an overlong line: dropped";
        socket->abort();
    }
}
