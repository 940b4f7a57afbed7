/*
 * Base test class for page-view tests: initTestCase starts one TestEngine whose bundle holds the
 * pages below, openView puts a new WebView in its own 800x600 window and waits until the view
 * exists and its first page has loaded, and cleanup deletes every window after each case.
 * Subclasses add their own slots and reach the pages by bundle path through TestEngine::url.
 * pagePixel reads a pixel back from the view's drawing widget, scaling page coordinates by zoom
 * and by the grab's size.
 */
#pragma once

// Shared set-up of the page view's tests: the browser engine in front of a
// fixture upstream with the test pages, each view alone in a window of its
// own (deleted after every case), and the page's own pixels as its widget
// draws them.

#include "BrowserFixture.h"
#include "EngineBrowser.h"
#include "EngineView.h"
#include "KivTestApp.h"
#include "WebView.h"

#include <QBuffer>
#include <QImage>
#include <QQuickWidget>

#include <functional>

// A page that asks to be kept when it is left and notes any mouse press in window.touched, so a
// test can tell whether a click reached the page.
inline constexpr char kLeavePage[] =
    "<html><head><title>leave</title><script>"
    "window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'page own text';"
    "  return 'page own text'; };"
    "document.addEventListener('mousedown', function () { window.touched = true; });"
    "</script></head><body style=\"margin:0;height:600px\">leave</body></html>";

// A 32x32 PNG in one colour, built in memory; initTestCase keeps these bytes in m_png and serves
// them as the bundle's img/pic.png.
inline QByteArray pngPicture()
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

class WebViewFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_png = pngPicture();
        // Keys are paths inside the bundle; the pages give tests known titles, a picture, links
        // with non-ASCII text in a sub-frame, a link with an unknown scheme above a system-browser
        // link, painted colour blocks, a load counter kept in localStorage, and an iframe pointing
        // at a page the bundle does not hold.
        m_engine.start(this, {
            {"frontend/oa_web/index.html", "<html><head><title>bundle index</title></head><body>index</body></html>"},
            {"frontend/oa_web/other.html", "<html><head><title>other</title></head><body>other</body></html>"},
            {"frontend/oa_web/leave.html", kLeavePage},
            {"frontend/oa_web/img/pic.png", m_png},
            {"frontend/oa_web/pic.html",
             "<html><body style=\"margin:0\"><img src=\"/frontend/oa_web/img/pic.png\""
             " style=\"width:200px;height:200px\"></body></html>"},
            {"frontend/oa_web/links.html",
             "<html><body><iframe src=\"/frontend/oa_web/sub/inner.html\"></iframe></body></html>"},
            {"frontend/oa_web/sub/inner.html",
             "<html><head><meta charset=\"utf-8\"></head><body>"
             "<a id=\"relative\" target=\"browser\" href=\"page?x=中文\">relative</a>"
             "<a id=\"absolute\" target=\"browser\" href=\"https://example.org/路径?q=中文\">absolute</a>"
             "<script>top.innerReady = true;</script></body></html>"},
            {"frontend/oa_web/schemes.html",
             "<html><body style=\"margin:0\"><script>window.clicks = 0;"
             "document.addEventListener('mouseup', function () { window.clicks++; });</script>"
             "<a id=\"other\" href=\"xyz:clicked\" style=\"position:absolute;left:0;top:0;width:300px;height:100px\">"
             "other</a>"
             "<a id=\"web\" target=\"browser\" href=\"https://example.org/last\""
             " style=\"position:absolute;left:0;top:200px;width:300px;height:100px\">web</a></body></html>"},
            {"frontend/oa_web/untitled.html", "<html><body>no title</body></html>"},
            {"frontend/oa_web/painted.html",
             "<html><body style=\"margin:0;background:#fff\">"
             "<div style=\"position:absolute;left:0;top:0;width:200px;height:200px;background:#e01020\"></div>"
             "<canvas id=\"c\" width=\"200\" height=\"200\" style=\"position:absolute;left:300px;top:0\"></canvas>"
             "<script>var c = document.getElementById('c').getContext('2d');"
             "c.fillStyle = '#1030e0'; c.fillRect(0, 0, 200, 200);</script></body></html>"},
            {"frontend/oa_web/counter.html",
             "<html><head><title>counter</title></head><body><script>"
             "localStorage.setItem('loads', String(Number(localStorage.getItem('loads') || 0) + 1));"
             "window.ticks = 0; setInterval(function () { window.ticks++; }, 20);</script></body></html>"},
            {"frontend/oa_web/frames.html",
             "<html><head><title>frames</title></head><body>"
             "<iframe src=\"/frontend/oa_web/nowhere.html?a=1\"></iframe></body></html>"},
        });
        // start() reports failures through QVERIFY, which only returns from start itself, so the
        // failure is checked again here to end initTestCase.
        QVERIFY(!QTest::currentTestFailed());
    }

    void cleanup()
    {
        // Deleting each window deletes its WebView as a child, so every case starts with no views.
        qDeleteAll(m_windows);
        m_windows.clear();
    }

protected:
    // A WebView alone in a window of its own, its first page loaded;
    // prepare, if given, sets the view up before its window shows.
    WebView *openView(const QString &path, bool userZoom = true,
                      const std::function<void(WebView *)> &prepare = {})
    {
        auto *window = new QWidget;
        m_windows << window;
        window->resize(800, 600);
        auto *view = new WebView(window);
        view->resize(800, 600);
        // prepare runs before show and before openUrl, so whatever it sets is in place for the
        // first load.
        if (prepare)
            prepare(view);
        window->show();
        QSignalSpy created(view, &WebView::webviewCreated);
        view->openUrl(TestEngine::url(path), userZoom);
        // A null return means the view or its first load did not arrive within 20 seconds, so
        // callers must check it before use.
        if (!created.wait(20000))
            return nullptr;
        // The page is reached through the view that webviewCreated announced, so this spy can only
        // be made after that wait.
        QSignalSpy loaded(view->view()->browser(), &QWebEnginePage::loadFinished);
        if (!loaded.wait(20000))
            return nullptr;
        return view;
    }

    // The page's own pixel at (x, y) in page pixels, as its widget draws it.
    static QColor pagePixel(WebView *view, double x, double y)
    {
        // Takes the first QQuickWidget under the view. The grab may be larger than the widget on
        // high-density screens, so page pixels are scaled by zoom and then by grab size over
        // widget size: at zoom 1.5 and a grab twice the widget's width, page x 10 reads image x
        // 30.
        auto *drawing = view->view()->findChild<QQuickWidget *>();
        const QImage shot = drawing->grab().toImage();
        const double zoom = view->view()->zoomFactor();
        return shot.pixelColor(int(x * zoom * shot.width() / drawing->width()),
                               int(y * zoom * shot.height() / drawing->height()));
    }

    TestEngine m_engine;
    QList<QWidget *> m_windows;
    QByteArray m_png;
};
