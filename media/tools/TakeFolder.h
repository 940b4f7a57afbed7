#ifndef TAKEFOLDER_H
#define TAKEFOLDER_H

#include <QDateTime>
#include <QString>
#include <QStringList>

// The folder that both recorders write their takes into (application
// directory + "/temp/questionRecord/"), and what is kept there.
//
// A take the teacher has sent carries a marker beside it ("<take>.pending")
// until the recorder lets go of the take (a new take, or the bar reset after
// the upload or by the teacher). Old takes are removed at start: a take
// whose file has not been written for MaxAgeDays and that carries no marker
// goes, whatever left it behind (given up, closed during a take, a crash).
// A take with a marker stays until it is sent or given up.
class TakeFolder
{
public:
    static constexpr int MaxAgeDays = 7;

    // The folder, with a trailing "/".
    static QString path();
    // A new file in the folder named after the local time ("yyyyMMddhhmmss")
    // with the given extension; a name that is taken gets "_1", "_2", ... (a
    // name also counts as taken under each of alsoTaken's extensions).
    static QString newTakePath(const QString &extension, const QStringList &alsoTaken = QStringList());

    // The marker of a take whose upload is under way or failed.
    static void markPending(const QString &take);
    static void clearPending(const QString &take);
    static bool isPending(const QString &take);

    // Removes, in the folder, takes older than maxAgeDays without a marker
    // and markers without a take; logs each removal and each old take kept
    // for its upload. Returns the removed takes' paths.
    static QStringList cleanUp(const QString &folder = path(), int maxAgeDays = MaxAgeDays,
                               const QDateTime &now = QDateTime::currentDateTime());

    // The file names of takes ("*.mp4", "*.aac", "*.mp3").
    static QStringList takeNameFilters();
};

#endif // TAKEFOLDER_H
