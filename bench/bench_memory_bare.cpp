// The bare side of the memory benchmark: a program that links only Qt
// WebEngine and shows the given pages in turn, each in a view of its own in
// one window (as a plain browser program would keep them), then reports its
// memory twice: 2 s after the last page and again after the rest time.
//
//   bench_memory_bare <rest seconds> <url>...

#include "BenchMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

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
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int restSeconds = QByteArray(argv[1]).toInt();
    // off the record, as the program's profile
    QWebEngineProfile profile;
    QStackedWidget window;
    window.resize(1356, 804);
    window.show();
    for (int i = 2; i < argc; ++i) {
        auto *view = new QWebEngineView(&window);
        view->setPage(new QWebEnginePage(&profile, view));
        bool loaded = false;
        QObject::connect(view, &QWebEngineView::loadFinished, [&loaded] { loaded = true; });
        window.addWidget(view);
        window.setCurrentWidget(view);
        view->setUrl(QUrl(QString::fromLocal8Bit(argv[i])));
        if (!waitFor([&] { return loaded; }, 60000))
            return 1;
    }
    waitFor([] { return false; }, 2000);
    benchReportMemory("shown");
    waitFor([] { return false; }, restSeconds * 1000);
    benchReportMemory("rested");
    return 0;
}
