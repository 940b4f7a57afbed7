/*
 * Drives CrashReporter end to end. A helper process, crash_child, installs the reporter's handlers
 * in a chosen directory and dies by a fatal signal, leaving a .dmp text report whose name and
 * contents are checked. Other tests construct a CrashReporter over a directory of dumps with a
 * KivFileUploader aimed at the demo server and expect it to pack the dumps into one zip at once,
 * start uploading, and delete the zip only after a successful upload. A failed or troubled upload
 * keeps the zip, new dumps join it on the next start, and a later good start sends it.
 */
#include "CrashReporter.h"
#include "DemoServer.h"
#include "DemoTroubleRequest.h"
#include "KivAppInfo.h"
#include "KivFileUploader.h"
#include "KivTestApp.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip/JlCompress.h>

class TstCrashReporter : public QObject
{
    Q_OBJECT

private:
    // Version and id go to every child and reporter and must appear verbatim in the dump and
    // archive names checked below.
    const QString m_version = QStringLiteral("4.4.5.0");
    const QString m_id = QStringLiteral("{5c3e0c1a-0000-4000-8000-00000000c0de}");
    DemoServer m_demo;

    // The case-sensitive filter lists only lower-case .dmp names, sorted by name, so a file like
    // notes.DMP is never counted.
    QStringList dumps(const QString &dir) const
    {
        return QDir(dir).entryList({QStringLiteral("*.dmp")}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    }

    // Runs a child that dies the given way with the reporter's handlers.
    bool crash(const QString &dir, const QString &how)
    {
        // The helper binary is expected beside the test binary; its four arguments are the way to
        // die, the dump directory, the version and the id.
        QProcess child;
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/crash_child"),
                    {how, dir, m_version, m_id});
        // A child still running after 20 seconds counts as failure, as does one that exits
        // normally, for example after too few arguments or an unknown way to die.
        if (!child.waitForFinished(20000))
            return false;
        return child.exitStatus() == QProcess::CrashExit;
    }

    // A dump of a crash in another directory, moved into dir (a crash in dir
    // itself would pack what it finds there first).
    bool crashInto(const QString &dir, const QString &how)
    {
        // The directory and anything left in it are removed when it goes out of scope.
        QTemporaryDir elsewhere;
        if (!crash(elsewhere.path(), how))
            return false;
        const QStringList files = dumps(elsewhere.path());
        // Exactly one dump is required, so the moved file is the one this crash wrote.
        return files.size() == 1 && QFile::rename(elsewhere.filePath(files.first()), dir + QLatin1Char('/') + files.first());
    }

    KivAppInfo info(const QString &key) const
    {
        // Only the key differs between tests; the server list address points at the demo server.
        return KivAppInfo(QStringLiteral("pavik"), m_version, 5368824, QString(), 1000045, key,
                          m_demo.url(QStringLiteral("/serverlist")).toString());
    }

private slots:
    void initTestCase() { QVERIFY(m_demo.isRunning()); }

