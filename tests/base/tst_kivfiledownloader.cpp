/*
 * Qt Test cases that run KivFileDownloader against a local HttpFixture server, then look at what
 * reached the disk through a separate KivFileCache opened on the same temporary directory. Each
 * case starts a fixture, creates a downloader and records its finished signal with a QSignalSpy.
 * The spy's arguments are read as request id, success flag and body, and the server's request
 * count tells a network fetch from a cache hit. The cases pin down the cache path rule, redirect
 * following and its limit, the refusal of non-web schemes, size bounds per kind with a shared
 * back-off, and the rule that failed or truncated bodies are never stored.
 */
#include "HttpFixture.h"
#include "KivAccessManager.h"
#include "KivFileCache.h"
#include "KivFileDownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// QTEST_MAIN runs each private slot as a test case. A slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class TstKivFileDownloader : public QObject
{
    Q_OBJECT
private slots:
    void cachePathRule();
    void saveReportsFailures();
    void secondDownloadComesFromCache();
    void redirectIsCachedUnderFirstUrl();
    void redirectLoopStops();
    void unstorableDownloadFails();
    void failuresStoreNothing_data();
    void failuresStoreNothing();
    void onlyWebAddresses_data();
    void onlyWebAddresses();
    void redirectsStayOnTheWeb();
    void sizeBoundByKind_data();
    void sizeBoundByKind();
    void cutOffBodiesAreNeverKept_data();
    void cutOffBodiesAreNeverKept();
    void shortOnceIsAskedOnceMore();
    void oversizedAvatarWaitsItsBackoff();
};

void TstKivFileDownloader::cachePathRule()
{
    // Each case gets its own temporary directory, so no cached entry carries over from one case to
    // the next; the directory is removed when dir goes out of scope.
    QTemporaryDir dir;
    KivFileCache cache(dir.path());
    // dir() hands the root back with a trailing slash, and the expected paths below are built on
    // that.
    QCOMPARE(cache.dir(), dir.path() + "/");

    // Mixed letter case, a percent escape and a query show which parts of the URL shape the path.
    const QString url = "HTTP://Host.example/Some/Pic%20One.PNG?x=1";
    // The MD5 is taken over the whole URL lowercased, query included, so URLs that differ only in
    // letter case share one entry.
    const QByteArray h = QCryptographicHash::hash(url.toLower().toLocal8Bit(),
                                                  QCryptographicHash::Md5).toHex();
    // The hex digest is split into 1, 2 and 4 characters for three nested directories, so a digest
    // starting 3f9a1c7 gives 3/f9/a1c7. The file name is the last path segment, lowercased and
    // percent-decoded, with the query dropped.
    const QString expected = dir.path() + "/" + h.left(1) + "/" + h.mid(1, 2) + "/" + h.mid(3, 4)
        + "/pic one.png";
    QCOMPARE(cache.cachePath(url), expected);
    // Before any save the path can be computed, but cachedFile still returns empty: it reports
    // only files that exist.
    QCOMPARE(cache.cachedFile(url), QString());

    // save returns the final path on success, and no '.temp' sibling may be left once it is done.
    QCOMPARE(cache.save(url, "data"), expected);
    QVERIFY(!QFile::exists(expected + ".temp"));
    // A lookup in another letter case finds the same file.
    QCOMPARE(cache.cachedFile("http://host.example/some/pic%20one.png?x=1"), expected);
    QCOMPARE(cache.read(url), QByteArray("data"));
    // Saving again replaces the content.
    QCOMPARE(cache.save(url, "other"), expected);
    QCOMPARE(cache.read(url), QByteArray("other"));

    // A string that does not parse as a usable URL has no cache path, and an empty URL cannot be
    // saved.
    QCOMPARE(cache.cachePath("not a url at all:"), QString());
    QCOMPARE(cache.save("", "data"), QString());
}

