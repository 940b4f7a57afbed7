/*
 * End-to-end tests of the browser bridge in a running engine: initTestCase starts one TestEngine
 * with a small bundle, adds a native route and opens a WebView on the API host, and the later
 * cases drive that same page through js() and load(). They cover bundle pages reaching the fixture
 * upstream with session cookies, native routes, cefQuery dispatch and its cancellation on
 * navigation, styled confirm and alert boxes, popups and system-browser links, refused file
 * navigation, the helper process and the resource server's checks. Cases share the page and
 * handler, so each removes the delegates it adds.
 */
#include "BrowserFixture.h"
#include "BrowserForm.h"
#include "CefJSQueryHandler.h"
#include "EngineBrowser.h"
#include "EngineResourceServer.h"
#include "EngineView.h"
#include "WebView.h"

#include <QThread>
#include <QWebEngineHistory>

#include <unistd.h>

namespace {
const char *const kHost = TestEngine::host;

// urls is written under lock here and read under the same lock in nativeRouteAnswersNoContent.
struct Route : AppProvider::Delegate
{
    QMutex lock;
    QStringList urls;
    void OnRequest(QString url, bool &handled) override
    {
        QMutexLocker locker(&lock);
        urls << url;
        handled = true;
    }
};

// Logs each query as tag, name and data.n (0 when absent) and each cancel, noting whether it hit
// the query last kept. It keeps the last query's callback so a test can answer later, and answers
// at once when answer is set.
struct Recorder : CefJSQueryHandler::JSQueryDelegate
{
    QString tag;
    QStringList *log;
    QString answer; // answered at once when set
    EngineQueryCallbackPtr kept;
    qint64 keptId = -1;
    Recorder(const QString &t, QStringList *l) : tag(t), log(l) {}
    bool onQuery(EngineBrowser *, qint64 queryId, const QString &name, const QJsonObject &data,
                 const EngineQueryCallbackPtr &callback) override
    {
        log->append(QStringLiteral("%1 query %2 %3").arg(tag, name, QString::number(data.value("n").toInt())));
        kept = callback;
        keptId = queryId;
        if (!answer.isEmpty())
            callback->success(answer);
        return true;
    }
    void onQueryCanceled(qint64 queryId) override
    {
        log->append(QStringLiteral("%1 cancel %2").arg(tag, queryId == keptId ? "kept" : "other"));
    }
};

// Notes the API host's responses and whether each arrived on the main thread.
struct Watcher : SimpleHandler::ResponseDelegate
{
    QStringList seen;
    bool offMainThread = false;
    void onResponse(EngineBrowser *, const EngineResourceRequest &request,
                    const EngineResourceResponse &response) override
    {
        // Once any response arrives on another thread the flag stays set for the rest of the case.
        offMainThread = offMainThread || QThread::currentThread() != qApp->thread();
        seen << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(request.method), request.url).arg(response.status);
    }
};
}

class TestBrowserBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bundlePageKeepsOriginAndReachesUpstream();
    void nativeRouteAnswersNoContent();
    void queriesReachDelegatesAndFailAtOnce();
    void queriesInSubFrames();
    void queriesAtTheirLimits();
    void confirmAndAlertUseStyledBox();
    void popupsAndSystemBrowser();
    void fileNavigationIsRefused();
    void helperIsTheEnginesChildProgram();
    void resourceServerServesOnlyTheApiHost();

private:
    QVariant js(const QString &script);
    bool load(const QString &url);
    EngineBrowser *browser() const { return m_view->view()->browser(); }

    TestEngine m_engine;
    FixtureUpstream *m_upstream = nullptr;
    SimpleHandler *m_handler = nullptr;
    AppProvider *m_provider = nullptr;
    Route m_route;
    QWidget *m_window = nullptr;
    WebView *m_view = nullptr;
    SystemBrowser m_systemBrowser;
};

