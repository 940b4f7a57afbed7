// The page view's pages: local storage, zoom, leaving and reloading,
// downloads, drops, links for other programs, popup windows and the load
// error page.

#include <functional>
#include "AppContext.h"
#include "BrowserForm.h"
#include "ToastForm.h"
#include "WebViewFixture.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>

#include <cmath>

#include <csignal>

namespace {
KivConfig *config()
{
    return KivApp::instance()->config();
}

QString storedZoom()
{
    return config()->read(QStringLiteral("webview.zoom"));
}

template <typename T>
T *visibleTopLevel()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}
}

class TestWebView : public WebViewFixture
{
    Q_OBJECT

private slots:
    void localStorageItemsKeepQuotes();
    void zoomKeysStepAndStore();
    void leavingAPageAsksFirst();
    void reloadingAPageAsksFirst();
    void savingAnImage_data();
    void savingAnImage();
    void cutDownloadIsAFailure_data();
    void cutDownloadIsAFailure();
    void dragsWithoutFilesAreRefused();
    void systemBrowserLinksInSubFrames();
    void otherProgramsGetNoAddress();
    void popupWindowsFollowTheirPage();
    void widgetKeepsItsFirstPlace();
    void loadErrorPageIsEscaped();
    void keyboardAfterRendererDeath_data();
    void keyboardAfterRendererDeath();
    void refusedPage_data();
    void refusedPage();
    void loadErrorPageWhenUpstreamIsDown();

private:
    bool load(WebView *view, const QString &path);
    // The page with a leave handler, clicked once: the engine asks before
    // leaving only pages the user has touched.
    WebView *openTouchedLeavePage();
    static void zoomKey(WebView *view, Qt::Key key);
    // The documents folder emptied, and no toast left on screen.
    static QString emptyDocuments();
    // Runs start, which asks for a download, answers the save dialog
    // (saving or cancelling) and gives the download it asked about, with
    // the path the dialog proposed.
    QPointer<QWebEngineDownloadItem> saveThroughDialog(const std::function<void()> &start, bool save,
                                                       QString *proposed);
    static double level(WebView *view) { return view->view()->browser()->zoomLevel(); }

    SystemBrowser m_systemBrowser;
};

bool TestWebView::load(WebView *view, const QString &path)
{
    QSignalSpy finished(view->view()->browser(), &QWebEnginePage::loadFinished);
    view->loadUrl(TestEngine::url(path));
    return finished.wait(20000) && finished.last().value(0).toBool();
}

