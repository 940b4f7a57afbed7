#include "IPCLine.h"

#include <QIODevice>
#include <QList>
#include <QStringList>

IPCLine IPCLine::parse(const QByteArray &line)
{
    IPCLine result;
    result.text = QString::fromUtf8(line).trimmed();
    const QStringList parts = result.text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    result.code = parts.value(0);
    if (parts.size() == 2)
        result.value = parts.at(1);
    return result;
}

QList<IPCLine> IPCLine::readAll(QIODevice *device)
{
    QList<IPCLine> lines;
    while (device && device->canReadLine())
        lines.append(parse(device->readLine()));
    return lines;
}