QVariant TestBrowserBridge::js(const QString &script)
{
    return runScript(browser(), script);
}

bool TestBrowserBridge::load(const QString &url)
{
    QSignalSpy finished(browser(), &QWebEnginePage::loadFinished);
    browser()->loadUrl(url);
    // True only if loadFinished arrives within 20 seconds and reports success.
    return finished.wait(20000) && finished.last().value(0).toBool();
}

void TestBrowserBridge::initTestCase()
{
    // The bundle holds an index that loads a script through /static/ with a query, a page whose
    // iframe sends one good and one malformed query, and a page that leaves a persistent query
    // open.
    m_engine.start(this, {
        {"frontend/oa_web/index.html",
         "<html><head><title>bundle index</title><script src=\"/static/js/app.js?v=2\"></script></head>"
         "<body>index</body></html>"},
        {"frontend/oa_web/static/js/app.js", "window.appLoaded = true;"},
        {"frontend/oa_web/frame.html",
         "<html><body><iframe src=\"/frontend/oa_web/child.html\"></iframe></body></html>"},
        {"frontend/oa_web/child.html",
         "<html><body><script>"
         "cefQuery({request: JSON.stringify({msg: 'sub', data: {n: 2}}),"
         "  onSuccess: function (r) { top.subResult = 'ok ' + r; },"
         "  onFailure: function (c) { top.subResult = 'fail ' + c; }});"
         "cefQuery({request: '{bad', onFailure: function (c) { top.subBad = c; }});"
         "</script></body></html>"},
        {"frontend/oa_web/waiting.html",
         "<html><body><script>"
         "cefQuery({request: JSON.stringify({msg: 'sub', data: {n: 3}}), persistent: true});"
         "</script></body></html>"},
    },
    // a certificate trusted by its key beside the resource server's (an
    // upstream's of a private authority, say): the server's own stays
    // trusted, or no page of the bundle would load
    {QStringLiteral("--ignore-certificate-errors-spki-list=") + QString::fromLatin1(QByteArray(32, 'k').toBase64())});
    // start() reports failures through QVERIFY inside itself, so the failure is checked here to
    // end initTestCase.
    QVERIFY(!QTest::currentTestFailed());
    m_upstream = m_engine.upstream;
    m_handler = m_engine.handler;
    m_provider = m_engine.provider;
    // Registered once for the whole run; nativeRouteAnswersNoContent checks what reached it.
    m_provider->addDelegate(AppRouter::rootUrl() + "/ipc/menu/jump", &m_route);

    m_window = new QWidget;
    m_window->resize(800, 600);
    m_view = new WebView(m_window);
    m_view->resize(800, 600);
    m_window->show();
    QSignalSpy created(m_view, &WebView::webviewCreated);
    QSignalSpy title(m_view, &WebView::titleChanged);
    // The root path is mapped by the URL filter to the bundle index, hence the awaited title.
    m_view->openUrl(QStringLiteral("https://%1/").arg(kHost), true);
    QVERIFY(created.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!title.isEmpty() && title.last().value(0).toString() == "bundle index", 20000);
}

void TestBrowserBridge::cleanupTestCase()
{
    delete m_window;
}

