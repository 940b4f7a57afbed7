// The settings file as read at start: the file is opened, its values read
// (a malformed serialized value among them) and one written back.
#include "FuzzQt.h"
#include "KivConfig.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pavik.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    {
        KivConfig config(path);
        for (const char *key : {"app.multi", "kivid.uuid", "log.path", "cache.file", "login.account"})
            config.value(QString::fromLatin1(key), QStringLiteral("default"));
        config.setValue(QStringLiteral("kivid.uuid"), QStringLiteral("{0}"));
    }
    QFile::remove(path);
    return 0;
}
