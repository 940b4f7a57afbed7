#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class KivFileUploader;
class ReporterWorker;

// Writes a dump into the application's "dump/" folder when the program dies
// of a fatal signal; at the next start packs the dumps into one archive and
// uploads it on a thread of its own.
class CrashReporter : public QObject
{
    Q_OBJECT

public:
    // Uses the running application's directory and application-info record.
    explicit CrashReporter(KivFileUploader *uploader, QObject *parent = nullptr);
    // Uses the given dump directory, version and installation id.
    CrashReporter(KivFileUploader *uploader, const QString &dumpDir, const QString &version,
                  const QString &installationId, QObject *parent = nullptr);
    ~CrashReporter() override;

    QString dumpDir() const { return m_dumpDir; }
    QString archivePath() const { return m_archivePath; }
    // The start of every dump file's name, directory included.
    QString dumpPrefix() const;
    bool isUploading() const { return m_worker != nullptr; }

    // Packs the dumps of the dump directory into the archive, adding them to
    // an archive left by an earlier start. True when there was nothing to
    // pack or everything was packed and the dumps were removed.
    bool archiveDumps();

public slots:
    void stopWork();

private:
    void start(KivFileUploader *uploader, const QString &version, const QString &installationId);

    QThread m_thread;
    ReporterWorker *m_worker = nullptr;
    QString m_dumpDir;
    QString m_archivePath;
    QString m_namePart;
};
