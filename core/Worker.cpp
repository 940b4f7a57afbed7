#include "Worker.h"

#include "KvLog.h"
#include "NetLogHelper.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariantList>

#include "Database.h"

namespace {

const char *const createTable =
    "CREATE TABLE IF NOT EXISTS \"log\" (\"log_id\" TEXT NOT NULL, \"log_data\" TEXT, \"log_type\" INTEGER);";

} // namespace

Worker::Worker(const QString &dbPath, const QUrl &collector, QObject *parent)
    : QObject(parent)
    , m_dbPath(dbPath)
    , m_connectionName(QStringLiteral("kiv_log_worker_%1").arg(quintptr(this), 0, 16))
    , m_collector(collector)
{
}

Worker::~Worker()
{
    insertLogDataToDB();
    if (m_opened) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void Worker::enqueue(const QString &text, int type)
{
    QMutexLocker locker(&m_mutex);
    m_pending.append(Pending{text, nullptr, type});
}

void Worker::enqueue(std::function<QString()> make, int type)
{
    QMutexLocker locker(&m_mutex);
    m_pending.append(Pending{QString(), std::move(make), type});
}

void Worker::setGiveUpAfter(qint64 ms)
{
    QMetaObject::invokeMethod(this, [this, ms] { m_giveUpAfter = ms; }, Qt::QueuedConnection);
}

void Worker::setUploadInterval(int ms)
{
    QMetaObject::invokeMethod(this, [this, ms] {
        m_uploadInterval = ms;
        if (m_takeTimer && m_takeTimer->isActive())
            m_takeTimer->start(ms);
    }, Qt::QueuedConnection);
}

// The connection is made on the log thread, which alone uses it.
bool Worker::openConnection()
{
    if (m_opened)
        return true;
    QSqlDatabase db = Database::openConnection(m_connectionName, m_dbPath);
    if (!db.isOpen() || !QSqlQuery(db).exec(QLatin1String(createTable))) {
        // The folder may be unwritable or the disk full for a while: the
        // connection is made anew on a later cycle, the records wait.
        if (!m_storeFailing) {
            m_storeFailing = true;
            KV_WARN("Open log database error : %s : %s.", qPrintable(m_dbPath),
                    qPrintable(db.lastError().text()));
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        return false;
    }
    m_opened = true;
    return true;
}

void Worker::putBack(QList<Pending> &records)
{
    QMutexLocker locker(&m_mutex);
    records.append(m_pending);
    m_pending.swap(records);
    // Kept in memory while the file cannot take them, up to a limit; past it
    // the oldest go, and are counted.
    const int over = m_pending.size() - maxWaiting;
    if (over > 0) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + over);
        KV_WARN("Store log dropped : %d records waiting for the log database.", over);
    }
}

void Worker::doWorkInsert()
{
    insertLogDataToDB();
    // While the file cannot be written the records are tried again less
    // often.
    QTimer::singleShot(m_storeFailing ? retryStoreMs : 10, this, &Worker::doWorkInsert);
}

