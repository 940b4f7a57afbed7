/*
 * Connects to the main program's control socket, splits each incoming line into a code and a value
 * for the library's write_cmd, and sends the library's replies back. reply() may run on any
 * thread: it emits writeCommand, and the queued self-connection delivers it on this object's
 * thread, where the socket is written. Both a connection still missing after 10 s and a disconnect
 * end the process through QCoreApplication::exit.
 */
#include "LocalServer.h"
#include "PlayerExitCode.h"

#include "IPCLine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocalSocket>
#include <QStringList>
#include <QTimer>

LocalServer::LocalServer(WriteCmd writeCmd, QObject *parent)
    : QObject(parent)
    , m_socket(new QLocalSocket(this))
    , m_writeCmd(writeCmd)
{
    // Queued, so that onWriteCommand runs on this object's thread even when reply() was called
    // from a library thread.
    connect(this, &LocalServer::writeCommand, this, &LocalServer::onWriteCommand, Qt::QueuedConnection);
    connect(m_socket, &QLocalSocket::disconnected, this, &LocalServer::onDisconnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &LocalServer::onCtrlSocketReadyRead);
}

void LocalServer::connectToMain(const QString &name)
{
    m_name = name;
    m_socket->connectToServer(name, QIODevice::ReadWrite);
    QTimer::singleShot(10000, this, &LocalServer::delayCheckStatus);
}

void LocalServer::delayCheckStatus()
{
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        qDebug() << "connect to main process timeout.";
        QCoreApplication::exit(PlayerExit_ConnectTimeout);
    }
}

void LocalServer::onDisconnected()
{
    qDebug() << "disconnect from main process.";
    QCoreApplication::exit(PlayerExit_Disconnected);
}

void LocalServer::onCtrlSocketReadyRead()
{
    // every complete line is one command; an incomplete tail waits in the
    // socket's buffer for the rest of its line. A peer sending a line longer
    // than any command is dropped (the host then ends, as on a disconnect).
    bool overflow = false;
    const QList<IPCLine> lines = IPCLine::readAll(m_socket, &overflow);
    // Complete lines read before an overlong one are still handed on before the socket is aborted.
    for (const IPCLine &line : lines)
        handleLine(line.text);
    if (overflow) {
        qDebug() << "overlong control line: disconnecting";
        m_socket->abort();
    }
}

void LocalServer::handleLine(const QString &line)
{
    qDebug().noquote() << "player recv cmd, " + line;
    // Only the first two space-separated parts count; further parts and unknown codes are ignored.
    const QStringList parts = line.split(QLatin1Char(' '));
    const QString code = parts.value(0);
    const QByteArray value = parts.value(1).toUtf8();
    if (code == QLatin1String("001")) {
        if (!value.isEmpty())
            m_writeCmd("001", value.constData());
    } else if (code == QLatin1String("002")) {
        m_writeCmd("002", nullptr);
    } else if (code == QLatin1String("003")) {
        // A value is passed whenever a second part exists, even an empty one: "003" gives null,
        // "003 " gives an empty string.
        m_writeCmd("003", parts.size() > 1 ? value.constData() : nullptr);
    }
}

void LocalServer::reply(const char *name, const char *value)
{
    // A null name or value becomes empty: reply("x", nullptr) sends "x " followed by CR LF.
    const QString text = QString::fromUtf8(name ? name : "") + QLatin1Char(' ')
        + QString::fromUtf8(value ? value : "") + QLatin1String("\r\n");
    qDebug().noquote() << "------------> " + text.trimmed();
    emit writeCommand(text);
}

void LocalServer::onWriteCommand(const QString &text)
{
    // Replies that arrive while not connected are dropped, not kept.
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return;
    qDebug().noquote() << "player send cmd, " + text.trimmed();
    m_socket->write(text.toLatin1());
    m_socket->flush();
}