// Every way save can fail must return an empty path and leave no partial '.temp' file.
void TstKivFileDownloader::saveReportsFailures()
{
    QTemporaryDir dir;
    KivFileCache cache(dir.path());

    // A URL ending in "/" has no file name: its path is its directory, which
    // cannot be replaced by a file.
    const QString folderUrl = "http://host.example/folder/";
    QVERIFY(cache.cachePath(folderUrl).endsWith("/"));
    QCOMPARE(cache.save(folderUrl, "data"), QString());
    QVERIFY(!QFile::exists(cache.cachePath(folderUrl) + ".temp"));
    QCOMPARE(cache.read(folderUrl), QByteArray());

    // A directory standing where the file should go: the rename fails, so
    // the save reports failure and leaves no temporary file.
    const QString url = "http://host.example/taken.bin";
    const QString path = cache.cachePath(url);
    // mkpath turns the cache path itself into a directory, so the file cannot be placed there.
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(cache.save(url, "data"), QString());
    QVERIFY(!QFile::exists(path + ".temp"));

    // An empty body is refused: save returns an empty path.
    QCOMPARE(cache.save("http://host.example/empty.bin", QByteArray()), QString());

    // setDir rejects an empty directory and keeps the previous root.
    QVERIFY(!cache.setDir(QString()));
    QCOMPARE(cache.dir(), dir.path() + "/");
}

void TstKivFileDownloader::secondDownloadComesFromCache()
{
    HttpFixture server;
    // The route is a regular expression, so any name under /files/ answers with the same bytes.
    server.get(R"(/files/.*)", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("file-bytes", "application/octet-stream");
    });
    QVERIFY(server.start());
    QTemporaryDir dir;
    // The downloader and the checking cache share one directory, so whatever the downloader stores
    // can be seen through cache.
    KivFileDownloader downloader("KivTest", dir.path());
    KivFileCache cache(dir.path());
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);

    const QString url = server.url("/files/Report.PDF");
    // Ids start at 1 for a new downloader and grow by one with each call.
    QCOMPARE(downloader.download(url), 1);
    QTRY_COMPARE(spy.count(), 1);
    // finished carries the id, a success flag of 1 or 0, and the body bytes.
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);
    QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray("file-bytes"));
    QVERIFY(!cache.cachedFile(url).isEmpty());

    // Same URL in another letter case: answered from the cache, never inside
    // the call, and without a request.
    QCOMPARE(downloader.download(url.toUpper()), 2);
    QCOMPARE(downloader.download(url), 3);
    QCOMPARE(spy.count(), 1);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(spy.at(1).at(0).toInt(), 2);
    QCOMPARE(spy.at(2).at(0).toInt(), 3);
    QCOMPARE(spy.at(2).at(2).toByteArray(), QByteArray("file-bytes"));
    // Only the first download reached the server.
    QCOMPARE(server.requestCount(), 1);
}

void TstKivFileDownloader::redirectIsCachedUnderFirstUrl()
{
    HttpFixture target;
    target.get("/real.png", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("png", "image/png");
    });
    QVERIFY(target.start());
    HttpFixture origin;
    const std::string absolute = target.url("/real.png").toStdString();
    // origin /b.png redirects by a relative 301 to /a.png, which redirects by an absolute 302 to
    // another server: two hops before the bytes.
    origin.get("/a.png", [absolute](const httplib::Request &, httplib::Response &res) {
        res.status = 302;
        res.set_header("Location", absolute);
    });
    origin.get("/b.png", [](const httplib::Request &, httplib::Response &res) {
        res.status = 301;
        res.set_header("Location", "/a.png");
    });
    QVERIFY(origin.start());

    QTemporaryDir dir;
    KivFileDownloader downloader("KivTest", dir.path());
    KivFileCache cache(dir.path());
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);
    const int id = downloader.download(origin.url("/b.png"));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), id);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);
    QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray("png"));
    // The bytes are stored under the URL first asked for, not under the final one, so a later
    // lookup by the requested URL hits.
    QCOMPARE(cache.read(origin.url("/b.png")), QByteArray("png"));
    QCOMPARE(cache.cachedFile(target.url("/real.png")), QString());
    // Origin sees b then a and the target sees one request, so each hop is fetched exactly once.
    QCOMPARE(origin.requestCount(), 2);
    QCOMPARE(target.requestCount(), 1);
}

