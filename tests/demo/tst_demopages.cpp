/*
 * Loads the demo server's pages in a QWebEnginePage and checks both what they show and what they
 * send to the workbench bridge. Before the page is created, initTestCase adds a profile script
 * that runs at document creation in the main world: it defines window.cefQuery so that each
 * request's JSON is parsed and appended to window.__sent, and every load starts with an empty
 * list. Each test loads a path with load(), reads or drives the page through js(), and reads the
 * names of sent messages with sent(). All test functions share one server, one profile and one
 * page, created in initTestCase.
 */
#include "DemoServer.h"
#include "ScriptAnswer.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QtTest>

// The demo school's pages in a real browser engine, with a stand-in for the
// workbench's bridge that only keeps what the pages send.
class tst_DemoPages : public QObject
{
    Q_OBJECT

private:
    // Runs the script through scriptAnswer with a 10000 ms limit. A missing answer only prints a
    // warning, so the test fails later, at the caller's comparison.
    QVariant js(const QString &script)
    {
        bool answered = false;
        const QVariant value = scriptAnswer(m_page, script, 10000, &answered);
        if (!answered)
            qWarning("the page gave no answer to the script in time");
        return value;
    }

    // The spy is set up before load() so that a loadFinished signal arriving quickly is not
    // missed. Returns false after 20 s without the signal; otherwise it returns the ok flag that
    // the first signal carries.
    bool load(const QString &path)
    {
        QSignalSpy loaded(m_page, &QWebEnginePage::loadFinished);
        m_page->load(m_server->url(path));
        if (!loaded.wait(20000))
            return false;
        return loaded.first().first().toBool();
    }

    // The names of the messages a page sent, in order.
    QStringList sent()
    {
        // Uses an empty array when __sent is undefined, so the result is an empty list rather than
        // a script error.
        return js(QStringLiteral("(window.__sent || []).map(function (q) { return q.msg; })")).toStringList();
    }

    DemoServer *m_server = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;

private slots:
    // The bridge script is added to the profile before the page exists, so it is injected into
    // every document the page loads, including the first one.
    void initTestCase()
    {
        m_server = new DemoServer;
        QVERIFY(m_server->isRunning());
        m_profile = new QWebEngineProfile(this);
        QWebEngineScript bridge;
        bridge.setName(QStringLiteral("bridge"));
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setSourceCode(QStringLiteral(
            "window.__sent = [];"
            "window.cefQuery = function (q) { window.__sent.push(JSON.parse(q.request)); return window.__sent.length; };"));
        m_profile->scripts()->insert(bridge);
        m_page = new QWebEnginePage(m_profile, this);
    }

    // The page is deleted here so that it is gone before its profile. The profile is parented to
    // the test object and is destroyed later along with it.
    void cleanupTestCase()
    {
        delete m_page;
        delete m_server;
    }

