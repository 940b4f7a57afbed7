/*
 * Unit tests of the app's URL routing without a running page: AppRouter::filterUrl rewrites
 * addresses on the root host to bundle paths, the resource manager offers each request to its
 * providers in registration order, AppProvider hands exact route addresses to delegates, and
 * EngineArchiveProvider serves zip entries with cache validators. Each test builds its own router,
 * provider or archive and calls handle or onRequest directly with hand-made requests.
 */
#include "AppProvider.h"
#include "AppRouter.h"
#include "EngineArchiveProvider.h"
#include "EngineResourceManager.h"

#include <QtTest>
#include <QTemporaryDir>

#include <quazip/JlCompress.h>

class TestAppRouter : public QObject
{
    Q_OBJECT

private slots:
    void filterUrl_data();
    void filterUrl();
    void providersSeeFilteredUrlInOrder();
    void nativeRoutes();
    void bundleAnswersCarryValidators();
};

// The rows show the rules: /static/ moves under /frontend/oa_web/ keeping its query; /frontend,
// /api, /log, /ipc and the upload host path stay as they are; paths starting with matrix or moment
// go to their own index pages; and any other path on the root host becomes the oa_web index with
// its query and fragment dropped. Other schemes and hosts are never rewritten.
void TestAppRouter::filterUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    const QString h = AppRouter::rootUrl();
    const QString oa = h + "/frontend/oa_web/index.html";
    QTest::newRow("static keeps query") << h + "/static/js/app.js?v=2" << h + "/frontend/oa_web/static/js/app.js?v=2";
    QTest::newRow("root with slash") << h + "/" << oa;
    QTest::newRow("root without slash") << h << oa;
    QTest::newRow("other path") << h + "/teacher/list?x=1#top" << oa;
    QTest::newRow("matrix") << h + "/matrix/chat?id=1" << h + "/frontend/matrix_web/index.html";
    // The match is a plain prefix, so /matrix2 counts as matrix too.
    QTest::newRow("matrix prefix") << h + "/matrix2" << h + "/frontend/matrix_web/index.html";
    QTest::newRow("moment prefix") << h + "/momentx" << h + "/frontend/matrix_moments/index.html";
    QTest::newRow("frontend unchanged") << oa << oa;
    QTest::newRow("api unchanged") << h + "/api/oas/list" << h + "/api/oas/list";
    QTest::newRow("log unchanged") << h + "/log/a" << h + "/log/a";
    QTest::newRow("ipc unchanged") << h + "/ipc/menu/jump?menu=1" << h + "/ipc/menu/jump?menu=1";
    QTest::newRow("upload host unchanged") << h + "/upload.pavik.example/x" << h + "/upload.pavik.example/x";
    QTest::newRow("other scheme") << QString(h).replace("https:", "http:") + "/matrix"
                                  << QString(h).replace("https:", "http:") + "/matrix";
    QTest::newRow("other host") << "https://example.org/static/a.js" << "https://example.org/static/a.js";
    // Prefixes are compared case-sensitively, so /API is not an api address and becomes the index
    // page.
    QTest::newRow("case of path") << h + "/API/oas" << oa;
}

void TestAppRouter::filterUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(AppRouter::filterUrl(url), expected);
}

namespace {
// A provider that logs the filtered URL it was offered and, when answer is set, takes the request
// with a status of its own, so the test can see which provider answered.
struct Recorder : EngineResourceProvider
{
    QString name;
    QStringList *log;
    bool answer;
    Recorder(const QString &n, QStringList *l, bool a) : name(n), log(l), answer(a) {}
    bool onRequest(const EngineResourceRequest &request, EngineResourceResponse *response) override
    {
        log->append(name + " " + request.filteredUrl);
        if (answer)
            response->status = 299;
        return answer;
    }
};
}

void TestAppRouter::providersSeeFilteredUrlInOrder()
{
    QStringList log;
    Recorder first{"first", &log, false};
    Recorder second{"second", &log, true};
    AppRouter router;
    // The filter is set here so that providers are offered the rewritten address.
    router.resourceManager()->setUrlFilter(&AppRouter::filterUrl);
    router.addProvider("a", &first);
    router.addProvider("b", &second);
    // Each provider is registered under its name with the prefix provider_, in the order added.
    QCOMPARE(router.resourceManager()->providerIdentifiers(), QStringList({"provider_a", "provider_b"}));

    EngineResourceRequest request;
    request.url = AppRouter::rootUrl() + "/static/js/app.js?v=2#x";
    EngineResourceResponse response;
    // first declines, so second is asked too and its 299 becomes the response; both saw the
    // rewritten URL with query and fragment removed.
    QVERIFY(router.resourceManager()->handle(&request, &response));
    QCOMPARE(response.status, 299);
    const QString seen = AppRouter::rootUrl() + "/frontend/oa_web/static/js/app.js";
    QCOMPARE(log, QStringList({"first " + seen, "second " + seen}));
}

namespace {
// Records each URL handed to it and reports handled as its handle field says.
struct Route : AppProvider::Delegate
{
    QStringList urls;
    bool handle = true;
    void OnRequest(QString url, bool &handled) override
    {
        urls << url;
        handled = handle;
    }
};
}