void TstKivFileDownloader::redirectLoopStops()
{
    HttpFixture server;
    server.get("/loop", [](const httplib::Request &, httplib::Response &res) {
        res.status = 302;
        res.set_header("Location", "/loop");
    });
    QVERIFY(server.start());
    QTemporaryDir dir;
    KivFileDownloader downloader("KivTest", dir.path());
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);
    const int id = downloader.download(server.url("/loop"));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), id);
    QCOMPARE(spy.at(0).at(1).toInt(), 0);
    // The server sees the first request plus kMaxRedirects follow-ups before the downloader gives
    // up.
    QCOMPARE(server.requestCount(), 1 + KivFileDownloader::kMaxRedirects);
    // Waiting after the failure checks that no second finished follows for the same id.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
}

void TstKivFileDownloader::unstorableDownloadFails()
{
    HttpFixture server;
    server.get("/pkg.zip", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("package", "application/zip");
    });
    QVERIFY(server.start());
    QTemporaryDir dir;
    KivFileDownloader downloader("KivTest", dir.path());
    KivFileCache cache(dir.path());
    const QString url = server.url("/pkg.zip");
    // A folder stands where the cached file belongs: the bytes arrive but
    // cannot be stored, and the caller would not find them in the cache.
    QVERIFY(QDir().mkpath(cache.cachePath(url)));
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);
    const int id = downloader.download(url);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), id);
    QCOMPARE(spy.at(0).at(1).toInt(), 0);
    // If the bytes cannot be stored, the whole download fails and no bytes are handed on, even
    // though the server sent them.
    QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray());
    QVERIFY(!QFile::exists(cache.cachePath(url) + ".temp"));
    QCOMPARE(cache.cachedFile(url), QString());
    // No retry follows a storage failure.
    QCOMPARE(server.requestCount(), 1);
}

void TstKivFileDownloader::failuresStoreNothing_data()
{
    // Rows give the HTTP status and body to serve, and the success flag expected.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("success");
    QTest::newRow("404") << 404 << QByteArray("not here") << 0;
    QTest::newRow("500") << 500 << QByteArray("oops") << 0;
    // An empty 200 counts as success, yet it hands on an empty body and leaves nothing cached,
    // since save refuses empty data.
    QTest::newRow("empty 200") << 200 << QByteArray() << 1;
}

void TstKivFileDownloader::failuresStoreNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, success);
    HttpFixture server;
    const std::string content = body.toStdString();
    server.get("/file.txt", [status, content](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(content, "text/plain");
    });
    QVERIFY(server.start());
    QTemporaryDir dir;
    KivFileDownloader downloader("KivTest", dir.path());
    KivFileCache cache(dir.path());
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);
    QCOMPARE(downloader.download(server.url("/file.txt")), 1);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toInt(), success);
    QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray());
    QCOMPARE(cache.cachedFile(server.url("/file.txt")), QString());

    // A refused connection and an invalid URL fail too.
    QVERIFY(downloader.download("http://127.0.0.1:1/none.txt") > 0);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(1).toInt(), 0);
    // An empty URL is refused up front with -1.
    QCOMPARE(downloader.download(QString()), -1);
}

void TstKivFileDownloader::onlyWebAddresses_data()
{
    // Rows are non-HTTP schemes: local file, Qt resource, inline data and FTP.
    QTest::addColumn<QString>("url");
    QTest::newRow("local file") << "file:///etc/hostname";
    QTest::newRow("resource") << "qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png";
    QTest::newRow("data") << "data:image/png;base64,aGVsbG8=";
    QTest::newRow("ftp") << "ftp://127.0.0.1:1/a.png";
}