void Worker::insertLogDataToDB()
{
    QList<Pending> records;
    {
        QMutexLocker locker(&m_mutex);
        records.swap(m_pending);
    }
    if (records.isEmpty())
        return;
    // A record's text is made once; a record that waits keeps its text.
    for (Pending &record : records) {
        if (record.make) {
            record.text = record.make();
            record.make = nullptr;
        }
    }
    if (!openConnection()) {
        putBack(records);
        return;
    }

    QVariantList ids;
    QVariantList texts;
    QVariantList types;
    QList<Pending> kept;
    for (int i = 0; i < records.size(); ++i) {
        const QString &text = records.at(i).text;
        if (text.toUtf8().size() > maxBytes) {
            KV_WARN("Upload log error : %s.", text.toUtf8().constData());
            continue;
        }
        ids << QStringLiteral("%1%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(i);
        texts << text;
        types << records.at(i).type;
        kept.append(records.at(i));
    }
    if (ids.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // The batch is stored whole or not at all (one transaction, which also
    // spares SQLite a commit per row): a batch the file did not take (disk
    // full, folder unwritable, file locked) waits in memory for a later
    // cycle, never half stored, never lost.
    bool stored = db.transaction();
    if (stored) {
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("INSERT INTO log (log_id, log_data, log_type)VALUES (:log_id, :log_data, :log_type) "));
        query.addBindValue(ids);
        query.addBindValue(texts);
        query.addBindValue(types);
        stored = query.execBatch();
        const QString error = query.lastError().text();
        query.finish();
        stored = stored && db.commit();
        if (!stored) {
            db.rollback();
            if (!m_storeFailing)
                KV_WARN("Store log error : %d records wait : %s %s.", kept.size(), qPrintable(error),
                        qPrintable(db.lastError().text()));
        }
    } else if (!m_storeFailing) {
        KV_WARN("Store log error : %d records wait : %s.", kept.size(), qPrintable(db.lastError().text()));
    }
    if (!stored) {
        m_storeFailing = true;
        putBack(kept);
        return;
    }
    if (m_storeFailing) {
        m_storeFailing = false;
        KV_TRACE("Store log recovered.");
    }
    // New rows: the empty cycles counted so far no longer say the table is
    // empty, and a sleeping worker wakes.
    m_emptyCycles = 0;
    if (m_idle) {
        m_idle = false;
        if (m_takeTimer && !m_busy)
            m_takeTimer->start(m_uploadInterval);
    }
}

void Worker::doWorkTake()
{
    if (!m_uploader) {
        m_uploader = NetLogHelper::instance(nullptr);
        m_uploader->setCollector(m_collector);
        m_uploader->prepareSign();
        connect(m_uploader, &NetLogHelper::uploadLogsFinished, this, &Worker::onUploadLogsFinished);
    }
    if (!m_takeTimer) {
        m_takeTimer = new QTimer(this);
        m_takeTimer->setSingleShot(true);
        connect(m_takeTimer, &QTimer::timeout, this, &Worker::doWorkTake);
    }
    uploadNext();
    // An upload in flight starts the next cycle when it ends; with nothing
    // left to send the worker sleeps until new rows are stored.
    if (!m_busy && !m_idle)
        m_takeTimer->start(m_uploadInterval);
}

void Worker::uploadNext()
{
    if (m_busy || !m_uploader || !openConnection())
        return;
    const int type = (m_lastType + 1) % 3;
    m_lastType = type;
    m_inFlightType = type;
    selectLogs(type, maxRows);
    if (m_inFlight.isEmpty()) {
        // Three empty cycles in a row: no type has rows left.
        m_idle = ++m_emptyCycles >= 3;
        return;
    }
    m_emptyCycles = 0;
    const QString body = QLatin1Char('[') + QStringList(m_inFlight.values()).join(QLatin1Char(',')) + QLatin1Char(']');
    m_busy = true;
    switch (type) {
    case 0: m_uploader->uploadDisplayLogs(body); break;
    case 1: m_uploader->uploadOperationLogs(body); break;
    default: m_uploader->uploadNetworkLogs(body); break;
    }
}

void Worker::selectLogs(int type, int limit)
{
    m_inFlight.clear();
    // Oldest first, so that the rows of a type leave in the order they came
    // and a batch the collector keeps failing is met again, not hidden.
    QString sql = QStringLiteral("SELECT * FROM log") + QStringLiteral(" WHERE log_type = ") + QString::number(type)
                  + QStringLiteral(" ORDER BY rowid");
    sql += limit == -1 ? QStringLiteral(" ;") : QStringLiteral(" LIMIT ") + QString::number(limit) + QLatin1Char(';');
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(sql))
        return;
    int total = 0;
    while (query.next()) {
        const QString text = query.value(QStringLiteral("log_data")).toString();
        total += text.toUtf8().size();
        if (total > maxBytes)
            break;
        m_inFlight.insert(query.value(QStringLiteral("log_id")).toString(), text);
    }
}

void Worker::onUploadLogsFinished(bool ok, int statusCode)
{
    const bool refused = statusCode >= 400 && statusCode < 500;
    qint64 &failingSince = m_failingSince[m_inFlightType];
    bool drop = ok || refused;
    if (ok) {
        failingSince = 0;
        if (m_outage) {
            m_outage = false;
            KV_TRACE("Upload log recovered.");
        }
    } else if (refused) {
        // Refused rows leave the table: each such batch is written once.
        failingSince = 0;
        KV_WARN("Upload log refused : status %d, %d rows, %d bytes.", statusCode, m_inFlight.size(), batchBytes());
    } else {
        // Written once per outage, with the size of the batch rather than its
        // text: a collector out of reach must not fill the program log.
        if (!m_outage) {
            m_outage = true;
            KV_WARN("Upload log error : status %d, %d rows, %d bytes.", statusCode, m_inFlight.size(),
                    batchBytes());
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (failingSince == 0) {
            failingSince = now;
        } else if (now - failingSince > m_giveUpAfter) {
            // A batch that keeps failing would hold back every later row of
            // its type: it goes, and is counted.
            KV_WARN("Upload log gave up : %d rows, %d bytes of type %d after failing since %s.", m_inFlight.size(),
                    batchBytes(), m_inFlightType,
                    qPrintable(QDateTime::fromMSecsSinceEpoch(failingSince).toString(Qt::ISODate)));
            failingSince = 0;
            drop = true;
        }
    }
    // A batch the collector took or refused outright leaves the table; one
    // that did not reach it stays for a later cycle.
    if (drop) {
        const bool deleted = deleteLogs(m_inFlight.keys());
        qDebug() << "delete result" << deleted;
    }
    m_inFlight.clear();
    m_busy = false;
    if (m_takeTimer)
        m_takeTimer->start(m_uploadInterval);
}

int Worker::batchBytes() const
{
    int bytes = 0;
    for (const QString &text : m_inFlight)
        bytes += text.toUtf8().size();
    return bytes;
}

bool Worker::deleteLogs(const QStringList &ids)
{
    if (ids.isEmpty())
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("DELETE FROM log where log_id in (") + ids.join(QLatin1Char(',')) + QStringLiteral(");"));
    return query.exec();
}
