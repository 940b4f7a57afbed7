/*
 * Client side of the local-socket command link. connectToServer makes one socket on first use and
 * connects it synchronously, and sendCommand writes raw text to it. Incoming bytes are split into
 * lines by IPCLine and re-emitted as ipcCommandChanged.
 */
#include "IPCClient.h"

#include "IPCLine.h"

#include <QLocalSocket>

IPCClient::IPCClient(QObject *parent)
    : QObject(parent)
{
}

void IPCClient::setServerName(const QString &name)
{
    m_serverName = name;
}

bool IPCClient::connectToServer()
{
    if (!m_socket) {
        m_socket = new QLocalSocket(this);
        connect(m_socket, &QLocalSocket::disconnected, this, &IPCClient::disconnected);
        connect(m_socket, &QLocalSocket::readyRead, this, &IPCClient::onClientReadReady);
    }
    // A socket that is already connecting or connected is left as it is, and the call returns
    // false.
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        return false;
    m_socket->connectToServer(m_serverName, QIODevice::ReadWrite);
    return m_socket->waitForConnected(2000);
}

void IPCClient::sendCommand(const QString &text)
{
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        m_socket->write(text.toUtf8());
        m_socket->flush();
    }
}

bool IPCClient::waitForBytesWritten(int msecs)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    if (m_socket->bytesToWrite() == 0)
        return true;
    return m_socket->waitForBytesWritten(msecs);
}

void IPCClient::onClientReadReady()
{
    bool overflow = false;
    // Lines parsed before an overlong one are still emitted before the socket is aborted.
    const QList<IPCLine> lines = IPCLine::readAll(m_socket, &overflow);
    for (const IPCLine &line : lines)
        emit ipcCommandChanged(line.code, QVariant(line.value));
    if (overflow)
        m_socket->abort(); // a peer sending overlong lines is dropped
}