    void modulePages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("process") << "/process/process/index" << QStringLiteral("流程");
        QTest::newRow("team") << "/team_info/1/1" << QStringLiteral("数据管理");
        QTest::newRow("qc task") << "/qctask/question_reject/index" << QStringLiteral("质检任务 · 答疑驳回");
        QTest::newRow("student") << "/students?student_id=200101&class_id=3101" << QStringLiteral("学员详情");
    }
    void modulePages()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QVERIFY(load(path));
        // Each row's page writes its module title into #module-name, and the title must match the
        // row's name exactly.
        QCOMPARE(js(QStringLiteral("document.getElementById('module-name').textContent")).toString(), name);
        // Every page carries the bridge controls.
        QVERIFY(js(QStringLiteral("document.querySelectorAll('#demo-panel button').length")).toInt() >= 15);
    }

    void sessionCookie()
    {
        // The pages read the session that the workbench hands them as cookies.
        QVERIFY(load(QStringLiteral("/class/current")));
        // Seven fields joined by &&& and base64-encoded become the appsession cookie value. The
        // checks below expect demo.session() to read the third field as name and the seventh as
        // deviceId.
        const QString fields = QStringLiteral("10086&&&13812345678&&&王晓雯&&&wangxiaowen&&&ak-1&&&wxid_1&&&dev-9");
        js(QStringLiteral("document.cookie = 'appmode=1; path=/';"
                          "document.cookie = 'appsession=%1; path=/';").arg(QString::fromLatin1(fields.toUtf8().toBase64())));
        // The page is loaded again so that it reads the new cookies when it starts; setting them
        // does not change the page that is already shown.
        QVERIFY(load(QStringLiteral("/class/current")));
        QCOMPARE(js(QStringLiteral("demo.session().name")).toString(), QStringLiteral("王晓雯"));
        QCOMPARE(js(QStringLiteral("demo.session().deviceId")).toString(), QStringLiteral("dev-9"));
        QVERIFY(js(QStringLiteral("document.getElementById('demo-session').textContent")).toString().contains(QStringLiteral("王晓雯")));
    }

    void messengerPage()
    {
        QVERIFY(load(QStringLiteral("/matrix/index")));
        // Messages can arrive after loadFinished, so the first one is polled for. The second
        // message is checked only once, after the first has appeared.
        QTRY_VERIFY(sent().contains(QStringLiteral("load_matrix_data_msg")));
        QVERIFY(sent().contains(QStringLiteral("inform_matrix_login_msg")));
        for (const char *name : {"cppContactClick", "showCreateFreeGroup", "showCreateClassGroup", "showAddFriends",
                                 "enterInto", "handleReStart", "bindAllContactsInit", "updateQrCode"}) {
            QCOMPARE(js(QStringLiteral("typeof window.topBar.%1").arg(QLatin1String(name))).toString(), QStringLiteral("function"));
        }
        // The contact id passed to cppContactClick must appear in #current-contact.
        js(QStringLiteral("window.topBar.cppContactClick(\"wxid_liuyinuo\")"));
        QCOMPARE(js(QStringLiteral("document.getElementById('current-contact').textContent")).toString(), QStringLiteral("wxid_liuyinuo"));

        // A new QR code: "loading" first, then the picture's address on the server.
        js(QStringLiteral("window.__sent = []; window.topBar.updateQrCode()"));
        // __sent was cleared just before the update, so first() is the earliest message of this
        // update. The last message holds the picture's url, which must be under the server's base
        // URL.
        QTRY_VERIFY_WITH_TIMEOUT(sent().contains(QStringLiteral("load_matrix_wxcode_image")), 10000);
        QCOMPARE(sent().first(), QStringLiteral("show_matrix_wxcode_msg"));
        const QString url = js(QStringLiteral("window.__sent[window.__sent.length - 1].data.url")).toString();
        QVERIFY2(url.startsWith(m_server->baseUrl().toString() + "/media/wxcode.png"), qPrintable(url));
    }

    void videoList()
    {
        QVERIFY(load(QStringLiteral("/daily_tools/video_list")));
        // The list fills in asynchronously, so the test polls until there are two play buttons.
        QTRY_COMPARE(js(QStringLiteral("document.querySelectorAll('#video-list button.play').length")).toInt(), 2);
        js(QStringLiteral("window.__sent = []; document.querySelector('#video-list button.play').click();"
                          "document.getElementById('record').click();"));
        // A click on play followed by a click on record sends exactly these two messages, in this
        // order. The play message's data carries an .mp4 url.
        QCOMPARE(sent(), QStringList({"open_video_play_box", "open_tool_video_record"}));
        QVERIFY(js(QStringLiteral("window.__sent[0].data.url")).toString().endsWith(QStringLiteral(".mp4")));
        QCOMPARE(js(QStringLiteral("typeof showVideoList")).toString(), QStringLiteral("function"));
    }

    void qrPage()
    {
        QVERIFY(load(QStringLiteral("/frontend/oa_web/static/qrcode.html")));
        // The record is cleared after the page load, so only requests caused by demoScan are
        // examined.
        m_server->clearRequests();
        js(QStringLiteral("window.demoScan()"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->requests(QStringLiteral("/api/login")).isEmpty(), 10000);
        QCOMPARE(m_server->requests(QStringLiteral("/api/login")).first().toObject().value(QStringLiteral("target")).toString(),
                 QStringLiteral("/api/login?token=qr-demo-7f3a9c2e"));
    }
};

QTEST_MAIN(tst_DemoPages)
#include "tst_demopages.moc"
