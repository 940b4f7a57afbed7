#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QUrl>

#include <functional>

class NetLogHelper;
class QTimer;

// Lives on the log thread: stores queued records in the table "log" every
// 10 ms in one batch and uploads the stored rows of one log type in turn.
class Worker : public QObject
{
    Q_OBJECT

public:
    // Uses its own connection to the database file at dbPath and uploads to
    // the collector at the given base URL.
    Worker(const QString &dbPath, const QUrl &collector, QObject *parent = nullptr);
    ~Worker() override;

    // Queues a record; called from any thread, returns at once.
    void enqueue(const QString &text, int type);
    // Queues a record whose text is made on the log thread, when it is
    // stored (make must use only what it holds, nothing of another thread).
    void enqueue(std::function<QString()> make, int type);
    // Time between upload cycles (3000 ms unless changed).
    void setUploadInterval(int ms);
    // How long a batch may keep failing before it is given up (a day unless
    // changed).
    void setGiveUpAfter(qint64 ms);

    static const int maxRows = 10;
    static const int maxBytes = 10000;
    // Records kept in memory while the database cannot be written.
    static const int maxWaiting = 100000;
    // Time between tries to store them then.
    static const int retryStoreMs = 500;

public slots:
    void doWorkInsert();
    void doWorkTake();
    void onUploadLogsFinished(bool ok, int statusCode);

private:
    bool openConnection();
    void insertLogDataToDB();
    void uploadNext();
    void selectLogs(int type, int limit);
    bool deleteLogs(const QStringList &ids);
    int batchBytes() const;

    QMap<QString, QString> m_inFlight;
    // a queued record: its text, or what makes it
    struct Pending
    {
        QString text;
        std::function<QString()> make;
        int type;
    };
    QList<Pending> m_pending;
    // Puts records that could not be stored back before the queued ones.
    void putBack(QList<Pending> &records);
    QMutex m_mutex;
    bool m_storeFailing = false;
    bool m_busy = false;
    bool m_idle = false;
    int m_emptyCycles = 0;

    QString m_dbPath;
    QString m_connectionName;
    bool m_opened = false;
    QUrl m_collector;
    NetLogHelper *m_uploader = nullptr;
    int m_lastType = 2;
    int m_uploadInterval = 3000;
    QTimer *m_takeTimer = nullptr;
    int m_inFlightType = 0;
    bool m_outage = false;
    qint64 m_failingSince[3] = {0, 0, 0};
    qint64 m_giveUpAfter = 24 * 3600 * 1000LL;
};
