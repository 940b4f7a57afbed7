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

QList<IPCLine> IPCLine::readAll(QIODevice *device, bool *overflow)
{
    QList<IPCLine> lines;
    if (overflow)
        *overflow = false;
    if (!device)
        return lines;
    while (device->canReadLine()) {
        // a line's end within the first kMaxLength bytes, or the line is too long
        const QByteArray line = device->readLine(kMaxLength + 1);
        if (line.size() > kMaxLength || !line.endsWith('\n')) {
            if (overflow)
                *overflow = true;
            return lines;
        }
        lines.append(parse(line));
    }
    if (device->bytesAvailable() >= kMaxLength) {
        // the unfinished line is already too long
        if (overflow)
            *overflow = true;
    }
    return lines;
}
