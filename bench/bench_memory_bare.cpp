// The bare side of the memory benchmark: a program that links only Qt
// WebEngine and shows the given pages in turn, each in a view of its own in
// one window (as a plain browser program would keep them), then reports its
// memory twice: 2 s after the last page and again after the rest time.
//
//   bench_memory_bare --size=<width>x<height> <rest seconds> [rest:]<url>...
//
// The views take the size of the workbench's page views.
//
// A plain program keeps the engine's defaults but for the workbench's
// --process-per-site (the pages of one site share a renderer) and its
// language (the same Chinese faces and default font families), and its
// pages are in the state the workbench's are: a page given as "rest:<url>"
// (a module page of the workbench) is frozen 10 s after it is
// hidden, never deeper than the engine recommends, as the workbench's
// EngineView rests it; no page is ever discarded. So neither side has a
// page frozen that the other keeps running. Its heap is never trimmed: the
// workbench's trims count as its own.
// With BENCH_BARE_AS_WORKBENCH=1 it also trims its heap (malloc_trim) 1 s
// after each load and when a page goes to rest, as the workbench's
// KivHeapTrim does, to show what is left beyond that.
// Each page's lifecycle state is printed before each report ("STATE").

#include "BenchMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QStackedWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
bool waitFor(const std::function<bool()> &done, int msec)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > msec)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// the heap trimmed once, delayMs after the last call (as KivHeapTrim::trimSoon)
void trimSoon(int delayMs)
{
    static QTimer *timer = nullptr;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] { malloc_trim(0); });
    }
    timer->start(delayMs);
}

const char *stateName(QWebEnginePage::LifecycleState state)
{
    switch (state) {
    case QWebEnginePage::LifecycleState::Active:
        return "active";
    case QWebEnginePage::LifecycleState::Frozen:
        return "frozen";
    case QWebEnginePage::LifecycleState::Discarded:
        return "discarded";
    }
    return "?";
}

constexpr int kFreezeDelayMs = 10 * 1000;
constexpr int kTrimAfterLoadMs = 1000;
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // the workbench's engine switch: the pages of one site share a renderer
    // and its language: the engine runs with --lang=zh-CN and fontconfig is
    // told the texts are Simplified Chinese after the locale's own language
    // (shell/Application.cpp), which picks the faces and the default font
    // families the pages' Chinese is drawn in
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --process-per-site --lang=zh-CN").trimmed());
    if (qEnvironmentVariableIsEmpty("FC_LANG")) {
        QString own = QLocale::system().name().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        if (own.isEmpty() || own == QLatin1String("c") || own == QLatin1String("posix"))
            own = QStringLiteral("en");
        qputenv("FC_LANG", (own + QStringLiteral(":zh-cn")).toLatin1());
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 4 || !QByteArray(argv[1]).startsWith("--size="))
        return 2;
    const QList<QByteArray> size = QByteArray(argv[1]).mid(7).split('x');
    const QSize viewSize(size.value(0).toInt(), size.value(1).toInt());
    if (viewSize.isEmpty())
        return 2;
    std::printf("VIEW %dx%d\n", viewSize.width(), viewSize.height());
    const int restSeconds = QByteArray(argv[2]).toInt();
    const bool asWorkbench = qEnvironmentVariableIntValue("BENCH_BARE_AS_WORKBENCH") == 1;
    // off the record, as the program's profile
    QWebEngineProfile profile;
    QStackedWidget window;
    window.resize(viewSize);
    window.show();
    QList<QWebEngineView *> views;
    for (int i = 3; i < argc; ++i) {
        QString url = QString::fromLocal8Bit(argv[i]);
        const bool rests = url.startsWith(QLatin1String("rest:"));
        if (url.startsWith(QLatin1String("rest:")))
            url = url.mid(5);
        auto *view = new QWebEngineView(&window);
        QWebEnginePage *page = new QWebEnginePage(&profile, view);
        view->setPage(page);
        views << view;
        bool loaded = false;
        QObject::connect(view, &QWebEngineView::loadFinished, [&loaded, asWorkbench] {
            loaded = true;
            if (asWorkbench)
                trimSoon(kTrimAfterLoadMs);
        });
        if (rests) {
            auto *freeze = new QTimer(view);
            freeze->setSingleShot(true);
            QObject::connect(freeze, &QTimer::timeout, view, [view, page, asWorkbench] {
                if (view->isVisible())
                    return;
                const auto state = std::min(QWebEnginePage::LifecycleState::Frozen, page->recommendedState());
                if (state != page->lifecycleState()) {
                    page->setLifecycleState(state);
                    if (state != QWebEnginePage::LifecycleState::Active && asWorkbench)
                        trimSoon(0);
                }
            });
            QObject::connect(&window, &QStackedWidget::currentChanged, view, [view, page, freeze, &window] {
                if (window.currentWidget() == view) {
                    freeze->stop();
                    page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
                } else {
                    freeze->start(kFreezeDelayMs);
                }
            });
        }
        window.addWidget(view);
        window.setCurrentWidget(view);
        view->setUrl(QUrl(url));
        if (!waitFor([&] { return loaded; }, 60000))
            return 1;
    }
    auto states = [&views] {
        for (QWebEngineView *view : views)
            std::printf("STATE %s %s\n", qPrintable(view->url().path()), stateName(view->page()->lifecycleState()));
    };
    waitFor([] { return false; }, 2000);
    states();
    benchReportMemoryFromOutside("shown");
    waitFor([] { return false; }, restSeconds * 1000);
    states();
    benchReportMemoryFromOutside("rested");
    return 0;
}
