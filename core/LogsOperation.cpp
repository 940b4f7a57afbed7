/*
 * Records clicks as operation logs (type 1) carrying the widget's page, its event id, its object
 * name and a default type of "clicked".
 */
#include "LogsOperation.h"

#include <QWidget>

LogsOperation *LogsOperation::instance(QObject *parent)
{
    static LogsOperation *self = new LogsOperation(parent);
    return self;
}

void LogsOperation::record(QWidget *widget, const QJsonObject &data)
{
    if (!widget)
        return;
    const QString page = pageFor(widget);
    QJsonObject d = withEventId(data, widget, page);
    // A caller's non-empty "name" or "type" is kept; anything else, numbers included, is replaced.
    if (!hasText(d.value(QStringLiteral("name"))))
        d.insert(QStringLiteral("name"), widget->objectName());
    if (!hasText(d.value(QStringLiteral("type"))))
        d.insert(QStringLiteral("type"), QStringLiteral("clicked"));
    submit(QJsonObject{{QStringLiteral("data"), d}, {QStringLiteral("pageid"), page}}, 1);
}

void LogsOperation::onDoc()
{
    // sender() is set only when this runs through a signal connection, such as those
    // LogsHelper::connectClicked makes; a direct call finds no widget and does nothing.
    QWidget *widget = qobject_cast<QWidget *>(sender());
    if (!widget)
        return;
    record(widget, QJsonObject());
}
