#include "WidgetSupport.h"

#include "Application.h"
#include "GlobalUtils.h"
#include "KivFileDownloader.h"

#include <QPointer>

namespace WidgetSupport {

namespace {
QPointer<KivFileDownloader> &namedDownloader()
{
    static QPointer<KivFileDownloader> downloader;
    return downloader;
}
} // namespace

QPoint activeScreenCentre()
{
    return activeScreenGeometry();
}

void logDisplay(QWidget *widget)
{
    Q_UNUSED(widget);
}

void logTip(QWidget *widget, const QString &pageName, const QString &text)
{
    Q_UNUSED(widget);
    Q_UNUSED(pageName);
    Q_UNUSED(text);
}

KivFileDownloader *fileDownloader()
{
    if (KivFileDownloader *named = namedDownloader())
        return named;
    Application *app = Application::instance();
    return app ? app->fileDownloader() : nullptr;
}

void setFileDownloader(KivFileDownloader *downloader)
{
    namedDownloader() = downloader;
}

} // namespace WidgetSupport
