// The page view's rest and drawing: hidden pages frozen or discarded and
// shown again, the software scene graph without a graphics card, and pages
// put aside in a stack leaving the accessible tree.

#include "KivMemoryPressure.h"
#include "WebViewFixture.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QScopeGuard>
#include <QStackedWidget>

class TestWebViewResting : public WebViewFixture
{
    Q_OBJECT

private slots:
    void hiddenPagesRestAndComeBack();
    void softwareRenderers_data();
    void softwareRenderers();
    void pagesDrawnOnTheProcessorWithoutAGraphicsCard();
    void hiddenPagesDrawnOnTheProcessorGiveBackTheirPicture_data();
    void hiddenPagesDrawnOnTheProcessorGiveBackTheirPicture();
    void pagesPutAsideLeaveTheAccessibleTree();
};

// A page not looked at is frozen and keeps all it holds however long it
// rests; only when the machine is short of memory is a hidden page
// discarded, and shown again it loads anew with what its site keeps in local
// storage. The page on show is never discarded. A page asked to go on
// working unseen never rests.
void TestWebViewResting::hiddenPagesRestAndComeBack()
{
    EngineView::setFreezeDelay(300);
    auto openResting = [this](bool rests) {
        return openView(QStringLiteral("/frontend/oa_web/counter.html"), true,
                        [rests](WebView *view) { view->setRestsWhenHidden(rests); });
    };
    using State = QWebEnginePage::LifecycleState;
    // the machine's own memory must not decide which page goes: a busy machine
    // with under a tenth free would discard where this test expects a freeze
    auto *memory = KivMemoryPressure::instance();
    memory->setAvailableFloor(0.0);
    auto restoreFloor = qScopeGuard([memory] { memory->setAvailableFloor(KivMemoryPressure::kDefaultFloor); });
    WebView *resting = openResting(true);
    QVERIFY(resting);
    EngineBrowser *page = resting->view()->browser();
    runScript(page, "localStorage.setItem('note', 'kept'); localStorage.setItem('loads', '1'); window.typed = 'x^2+2x'; 0");
    QTRY_VERIFY_WITH_TIMEOUT(runScript(page, "window.ticks").toInt() > 2, 15000);

    // frozen, it stays frozen and is shown again as it was, with no load
    QSignalSpy loads(page, &QWebEnginePage::loadFinished);
    resting->window()->hide();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Frozen, 15000);
    QTest::qWait(2 * KivMemoryPressure::kCheckMs);
    QCOMPARE(page->lifecycleState(), State::Frozen);
    resting->window()->show();
    QCOMPARE(page->lifecycleState(), State::Active);
    QCOMPARE(runScript(page, "window.typed").toString(), QStringLiteral("x^2+2x"));
    QCOMPARE(loads.count(), 0);

    // short of memory: the hidden page goes, the page on show stays
    WebView *shown = openResting(true);
    QVERIFY(shown);
    const int loadsBefore = runScript(page, "localStorage.getItem('loads')").toInt();
    memory->setAvailableFloor(1.01);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^page put away to free memory: .*/counter\\.html$"));
    // the page may pass from frozen to discarded between two looks, so the
    // states it passes through are recorded rather than polled
    QList<State> passed;
    auto record = connect(page, &QWebEnginePage::lifecycleStateChanged, this,
                          [page, &passed] { passed << page->lifecycleState(); });
    resting->window()->hide();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Discarded, 15000 + 4 * KivMemoryPressure::kCheckMs);
    disconnect(record);
    QCOMPARE(passed, (QList<State>{State::Frozen, State::Discarded}));
    QCOMPARE(shown->view()->browser()->lifecycleState(), State::Active);
    memory->setAvailableFloor(0.0);

    QSignalSpy reloaded(page, &QWebEnginePage::loadFinished);
    resting->window()->show();
    QCOMPARE(page->lifecycleState(), State::Active);
    QVERIFY(reloaded.wait(20000));
    QCOMPARE(runScript(page, "localStorage.getItem('note')").toString(), QStringLiteral("kept"));
    QCOMPARE(runScript(page, "localStorage.getItem('loads')").toInt(), loadsBefore + 1);
    QTRY_VERIFY_WITH_TIMEOUT(runScript(page, "window.ticks").toInt() > 2, 15000);

    // shown before its time, a page does not rest at all
    resting->window()->hide();
    resting->window()->show();
    QTest::qWait(2000);
    QCOMPARE(page->lifecycleState(), State::Active);

    WebView *working = openResting(false);
    QVERIFY(working);
    working->window()->hide();
    QTest::qWait(2500);
    QCOMPARE(working->view()->browser()->lifecycleState(), State::Active);
    EngineView::setFreezeDelay(10 * 1000);
}

void TestWebViewResting::softwareRenderers_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("Mesa llvmpipe") << QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("Mesa softpipe") << QStringLiteral("softpipe") << true;
    QTest::newRow("Mesa classic") << QStringLiteral("Software Rasterizer") << true;
    QTest::newRow("Windows") << QStringLiteral("GDI Generic") << true;
    QTest::newRow("Windows basic") << QStringLiteral("Microsoft Basic Render Driver") << true;
    QTest::newRow("Intel") << QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("AMD") << QStringLiteral("AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)") << false;
    QTest::newRow("NVIDIA") << QStringLiteral("NVIDIA GeForce GTX 1050/PCIe/SSE2") << false;
    QTest::newRow("virtual machine") << QStringLiteral("SVGA3D; build: RELEASE;  LLVM;") << false;
}

