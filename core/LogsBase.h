#pragma once

#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>

class QWidget;

// Common base of the display, operation and network log producers: finds the
// page of a widget and wraps a record in the common envelope before it is
// queued for the log store.
// The usage logs' category: at its debug level ("kiv.logs.debug=true") each
// record is printed whole and network records carry whole reply bodies.
Q_DECLARE_LOGGING_CATEGORY(lcLogs)

class LogsBase : public QObject
{
    Q_OBJECT

public:
    explicit LogsBase(QObject *parent = nullptr);

    // Adds the envelope and queues the record with its log type.
    void submit(QJsonObject record, int type);

    // The page name of the widget or of its nearest named ancestor; marks the
    // widget with it. Empty when none is found.
    static QString pageOf(QWidget *widget);

protected:
    // The widget's "instanceof" page, looked up when it is not set yet.
    static QString pageFor(QWidget *widget);
    // The event id of the widget on its page.
    static int eventIdFor(QWidget *widget, const QString &page);
    // A copy of the record's data with "wid" filled in when it is not set.
    static QJsonObject withEventId(const QJsonObject &data, QWidget *widget, const QString &page);
    static QString nowText();
    // True when the value is a non-empty text.
    static bool hasText(const QJsonValue &value);
};
