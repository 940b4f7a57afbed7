/*
 * Writes display records (log type 0) for a shown widget: its page, event id, size and the primary
 * screen's logical DPI. recordShow() always builds fresh data, while record() keeps the caller's
 * fields and fills only the missing ones.
 */
#include "LogsDisplay.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

double screenDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Falls back to 96 when there is no primary screen.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

} // namespace

LogsDisplay *LogsDisplay::instance(QObject *parent)
{
    // Only the parent given on the first call is used; later arguments are ignored.
    static LogsDisplay *self = new LogsDisplay(parent);
    return self;
}

void LogsDisplay::recordShow(QWidget *widget)
{
    if (!widget)
        return;
    const QString page = pageFor(widget);
    const QJsonObject data{
        {QStringLiteral("wid"), eventIdFor(widget, page)},
        {QStringLiteral("screen_solution"), QStringLiteral("%1*%2").arg(widget->height()).arg(widget->width())},
        {QStringLiteral("dpi"), screenDpi()}};
    submit(QJsonObject{{QStringLiteral("pageid"), page},
                       {QStringLiteral("data"), data},
                       {QStringLiteral("clits"), nowText()}},
           0);
}

void LogsDisplay::record(QWidget *widget, const QJsonObject &data)
{
    if (!widget)
        return;
    const QString page = pageFor(widget);
    // A caller-supplied non-zero "wid" is kept; otherwise the table's id for this page and object
    // is filled in.
    QJsonObject d = withEventId(data, widget, page);
    if (!hasText(d.value(QStringLiteral("screen_solution"))))
        d.insert(QStringLiteral("screen_solution"), QStringLiteral("%1*%2").arg(widget->width()).arg(widget->height()));
    if (!hasText(d.value(QStringLiteral("dpi"))))
        d.insert(QStringLiteral("dpi"), screenDpi());
    submit(QJsonObject{{QStringLiteral("data"), d},
                       {QStringLiteral("clits"), nowText()},
                       {QStringLiteral("pageid"), page}},
           0);
}
