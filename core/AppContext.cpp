#include "AppContext.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>

namespace {
// Read from worker threads too (usage logs), written at start and exit.
std::atomic<AppContext *> registered{nullptr};
} // namespace

AppContext::~AppContext()
{
    AppContext *self = this;
    registered.compare_exchange_strong(self, nullptr);
}

AppContext *AppContext::instance()
{
    return registered.load();
}

void AppContext::setInstance(AppContext *context)
{
    registered.store(context);
}

double AppContext::screenScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() / 96.0 : 1.0;
}
