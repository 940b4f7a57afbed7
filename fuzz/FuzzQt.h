#pragma once

// Shared set-up of the fuzz targets that use Qt: Qt's own messages are
// dropped (the readers log what they refuse), temporary files live in memory
// where the machine offers it, and a core application exists for the classes
// that need one.

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace FuzzQt {

inline void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

inline void init(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    // Settings and databases are written with a sync to disk each time: in
    // memory, a target runs many times faster.
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    if (!QCoreApplication::instance())
        new QCoreApplication(*argc, *argv);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

} // namespace FuzzQt