void TestAppRouter::nativeRoutes()
{
    AppProvider provider;
    Route route;
    Route other;
    const QString jump = AppRouter::rootUrl() + "/ipc/menu/jump";
    provider.addDelegate(jump, &route);
    provider.addDelegate(jump, &other); // the first registration stays
    // Registering a null delegate adds no route, as the findDelegate check below shows.
    provider.addDelegate(jump + "2", nullptr);
    QCOMPARE(provider.findDelegate(jump), &route);
    QVERIFY(!provider.findDelegate(jump + "2"));

    auto ask = [&](const QString &url, EngineResourceResponse *response) {
        EngineResourceRequest request;
        request.url = url;
        // The provider matches on filteredUrl, while the delegate receives the full url with its
        // query.
        request.filteredUrl = EngineResourceManager::stripQueryAndFragment(url);
        return provider.onRequest(request, response);
    };
    EngineResourceResponse response;
    // A handled route answers 204 with a JavaScript type and an empty body.
    QVERIFY(ask(jump + "?menu=40000&sub=3", &response));
    QCOMPARE(response.status, 204);
    QCOMPARE(response.mimeType, QByteArray("text/javascript"));
    QVERIFY(response.body.isEmpty());
    QCOMPARE(route.urls, QStringList(jump + "?menu=40000&sub=3"));

    // Lookup is exact: another case or a trailing slash is no match, and the request is left to
    // other providers.
    QVERIFY(!ask(AppRouter::rootUrl() + "/IPC/menu/jump", &response));
    QVERIFY(!ask(jump + "/", &response));
    route.handle = false;
    QVERIFY(!ask(jump, &response)); // not handled: passed on
    provider.removeDelegate(jump);
    QVERIFY(!ask(jump, &response));
    // route was reached twice, once handled and once declined; after removeDelegate it is no
    // longer asked, and the second registration never was.
    QCOMPARE(route.urls.size(), 2);
    QVERIFY(other.urls.isEmpty());
}

// The bundle's files come with validators and a lifetime, so that the
// engine keeps them between loads and asks again cheaply.
void TestAppRouter::bundleAnswersCarryValidators()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("content");
    auto write = [&root](const QString &name, const QByteArray &data) {
        QDir().mkpath(QFileInfo(root + '/' + name).path());
        QFile f(root + '/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write("frontend/oa_web/index.html", "<html>page</html>");
    write("frontend/oa_web/static/app.js", "var app = 1;");
    write("frontend/oa_web/static/empty.css", "");
    const QString zip = dir.filePath("bundle.zip");
    QVERIFY(JlCompress::compressDir(zip, root));
    const QString base = AppRouter::rootUrl() + '/';
    EngineArchiveProvider provider(base, zip, QString());
    QVERIFY(provider.isValid());

    auto ask = [&](const QString &name, const EngineHeaders &headers, EngineResourceResponse *response,
                   const QByteArray &method = "GET") {
        EngineResourceRequest request;
        request.method = method;
        request.url = base + name;
        request.filteredUrl = request.url;
        request.headers = headers;
        *response = EngineResourceResponse();
        return provider.onRequest(request, response);
    };
    EngineResourceResponse page, script, empty, again;
    QVERIFY(ask("frontend/oa_web/index.html", {}, &page));
    QCOMPARE(page.status, 200);
    QCOMPARE(page.body, QByteArray("<html>page</html>"));
    QCOMPARE(page.mimeType, QByteArray("text/html"));
    // HTML gets no-cache, so the engine revalidates it on every load, while the script below gets
    // max-age of a day; both carry a quoted ETag and a Last-Modified in GMT.
    QCOMPARE(page.header("Cache-Control"), QByteArray("no-cache"));
    QVERIFY(page.header("ETag").startsWith('"'));
    QVERIFY(page.header("Last-Modified").endsWith(" GMT"));

    QVERIFY(ask("frontend/oa_web/static/app.js", {}, &script));
    QCOMPARE(script.status, 200);
    QCOMPARE(script.header("Cache-Control"), QByteArray("max-age=86400"));
    // Tags differ per file, so a tag only matches the file it came from.
    QVERIFY(script.header("ETag") != page.header("ETag"));

    // asked again with the validator: 304 without a body
    QVERIFY(ask("frontend/oa_web/static/app.js", {{"If-None-Match", script.header("ETag")}}, &again));
    QCOMPARE(again.status, 304);
    QVERIFY(again.body.isEmpty());
    QCOMPARE(again.header("ETag"), script.header("ETag"));
    // The weak W/ form of the tag, inside a list of tags, still counts as a match.
    QVERIFY(ask("frontend/oa_web/static/app.js", {{"If-None-Match", "W/" + script.header("ETag") + ", \"x\""}}, &again));
    QCOMPARE(again.status, 304);
    QVERIFY(ask("frontend/oa_web/static/app.js", {{"If-Modified-Since", script.header("Last-Modified")}}, &again));
    QCOMPARE(again.status, 304);
    // another tag, a tag of another file, or a POST: the file itself
    QVERIFY(ask("frontend/oa_web/static/app.js", {{"If-None-Match", "\"other\""}}, &again));
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body, QByteArray("var app = 1;"));
    QVERIFY(ask("frontend/oa_web/static/app.js", {{"If-None-Match", page.header("ETag")}}, &again));
    QCOMPARE(again.status, 200);
    // Validators are not applied to a POST, which gets the full file even with a matching tag.
    QVERIFY(ask("frontend/oa_web/static/app.js", {{"If-None-Match", script.header("ETag")}}, &again, "POST"));
    QCOMPARE(again.status, 200);

    QVERIFY(ask("frontend/oa_web/static/empty.css", {}, &empty));
    QCOMPARE(empty.status, 200);
    QVERIFY(empty.body.isEmpty());
    // A path not in the zip returns false, leaving the request to other providers.
    QVERIFY(!ask("frontend/oa_web/static/none.js", {}, &again));
}

QTEST_MAIN(TestAppRouter)
#include "tst_approuter.moc"