WebView *TestWebView::openTouchedLeavePage()
{
    WebView *view = openView("/frontend/oa_web/leave.html");
    if (!view)
        return nullptr;
    QTest::mouseClick(view->view()->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
    if (!QTest::qWaitFor([&] { return runScript(view->view()->browser(), "window.touched === true").toBool(); },
                         10000))
        return nullptr;
    return view;
}

void TestWebView::zoomKey(WebView *view, Qt::Key key)
{
    QTest::keyClick(view->view()->focusProxy(), key, Qt::ControlModifier);
}

void TestWebView::localStorageItemsKeepQuotes()
{
    // Queued before the first page, run at every address change after it.
    auto *window = new QWidget;
    m_windows << window;
    auto *view = new WebView(window);
    const QString key = QStringLiteral("k\"ey'\\");
    const QString value = QStringLiteral("v\");window.injected=1;(\"</script>中文");
    view->setLocalStorage(key, value);
    window->show();
    QSignalSpy created(view, &WebView::webviewCreated);
    view->openUrl(TestEngine::url("/frontend/oa_web/index.html"), true);
    QVERIFY(created.wait(20000));
    EngineBrowser *page = view->view()->browser();
    const QString read = QStringLiteral("localStorage.getItem(%1)").arg("'k\"ey\\'\\\\'");
    QTRY_COMPARE_WITH_TIMEOUT(runScript(page, read).toString(), value, 15000);
    QVERIFY(!runScript(page, "'injected' in window").toBool());

    runScript(page, "localStorage.clear(); 0");
    QVERIFY(load(view, "/frontend/oa_web/other.html"));
    QTRY_COMPARE_WITH_TIMEOUT(runScript(page, read).toString(), value, 15000);
}

void TestWebView::zoomKeysStepAndStore()
{
    // The test runs on a 150 % screen (QT_FONT_DPI=144): without a stored
    // level, pages are compensated to -(1.5 * 1.5).
    QCOMPARE(AppContext::screenScale(), 1.5);
    config()->setValue(QStringLiteral("webview.zoom"), QString()); // absent
    WebView *view = openView("/frontend/oa_web/index.html");
    QVERIFY(view);
    QVERIFY(std::fabs(level(view) + 2.25) < 1e-6);

    zoomKey(view, Qt::Key_Up);
    QTRY_VERIFY(std::fabs(level(view) + 1.75) < 1e-6);
    QCOMPARE(storedZoom(), QString("-1.75"));
    QVERIFY(std::fabs(view->view()->browser()->zoomFactor() - std::pow(1.2, -1.75)) < 1e-6);
    for (int i = 0; i < 3; ++i)
        zoomKey(view, Qt::Key_Down); // the third would leave the range
    QTRY_VERIFY(std::fabs(level(view) + 2.75) < 1e-6);
    QCOMPARE(storedZoom(), QString("-2.75"));
    QTest::keyClick(view->view()->focusProxy(), Qt::Key_Up); // no Ctrl: no zoom
    QVERIFY(std::fabs(level(view) + 2.75) < 1e-6);

    // The stored level applies to pages opened later; with user zoom off only
    // the screen compensation does, and the keys do nothing.
    WebView *later = openView("/frontend/oa_web/index.html");
    QVERIFY(later);
    QTRY_VERIFY(std::fabs(level(later) + 2.75) < 1e-6);
    WebView *fixed = openView("/frontend/oa_web/index.html", false);
    QVERIFY(fixed);
    QVERIFY(std::fabs(level(fixed) + 2.25) < 1e-6);
    zoomKey(fixed, Qt::Key_Up);
    QVERIFY(std::fabs(level(fixed) + 2.25) < 1e-6);
    QCOMPARE(storedZoom(), QString("-2.75"));

    // A stored "0" counts as none; at 3 only Ctrl+Down moves.
    config()->setValue(QStringLiteral("webview.zoom"), QStringLiteral("0"));
    WebView *none = openView("/frontend/oa_web/index.html");
    QVERIFY(none);
    QVERIFY(std::fabs(level(none) + 2.25) < 1e-6);
    config()->setValue(QStringLiteral("webview.zoom"), QStringLiteral("3"));
    WebView *top = openView("/frontend/oa_web/index.html");
    QVERIFY(top);
    QTRY_VERIFY(std::fabs(level(top) - 3.0) < 1e-6);
    zoomKey(top, Qt::Key_Up);
    zoomKey(top, Qt::Key_Down);
    QTRY_VERIFY(std::fabs(level(top) - 2.5) < 1e-6);
    QCOMPARE(storedZoom(), QString("2.5"));
    config()->setValue(QStringLiteral("webview.zoom"), QString()); // absent
}

void TestWebView::leavingAPageAsksFirst()
{
    WebView *view = openTouchedLeavePage();
    QVERIFY(view);
    EngineBrowser *page = view->view()->browser();

    SeenBox box;
    answerNextBox("btn2", &box);
    QVERIFY(!view->tryClose());
    QTRY_VERIFY_WITH_TIMEOUT(!box.title.isEmpty(), 15000);
    QCOMPARE(box.title, QString("离开"));
    QVERIFY2(box.texts.contains("是否关闭此页面？\n系统可能不会保存您所做的更改。"), qPrintable(box.texts.join('|')));
    QVERIFY(!box.texts.join('|').contains("page own text"));
    QCOMPARE(box.buttons, QStringList({"离开", "取消"}));
    QVERIFY(runScript(page, "window.touched === true").toBool()); // still the same page
    QVERIFY(view->window()->isVisible());

    // "离开" lets the page go: the window closes and the close may go on.
    SeenBox again;
    answerNextBox("btn1", &again);
    QVERIFY(!view->tryClose());
    QTRY_VERIFY_WITH_TIMEOUT(!view->window()->isVisible(), 15000);
    QCOMPARE(again.title, QString("离开"));
    QVERIFY(view->tryClose());
    QVERIFY(!view->view());
}

void TestWebView::reloadingAPageAsksFirst()
{
    WebView *view = openTouchedLeavePage();
    QVERIFY(view);
    EngineBrowser *page = view->view()->browser();

    SeenBox box;
    answerNextBox("btn2", &box);
    view->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!box.title.isEmpty(), 15000);
    QCOMPARE(box.title, QString("重新加载"));
    QVERIFY2(box.texts.contains("是否重新加载此页面？\n系统可能不会保存您所做的更改。"), qPrintable(box.texts.join('|')));
    QCOMPARE(box.buttons, QStringList({"重新加载", "取消"}));
    QVERIFY(runScript(page, "window.touched === true").toBool());

    answerNextBox("btn1");
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    view->reload();
    QVERIFY(loaded.wait(20000));
    QVERIFY(!runScript(page, "window.touched === true").toBool());
}

