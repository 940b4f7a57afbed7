#pragma once

// Shared set-up of the fuzz targets that use Qt: Qt's own messages are
// dropped (the readers log what they refuse), and a core application exists
// for the classes that need one.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace FuzzQt {

inline void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

inline void init(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    if (!QCoreApplication::instance())
        new QCoreApplication(*argc, *argv);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

} // namespace FuzzQt