    void fatalSignalLeavesDump_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("signal");
        QTest::newRow("segv") << "segv" << "signal: 11 SIGSEGV";
        QTest::newRow("abort") << "abort" << "signal: 6 SIGABRT";
        QTest::newRow("fpe") << "fpe" << "signal: 8 SIGFPE";
    }

    void fatalSignalLeavesDump()
    {
        QFETCH(QString, how);
        QFETCH(QString, signal);
        QTemporaryDir dir;
        const QString dumpDir = dir.filePath(QStringLiteral("app/dump")); // made at the crash, parents too
        QVERIFY(crash(dumpDir, how));
        const QStringList files = dumps(dumpDir);
        QCOMPARE(files.size(), 1);
        // The name joins a fixed prefix, the v-prefixed version, the braced id and a run of 17
        // digits; dots and braces are escaped for the pattern.
        const QRegularExpression name(QStringLiteral("^pavk_v4\\.4\\.5\\.0_\\{5c3e0c1a-0000-4000-8000-00000000c0de\\}_\\d{17}\\.dmp$"));
        QVERIFY2(name.match(files.first()).hasMatch(), qPrintable(files.first()));
        QFile dump(dumpDir + QLatin1Char('/') + files.first());
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QString text = QString::fromLocal8Bit(dump.readAll());
        // Each row names the signal line that must open the report, e.g. the fpe row raises SIGFPE
        // and expects "signal: 8 SIGFPE".
        QVERIFY(text.startsWith(signal));
        // Every section header must appear, and the "#1" entry requires at least two backtrace
        // frames.
        for (const char *part : {"\naddress: 0x", "\nthread: ", "\nregisters:\n  rip: 0x", "\nbacktrace:\n  #0 0x", "  #1 0x", "\nmodules:\n"})
            QVERIFY2(text.contains(QLatin1String(part)), part);
        QVERIFY(text.contains(QStringLiteral("crash_child")));
    }

    void nothingToReport()
    {
        QTemporaryDir dir;
        const KivAppInfo appInfo = info(DemoServer::uploadKey());
        // The uploader takes a non-const pointer, hence the cast of the const local.
        KivFileUploader uploader(const_cast<KivAppInfo *>(&appInfo));
        CrashReporter reporter(&uploader, dir.path(), m_version, m_id);
        // With no dumps, construction neither creates an archive nor starts an upload.
        QVERIFY(!reporter.isUploading());
        QVERIFY(!QFile::exists(reporter.archivePath()));
    }

    void dumpsAreZippedAndUploaded()
    {
        QTemporaryDir dir;
        QVERIFY(crash(dir.path(), QStringLiteral("segv")));
        QTest::qWait(2); // a later millisecond for the second name
        QVERIFY(crashInto(dir.path(), QStringLiteral("abort")));
        // An upper-case extension is not a dump: the reporter must leave this file in place, as
        // checked below.
        QFile other(dir.filePath(QStringLiteral("notes.DMP")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        const QStringList crashed = dumps(dir.path());
        QCOMPARE(crashed.size(), 2);

        m_demo.clearRequests();
        KivAppInfo appInfo = info(DemoServer::uploadKey());
        KivFileUploader uploader(&appInfo);
        // Construction alone packs the dumps and starts the upload; the checks that follow rely on
        // both having happened.
        CrashReporter reporter(&uploader, dir.path(), m_version, m_id);
        QCOMPARE(QFileInfo(reporter.archivePath()).fileName(),
                 QStringLiteral("pavk_dump_v4.4.5.0_{5c3e0c1a-0000-4000-8000-00000000c0de}.zip"));
        QVERIFY(dumps(dir.path()).isEmpty());
        QVERIFY(other.exists());
        QStringList packed = JlCompress::getFileList(reporter.archivePath());
        packed.sort();
        QCOMPARE(packed, crashed);
        QVERIFY(reporter.isUploading());

        // The zip is deleted only once the upload has ended successfully, after exactly one
        // /serverlist request.
        QTRY_VERIFY_WITH_TIMEOUT(!reporter.isUploading(), 15000);
        QVERIFY(!QFile::exists(reporter.archivePath()));
        QCOMPARE(m_demo.requests(QStringLiteral("/serverlist")).size(), 1);
    }

    void failedUploadKeepsArchiveAndAddsNewDumps()
    {
        QTemporaryDir dir;
        QVERIFY(crash(dir.path(), QStringLiteral("segv")));
        // A key that makes every upload through this uploader fail.
        KivAppInfo wrong = info(QStringLiteral("wrong.key00"));
        KivFileUploader refused(&wrong);
        QString archive;
        {
            // Scoping the reporter ends it before the archive is inspected, so the next start sees
            // only the kept file.
            CrashReporter reporter(&refused, dir.path(), m_version, m_id);
            archive = reporter.archivePath();
            QTRY_VERIFY_WITH_TIMEOUT(!reporter.isUploading(), 15000);
        }
        QVERIFY(QFile::exists(archive));
        QCOMPARE(JlCompress::getFileList(archive).size(), 1);

        QTest::qWait(2);
        QVERIFY(crashInto(dir.path(), QStringLiteral("abort")));
        {
            // The new dump is added to the kept archive rather than packed into a fresh one,
            // giving two entries.
            CrashReporter reporter(&refused, dir.path(), m_version, m_id);
            QTRY_VERIFY_WITH_TIMEOUT(!reporter.isUploading(), 15000);
        }
        QCOMPARE(JlCompress::getFileList(archive).size(), 2);
        QVERIFY(dumps(dir.path()).isEmpty());

        KivAppInfo right = info(DemoServer::uploadKey());
        KivFileUploader uploader(&right);
        CrashReporter reporter(&uploader, dir.path(), m_version, m_id);
        QVERIFY(reporter.isUploading()); // the archive alone, unchanged
        QTRY_VERIFY_WITH_TIMEOUT(!reporter.isUploading(), 15000);
        QVERIFY(!QFile::exists(archive));
    }

    void troubledUploadKeepsArchive_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("refused with 200") << QStringLiteral("error");
        QTest::newRow("503") << QStringLiteral("unavailable");
        QTest::newRow("cut half-way") << QStringLiteral("cut");
    }

    // The upload target fails the archive's transfer (its envelope says so,
    // it answers 503, or the connection drops half-way): the archive stays;
    // the next start sends it, and once that succeeded there is nothing to
    // send again.
    void troubledUploadKeepsArchive()
    {
        QFETCH(QString, mode);
        QTemporaryDir dir;
        QVERIFY(crash(dir.path(), QStringLiteral("segv")));
        KivAppInfo appInfo = info(DemoServer::uploadKey());
        KivFileUploader uploader(&appInfo);
        // Makes the demo server fail uploads in the row's mode; with a count of 1 only the first
        // attempt is expected to fail, since the second start succeeds.
        QVERIFY(demoTrouble(&m_demo, QStringLiteral("/upload/*"), mode, 1));
        QString archive;
        {
            CrashReporter reporter(&uploader, dir.path(), m_version, m_id);
            archive = reporter.archivePath();
            QVERIFY(reporter.isUploading());
            QTRY_VERIFY_WITH_TIMEOUT(!reporter.isUploading(), 30000);
        }
        QVERIFY2(QFile::exists(archive), qPrintable(mode));
        QCOMPARE(JlCompress::getFileList(archive).size(), 1);
        {
            // A second start with no new dumps still uploads the kept archive.
            CrashReporter reporter(&uploader, dir.path(), m_version, m_id);
            QVERIFY(reporter.isUploading());
            QTRY_VERIFY_WITH_TIMEOUT(!reporter.isUploading(), 30000);
        }
        QVERIFY(!QFile::exists(archive));
        CrashReporter after(&uploader, dir.path(), m_version, m_id);
        QVERIFY(!after.isUploading());
        // Clearing the mode returns the demo server to normal for later tests.
        QVERIFY(demoTrouble(&m_demo, QStringLiteral("/upload/*"), QString()));
    }
};

KIV_TEST_APP_MAIN(TstCrashReporter)
#include "tst_crashreporter.moc"
