/*
 * Collects crash dumps and sends them on. Construction installs the fatal-signal handler with the
 * dump folder and file-name prefix. It then packs any .dmp files left from earlier runs into one
 * zip, and if that zip exists a ReporterWorker uploads it on the object's own thread. The worker's
 * workFinished signal and the destructor both lead to stopWork(), which drops the worker and joins
 * the thread.
 */
#include "CrashReporter.h"

#include "AppContext.h"
#include "FatalSignalHandler.h"
#include "KivAppInfo.h"
#include "ReporterWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <quazip/JlCompress.h>
#include <quazip/quazip.h>

CrashReporter::CrashReporter(KivFileUploader *uploader, QObject *parent)
    : QObject(parent)
{
    AppContext *app = AppContext::instance();
    KivAppInfo *info = app ? app->appInfo() : nullptr;
    // Without a registered context the dump folder is "dump/" beside the executable, and version
    // and installation id are empty.
    m_dumpDir = (app ? app->appDir() : QCoreApplication::applicationDirPath() + QLatin1Char('/')) + QStringLiteral("dump/");
    start(uploader, info ? info->version : QString(), info ? info->installationId : QString());
}

CrashReporter::CrashReporter(KivFileUploader *uploader, const QString &dumpDir, const QString &version,
                             const QString &installationId, QObject *parent)
    : QObject(parent)
    , m_dumpDir(dumpDir.endsWith(QLatin1Char('/')) ? dumpDir : dumpDir + QLatin1Char('/'))
{
    start(uploader, version, installationId);
}

CrashReporter::~CrashReporter()
{
    stopWork();
}

QString CrashReporter::dumpPrefix() const
{
    return m_dumpDir + QStringLiteral("pavk_v") + m_namePart + QLatin1Char('_');
}

void CrashReporter::start(KivFileUploader *uploader, const QString &version, const QString &installationId)
{
    // Example: version 2.3 and installation id abc give the archive pavk_dump_v2.3_abc.zip and
    // dump names starting pavk_v2.3_abc_.
    m_namePart = version + QLatin1Char('_') + installationId;
    m_archivePath = m_dumpDir + QStringLiteral("pavk_dump_v") + m_namePart + QStringLiteral(".zip");
    FatalSignalHandler::install(m_dumpDir, QFileInfo(dumpPrefix()).fileName());

    archiveDumps();
    // Upload starts only when there is an archive: one just packed, or one kept from an earlier
    // start whose upload did not finish.
    if (!QFileInfo::exists(m_archivePath))
        return;
    m_worker = new ReporterWorker(m_archivePath, uploader);
    m_worker->moveToThread(&m_thread);
    // startWork runs on the new thread when it starts, because the worker was moved there first.
    connect(&m_thread, &QThread::started, m_worker, &ReporterWorker::startWork);
    connect(m_worker, &ReporterWorker::workFinished, this, &CrashReporter::stopWork);
    m_thread.start(QThread::InheritPriority);
}

bool CrashReporter::archiveDumps()
{
    QStringList dumps;
    const QFileInfoList files = QDir(m_dumpDir).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo &file : files) {
        if (file.suffix() == QLatin1String("dmp"))
            dumps << file.absoluteFilePath();
    }
    if (dumps.isEmpty())
        return true;

    bool packed;
    if (QFileInfo::exists(m_archivePath)) {
        // An archive whose upload failed keeps its dumps: add the new ones.
        QuaZip zip(m_archivePath);
        // Each file is added only while the previous additions succeeded; the first failure skips
        // the rest.
        packed = zip.open(QuaZip::mdAdd);
        for (const QString &dump : qAsConst(dumps)) {
            if (packed)
                packed = JlCompress::compressFile(&zip, dump, QFileInfo(dump).fileName());
        }
        zip.close();
        // A zip error raised while closing also counts as a failure.
        packed = packed && zip.getZipError() == 0;
    } else {
        packed = JlCompress::compressFiles(m_archivePath, dumps);
    }
    if (!packed)
        return false;
    // Dumps are removed only after packing succeeded, so a failed pack leaves them for the next
    // start.
    for (const QString &dump : qAsConst(dumps))
        QFile::remove(dump);
    return true;
}

void CrashReporter::stopWork()
{
    if (m_worker) {
        m_worker->deleteLater();
        m_worker = nullptr;
    }
    // Waiting makes the thread end before the object and its QThread member are destroyed.
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
}
