#include "KivLogFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstKivLogFile : public QObject
{
    Q_OBJECT

private slots:
    // The log folder is missing when the file is set (gone, or not yet
    // writable): lines are refused, and written again once the folder is
    // back.
    void resumesWhenTheFolderIsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("later/kiv.log"));
        KivLogFile file;
        QVERIFY(!file.setLogFile(path));
        QVERIFY(!file.write(KivLog::Warning, nullptr, 0, QStringLiteral("lost")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("later")));
        QTRY_VERIFY_WITH_TIMEOUT(file.write(KivLog::Warning, nullptr, 0, QStringLiteral("中文 back")), 10000);
        QVERIFY(file.write(KivLog::Warning, nullptr, 0, QStringLiteral("next")));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(text.endsWith("next\n"));
        QVERIFY(text.contains(QStringLiteral("中文 back\n").toLocal8Bit()));
    }

    // A full disk: each line is refused, none crashes or blocks, and the
    // file keeps being tried.
    void fullDiskRefusesLines()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        KivLogFile file;
        QVERIFY(file.setLogFile(QStringLiteral("/dev/full")));
        const QString long_(100000, QLatin1Char('x'));
        for (int i = 0; i < 100; ++i)
            QVERIFY(!file.write(KivLog::Warning, nullptr, 0, i % 2 ? long_ : QStringLiteral("short")));
    }
};

QTEST_GUILESS_MAIN(TstKivLogFile)
#include "tst_kivlogfile.moc"