void TestWebView::savingAnImage_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("dialog cancelled") << false;
}

void TestWebView::savingAnImage()
{
    QFETCH(bool, save);
    const QString documents = emptyDocuments();
    WebView *view = openView("/frontend/oa_web/pic.html");
    QVERIFY(view);

    QTest::mouseClick(view->view()->focusProxy(), Qt::RightButton, {}, QPoint(50, 50));
    QMenu *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = visibleTopLevel<QMenu>()) != nullptr, 15000);
    QAction *saveImage = nullptr;
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == QStringLiteral("图片另存为"))
            saveImage = action;
    }
    QVERIFY(saveImage);
    QVERIFY(actions.size() > 1); // the engine's own items stay

    QString proposed;
    QPointer<QWebEngineDownloadItem> item = saveThroughDialog(
        [saveImage, menu] {
            saveImage->trigger();
            menu->close();
        },
        save, &proposed);
    QVERIFY(item);
    // The save dialog opens on the documents folder with the server's name.
    QCOMPARE(proposed, QDir(documents).filePath("pic.png"));
    if (!save) {
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), QWebEngineDownloadItem::DownloadCancelled, 15000);
        QVERIFY(!QFile::exists(proposed));
        QVERIFY(!visibleTopLevel<ToastForm>());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(item->state(), QWebEngineDownloadItem::DownloadCompleted, 15000);
    QFile saved(proposed);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), m_png);
    ToastForm *toast = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((toast = visibleTopLevel<ToastForm>()) != nullptr, 5000);
    QCOMPARE(toast->text(), QString("下载成功"));
}

QString TestWebView::emptyDocuments()
{
    const QWidgetList earlier = QApplication::topLevelWidgets();
    for (QWidget *w : earlier) {
        if (qobject_cast<ToastForm *>(w))
            delete w;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir(documents).removeRecursively();
    return documents;
}

QPointer<QWebEngineDownloadItem> TestWebView::saveThroughDialog(const std::function<void()> &start, bool save,
                                                                QString *proposed)
{
    QPointer<QWebEngineDownloadItem> item;
    auto watch = connect(Engine::profile(), &QWebEngineProfile::downloadRequested, this,
                         [&item](QWebEngineDownloadItem *d) { item = d; });
    auto *answer = new QTimer(this);
    answer->setInterval(20);
    connect(answer, &QTimer::timeout, this, [proposed, answer, save] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        *proposed = dialog->selectedFiles().value(0);
        answer->deleteLater();
        if (save)
            QMetaObject::invokeMethod(dialog, "accept");
        else
            dialog->reject();
    });
    answer->start();
    start();
    if (!QTest::qWaitFor([&item] { return !item.isNull(); }, 15000))
        qWarning("no download was asked for");
    disconnect(watch);
    return item;
}

void TestWebView::cutDownloadIsAFailure_data()
{
    QTest::addColumn<int>("bytes");
    QTest::newRow("short file (answered whole or not at all)") << 64 * 1024;
    QTest::newRow("long file (passed on as it comes)") << 4 * 1024 * 1024;
}

