/*
 * Tests FileCache paths and FileDownloader against a local HTTP server whose routes serve a fixed
 * 1000-byte body in several ways: with a length, chunked, cut short, empty, empty only on the
 * first request, and through redirects. The download helper sets url and target, starts the
 * downloader and collects its result signal, so each test checks the result flag, message, number
 * of results and the files left behind. Targets usually end in .temp, which finishFile drops, and
 * a failed download must leave no temporary file. Further tests cover refused schemes, per-kind
 * size bounds enforced while bytes arrive, and the same rules with a borrowed network manager.
 */
#include "FileCache.h"
#include "FileDownloader.h"
#include "HttpFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TstFileCache : public QObject
{
    Q_OBJECT

private:
    HttpFixture m_server;
    QTemporaryDir m_dir;
    QByteArray m_body;
    // Counts requests to /emptyonce so only the first gets an empty body; shortBodyAskedOnceMore
    // resets it.
    int m_emptyOnceAsked = 0;

    // What one download produced: the first result's flag and message, plus how many result and
    // progress signals were seen.
    struct Run
    {
        bool ok = false;
        QString message;
        int results = 0;
        int progress = 0;
    };

    Run download(FileDownloader &d, const QString &url, const QString &path)
    {
        d.setUrl(url);
        d.setFilePath(path);
        QSignalSpy result(&d, &FileDownloader::result);
        QSignalSpy progress(&d, &FileDownloader::downloadProgress);
        d.start();
        Run run;
        // A result emitted inside start() is already in the spy, and waiting for another would run
        // into the 60-second timeout; on timeout the returned Run has zero results, so the
        // callers' checks fail.
        if (result.isEmpty() && !result.wait(60000))
            return run;
        QTest::qWait(50); // a second result would follow at once
        run.results = result.size();
        run.ok = result.first().at(0).toBool();
        run.message = result.first().at(1).toString();
        run.progress = progress.size();
        return run;
    }

private slots:
    void initTestCase()
    {
        // The body cycles through a to z, 1000 bytes in all: 38 full alphabets followed by a to l.
        for (int i = 0; i < 1000; ++i)
            m_body.append(char('a' + i % 26));
        m_server.get("/sized", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_body.toStdString(), "application/octet-stream");
        });
        m_server.get("/chunked", [this](const httplib::Request &, httplib::Response &res) {
            const std::string body = m_body.toStdString();
            res.set_chunked_content_provider("application/octet-stream",
                                             [body](size_t offset, httplib::DataSink &sink) {
                                                 // Sends at most 300 bytes per call with no length
                                                 // header: 300, 300, 300 and 100 bytes, then the next
                                                 // call ends the stream.
                                                 if (offset < body.size())
                                                     sink.write(body.data() + offset, qMin<size_t>(300, body.size() - offset));
                                                 else
                                                     sink.done();
                                                 return true;
                                             });
        });
        m_server.get("/cut", [this](const httplib::Request &, httplib::Response &res) {
            const std::string body = m_body.toStdString();
            // Declares the full 1000-byte length but writes only the first 500 bytes; returning
            // false on the next call drops the connection.
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [body](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset > 0)
                                             return false; // the connection drops half-way
                                         sink.write(body.data(), body.size() / 2);
                                         return true;
                                     });
        });
        m_server.get("/empty", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("", "application/octet-stream");
        });
        m_server.get("/emptyonce", [this](const httplib::Request &, httplib::Response &res) {
            // Post-increment makes only the first request empty; every later one gets the full
            // body.
            res.set_content(m_emptyOnceAsked++ == 0 ? std::string() : m_body.toStdString(), "application/octet-stream");
        });
        m_server.get("/hop", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/sized"); });
        m_server.get("/loop", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/loop"); });
        m_server.get("/tofile", [](const httplib::Request &, httplib::Response &res) {
            // Points a redirect at a local file so the refusal of non-web schemes is also tested
            // on the redirect path.
            res.set_redirect("file:///etc/hostname");
        });
        // The size tests pass bytes and chunked queries to this route and read fillerSent to see
        // how much it sent.
        m_server.filler("/filler");
        QVERIFY(m_server.start());
    }

    void cachePaths()
    {
        FileCache cache(m_dir.filePath(QStringLiteral("cache")));
        const QString url = QStringLiteral("https://Media.Example/Chat/A%20Voice.MP3");
        const QString path = cache.filePath(url);
        // Paths ignore URL case: the lower-cased URL maps to the same file.
        QCOMPARE(path, cache.filePath(url.toLower()));
        const QString h = QString::fromLatin1(QCryptographicHash::hash(url.toLower().toLocal8Bit(), QCryptographicHash::Md5).toHex());
        // Expected layout: the MD5 hex of the lower-cased URL split into 1, 2 and 4 characters as
        // nested folders, then the decoded, lower-cased file name, so A%20Voice.MP3 becomes "a
        // voice.mp3"; directory() must end with a separator, since nothing is inserted after it.
        QCOMPARE(path, cache.directory() + h.left(1) + '/' + h.mid(1, 2) + '/' + h.mid(3, 4) + QStringLiteral("/a voice.mp3"));
        // filePath only computes the path and creates no folders.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
        QVERIFY(!cache.contains(url));

        QVERIFY(cache.save(url, QByteArrayLiteral("voice")));
        QVERIFY(cache.contains(url));
        // save writes through a .temp file that must be gone afterwards.
        QVERIFY(!QFile::exists(path + QStringLiteral(".temp")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArrayLiteral("voice"));

        QVERIFY(cache.save(url, QByteArray())); // replaced by an empty file
        QCOMPARE(QFileInfo(path).size(), 0);

        // The missing closing bracket makes the URL unparsable, so every cache call yields an
        // empty path or false.
        const QString invalid = QStringLiteral("http://[::1");
        QVERIFY(cache.filePath(invalid).isEmpty());
        QVERIFY(cache.preparePath(invalid).isEmpty());
        QVERIFY(!cache.save(invalid, QByteArrayLiteral("x")));
        QVERIFY(!cache.contains(invalid));

        const QString other = QStringLiteral("https://media.example/b.png");
        // Unlike filePath, preparePath also creates the parent folders.
        const QString prepared = cache.preparePath(other);
        QCOMPARE(prepared, cache.filePath(other));
        QVERIFY(QFileInfo(QFileInfo(prepared).path()).isDir());
    }

    void downloads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::newRow("with length") << "/sized" << true << "";
        QTest::newRow("chunked without length") << "/chunked" << true << "";
        QTest::newRow("one redirect") << "/hop" << true << "";
        // The cut body, the redirect loop and an unreachable host all report code 402, while a
        // body that stays empty reports code 400.
        QTest::newRow("cut short") << "/cut" << false << QStringLiteral("网络超时！code 402");
        QTest::newRow("empty body") << "/empty" << false << QStringLiteral("网络超时！code 400");
        QTest::newRow("endless redirects") << "/loop" << false << QStringLiteral("网络超时！code 402");
    }

    void downloads()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        const QString target = m_dir.filePath(QStringLiteral("a.mp3"));
        QFile::remove(target);
        FileDownloader d;
        // The download goes to a .temp name; on success finishFile renames it to target and
        // updates filePath().
        const Run run = download(d, m_server.url(path), target + QStringLiteral(".temp"));
        QCOMPARE(run.results, 1);
        QCOMPARE(run.ok, ok);
        QCOMPARE(run.message, message);
        if (ok) {
            QVERIFY(run.progress > 0);
            QVERIFY(d.finishFile());
            QCOMPARE(d.filePath(), target);
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), m_body);
        } else {
            // A failed download removes its partial temporary file.
            QVERIFY(!QFile::exists(target + QStringLiteral(".temp")));
        }
    }

    // A body that ends short is asked for once more, and only once.
    void shortBodyAskedOnceMore()
    {
        const QString target = m_dir.filePath(QStringLiteral("short.mp3.temp"));
        int before = m_server.requestCount();
        FileDownloader empty;
        QCOMPARE(download(empty, m_server.url(QStringLiteral("/empty")), target).message, QStringLiteral("网络超时！code 400"));
        // Two requests: the empty reply is retried once and then reported as failed.
        QCOMPARE(m_server.requestCount() - before, 2);
        QVERIFY(!QFile::exists(target));

        m_emptyOnceAsked = 0;
        before = m_server.requestCount();
        FileDownloader once;
        const Run run = download(once, m_server.url(QStringLiteral("/emptyonce")), target);
        QVERIFY(run.ok);
        QCOMPARE(run.results, 1);
        // The retry got the full body, so there is one successful result after two requests.
        QCOMPARE(m_server.requestCount() - before, 2);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), m_body);
    }

    void redirectsAreBounded()
    {
        const int before = m_server.requestCount();
        FileDownloader d;
        download(d, m_server.url(QStringLiteral("/loop")), m_dir.filePath(QStringLiteral("loop.temp")));
        // Gives any further hops time to reach the server before counting.
        QTest::qWait(200);
        // Qt may send a hop again on a fresh connection, but the chain ends.
        const int hops = m_server.requestCount() - before;
        // The lower bound is the first request plus each followed redirect, and the upper bound
        // lets each be sent twice; a maxRedirects of 3, for example, would accept 4 to 8 requests.
        QVERIFY2(hops >= 1 + FileDownloader::maxRedirects && hops <= 2 * (1 + FileDownloader::maxRedirects),
                 qPrintable(QString::number(hops)));
    }

    void unreachableHost()
    {
        QTcpServer gone;
        // Binding and then closing a listener gives a local port with nothing behind it, so the
        // connection is refused.
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1/sized").arg(gone.serverPort());
        gone.close();
        FileDownloader d;
        const Run run = download(d, url, m_dir.filePath(QStringLiteral("gone.temp")));
        QCOMPARE(run.results, 1);
        QCOMPARE(run.message, QStringLiteral("网络超时！code 402"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("gone.temp"))));
    }

    void targetThatCannotOpen()
    {
        FileDownloader d;
        // The parent folders do not exist, so the target cannot be created; the message then
        // starts with a fixed line and a newline.
        const Run run = download(d, m_server.url(QStringLiteral("/sized")),
                                 m_dir.filePath(QStringLiteral("no/such/dir/x.temp")));
        QCOMPARE(run.results, 1);
        QVERIFY(run.message.startsWith(QStringLiteral("创建更新文件失败！\n")));
    }

    // A server's word never makes the downloader copy a local file, a
    // resource or data into the cache: only web addresses are fetched.
    void onlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("local file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("resource") << QStringLiteral("qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png");
        QTest::newRow("data") << QStringLiteral("data:text/plain;base64,aGVsbG8=");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:1/x.mp3");
        // The scheme is http but there is no host, which is refused like the other schemes.
        QTest::newRow("no host") << QStringLiteral("http:x.mp3");
    }

    void onlyWebAddresses()
    {
        QFETCH(QString, url);
        const QString target = m_dir.filePath(QStringLiteral("refused.mp3"));
        FileDownloader d;
        d.setKind(KivReplyLimit::Voice);
        const Run run = download(d, url, target + QStringLiteral(".temp"));
        QCOMPARE(run.results, 1);
        QVERIFY(!run.ok);
        QCOMPARE(run.message, QStringLiteral("下载地址无效！"));
        QVERIFY(!QFile::exists(target + QStringLiteral(".temp")));
        // Either finishFile fails or it leaves no file at the final name.
        QVERIFY(!d.finishFile() || !QFile::exists(target));
    }

    void redirectToALocalFile()
    {
        const QString target = m_dir.filePath(QStringLiteral("hop.png"));
        FileDownloader d;
        const Run run = download(d, m_server.url(QStringLiteral("/tofile")), target);
        QCOMPARE(run.results, 1);
        QVERIFY(!run.ok);
        QVERIFY(!QFile::exists(target));
    }

    // Bounds by kind, checked as the bytes arrive: nothing of a download
    // beyond its bound is kept, and the transfer stops early.
    void sizeBoundByKind_data()
    {
        // The kind is stored as int so the column needs no registered metatype for the enum;
        // sizeBoundByKind casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("ok");
        const QString mb21 = QStringLiteral("?bytes=%1").arg(21 * 1024 * 1024);
        const QString mb300 = QStringLiteral("?bytes=%1").arg(300LL * 1024 * 1024);
        // Picture and Avatar fail at 21 MB while a 20 MB picture passes, so their bound lies in
        // between; Voice passes 21 MB but not 300 MB.
        QTest::newRow("picture of 21 MB") << int(KivReplyLimit::Picture) << mb21 << false;
        // Chunked rows send no length in advance, so the bound can only be enforced as bytes
        // arrive.
        QTest::newRow("picture of 300 MB without a length")
            << int(KivReplyLimit::Picture) << mb300 + QStringLiteral("&chunked=1") << false;
        QTest::newRow("avatar of 21 MB") << int(KivReplyLimit::Avatar) << mb21 << false;
        QTest::newRow("picture of 20 MB") << int(KivReplyLimit::Picture) << QStringLiteral("?bytes=%1").arg(20 * 1024 * 1024)
                                          << true;
        QTest::newRow("voice of 21 MB") << int(KivReplyLimit::Voice) << mb21 << true;
        QTest::newRow("voice of 300 MB without a length")
            << int(KivReplyLimit::Voice) << mb300 + QStringLiteral("&chunked=1") << false;
    }

    void sizeBoundByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, query);
        QFETCH(bool, ok);
        const auto k = KivReplyLimit::Kind(kind);
        const QString target = m_dir.filePath(QStringLiteral("big.bin"));
        QFile::remove(target);
        const qint64 sentBefore = m_server.fillerSent();
        FileDownloader d;
        d.setKind(k);
        const Run run = download(d, m_server.url(QStringLiteral("/filler") + query), target + QStringLiteral(".temp"));
        QCOMPARE(run.results, 1);
        QCOMPARE(run.ok, ok);
        if (ok) {
            QVERIFY(d.finishFile());
            // A successful file never exceeds its kind's bound.
            QVERIFY(QFileInfo(target).size() <= KivReplyLimit::bytes(k));
            return;
        }
        // The message embeds the kind's bound in the text KivReplyLimit::text gives.
        QCOMPARE(run.message, QStringLiteral("文件过大（超过 %1），已停止下载").arg(KivReplyLimit::text(k)));
        QVERIFY(!QFile::exists(target + QStringLiteral(".temp")));
        QVERIFY(!QFile::exists(target));
        // stopped near the bound, not after the whole body
        QTest::qWait(200);
        const qint64 sent = m_server.fillerSent() - sentBefore;
        // Stopping early means the server sent at most the bound plus 32 MiB of buffered data, far
        // below the 300 MB rows.
        QVERIFY2(sent < KivReplyLimit::bytes(k) + 32 * 1024 * 1024, qPrintable(QString::number(sent)));
    }

    // The bound holds with a shared manager of Qt's own too (the list's
    // picture loader lends one), and so does the refusal of other schemes.
    void rulesHoldWithASharedManager()
    {
        QNetworkAccessManager shared;
        const QString target = m_dir.filePath(QStringLiteral("shared.png"));
        // No kind is set, so the default bound applies; the expected message names 20 MB.
        FileDownloader big(&shared, nullptr);
        const Run run = download(big, m_server.url(QStringLiteral("/filler?bytes=%1&chunked=1").arg(300LL * 1024 * 1024)),
                                 target + QStringLiteral(".temp"));
        QCOMPARE(run.results, 1);
        QVERIFY(!run.ok);
        QCOMPARE(run.message, QStringLiteral("文件过大（超过 20 MB），已停止下载"));
        QVERIFY(!QFile::exists(target + QStringLiteral(".temp")));
        FileDownloader local(&shared, nullptr);
        // A file URL gets the invalid-address message even through the shared manager.
        QCOMPARE(download(local, QStringLiteral("file:///etc/hostname"), target).message, QStringLiteral("下载地址无效！"));
        QVERIFY(!QFile::exists(target));
    }

    void finishWithoutTempSuffix()
    {
        const QString target = m_dir.filePath(QStringLiteral("plain.bin"));
        FileDownloader d;
        QVERIFY(download(d, m_server.url(QStringLiteral("/sized")), target).ok);
        QVERIFY(d.finishFile());
        // A target without .temp still finishes successfully and keeps its path.
        QCOMPARE(d.filePath(), target);
        QCOMPARE(QFileInfo(target).size(), qint64(m_body.size()));
    }
};

QTEST_GUILESS_MAIN(TstFileCache)
#include "tst_filecache.moc"