// A server's head_img_url never makes the downloader read a local file.
void TstKivFileDownloader::onlyWebAddresses()
{
    QFETCH(QString, url);
    QTemporaryDir dir;
    KivFileDownloader downloader("KivTest", dir.path());
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);
    // Such a URL is refused with -1 before any request. No finished signal follows, and the cache
    // directory stays empty.
    QCOMPARE(downloader.download(url), -1);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TstKivFileDownloader::redirectsStayOnTheWeb()
{
    HttpFixture server;
    server.get("/avatar.png", [](const httplib::Request &, httplib::Response &res) {
        res.status = 302;
        res.set_header("Location", "file:///etc/hostname");
    });
    QVERIFY(server.start());
    QTemporaryDir dir;
    KivFileDownloader downloader("KivTest", dir.path());
    KivFileCache cache(dir.path());
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);
    // A redirect to a file: URL fails the download even though the first hop was HTTP, so the
    // local file is never read.
    const int id = downloader.download(server.url("/avatar.png"), KivReplyLimit::Avatar);
    // The id is positive, unlike a scheme refused at the start, because the failure only shows
    // after the first reply.
    QVERIFY(id > 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), id);
    QCOMPARE(spy.at(0).at(1).toInt(), 0);
    QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray());
    QCOMPARE(cache.cachedFile(server.url("/avatar.png")), QString());
}

void TstKivFileDownloader::sizeBoundByKind_data()
{
    // Rows give the kind, the filler query (byte count and an optional chunked flag) and the
    // success expected.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("success");
    // 21 * 1024 * 1024 = 22020096 bytes. The rows expect this to exceed the Picture bound and fit
    // within the Package bound.
    const QString mb21 = QStringLiteral("?bytes=%1").arg(21 * 1024 * 1024);
    QTest::newRow("picture of 21 MB") << int(KivReplyLimit::Picture) << mb21 << 0;
    // A chunked reply carries no Content-Length, so the bound must be enforced while the bytes are
    // read, not from a header.
    QTest::newRow("avatar of 200 MB without a length")
        << int(KivReplyLimit::Avatar) << QStringLiteral("?bytes=%1&chunked=1").arg(200 * 1024 * 1024) << 0;
    QTest::newRow("picture of 2 MB") << int(KivReplyLimit::Picture) << QStringLiteral("?bytes=%1").arg(2 * 1024 * 1024)
                                     << 1;
    QTest::newRow("package of 21 MB") << int(KivReplyLimit::Package) << mb21 << 1;
}

// Bounds by kind, as the bytes arrive: a download beyond its bound fails,
// nothing of it is cached, and the transfer ends early.
void TstKivFileDownloader::sizeBoundByKind()
{
    QFETCH(int, kind);
    QFETCH(QString, query);
    QFETCH(int, success);
    HttpFixture server;
    // The test sets the size and chunking of this route through its bytes and chunked query and
    // reads the bytes sent back through fillerSent().
    server.filler("/file.bin");
    QVERIFY(server.start());
    QTemporaryDir dir;
    KivFileDownloader downloader("KivTest", dir.path());
    KivFileCache cache(dir.path());
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);
    const QString url = server.url("/file.bin" + query);
    const int id = downloader.download(url, KivReplyLimit::Kind(kind));
    QVERIFY(id > 0);
    // Sixty seconds give a large body time to stream on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() == 1, 60000);
    QCOMPARE(spy.at(0).at(0).toInt(), id);
    QCOMPARE(spy.at(0).at(1).toInt(), success);
    if (success) {
        QVERIFY(!cache.cachedFile(url).isEmpty());
        return;
    }
    QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray());
    QCOMPARE(cache.cachedFile(url), QString());
    QTest::qWait(200);
    // The server must have sent less than the bound plus 32 MB. That shows the transfer was
    // aborted early, not read to the end and then thrown away.
    QVERIFY2(server.fillerSent() < KivReplyLimit::bytes(KivReplyLimit::Kind(kind)) + 32 * 1024 * 1024,
             qPrintable(QString::number(server.fillerSent())));
}