void TestWebView::cutDownloadIsAFailure()
{
    // A file whose connection ends half-way is told as a failure, after one
    // save dialog (the engine may start the download afresh on its own), and
    // no part of it is left under the name the teacher chose.
    QFETCH(int, bytes);
    const QString documents = emptyDocuments();
    WebView *view = openView("/frontend/oa_web/index.html");
    QVERIFY(view);
    int dialogs = 0;
    auto *count = new QTimer(this);
    count->setInterval(20);
    QPointer<QWidget> lastDialog;
    connect(count, &QTimer::timeout, this, [&dialogs, &lastDialog] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == lastDialog)
            return;
        lastDialog = dialog;
        ++dialogs;
        // a dialog asked again is left with Escape, as a teacher would
        if (dialogs > 1)
            dialog->reject();
    });
    count->start();
    QString proposed;
    QPointer<QWebEngineDownloadItem> item = saveThroughDialog(
        [view, bytes] {
            view->view()->browser()->download(QUrl(TestEngine::url("/api/cut/timetable.csv?bytes=%1").arg(bytes)));
        },
        true, &proposed);
    QVERIFY(item);
    QCOMPARE(proposed, QDir(documents).filePath("timetable.csv"));
    ToastForm *toast = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((toast = visibleTopLevel<ToastForm>()) != nullptr, 60000);
    delete count;
    QCOMPARE(toast->text(), QString("下载失败，请重试"));
    // nothing of it is left under way, which the program's end would trip on
    const auto unfinished = [] {
        int n = 0;
        for (auto *d : Engine::profile()->findChildren<QWebEngineDownloadItem *>(QString(), Qt::FindDirectChildrenOnly))
            n += d->state() == QWebEngineDownloadItem::DownloadInProgress ? 1 : 0;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(unfinished(), 0, 10000);
    QCOMPARE(dialogs, 1);
    QVERIFY2(!QFile::exists(proposed), qPrintable(proposed));
    QCOMPARE(QDir(documents).entryList(QDir::Files), QStringList());
}

void TestWebView::dragsWithoutFilesAreRefused()
{
    WebView *view = openView("/frontend/oa_web/index.html");
    QVERIFY(view);
    const QString file = m_engine.dir.filePath("drop.txt");
    writeFile(file, "dropped");

    QMimeData link;
    link.setUrls({QUrl("https://example.org/a")});
    QMimeData text;
    text.setText("selected words");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    const struct
    {
        QMimeData *data;
        bool accepted;
    } cases[] = {{&link, false}, {&text, false}, {&files, true}};
    for (const auto &c : cases) {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::LinkAction, c.data, Qt::LeftButton, {});
        QApplication::sendEvent(view->view(), &enter);
        QCOMPARE(enter.isAccepted(), c.accepted);
        QDragLeaveEvent leave;
        QApplication::sendEvent(view->view(), &leave);
    }
}

void TestWebView::systemBrowserLinksInSubFrames()
{
    m_systemBrowser.opened.clear();
    WebView *view = openView("/frontend/oa_web/links.html");
    QVERIFY(view);
    EngineBrowser *page = view->view()->browser();
    QTRY_VERIFY_WITH_TIMEOUT(runScript(page, "window.innerReady === true").toBool(), 15000);

    runScript(page, "document.querySelector('iframe').contentDocument.getElementById('relative').click(); 0");
    QTRY_COMPARE_WITH_TIMEOUT(m_systemBrowser.opened.size(), 1, 10000);
    QCOMPARE(m_systemBrowser.opened.at(0), QUrl(TestEngine::url("/frontend/oa_web/sub/page?x=中文")));
    runScript(page, "document.querySelector('iframe').contentDocument.getElementById('absolute').click(); 0");
    QTRY_COMPARE_WITH_TIMEOUT(m_systemBrowser.opened.size(), 2, 10000);
    QCOMPARE(m_systemBrowser.opened.at(1), QUrl("https://example.org/路径?q=中文"));
    QCOMPARE(m_systemBrowser.opened.at(1).toString(), QString("https://example.org/路径?q=中文"));

    runScript(page, "document.querySelector('iframe').contentWindow.open('other.html', 'browser'); 0");
    QTRY_COMPARE_WITH_TIMEOUT(m_systemBrowser.opened.size(), 3, 10000);
    QCOMPARE(m_systemBrowser.opened.at(2), QUrl(TestEngine::url("/frontend/oa_web/sub/other.html")));
    // The links left the frame where it was and opened no window.
    QCOMPARE(runScript(page, "document.querySelector('iframe').contentWindow.location.pathname").toString(),
             QString("/frontend/oa_web/sub/inner.html"));
    QVERIFY(view->popupForms().isEmpty());
}

