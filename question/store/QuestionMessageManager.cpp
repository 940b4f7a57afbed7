/*
 * Keeps a question's chat messages in a local SQLite table and reads them back as
 * QuestionChatMsgItem values. Each thread uses its own connection. The object's own thread uses
 * the default connection, which openMain opens lazily. Any other thread gets a named per-thread
 * Connection on first use, and that connection creates the table and index itself. Statements are
 * prepared once per connection and cached. run binds values by position, and readRows turns the
 * result rows into items. storeMessages writes one question's batch in a single transaction,
 * including quoted messages and revocations. announce then emits the batch to listeners.
 */
#include "QuestionMessageManager.h"

#include "Database.h"
#include "KvLog.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QAtomicInt>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <climits>

namespace {

// The table, exactly as every release of the program has created it.
const char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS \"question_message\" (\"id\"  INT NOT NULL,     \"question_id\"  INT,     \"ref_question_id\"  INT,     \"msg_increase_id\"  INT,     \"talk_id\"  INT,     \"talker_name\"  TEXT,     \"talker_type\"  INT,     \"content_type\"  TEXT,     \"content_length\"  INT,     \"content\"  TEXT,     \"thumbmail\"  TEXT,     \"create_time\"  INT,     \"ctime_format\"  TEXT,     \"modify_time\"  INT,     \"mtime_format\"  TEXT,     \"status\"  INT,     \"img_head_url\"  TEXT,       PRIMARY KEY (\"id\" ASC),       UNIQUE (id) ON CONFLICT REPLACE);";
// Ours: keeps the per-question reads fast on a large store.
const char kCreateIndex[] = "CREATE INDEX IF NOT EXISTS question_message_question_increase"
                            " ON question_message (question_id, msg_increase_id)";
// Placeholders follow the column order, and insert binds its values array by position in exactly
// this order.
const char kInsert[] =
    "INSERT INTO question_message (id     , question_id, ref_question_id, msg_increase_id     , talk_id, talker_name, talker_type     , content_type, content_length, content, thumbmail     , create_time, ctime_format     , modify_time, mtime_format     , status, img_head_url) VALUES (:id     , :question_id, :ref_question_id, :msg_increase_id     , :talk_id, :talker_name, :talker_type     , :content_type, :content_length, :content, :thumbmail     , :create_time, :ctime_format     , :modify_time, :mtime_format     , :status, :img_head_url) ";
// run binds by position, not by name, so the values must come in placeholder order: status,
// question_id, msg_increase_id. Rows are matched by msg_increase_id, not by id.
const char kUpdateStatus[] =
    "    UPDATE question_message    SET    status = :status     WHERE  question_id = :question_id     AND msg_increase_id = :msg_increase_id";
const char kSelectByQuestion[] =
    "    SELECT  *     FROM question_message    WHERE question_id = ?     ORDER BY id";
// %1 becomes one "?" per id.
const char kSelectByIds[] =
    "    SELECT  *     FROM question_message    WHERE id in (%1)     ORDER BY id";
// MAX over no rows still yields one row holding NULL, which toInt makes 0. So a question with
// nothing stored reports 0.
const char kSelectMax[] =
    "    SELECT  MAX(msg_increase_id) AS max_id     FROM question_message    WHERE question_id = ? ";
const char kSelectLast[] =
    "    SELECT  *     FROM question_message      WHERE question_id = ?     AND talker_type = ?       ORDER BY msg_increase_id DESC    LIMIT 1; ";
// The page reads: every column, a text cut to its first characters (the
// first placeholder: how many; the store keeps the whole text).
#define KIV_PAGE_COLUMNS                                                                                      \
    "id, question_id, ref_question_id, msg_increase_id, talk_id, talker_name, talker_type, content_type, "  \
    "content_length, substr(content, 1, ?) AS content, thumbmail, create_time, ctime_format, modify_time, " \
    "mtime_format, status, img_head_url"
// Bound as: characters kept, question id, row limit. It returns the newest rows first.
const char kSelectNewest[] =
    "    SELECT  " KIV_PAGE_COLUMNS "     FROM question_message    WHERE question_id = ?     ORDER BY msg_increase_id DESC    LIMIT ?; ";
// Bound as: characters kept, question id, anchor, limit. It returns the rows just below the
// anchor, newest first.
const char kSelectOlder[] =
    "    SELECT  " KIV_PAGE_COLUMNS "     FROM question_message    WHERE question_id = ?     AND msg_increase_id < ?     ORDER BY msg_increase_id DESC    LIMIT ?; ";
// Bound as: characters kept, question id, anchor, limit. It returns the rows from the anchor
// upwards, oldest first.
const char kSelectFrom[] =
    "    SELECT  " KIV_PAGE_COLUMNS "     FROM question_message    WHERE question_id = ?     AND msg_increase_id >= ?     ORDER BY msg_increase_id ASC    LIMIT ?; ";
#undef KIV_PAGE_COLUMNS

// Ids bound in one statement of loadMessagesByIds, well below SQLite's
// limit of bound values.
const int kIdsPerQuery = 500;

// Always writes to the debug output, and also to kvLog when one has been set up.
void logSqlError(const char *function, const QSqlError &error)
{
    qDebug() << function << error.text();
    if (kvLog)
        kvLog->error(__FILE__, __LINE__, function, nullptr, "sql error: %s", error.text().toUtf8().constData());
}

// Reference and Internal rows are stored, but loadMessages and loadMessagesByIds leave them out.
bool listed(const QuestionChatMsgItem &message)
{
    return message.content_type != QuestionChatMsgItem::Reference
        && message.content_type != QuestionChatMsgItem::Internal;
}

} // namespace