namespace {
// a picture-sized body whose bytes say where they are
QByteArray numbered(int size)
{
    QByteArray body;
    // Appends decimal counters with spaces until size is reached, then truncates; numbered(6) is
    // "0 1 2 ". Any offset in the body shows which counter it sits in, so a body spliced from
    // wrong offsets cannot match.
    for (int i = 0; body.size() < size; ++i)
        body += QByteArray::number(i) + ' ';
    body.truncate(size);
    return body;
}
} // namespace

void TstKivFileDownloader::cutOffBodiesAreNeverKept_data()
{
    // reset makes the cut end in a network error instead of a clean close; kind selects the size
    // bound used.
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("kind");
    // (A body without a length whose connection ends early cannot be told
    // from a whole one: Qt 5.15 takes the end of the connection as the end
    // of a chunked body now and then.)
    QTest::newRow("closed at half of the announced length") << false << int(KivReplyLimit::Avatar);
    QTest::newRow("network error at half of the announced length") << true << int(KivReplyLimit::Avatar);
    QTest::newRow("package closed at half of its length") << false << int(KivReplyLimit::Package);
}

// A body that ends early is asked for once more, then fails: nothing of it
// is cached or handed on, and a later download (after a restart too) asks
// the server again.
void TstKivFileDownloader::cutOffBodiesAreNeverKept()
{
    QFETCH(bool, reset);
    QFETCH(int, kind);
    // The server announces 10169 bytes and stops after 5084, half of it rounded down.
    const QByteArray whole = numbered(10169);
    HttpFixture server;
    if (reset)
        server.resetConnections();
    server.cutOff("/half-head01.png", whole, 5084);
    server.get("/whole.png", [whole](const httplib::Request &, httplib::Response &res) {
        res.set_content(whole.toStdString(), "image/png");
    });
    QVERIFY(server.start());
    QTemporaryDir dir;
    KivFileCache cache(dir.path());
    const QString url = server.url("/half-head01.png");
    // Nothing is cached between runs, so each fresh downloader asks the server again: a first try
    // plus one retry per run, giving 2 and then 4 requests.
    for (int run = 1; run <= 2; ++run) {
        // a new downloader on the same cache: the program started again
        KivFileDownloader downloader("KivTest", dir.path());
        QSignalSpy spy(&downloader, &KivFileDownloader::finished);
        const int id = downloader.download(url, KivReplyLimit::Kind(kind));
        QVERIFY(id > 0);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), id);
        QCOMPARE(spy.at(0).at(1).toInt(), 0);
        QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray());
        QCOMPARE(cache.cachedFile(url), QString());
        QCOMPARE(server.requestCount(), 2 * run);
        QTest::qWait(100);
        QCOMPARE(spy.count(), 1);
    }
    // Not even a directory or temporary file remains under the cache root after the failed runs.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // The same body whole is kept.
    KivFileDownloader downloader("KivTest", dir.path());
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);
    // The same kind succeeds with a whole body, so the failures above come from the truncation,
    // not from the kind.
    downloader.download(server.url("/whole.png"), KivReplyLimit::Kind(kind));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);
    QCOMPARE(spy.at(0).at(2).toByteArray(), whole);
    QCOMPARE(cache.read(server.url("/whole.png")), whole);
}