void TestWebView::otherProgramsGetNoAddress()
{
    // Every address a page sends out that is not http or https stays with us:
    // clicked links, scripts, frames and windows alike.
    m_systemBrowser.opened.clear();
    const QStringList schemes = {"xyz", "mailto", "file"};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &m_systemBrowser, "onOpen");
    WebView *view = openView("/frontend/oa_web/schemes.html");
    QVERIFY(view);
    EngineBrowser *page = view->view()->browser();
    // Test input can be lost on its way into the page (before its first
    // frame, or a press taken as part of another gesture): click again,
    // a bounded number of times, until the page has seen what it waits for.
    const auto clickUntil = [&](const QPoint &at, const std::function<bool()> &seen) {
        for (int round = 0; round < 10 && !seen(); ++round) {
            QTest::mouseMove(view->view()->focusProxy(), at);
            QTest::mouseClick(view->view()->focusProxy(), Qt::LeftButton, {}, at);
            if (QTest::qWaitFor(seen, 2000))
                break;
        }
        return seen();
    };
    QVERIFY(clickUntil(QPoint(50, 50), [&] { return runScript(page, "window.clicks").toInt() >= 1; }));
    // The web link still goes to the system browser. (Clicked through the
    // page: a second synthetic mouse click here is not always taken by the
    // engine as a click on the link.)
    runScript(page, "document.getElementById('web').click(); 0");
    QTRY_VERIFY_WITH_TIMEOUT(m_systemBrowser.opened.contains(QUrl("https://example.org/last")), 15000);
    runScript(page, "window.open('xyz:window', 'browser'); window.open('mailto:a@example.org', 'win');"
                    "var f = document.createElement('iframe'); f.src = 'xyz:frame'; document.body.appendChild(f);"
                    "location.href = 'xyz:script'; 0");
    // A web address sent after them arrives, and nothing before it did.
    runScript(page, "window.open('https://example.org/after', 'browser'); 0");
    QTRY_VERIFY_WITH_TIMEOUT(m_systemBrowser.opened.contains(QUrl("https://example.org/after")), 15000);
    QTRY_VERIFY(view->popupForms().isEmpty());
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    QVERIFY(m_systemBrowser.opened.contains(QUrl("https://example.org/last")));
    for (const QUrl &url : m_systemBrowser.opened)
        QCOMPARE(url.scheme(), QString("https"));
    QCOMPARE(page->url().path(), QString("/frontend/oa_web/schemes.html"));
}

void TestWebView::popupWindowsFollowTheirPage()
{
    WebView *view = openView("/frontend/oa_web/index.html");
    QVERIFY(view);
    runScript(view->view()->browser(), "window.open('/frontend/oa_web/untitled.html', 'win'); 0");
    QTRY_COMPARE_WITH_TIMEOUT(view->popupForms().size(), 1, 15000);
    QPointer<BrowserForm> form = view->popupForms().first();
    QVERIFY(form->isVisible());
    QVERIFY(!form->parentWidget());
    WebView *page = form->webView();
    QTRY_VERIFY_WITH_TIMEOUT(page->view() && page->view()->browser()->url().path() == "/frontend/oa_web/untitled.html",
                             15000);
    // A page without a title shows the product's name.
    QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QString("岚翎师桌系统"), 15000);
    QCOMPARE(form->findChild<QLabel *>("labelTitle")->text(), QString("岚翎师桌系统"));

    // The history buttons follow the page after each load.
    auto *back = form->findChild<QPushButton *>("btnGoback");
    auto *forward = form->findChild<QPushButton *>("btnGoForward");
    QTRY_VERIFY(!back->isEnabled() && !forward->isEnabled());
    page->loadUrl(TestEngine::url("/frontend/oa_web/other.html"));
    QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QString("other"), 15000);
    QTRY_VERIFY(back->isEnabled() && !forward->isEnabled());
    back->click();
    QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QString("岚翎师桌系统"), 15000);
    QTRY_VERIFY(!back->isEnabled() && forward->isEnabled());

    // A right-button double click leaves the size; a left one maximises.
    const QSize size = form->size();
    QTest::mouseDClick(form, Qt::RightButton, {}, QPoint(200, 20));
    QVERIFY(!form->findChild<QPushButton *>("btnMax")->isChecked());
    QCOMPARE(form->size(), size);
    QTest::mouseDClick(form, Qt::LeftButton, {}, QPoint(200, 20));
    QVERIFY(form->findChild<QPushButton *>("btnMax")->isChecked());

    // A second request opens a second window; windows still open when the
    // page's widget goes are deleted later.
    runScript(view->view()->browser(), "window.open('/frontend/oa_web/other.html', '_blank'); 0");
    QTRY_COMPARE_WITH_TIMEOUT(view->popupForms().size(), 2, 15000);
    QPointer<BrowserForm> second = view->popupForms().at(1);
    QWidget *window = view->window();
    m_windows.removeAll(window);
    delete window;
    QTRY_VERIFY(!form && !second);
}