void TestBrowserBridge::bundlePageKeepsOriginAndReachesUpstream()
{
    Watcher watcher;
    m_handler->addResponseDelegate(&watcher);
    QCOMPARE(js("location.origin").toString(), QStringLiteral("https://%1").arg(kHost));
    QCOMPARE(js("performance.getEntriesByType('navigation')[0].nextHopProtocol").toString(), QString("http/1.1"));
    // The index asks for /static/js/app.js, which the filter moves into the bundle, so appLoaded
    // shows the rewrite at work in a real page.
    QTRY_VERIFY_WITH_TIMEOUT(js("window.appLoaded === true").toBool(), 15000);

    const QStringList fields{"12", "13800000000", "张老师", "", "key", "wx", "device"};
    // The appmode cookie showing up in document.cookie means the session cookies are in place
    // before the requests below.
    m_handler->setSessionCookies(fields);
    QTRY_VERIFY_WITH_TIMEOUT(js("document.cookie").toString().contains("appmode=1"), 10000);

    // A 300000-byte form body checks that large uploads pass through whole, and missing.js, which
    // is not in the bundle, checks that an unknown bundle path falls through to the upstream.
    js("fetch('/api/echo?x=1', {method: 'POST', headers: {'Content-Type': 'application/x-www-form-urlencoded'},"
       " body: 'a=' + 'x'.repeat(300000) + '&b=%E4%B8%AD'}).then(r => r.text()).then(t => window.echo = t, e => window.echo = 'error ' + e);"
       "fetch('/frontend/oa_web/missing.js').then(r => r.text()).then(t => window.miss = t); 0");
    QTRY_COMPARE_WITH_TIMEOUT(js("window.echo").toString(), QString("upstream:/api/echo"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(js("window.miss").toString(), QString("upstream:/frontend/oa_web/missing.js"), 15000);

    const FixtureRequest post = m_upstream->find("/api/echo");
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.target, QByteArray("/api/echo?x=1"));
    QCOMPARE(post.body, "a=" + QByteArray(300000, 'x') + "&b=%E4%B8%AD");
    QVERIFY(post.cookie.contains("appmode=1"));
    // The appsession cookie holds sessionValue: the fields joined with &&& and base64 encoded, so
    // the empty field leaves two separators in a row.
    QVERIFY2(post.cookie.contains("appsession=" + SimpleHandler::sessionValue(fields).toLatin1()), post.cookie);
    QCOMPARE(QByteArray::fromBase64(SimpleHandler::sessionValue(fields).toLatin1()),
             QString("12&&&13800000000&&&张老师&&&&&&key&&&wx&&&device").toUtf8());

    // Every response of the API host, answered here or upstream, reaches the
    // response watchers on the main thread.
    const QString h = AppRouter::rootUrl();
    QTRY_VERIFY_WITH_TIMEOUT(watcher.seen.contains("POST " + h + "/api/echo?x=1 200"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.seen.contains("GET " + h + "/frontend/oa_web/missing.js 200"), 10000);
    m_handler->removeResponseDelegate(&watcher);
    QVERIFY(!watcher.offMainThread);
}

void TestBrowserBridge::nativeRouteAnswersNoContent()
{
    js("fetch('/ipc/menu/jump?menu=40000&sub=3').then(r => r.text().then(t => window.jump = r.status + ':'"
       " + r.headers.get('content-type') + ':' + t.length));"
       "fetch('/ipc/menu/jump/').then(r => r.text()).then(t => window.slash = t);"
       "fetch('/IPC/menu/jump').then(r => r.text()).then(t => window.upper = t); 0");
    // The route's 204 with text/javascript and no body reaches fetch as length 0.
    QTRY_COMPARE_WITH_TIMEOUT(js("window.jump").toString(), QString("204:text/javascript:0"), 15000);
    // Not a route: a trailing "/" goes on to the upstream; another case is a
    // page address for the URL filter, which the bundle's index page answers.
    QTRY_COMPARE_WITH_TIMEOUT(js("window.slash").toString(), QString("upstream:/ipc/menu/jump/"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(js("window.upper").toString().contains("<title>bundle index</title>"), 15000);
    // Only the exact route address reached the delegate, its query kept.
    QMutexLocker lock(&m_route.lock);
    QCOMPARE(m_route.urls, QStringList(QStringLiteral("https://%1/ipc/menu/jump?menu=40000&sub=3").arg(kHost)));
}

void TestBrowserBridge::queriesReachDelegatesAndFailAtOnce()
{
    QStringList log;
    Recorder a("a", &log), b("b", &log);
    CefJSQueryHandler *dispatcher = m_handler->queryHandler();
    dispatcher->addDelegate("m", &a);
    dispatcher->addDelegate("m", &b);

    js("window.q = [];"
       "function note(tag) { return { onSuccess: r => q.push(tag + ' ok ' + r), onFailure: (c, m) => q.push(tag + ' fail ' + c) }; }"
       "cefQuery(Object.assign({request: ''}, note('empty')));"
       "cefQuery(Object.assign({request: '{bad'}, note('bad')));"
       "cefQuery(Object.assign({request: JSON.stringify({msg: 'nobody'})}, note('unknown')));"
       "window.taken = cefQuery(Object.assign({request: JSON.stringify({msg: 'm', data: {n: 1}})}, note('m'))); 0");
    // An empty request, malformed JSON and a name with no delegate each fail at once with -1
    // without reaching any delegate, while the query for m reaches both delegates in the order
    // added.
    QTRY_COMPARE_WITH_TIMEOUT(js("q.join(',')").toString(), QString("empty fail -1,bad fail -1,unknown fail -1"), 10000);
    QCOMPARE(log, QStringList({"a query m 1", "b query m 1"}));

    // Both delegates kept the callback; answering through b's ends the query, and its result
    // arrives as the fourth entry.
    b.kept->success("done");
    QTRY_COMPARE_WITH_TIMEOUT(js("q[3]").toString(), QString("m ok done"), 10000);

    // A query left pending ends when the page navigates, reaching each handler once.
    log.clear();
    js("cefQuery({request: JSON.stringify({msg: 'm', data: {n: 5}}), persistent: true}); 0");
    // Two log lines mean both delegates saw the persistent query.
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 2, 10000);
    // A move within the document is no navigation: the query stays.
    js("location.hash = 'part'; 0");
    QTRY_COMPARE_WITH_TIMEOUT(browser()->url().fragment(), QString("part"), 10000);
    js("cefQuery({request: JSON.stringify({msg: 'm', data: {n: 6}})}); 0");
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 4, 10000);
    QCOMPARE(log, QStringList({"a query m 5", "b query m 5", "a query m 6", "b query m 6"}));
    log.clear();
    QVERIFY(load(QStringLiteral("https://%1/frontend/oa_web/index.html").arg(kHost)));
    // Both pending queries end, each reaching each handler once ("kept" is
    // the later one).
    QCOMPARE(log, QStringList({"a cancel other", "b cancel other", "a cancel kept", "b cancel kept"}));
    // Removing both leaves no pointer to these stack recorders for later cases.
    dispatcher->removeDelegate("m", &a);
    dispatcher->removeDelegate("m", &b);
}

void TestBrowserBridge::queriesAtTheirLimits()
{
    // Requests far larger or stranger than the pages send: each is answered,
    // and the page and the program keep going.
    QStringList log;
    Recorder r("r", &log);
    r.answer = QStringLiteral("fine");
    CefJSQueryHandler *dispatcher = m_handler->queryHandler();
    dispatcher->addDelegate("m", &r);
    // A 10 MiB request of valid JSON is answered; the same size cut off mid-string, 100000 nested
    // brackets, a top-level array, a msg that is not a string and a lone surrogate each fail with
    // -1; data that is an array still reaches the delegate, with n read as 0.
    js("window.q = [];"
       "function note(tag) { return { onSuccess: a => q.push(tag + ' ok ' + a), onFailure: (c, m) => q.push(tag + ' fail ' + c) }; }"
       "const big = 'x'.repeat(10 * 1024 * 1024);"
       "cefQuery(Object.assign({request: JSON.stringify({msg: 'm', data: {n: 7, s: big}})}, note('huge')));"
       "cefQuery(Object.assign({request: '{\"msg\": \"m\", \"data\": \"' + big}, note('huge bad')));"
       "cefQuery(Object.assign({request: '['.repeat(100000) + ']'.repeat(100000)}, note('deep')));"
       "cefQuery(Object.assign({request: JSON.stringify([{msg: 'm'}])}, note('array')));"
       "cefQuery(Object.assign({request: JSON.stringify({msg: ['m'], data: 3})}, note('odd msg')));"
       "cefQuery(Object.assign({request: JSON.stringify({msg: 'm', data: [1, 2]})}, note('odd data')));"
       "cefQuery(Object.assign({request: '\\ud800{'}, note('lone half')));"
       "0");
    QTRY_COMPARE_WITH_TIMEOUT(js("q.length").toInt(), 7, 30000);
    QCOMPARE(js("q.join(',')").toString(),
             QString("huge ok fine,huge bad fail -1,deep fail -1,array fail -1,odd msg fail -1,odd data ok fine,"
                     "lone half fail -1"));
    // Only the two accepted queries reached the delegate.
    QCOMPARE(log, QStringList({"r query m 7", "r query m 0"}));
    dispatcher->removeDelegate("m", &r);
}

void TestBrowserBridge::queriesInSubFrames()
{
    QStringList log;
    Recorder sub("sub", &log);
    sub.answer = "pong";
    m_handler->queryHandler()->addDelegate("sub", &sub);
    // The iframe's page sends its queries as it loads; the sub delegate answers pong at once and
    // the malformed one fails with -1.
    QVERIFY(load(QStringLiteral("https://%1/frontend/oa_web/frame.html").arg(kHost)));
    QTRY_COMPARE_WITH_TIMEOUT(js("window.subResult").toString(), QString("ok pong"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(js("window.subBad").toInt(), -1, 10000);
    QCOMPARE(log, QStringList("sub query sub 2"));

    // A sub-frame that navigates ends its own pending queries, once each; the
    // page's other frames go on.
    log.clear();
    // Pointing the iframe at waiting.html leaves a persistent query open; pointing it back at
    // child.html cancels that query once and sends a new one, while the top page keeps running.
    js("document.querySelector('iframe').src = '/frontend/oa_web/waiting.html'; 0");
    QTRY_COMPARE_WITH_TIMEOUT(log, QStringList("sub query sub 3"), 15000);
    js("window.subResult = ''; document.querySelector('iframe').src = '/frontend/oa_web/child.html'; 0");
    QTRY_COMPARE_WITH_TIMEOUT(js("window.subResult").toString(), QString("ok pong"), 15000);
    QCOMPARE(log, QStringList({"sub query sub 3", "sub cancel kept", "sub query sub 2"}));
    m_handler->queryHandler()->removeDelegate("sub", &sub);
}

void TestBrowserBridge::confirmAndAlertUseStyledBox()
{
    SeenBox box;
    answerNextBox("btn1", &box);
    // answerNextBox polls every 20 ms for the styled box; confirm returns true only for btn1,
    // while btn2 or the close button give false.
    QCOMPARE(js("confirm('sure?')").toBool(), true);
    QCOMPARE(box.title, QString("确认"));
    QVERIFY2(box.texts.contains("sure?"), qPrintable(box.texts.join('|')));
    QCOMPARE(box.buttons, QStringList({"确定", "取消"}));
    answerNextBox("btn2", nullptr);
    QCOMPARE(js("confirm('again?')").toBool(), false);
    answerNextBox("btnClose");
    QCOMPARE(js("confirm('closed?')").toBool(), false);
    SeenBox alertBox;
    answerNextBox("btn1", &alertBox);
    // alert blocks until the box is answered, then the script goes on to its value.
    QCOMPARE(js("alert('hi'); 'after'").toString(), QString("after"));
    // alert shows a single button where confirm shows two.
    QCOMPARE(alertBox.title, QString("提示"));
    QCOMPARE(alertBox.buttons, QStringList("确定"));
}

void TestBrowserBridge::popupsAndSystemBrowser()
{
    m_systemBrowser.opened.clear();
    // A target name other than browser opens a popup form inside the app, loading the bundle page.
    js("window.open('/frontend/oa_web/index.html', 'other'); 0");
    QTRY_COMPARE_WITH_TIMEOUT(m_view->popupForms().size(), 1, 15000);
    BrowserForm *form = m_view->popupForms().first();
    QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QString("bundle index"), 20000);

    const QString target = QStringLiteral("https://example.org/路径?q=中文");
    // The target name browser hands the link to SystemBrowser instead, adding no popup form; the
    // QUrl compare shows the non-ASCII path and query arrive intact.
    js(QStringLiteral("window.open('%1', 'browser'); 0").arg(target));
    QTRY_COMPARE_WITH_TIMEOUT(m_systemBrowser.opened.size(), 1, 10000);
    QCOMPARE(m_systemBrowser.opened.first(), QUrl(target));
    QCOMPARE(m_view->popupForms().size(), 1);

    form->close();
    // Closing the form removes it from popupForms.
    QTRY_VERIFY(m_view->popupForms().isEmpty());
}

void TestBrowserBridge::fileNavigationIsRefused()
{
    const QString file = m_engine.dir.filePath("local.html");
    writeFile(file, "<html><head><title>local</title></head></html>");
    // The file load is not awaited; the later load, the history and the title show it never became
    // a page.
    browser()->load(QUrl::fromLocalFile(file));
    QVERIFY(load(QStringLiteral("https://%1/frontend/oa_web/index.html").arg(kHost)));
    const auto items = browser()->history()->items();
    for (const auto &item : items)
        QVERIFY2(!item.url().isLocalFile(), qPrintable(item.url().toString()));
    QVERIFY(browser()->title() != "local");
}

void TestBrowserBridge::helperIsTheEnginesChildProgram()
{
    QStringList programs;
    // Scans /proc for processes whose parent is this test and collects their executable names: the
    // engine's child must be the app's helper and not Qt WebEngine's default subprocess.
    const QString self = QString::number(getpid());
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name in stat may hold spaces or parentheses, so fields are taken after the
        // last ')'; the second of them is the parent pid.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            programs << QFileInfo(QFile::symLinkTarget("/proc/" + pid + "/exe")).fileName();
    }
    QVERIFY2(programs.contains("pavik_helper"), qPrintable(programs.join(',')));
    QVERIFY2(!programs.contains("QtWebEngineProcess"), qPrintable(programs.join(',')));
}

void TestBrowserBridge::resourceServerServesOnlyTheApiHost()
{
    // Another program on this machine reaching the loopback port gets
    // nothing: only our engine knows the secret (its pages load below and in
    // every other test here).
    EngineResourceServer *server = Engine::resourceServer();
    QVERIFY(server);
    // This client does not verify the server's certificate; the checks below look only at status
    // and body.
    httplib::SSLClient client("127.0.0.1", server->port());
    client.enable_server_certificate_verification(false);
    const std::string secretName = server->secretHeader().toStdString();
    const std::string secret = server->secret().toStdString();
    // without the secret of this start, even naming the API host: refused
    auto stranger = client.Get("/frontend/oa_web/index.html", {{"Host", kHost}});
    QVERIFY(stranger);
    QCOMPARE(stranger->status, 403);
    auto other = client.Get("/frontend/oa_web/index.html", {{"Host", "elsewhere.example"}, {secretName, secret}});
    QVERIFY(other);
    QCOMPARE(other->status, 421);
    auto api = client.Get("/frontend/oa_web/index.html", {{"Host", kHost}, {secretName, secret}});
    QVERIFY(api);
    QCOMPARE(api->status, 200);
    QVERIFY(QByteArray::fromStdString(api->body).contains("<title>bundle index</title>"));
}

QTEST_MAIN(TestBrowserBridge)
#include "tst_browserbridge.moc"
