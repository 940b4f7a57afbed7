#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

class QObject;
class QWidget;

// The facade through which forms and request helpers record usage logs.
// Stateless: create one on the stack and call it.
class LogsHelper
{
public:
    enum LogType { DisplayLog = 0, OperationLog = 1, NetworkLog = 2 };

    LogsHelper() = default;

    void log(const QVariantMap &data, int type, const QString &instanceof, QWidget *widget);
    void logDisplay(QWidget *widget);
    void bindOperationLogs(QObject *form, const QList<QWidget *> &widgets, const QString &instanceof);
    void logRequest(const QString &url, const QString &request_id, const QString &method,
                    const QJsonObject &request_body, const QString &businessid);
    void logResponse(int response_status, const QString &request_id, const QString &errinfo,
                     const QJsonObject &response_body, const QString &businessid);

    // The event-id table key of an object on a page.
    static QString eventKey(const QString &page, const QString &objectName);
    // The event id of a key, 0 when the table has none.
    static int eventId(const QString &key);

private:
    static bool connectClicked(QWidget *widget, const QByteArray &signal);
};