void TestWebView::widgetKeepsItsFirstPlace()
{
    auto *window = new QWidget;
    m_windows << window;
    window->resize(400, 300);
    auto *view = new WebView(window);
    view->move(10, 20);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    view->move(50, 60);
    QCOMPARE(view->pos(), QPoint(10, 20));
}

void TestWebView::keyboardAfterRendererDeath_data()
{
    QTest::addColumn<bool>("inPage");
    // the page had the keyboard: it keeps it, on the stand-in's button;
    // the keyboard was in a field beside the page: it stays there
    QTest::newRow("keyboard in the page") << true;
    QTest::newRow("keyboard beside the page") << false;
}

// A page's renderer dies, and with it the renderer of a page hidden in the
// same window; the engine starts new ones for both.
void TestWebView::keyboardAfterRendererDeath()
{
    QFETCH(bool, inPage);
    qRegisterMetaType<QWebEnginePage::RenderProcessTerminationStatus>("RenderProcessTerminationStatus");
    QLineEdit *field = nullptr;
    WebView *view = openView("/frontend/oa_web/index.html", true, [&field](WebView *v) {
        v->move(0, 40);
        field = new QLineEdit(v->parentWidget());
        field->setGeometry(0, 0, 300, 30);
    });
    QVERIFY(view);
    // made after the page on show: its new renderer comes after that one's
    auto *hidden = new WebView(view->parentWidget());
    hidden->hide();
    hidden->openUrl(TestEngine::url("/frontend/oa_web/other.html"), true);
    QTRY_VERIFY_WITH_TIMEOUT(hidden->view() && hidden->view()->browser()->title() == "other", 20000);
    QWidget *window = view->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    EngineBrowser *page = view->view()->browser();
    EngineBrowser *hiddenPage = hidden->view()->browser();
    const auto keyboardInPage = [view] {
        return QApplication::focusWidget() && view->view()->isAncestorOf(QApplication::focusWidget());
    };
    if (inPage) {
        view->view()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(keyboardInPage());
    } else {
        field->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

    QSignalSpy terminated(page, &QWebEnginePage::renderProcessTerminated);
    QSignalSpy hiddenTerminated(hiddenPage, &QWebEnginePage::renderProcessTerminated);
    QCOMPARE(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
    if (hiddenPage->renderProcessPid() != page->renderProcessPid())
        QCOMPARE(::kill(pid_t(hiddenPage->renderProcessPid()), SIGKILL), 0);
    QVERIFY(terminated.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!hiddenTerminated.isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(hiddenPage->title(), QString("页面意外停止运行"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("页面意外停止运行"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(runScript(page, "document.activeElement.textContent").toString(), QString("重新加载"),
                              20000);
    // both new renderers' page widgets are there
    for (WebView *v : {view, hidden})
        QTRY_VERIFY_WITH_TIMEOUT(v->view()->focusProxy() && v->view()->focusProxy()->isVisibleTo(v->view()),
                                 20000);

    // Enter goes where the keyboard is, as a key typed on the display does
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    if (inPage) {
        QTRY_VERIFY_WITH_TIMEOUT(keyboardInPage(), 20000);
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("bundle index"), 20000);
        QCOMPARE(page->url(), QUrl(TestEngine::url("/frontend/oa_web/index.html")));
    } else {
        QTest::keyClicks(static_cast<QWidget *>(nullptr), "abc");
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
        QTRY_COMPARE(field->text(), QString("abc"));
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(page->title(), QString("页面意外停止运行"));
        QVERIFY(loaded.isEmpty());
    }
    QCOMPARE(hiddenPage->title(), QString("页面意外停止运行"));
}

void TestWebView::loadErrorPageIsEscaped()
{
    const QByteArray plain = SimpleHandler::loadErrorPage("https://h/a", -102, "net::ERR_CONNECTION_REFUSED");
    QVERIFY(plain.startsWith("<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
                             "<h3>Page failed to load.</h3>"));
    QVERIFY(plain.contains(QString(">重新加载</button>").toUtf8()));
    QVERIFY(plain.endsWith("URL: <a href=\"https://h/a\">https://h/a</a>"
                           "<br/>Error: (-102)<br/>net::ERR_CONNECTION_REFUSED</body></html>"));
    const QByteArray hostile =
        SimpleHandler::loadErrorPage("https://h/\"><script>x()</script>", -2, QString("<b>失败</b>"));
    QVERIFY(!hostile.contains("<script>"));
    QVERIFY(!hostile.contains("<b>"));
    QVERIFY(hostile.contains("href=\"https://h/&quot;&gt;&lt;script&gt;x()&lt;/script&gt;\""));
    QVERIFY(hostile.contains(QString("<br/>&lt;b&gt;失败&lt;/b&gt;</body>").toUtf8()));
}

void TestWebView::refusedPage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // a refusal with no page of its own gets the error page; the school's
    // own page of a refusal is shown as it is
    QTest::newRow("refused with text") << "/frontend/oa_web/refused" << QString("Page failed to load");
    QTest::newRow("refused with a page") << "/frontend/oa_web/refused.html"
                                         << QString("upstream /frontend/oa_web/refused.html");
}

void TestWebView::refusedPage()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    WebView *view = openView("/frontend/oa_web/index.html");
    QVERIFY(view);
    EngineBrowser *page = view->view()->browser();
    load(view, path);
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), title, 15000);
    if (title == QString("Page failed to load")) {
        const QString text = runScript(page, "document.body.innerText").toString();
        QVERIFY2(text.contains("503"), qPrintable(text));
    }
}

void TestWebView::loadErrorPageWhenUpstreamIsDown()
{
    // Keep this last: the upstream does not come back.
    delete m_engine.upstream;
    m_engine.upstream = nullptr;

    // A frame whose document fails shows the error page in that frame.
    WebView *view = openView("/frontend/oa_web/frames.html");
    QVERIFY(view);
    EngineBrowser *page = view->view()->browser();
    QCOMPARE(page->title(), QString("frames"));
    const QString frame = "document.querySelector('iframe').contentDocument";
    QTRY_COMPARE_WITH_TIMEOUT(runScript(page, frame + ".title").toString(), QString("Page failed to load"), 15000);
    const QString text = runScript(page, frame + ".body.innerText").toString();
    QVERIFY2(text.contains("Error: (-102)"), qPrintable(text));
    QVERIFY2(text.contains(QString("页面加载失败：网络异常")), qPrintable(text));
    QVERIFY2(text.contains(TestEngine::url("/frontend/oa_web/nowhere.html?a=1")), qPrintable(text));

    // So does the page itself.
    load(view, "/frontend/oa_web/gone.html");
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Page failed to load"), 15000);
    QCOMPARE(page->url(), QUrl(TestEngine::url("/frontend/oa_web/gone.html")));

    // It says what to do, and Enter asks again for the page itself.
    QTRY_COMPARE(runScript(page, "document.activeElement.textContent").toString(), QString("重新加载"));
    QSignalSpy asked(page, &QWebEnginePage::loadStarted);
    view->view()->setFocus();
    QWidget *keys = view->view()->focusProxy() ? view->view()->focusProxy() : view->view();
    QTest::keyClick(keys, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Page failed to load"), 15000);
    QCOMPARE(page->url(), QUrl(TestEngine::url("/frontend/oa_web/gone.html")));
}

KIV_TEST_APP_MAIN(TestWebView)

#include "tst_webview.moc"
