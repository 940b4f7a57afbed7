/*
 * Builds take paths under the application directory and keeps an empty "<take>.pending" file
 * beside a take while its upload is open. Every marker name comes from markerOf, which is the
 * take's path plus the suffix, and cleanUp relies on this when it chops the suffix off again.
 * cleanUp first drops markers whose take is gone, then removes old takes that have no marker.
 */
#include "TakeFolder.h"

#include "KivApp.h"
#include "KvLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const kPendingSuffix = ".pending";

QString markerOf(const QString &take)
{
    return take + QLatin1String(kPendingSuffix);
}

} // namespace

QString TakeFolder::path()
{
    const KivApp *app = KivApp::instance();
    // The fallback adds the '/' that applicationDirPath() lacks, because "temp/..." is appended
    // directly.
    const QString appDir = app ? app->appDir() : QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return appDir + QStringLiteral("temp/questionRecord/");
}

QStringList TakeFolder::takeNameFilters()
{
    return {QStringLiteral("*.mp4"), QStringLiteral("*.aac"), QStringLiteral("*.mp3")};
}

QString TakeFolder::newTakePath(const QString &extension, const QStringList &alsoTaken)
{
    const QString dir = path();
    // mkpath creates every missing parent; its result is not checked.
    QDir().mkpath(dir);
    const QString stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const auto taken = [&](const QString &name) {
        if (QFile::exists(dir + name + QLatin1Char('.') + extension))
            return true;
        for (const QString &other : alsoTaken)
            if (QFile::exists(dir + name + QLatin1Char('.') + other))
                return true;
        return false;
    };
    // Suffixes count up until no file with that name exists under the given extension or any of
    // alsoTaken. For example, if "<stem>.mp4" or "<stem>.aac" exists, "<stem>_1" is tried next.
    QString name = stem;
    for (int n = 1; taken(name); ++n)
        name = QStringLiteral("%1_%2").arg(stem).arg(n);
    return dir + name + QLatin1Char('.') + extension;
}

void TakeFolder::markPending(const QString &take)
{
    if (take.isEmpty())
        return;
    QFile marker(markerOf(take));
    // Opening for writing creates an empty marker; the QFile destructor closes it. A failure is
    // only logged, and the caller cannot tell.
    if (!marker.open(QIODevice::WriteOnly))
        KV_WARN("take not marked as sent: %s (%s)", qUtf8Printable(take), qUtf8Printable(marker.errorString()));
}

void TakeFolder::clearPending(const QString &take)
{
    if (!take.isEmpty())
        QFile::remove(markerOf(take));
}

bool TakeFolder::isPending(const QString &take)
{
    // An empty take is refused because markerOf("") would name ".pending" in the working
    // directory.
    return !take.isEmpty() && QFile::exists(markerOf(take));
}

QStringList TakeFolder::cleanUp(const QString &folder, int maxAgeDays, const QDateTime &now)
{
    QStringList removed;
    QDir dir(folder);
    if (!dir.exists())
        return removed;
    // With the default of 7 days, a take last written exactly at the limit is kept, since only
    // times before it go.
    const QDateTime limit = now.addDays(-maxAgeDays);

    // markers whose take has gone (sent and deleted by its host)
    const QFileInfoList markers =
        dir.entryInfoList({QStringLiteral("*") + QLatin1String(kPendingSuffix)}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &marker : markers) {
        // "/dir/a.mp4.pending" loses its 8-character suffix and gives "/dir/a.mp4".
        const QString take = marker.absoluteFilePath().chopped(int(qstrlen(kPendingSuffix)));
        if (!QFileInfo::exists(take))
            QFile::remove(marker.absoluteFilePath());
    }

    const QFileInfoList takes = dir.entryInfoList(takeNameFilters(), QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &take : takes) {
        if (take.lastModified() >= limit)
            continue;
        const QString file = take.absoluteFilePath();
        if (isPending(file)) {
            KV_TRACE("old take kept, its upload is pending: %s", qUtf8Printable(file));
            continue;
        }
        // Only takes that were actually removed are returned; a failed removal is logged and left
        // in place.
        if (QFile::remove(file)) {
            KV_TRACE("old take removed: %s (%lld bytes, last written %s)", qUtf8Printable(file), take.size(),
                     qUtf8Printable(take.lastModified().toString(Qt::ISODate)));
            removed << file;
        } else {
            KV_WARN("old take not removed: %s", qUtf8Printable(file));
        }
    }
    return removed;
}