// A body that ends short once and whole the next time is kept whole.
void TstKivFileDownloader::shortOnceIsAskedOnceMore()
{
    const QByteArray whole = numbered(10169);
    HttpFixture server;
    // The count is read and written on the server's thread, hence atomic.
    std::atomic<int> asked{0};
    server.get("/flaky.png", [whole, &asked](const httplib::Request &, httplib::Response &res) {
        const std::string content = whole.toStdString();
        // Only the first request is cut.
        const bool cut = asked++ == 0;
        // The full length is announced, but on the cut request the provider stops at 5084 by
        // returning false, writing at most 4096 bytes per call. Offsets 0 and 4096 send 4096 and
        // 988 bytes, and offset 5084 ends the response early.
        res.set_content_provider(content.size(), "image/png",
                                 [content, cut](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (cut && offset >= 5084)
                                         return false;
                                     const size_t end = cut ? 5084 : content.size();
                                     return sink.write(content.data() + offset, std::min(end - offset, size_t(4096)));
                                 });
    });
    QVERIFY(server.start());
    QTemporaryDir dir;
    KivFileDownloader downloader("KivTest", dir.path());
    KivFileCache cache(dir.path());
    QSignalSpy spy(&downloader, &KivFileDownloader::finished);
    const QString url = server.url("/flaky.png");
    downloader.download(url);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);
    QCOMPARE(spy.at(0).at(2).toByteArray(), whole);
    QCOMPARE(cache.read(url), whole);
    // Exactly one retry: the short reply and then the whole one.
    QCOMPARE(server.requestCount(), 2);
}

// An avatar beyond its bound is asked of the server again only after its
// back-off, whichever downloader asks.
void TstKivFileDownloader::oversizedAvatarWaitsItsBackoff()
{
    // Fake clock, advanced by ask() so the back-off can be stepped through without waiting.
    qint64 now = 1000;
    // The back-off is one shared object reached through KivAccessManager, which is why a fresh
    // downloader on each ask still sees it.
    KivBackoff &backoff = KivAccessManager::tooLargeBackoff();
    backoff.setClock([&now] { return now; });
    // The guard restores the real clock and clears the back-off even when a check returns early,
    // so later cases start clean.
    const auto restore = qScopeGuard([&backoff] {
        backoff.setClock(nullptr);
        backoff.clear();
    });
    HttpFixture server;
    server.filler("/head.png");
    QVERIFY(server.start());
    QTemporaryDir dir;
    // 1 << 40 bytes, chunked, lies far beyond any avatar bound, so every request that reaches the
    // server fails on size.
    const QString url = server.url(QStringLiteral("/head.png?bytes=%1&chunked=1").arg(1LL << 40));
    // Each ask advances the clock, builds a new downloader and expects failure, whether the server
    // is asked or the back-off answers.
    auto ask = [&](qint64 later) {
        now += later;
        KivFileDownloader downloader("KivTest", dir.path());
        QSignalSpy spy(&downloader, &KivFileDownloader::finished);
        QVERIFY(downloader.download(url, KivReplyLimit::Avatar) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() == 1, 60000);
        QCOMPARE(spy.at(0).at(1).toInt(), 0);
    };
    ask(0);
    QCOMPARE(server.requestCount(), 1);
    // At +10 s and +20 s the back-off answers without a request. The second request comes at +70
    // s, so the first wait is over 20 s and at most 70 s.
    ask(10000);
    ask(10000);
    QCOMPARE(server.requestCount(), 1);
    ask(50000);
    QCOMPARE(server.requestCount(), 2);
    // Counted from the second request, +240 s is still refused and +300 s brings the third
    // request, so the second wait is over 240 s and at most 300 s.
    ask(4 * 60 * 1000);
    QCOMPARE(server.requestCount(), 2);
    ask(60 * 1000);
    QCOMPARE(server.requestCount(), 3);
    // Failing on size never leaves a cached file.
    QCOMPARE(KivFileCache(dir.path()).cachedFile(url), QString());
}

QTEST_MAIN(TstKivFileDownloader)
#include "tst_kivfiledownloader.moc"