// Created on the first call and never deleted. The thread of that first call becomes thread(),
// which connection() treats as the owner of the main connection.
QuestionMessageManager *QuestionMessageManager::instance()
{
    static QuestionMessageManager *self = new QuestionMessageManager;
    return self;
}

QuestionMessageManager::QuestionMessageManager(QObject *parent)
    : QObject(parent)
{
    Database *db = Database::instance();
    m_path = db->path();
    // Passing false takes the handle of the default connection without opening it.
    m_main.db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    // The file is opened (and its table made) in a later turn of the event
    // loop: the desk that makes the store shows first. Whatever the GUI
    // thread asks of the store before then opens it at once, and another
    // thread's connection makes the table itself, so nothing written
    // meanwhile is lost.
    QTimer::singleShot(0, this, [this] { openMain(); });
}

void QuestionMessageManager::openMain()
{
    // The flag is set before the attempt, so an open that fails is not tried again by later calls.
    if (m_mainOpened)
        return;
    m_mainOpened = true;
    Database *db = Database::instance();
    if (!db->open()) {
        qDebug() << "open failed";
        return;
    }
    qDebug() << "open successed";
    db->exec(QString::fromLatin1(kCreateTable));
    db->exec(QString::fromLatin1(kCreateIndex));
}

// Cached queries are dropped before the close so that removeDatabase finds no query still using
// the connection. m_main has no name, so the default connection is never closed or removed here.
QuestionMessageManager::Connection::~Connection()
{
    statements.clear();
    unprepared.reset();
    if (name.isEmpty())
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QuestionMessageManager::Connection &QuestionMessageManager::connection()
{
    // Calls from the owning thread open the main connection on demand, so they work even before
    // the deferred openMain has run.
    if (QThread::currentThread() == thread()) {
        openMain();
        return m_main;
    }
    // m_others keeps one Connection per thread and deletes it when that thread ends.
    if (!m_others.hasLocalData()) {
        // made on first use by this thread, closed when the thread ends
        static QAtomicInt serial;
        auto *c = new Connection;
        // The serial keeps names unique across threads: the first thread gets
        // kiv_question_store_1, the next kiv_question_store_2.
        c->name = QStringLiteral("kiv_question_store_%1").arg(serial.fetchAndAddRelaxed(1) + 1);
        c->db = Database::openConnection(c->name, m_path);
        // A connection that failed to open is kept all the same, so isOpen keeps reporting false
        // on that thread.
        if (c->db.isOpen()) {
            // the GUI thread's connection may not have made it yet
            QSqlQuery(c->db).exec(QString::fromLatin1(kCreateTable));
            QSqlQuery(c->db).exec(QString::fromLatin1(kCreateIndex));
        }
        m_others.setLocalData(c);
    }
    return *m_others.localData();
}

bool QuestionMessageManager::isOpen()
{
    if (connection().db.isOpen())
        return true;
    qDebug() << "data base closed;";
    return false;
}

// Returns the statement cached for sql on the current thread's connection, preparing it on first
// use.
QSqlQuery &QuestionMessageManager::prepared(const char *sql)
{
    Connection &c = connection();
    auto it = c.statements.find(sql);
    if (it == c.statements.end()) {
        QSqlQuery query(c.db);
        // Forward-only, because callers only step through rows with next.
        query.setForwardOnly(true);
        query.prepare(QString::fromLatin1(sql));
        // A statement that could not be prepared (no file yet) is tried
        // again next time.
        if (query.lastError().isValid()) {
            // A failed prepare is not cached. The shared unprepared slot holds it, replacing
            // whatever failure it held before, so callers can read its error.
            c.unprepared.reset(new QSqlQuery(query));
            return *c.unprepared;
        }
        it = c.statements.insert(sql, query);
    }
    return it.value();
}

QSqlQuery &QuestionMessageManager::run(const char *sql, const QVariantList &values)
{
    QSqlQuery &query = prepared(sql);
    // The statement is not executed, and its lastError tells the caller why.
    if (&query == connection().unprepared.get())
        return query; // reads as an error

    // Values are bound by position, so their order must match the placeholders in sql.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    query.exec();
    return query;
}

template <class Take>
int QuestionMessageManager::readRows(QSqlQuery &query, const Take &take)
{
    // An error from prepare or exec yields 0 rows and is logged.
    if (query.lastError().isValid()) {
        logSqlError("QuestionMessageManager::readRows", query.lastError());
        query.finish();
        return 0;
    }
    // Column positions are looked up once from the result and reused for every row.
    const QuestionChatMsgItem::Columns columns(query);
    int rows = 0;
    while (query.next()) {
        ++rows;
        take(QuestionChatMsgItem(query, columns));
    }
    // finish releases the result so the cached statement can run again.
    query.finish();
    return rows;
}

int QuestionMessageManager::loadMessages(int questionId, QList<QuestionChatMsgItem> *out)
{
    if (!out || !isOpen())
        return 0;
    return readRows(run(kSelectByQuestion, {questionId}), [out](const QuestionChatMsgItem &m) {
        if (listed(m))
            out->append(m);
    });
}

// Returns the number of rows read, including rows that listed leaves out of out.
int QuestionMessageManager::loadMessagesByIds(const QString &ids, QList<QuestionChatMsgItem> *out)
{
    if (!out || !isOpen())
        return 0;
    // The list comes from the server: only whole numbers reach the query.
    QVector<int> numbers;
    // Tokens that are not whole numbers are dropped. For example, "12, 7,x,12" becomes 7 and 12
    // after the sort and unique steps.
    for (const QString &token : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = token.trimmed().toInt(&ok, 10);
        if (ok)
            numbers.append(id);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    int rows = 0;
    // Ascending chunks keep the whole result ordered by id.
    for (int from = 0; from < numbers.size(); from += kIdsPerQuery) {
        // Example: 1200 ids run as chunks of 500, 500 and 200.
        const int n = qMin(kIdsPerQuery, numbers.size() - from);
        QStringList marks;
        for (int i = 0; i < n; ++i)
            marks << QStringLiteral("?");
        // The number of placeholders varies per chunk, so this statement is built fresh each time
        // and is not cached. If the prepare fails, readRows logs the error and counts no rows.
        QSqlQuery query(connection().db);
        query.setForwardOnly(true);
        if (query.prepare(QString::fromLatin1(kSelectByIds).arg(marks.join(QLatin1Char(','))))) {
            for (int i = 0; i < n; ++i)
                query.addBindValue(numbers.at(from + i));
            query.exec();
        }
        rows += readRows(query, [out](const QuestionChatMsgItem &m) {
            if (listed(m))
                out->append(m);
        });
    }
    return rows;
}

int QuestionMessageManager::maxMsgIncreaseId(int questionId)
{
    QSqlQuery &query = run(kSelectMax, {questionId});
    // If there is no row at all (the statement could not be prepared), the result is also 0.
    const int max = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    return max;
}

QuestionChatMsgItem QuestionMessageManager::lastMessage(int questionId, int talkerType)
{
    QSqlQuery &query = run(kSelectLast, {questionId, talkerType});
    // With no matching row, a default-constructed item is returned.
    const QuestionChatMsgItem last = query.next() ? QuestionChatMsgItem(query) : QuestionChatMsgItem();
    query.finish();
    return last;
}

// The signs pick the read. With anchor below 0 and count -20, the newest 20 rows come back. With
// anchor 100 and count -20, up to 20 rows below 100 come back. Both fill out by prepending. With
// anchor 100 and count 20, up to 20 rows from 100 upwards are appended. The return value counts
// every row read, including skipped ones.
int QuestionMessageManager::loadPage(QList<QuestionChatMsgItem> *out, int questionId, int count, int anchor,
                                     int viewMode, int maxChars)
{
    if (!isOpen())
        return 0;
    // A negative anchor (newest rows) is only valid with a negative count.
    if (!out || count == 0 || (anchor < 0 && count > 0))
        return 0;
    // -INT_MIN would overflow, so INT_MIN is read as "no limit".
    const int n = count == INT_MIN ? INT_MAX : (count < 0 ? -count : count);
    const bool prepend = anchor < 0 || count < 0;
    // A maxChars of 0 or less leaves the texts whole.
    const int chars = maxChars > 0 ? maxChars : INT_MAX;
    QSqlQuery &query = anchor < 0 ? run(kSelectNewest, {chars, questionId, n})
        : count < 0               ? run(kSelectOlder, {chars, questionId, anchor, n})
                                  : run(kSelectFrom, {chars, questionId, anchor, n});
    // Rows of the descending reads arrive newest first: prepending each
    // keeps out ascending.
    return readRows(query, [out, prepend, viewMode](const QuestionChatMsgItem &m) {
        if (m.content_type == QuestionChatMsgItem::Internal)
            return;
        // View mode 2 also hides quoted rows and revocation rows.
        if (viewMode == 2
            && (m.content_type == QuestionChatMsgItem::Reference || m.content_type == QuestionChatMsgItem::Revocation))
            return;
        if (prepend)
            out->prepend(m);
        else
            out->append(m);
    });
}

bool QuestionMessageManager::setStatus(int questionId, int msgIncreaseId, int status)
{
    // In the order of the statement's placeholders.
    QSqlQuery &query = run(kUpdateStatus, {status, questionId, msgIncreaseId});
    const bool ok = !query.lastError().isValid();
    query.finish();
    if (!ok)
        logSqlError("QuestionMessageManager::setStatus", query.lastError());
    return ok;
}

// Binds one message into the cached insert and runs it. It returns false, and logs the error, when
// exec fails.
bool QuestionMessageManager::insert(QSqlQuery &statement, const QuestionChatMsgItem &m)
{
    // In the order of the statement's placeholders. Texts go in as they
    // will come back out.
    const auto text = &QuestionChatMsgItem::storableText;
    const QVariant values[] = {
        m.id,          m.question_id,          m.ref_question_id,       m.msg_increase_id,      m.talk_id,
        text(m.talker_name), m.talker_type,    m.content_type,          m.content_length,       text(m.content),
        text(m.thumbmail), text(m.create_time), text(m.ctime_format),   text(m.modify_time),    text(m.mtime_format),
        m.status,      text(m.img_head_url),
    };
    // The values array has 17 entries, one for each column of kInsert.
    for (int i = 0; i < int(sizeof(values) / sizeof(values[0])); ++i)
        statement.bindValue(i, values[i]);
    if (statement.exec())
        return true;
    logSqlError("QuestionMessageManager::insert", statement.lastError());
    return false;
}

bool QuestionMessageManager::storeMessages(const QList<QuestionChatMsgItem> &messages, QList<int> *revoked)
{
    if (messages.isEmpty() || !isOpen())
        return false;
    // The transaction belongs to this thread's connection, so batches stored from different
    // threads do not share it.
    QSqlDatabase &db = connection().db;
    if (!db.transaction()) {
        logSqlError("QuestionMessageManager::storeMessages begin", db.lastError());
        return false;
    }
    // The first message decides the question. Messages naming any other question are skipped, and
    // revocations are applied only within this question.
    const int question = messages.first().question_id;
    QList<int> taken;
    QSqlQuery &statement = prepared(kInsert);
    // (a statement kept from an earlier batch still shows that batch's error)
    bool ok = &statement != connection().unprepared.get();
    if (!ok)
        logSqlError("QuestionMessageManager::storeMessages prepare", statement.lastError());
    for (auto it = messages.cbegin(); ok && it != messages.cend(); ++it) {
        const QuestionChatMsgItem &m = *it;
        if (m.question_id != question)
            continue;
        ok = insert(statement, m);
        // Quoted messages become rows of their own.
        for (int i = 0; ok && i < m.refs.size(); ++i) {
            QuestionChatMsgItem quoted;
            // Each quoted message arrives as a JSON object and is stored as a full row.
            quoted.fromJson(m.refs.at(i).toObject());
            ok = insert(statement, quoted);
        }
        if (ok && m.content_type == QuestionChatMsgItem::Revocation) {
            bool number = false;
            // A revocation's content is the msg_increase_id of the message it revokes. For
            // example, " 42 " marks row 42 revoked and reports 42. Text that is not a positive
            // integer is ignored.
            const int target = m.content.trimmed().toInt(&number, 10);
            if (number && target > 0) {
                ok = setStatus(question, target, QuestionChatMsgItem::StatusRevoked);
                taken.append(target);
            }
        }
    }
    // Resets the cached insert so it is ready for the next batch.
    statement.finish();
    if (ok && !db.commit()) {
        logSqlError("QuestionMessageManager::storeMessages commit", db.lastError());
        ok = false;
    }
    if (!ok) {
        // Nothing of the batch is kept: the next poll asks again from the
        // newest stored message.
        if (!db.rollback())
            logSqlError("QuestionMessageManager::storeMessages rollback", db.lastError());
        return false;
    }
    // revoked is filled only after a successful commit.
    if (revoked)
        *revoked = taken;
    return true;
}

// Stores the batch on the calling thread and announces it only if the whole batch was kept.
void QuestionMessageManager::saveMessages(const QList<QuestionChatMsgItem> *messages)
{
    if (!messages || messages->isEmpty())
        return;
    QList<int> revoked;
    if (storeMessages(*messages, &revoked))
        announce(*messages, revoked);
}

// The signals carry pointers to the caller's lists, which stay valid only while the emit runs. The
// question id in revokeMessages is the first message's, matching the question storeMessages
// applied the revocations to.
void QuestionMessageManager::announce(const QList<QuestionChatMsgItem> &messages, const QList<int> &revoked)
{
    if (!messages.isEmpty())
        emit newMessages(&messages);
    if (!revoked.isEmpty())
        emit revokeMessages(messages.first().question_id, &revoked);
}