void TestWebViewResting::softwareRenderers()
{
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QCOMPARE(Engine::isSoftwareRenderer(renderer), software);
}

// Without a graphics card (this display's OpenGL is Mesa's on the
// processor) the views draw through Qt Quick's software scene graph and no
// OpenGL of their own; the pages show as before.
void TestWebViewResting::pagesDrawnOnTheProcessorWithoutAGraphicsCard()
{
    WebView *view = openView("/frontend/oa_web/painted.html");
    QVERIFY(view);
    QVERIFY(Engine::openGlIsSoftware());
    auto *drawing = view->view()->findChild<QQuickWidget *>();
    QVERIFY(drawing);
    QCOMPARE(drawing->quickWindow()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    // the page's own pixels, through the program's window (zoomed 150 %
    // for this screen)
    QTRY_VERIFY_WITH_TIMEOUT(pagePixel(view, 100, 100).red() > 200 && pagePixel(view, 100, 100).blue() < 60, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pagePixel(view, 400, 100).blue() > 200 && pagePixel(view, 400, 100).red() < 60, 20000);
}

// Drawn on the processor, a page's widget holds a picture of the whole page;
// hidden, it gives it back (what that saves: bench_memory) and, shown again,
// draws at once as it was, before anything new comes from the page (a
// resting page is still waking), and goes on drawing what the page draws.
void TestWebViewResting::hiddenPagesDrawnOnTheProcessorGiveBackTheirPicture_data()
{
    QTest::addColumn<bool>("rests");
    QTest::newRow("resting page") << true;
    QTest::newRow("page working unseen") << false;
}

void TestWebViewResting::hiddenPagesDrawnOnTheProcessorGiveBackTheirPicture()
{
    QFETCH(bool, rests);
    EngineView::setFreezeDelay(300);
    WebView *view = openView("/frontend/oa_web/painted.html");
    QVERIFY(view);
    view->setRestsWhenHidden(rests);
    QWidget *window = view->window();
    EngineBrowser *page = view->view()->browser();
    QVERIFY(view->view()->findChild<QQuickWidget *>());
    auto colourAt = [view](double x, double y) { return pagePixel(view, x, y); };
    auto red = [](const QColor &c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    auto blue = [](const QColor &c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    QTRY_VERIFY_WITH_TIMEOUT(red(colourAt(100, 100)) && blue(colourAt(400, 100)), 20000);

    using State = QWebEnginePage::LifecycleState;
    window->hide();
    if (rests)
        QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Frozen, 15000);
    else
        QTest::qWait(800);

    window->show();
    QVERIFY(red(colourAt(100, 100)));
    QVERIFY(blue(colourAt(400, 100)));
    QCOMPARE(page->lifecycleState(), State::Active);
    runScript(page, "document.body.style.background = 'rgb(0, 160, 0)'; "
                    "for (const e of document.body.children) e.style.visibility = 'hidden'; 0");
    QTRY_VERIFY_WITH_TIMEOUT(colourAt(100, 100).green() > 120 && colourAt(100, 100).red() < 60, 20000);
    EngineView::setFreezeDelay(10 * 1000);
}

// Module pages lie in a stack; a screen reader finds the page on show and
// not those put aside (the engine says of every page's document that it is
// on show and has the focus). A page put aside stays as it is, and shown
// again it is found again.
void TestWebViewResting::pagesPutAsideLeaveTheAccessibleTree()
{
    auto *window = new QWidget;
    m_windows << window;
    window->resize(800, 600);
    auto *stack = new QStackedWidget(window);
    stack->resize(800, 600);
    QList<WebView *> pages;
    for (int i = 0; i < 2; ++i) {
        auto *page = new WebView;
        stack->addWidget(page);
        pages << page;
    }
    window->show();
    for (WebView *page : pages) {
        stack->setCurrentWidget(page);
        QSignalSpy created(page, &WebView::webviewCreated);
        page->openUrl(TestEngine::url("/frontend/oa_web/counter.html"), true);
        QVERIFY(created.wait(20000));
        QSignalSpy loaded(page->view()->browser(), &QWebEnginePage::loadFinished);
        QVERIFY(loaded.wait(20000));
    }
    runScript(pages[0]->view()->browser(), "window.typed = 'x^2'; 0");
    QSignalSpy loads(pages[0]->view()->browser(), &QWebEnginePage::loadFinished);

    // the view each page's accessible shows (none for a page put aside)
    auto views = [&pages]() {
        QList<QObject *> shown;
        for (WebView *page : pages) {
            QAccessibleInterface *holder = QAccessible::queryAccessibleInterface(page);
            shown << (holder->childCount() == 1 ? holder->child(0)->object() : nullptr);
        }
        return shown;
    };
    QCOMPARE(views(), (QList<QObject *>{nullptr, pages[1]->view()}));
    QVERIFY(!QAccessible::queryAccessibleInterface(pages[0])->focusChild());
    stack->setCurrentWidget(pages[0]);
    QCOMPARE(views(), (QList<QObject *>{pages[0]->view(), nullptr}));
    for (int i : {0, 1})
        QCOMPARE(QAccessible::queryAccessibleInterface(pages[i])->indexOfChild(
                     QAccessible::queryAccessibleInterface(pages[i]->view())),
                 i == 0 ? 0 : -1);
    QCOMPARE(runScript(pages[0]->view()->browser(), "window.typed").toString(), QStringLiteral("x^2"));
    QCOMPARE(loads.count(), 0);
}

KIV_TEST_APP_MAIN(TestWebViewResting)

#include "tst_webviewresting.moc"
