#pragma once

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// Posts batches of usage-log records to the school's log collector, signed
// with the log app id and key. Lives on the log worker's thread.
class NetLogHelper : public QObject
{
    Q_OBJECT

public:
    static NetLogHelper *instance(QObject *parent = nullptr);

    // The collector's base URL; the log type's path is appended to it.
    void setCollector(const QUrl &base);
    QUrl collector() const { return m_collector; }

    void prepareSign();
    void uploadDisplayLogs(const QString &content);
    void uploadOperationLogs(const QString &content);
    void uploadNetworkLogs(const QString &content);

    // The endpoint of a log type (0 display, 1 operation, other network).
    QString endpoint(int logType) const;

signals:
    void uploadLogsFinished(bool result, int statusCode);

private slots:
    void onUploadLogsFinished();

private:
    explicit NetLogHelper(QObject *parent = nullptr);
    void upload(const QString &content);

    QNetworkAccessManager *m_manager;
    QString m_url;
    QString m_timestamp;
    QString m_appid;
    QString m_key;
    QString m_sign;
    QUrl m_collector;
};
