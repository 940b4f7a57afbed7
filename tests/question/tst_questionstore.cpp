/*
 * Tests the question message store (QuestionMessageManager) against an SQLite file in a temporary
 * directory, reached through the Database singleton. Small helpers build QuestionChatMsgItem
 * records and count rows with plain SQL, so the tests can check the table without going through
 * the store. save() connects to the store's newMessages and revokeMessages signals around a single
 * saveMessages call and returns what was emitted. The slots share one database and run in
 * declaration order, so some rely on rows written by earlier ones: question 30 is filled on first
 * need, and the first slot must still find the file unopened.
 */
#include "Database.h"
#include "QuestionMessageManager.h"
#include "QuestionMessageReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <limits>

// Gives these pointer types a metatype, which QSignalSpy needs in order to record signal arguments
// of these types.
Q_DECLARE_METATYPE(const QList<QuestionChatMsgItem> *)
Q_DECLARE_METATYPE(const QList<int> *)

namespace {

// Builds a message with a fixed talk id, talker_type 2, timestamp and talker name. A null content
// becomes "消息 <increase>", so message(3001, 30, 1) holds "消息 1". An empty but non-null string,
// such as the "empty" revocation row, is kept as it is.
QuestionChatMsgItem message(int id, int question, int increase, int contentType = 1, const QString &content = QString())
{
    QuestionChatMsgItem m;
    m.id = id;
    m.question_id = question;
    m.msg_increase_id = increase;
    m.talk_id = 200100;
    m.talker_type = 2;
    m.content_type = contentType;
    m.content = content.isNull() ? QStringLiteral("消息 %1").arg(increase) : content;
    m.create_time = QStringLiteral("1765500000");
    m.ctime_format = QStringLiteral("2025-12-12 08:00");
    m.talker_name = QStringLiteral("徐若曦");
    return m;
}

// Keeps the load order, so comparing against range() also checks that rows come back sorted.
QList<int> increases(const QList<QuestionChatMsgItem> &list)
{
    QList<int> out;
    for (const QuestionChatMsgItem &m : list)
        out << m.msg_increase_id;
    return out;
}

QList<int> ids(const QList<QuestionChatMsgItem> &list)
{
    QList<int> out;
    for (const QuestionChatMsgItem &m : list)
        out << m.id;
    return out;
}

// Both ends are included, so range(51, 60) has ten items; from > to gives an empty list.
QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

// Counts rows through the Database directly, not through the store. The condition is appended as
// written. The result is -1 when the query yields no row, so a broken statement cannot pass as a
// count of 0.
int rowCount(const QString &where)
{
    QSqlQuery q = Database::instance()->exec(QStringLiteral("SELECT COUNT(*) FROM question_message WHERE ") + where);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

// The slots share m_store and the file in m_dir. Rows written by one slot stay for the next ones,
// so ids and question numbers are chosen not to collide.
class TstQuestionStore : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the database file sits in a directory that
    // QTemporaryDir removes at the end.
    QTemporaryDir m_dir;
    // Set in initTestCase from the singleton; this class does not delete it.
    QuestionMessageManager *m_store = nullptr;

    // Stores the batch and hands back what the store announced.
    struct Announced
    {
        QList<QList<int>> batches; // ids of each newMessages batch
        // One entry per revokeMessages signal: its question id and a copy of the list. The copy is
        // taken in the slot, so the record does not depend on the pointer after saveMessages
        // returns.
        QList<QPair<int, QList<int>>> revoked;
    };
    // The lambdas capture the local `a` by reference, so both connections are removed before
    // returning. Otherwise a later emission would write into a destroyed object.
    Announced save(const QList<QuestionChatMsgItem> &batch)
    {
        Announced a;
        auto c1 = connect(m_store, &QuestionMessageManager::newMessages, this,
                          [&a](const QList<QuestionChatMsgItem> *m) { a.batches << ids(*m); });
        auto c2 = connect(m_store, &QuestionMessageManager::revokeMessages, this,
                          [&a](int q, const QList<int> *r) { a.revoked << qMakePair(q, *r); });
        // Only signals emitted before the disconnects below are recorded, so the tests rely on the
        // store announcing during this call.
        m_store->saveMessages(&batch);
        disconnect(c1);
        disconnect(c2);
        return a;
    }

    // Messages 1..count of a question, increase ids 1..count, in one batch.
    void fill(int question, int firstId, int count)
    {
        // For example, fill(30, 3001, 60) stores ids 3001–3060 with increases 1–60, which is what
        // loadPage's data rows and range() expect.
        QList<QuestionChatMsgItem> batch;
        for (int i = 1; i <= count; ++i)
            batch << message(firstId + i - 1, question, i);
        save(batch);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Points the Database singleton at a file inside the temporary directory; every later call
        // reaches it through instance() with no argument.
        Database::instance(m_dir.filePath(QStringLiteral("pavik_1.1.db")));
        m_store = QuestionMessageManager::instance();
    }

    // The store opens its file in a later turn of the event loop; a batch
    // stored from another thread before that, and one saved on the GUI
    // thread, are both kept.
    void storedBeforeTheFileOpenedIsKept()
    {
        // Must stay the first test: after it, the file is open.
        QVERIFY(!Database::instance()->isOpen());
        QAtomicInt stored(0);
        QScopedPointer<QThread> worker(QThread::create([&] {
            QList<int> revoked;
            // storeMessages stores without announcing and reports success as a bool; it runs here
            // on the worker thread, before the file has been opened on the GUI thread.
            stored = m_store->storeMessages({message(780001, 78, 1), message(780002, 78, 2)}, &revoked) ? 1 : 0;
        }));
        worker->start();
        QVERIFY(worker->wait(60000));
        QCOMPARE(int(stored), 1);
        // The worker's store did not open the file for the Database singleton.
        QVERIFY(!Database::instance()->isOpen());
        const QList<QuestionChatMsgItem> saved{message(770001, 77, 1)};
        QSignalSpy announced(m_store, &QuestionMessageManager::newMessages);
        // A saveMessages call on the GUI thread announces its batch and leaves the file open.
        m_store->saveMessages(&saved);
        QCOMPARE(announced.size(), 1);
        QVERIFY(Database::instance()->isOpen());
        QCOMPARE(m_store->maxMsgIncreaseId(78), 2);
        QCOMPARE(m_store->maxMsgIncreaseId(77), 1);
        // Three rows across the two questions show that neither the worker's batch nor the GUI
        // batch was lost.
        QCOMPARE(rowCount(QStringLiteral("question_id IN (77, 78)")), 3);
    }

    void tableAndIndex()
    {
        // Reads the schema entries of the table; ordering by type lists the index before the
        // table.
        QSqlQuery q = Database::instance()->exec(
            QStringLiteral("SELECT type, name FROM sqlite_master WHERE tbl_name = 'question_message' ORDER BY type"));
        QStringList found;
        while (q.next())
            found << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        QVERIFY2(found.contains(QStringLiteral("table question_message")), qPrintable(found.join(", ")));
        QVERIFY2(found.contains(QStringLiteral("index question_message_question_increase")), qPrintable(found.join(", ")));
        // A second start finds both and changes nothing.
        QSqlQuery again = Database::instance()->exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS question_message_question_increase"
                           " ON question_message (question_id, msg_increase_id)"));
        // Running the index statement again must report no error, as a restart would.
        QVERIFY(!again.lastError().isValid());
    }

    void emptyQuestion()
    {
        // Question 4040 was never written, so every read gives zero or nothing, and lastMessage
        // returns a default item whose id is 0.
        QCOMPARE(m_store->maxMsgIncreaseId(4040), 0);
        QList<QuestionChatMsgItem> out;
        QCOMPARE(m_store->loadMessages(4040, &out), 0);
        QCOMPARE(m_store->loadPage(&out, 4040, -10, -1, 1), 0);
        QVERIFY(out.isEmpty());
        QCOMPARE(m_store->lastMessage(4040, 2).id, 0);
    }

    void duplicateIdReplaces()
    {
        // Saving id 101 a second time replaces the row: one row remains, with the second content
        // and a maximum increase of 1, and the replacement is still announced.
        save({message(101, 10, 1, 1, QStringLiteral("第一版"))});
        const Announced a = save({message(101, 10, 1, 1, QStringLiteral("第二版"))});
        QCOMPARE(a.batches, QList<QList<int>>{{101}});
        QList<QuestionChatMsgItem> out;
        QCOMPARE(m_store->loadMessages(10, &out), 1);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first().content, QStringLiteral("第二版"));
        QCOMPARE(out.first().talker_name, QStringLiteral("徐若曦"));
        QCOMPARE(m_store->maxMsgIncreaseId(10), 1);
    }

    void referenceRows()
    {
        // A content_type 6 message whose content is an array of two embedded messages. fromJson
        // turns the array into the id list "11,12" and keeps the two records in refs.
        QJsonObject reference{{"id", "201"}, {"question_id", "20"}, {"msg_increase_id", "3"}, {"content_type", "6"},
                              {"talker_type", "1"},
                              {"content", QJsonArray{QJsonObject{{"id", "11"}, {"question_id", "20"}, {"msg_increase_id", "1"},
                                                                 {"content_type", "1"}, {"content", "第一句"}},
                                                     QJsonObject{{"id", "12"}, {"question_id", "20"}, {"msg_increase_id", "2"},
                                                                 {"content_type", "2"}, {"content", "http://x/a.mp3"},
                                                                 {"content_length", "7"}}}}};
        QuestionChatMsgItem ref;
        ref.fromJson(reference);
        QCOMPARE(ref.content, QStringLiteral("11,12"));
        QCOMPARE(ref.refs.size(), 2);
        // Saving the reference stores three rows: the reference itself and the two embedded
        // messages, 12 with content_length 7.
        save({ref});
        QList<QuestionChatMsgItem> out;
        // The returned 3 counts every row read, but the list holds only 11 and 12: the reference
        // row itself is not listed.
        QCOMPARE(m_store->loadMessages(20, &out), 3);
        QCOMPARE(ids(out), (QList<int>{11, 12}));
        QCOMPARE(out.at(1).content_length, 7);
        out.clear();
        // Same rule by id: both 201 and 11 are read, so the result is 2, but only 11 is listed.
        QCOMPARE(m_store->loadMessagesByIds(QStringLiteral("201,11"), &out), 2);
        QCOMPARE(ids(out), QList<int>{11});
        QCOMPARE(rowCount(QStringLiteral("id = 201 AND content = '11,12'")), 1);
    }

    void loadPage_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("expected");
        // A negative count reads older messages, with anchor -1 meaning the newest. Older pages
        // exclude the anchor: -10 below 50 gives 40–49. Forward pages include it: 10 from 50 gives
        // 50–59. With anchor 3, only 1 and 2 exist below it.
        QTest::newRow("newest ten") << -10 << -1 << 10 << range(51, 60);
        QTest::newRow("ten below 50") << -10 << 50 << 10 << range(40, 49);
        QTest::newRow("five below 3") << -5 << 3 << 2 << range(1, 2);
        QTest::newRow("from 50 on") << 10 << 50 << 10 << range(50, 59);
        QTest::newRow("from 58 on") << 10 << 58 << 3 << range(58, 60);
        // Reading forward needs an anchor, and a count of 0 reads nothing.
        QTest::newRow("forward without anchor") << 10 << -1 << 0 << QList<int>();
        QTest::newRow("count 0") << 0 << 20 << 0 << QList<int>();
        QTest::newRow("more than stored") << -100 << -1 << 60 << range(1, 60);
        // Even INT_MIN must read all 60 rows rather than going wrong when the count's size is
        // taken.
        QTest::newRow("most negative count") << std::numeric_limits<int>::min() << -1 << 60 << range(1, 60);
    }

    void loadPage()
    {
        QFETCH(int, count);
        QFETCH(int, anchor);
        QFETCH(int, rows);
        QFETCH(QList<int>, expected);
        // The 60 rows of question 30 are written once and reused by later data rows and later
        // tests.
        if (m_store->maxMsgIncreaseId(30) == 0)
            fill(30, 3001, 60);
        QList<QuestionChatMsgItem> out;
        QCOMPARE(m_store->loadPage(&out, 30, count, anchor, 1), rows);
        QCOMPARE(increases(out), expected);
    }

    void pagesJoinInOrder()
    {
        // Older pages go in front of what the list holds, newer ones behind.
        QList<QuestionChatMsgItem> out;
        // The newest page is 51–60; the next call asks for the ten below its first increase, 51.
        m_store->loadPage(&out, 30, -10, -1, 1);
        m_store->loadPage(&out, 30, -10, out.first().msg_increase_id, 1);
        QCOMPARE(increases(out), range(41, 60));
    }

    void viewModeTwo()
    {
        // Increases 4 and 8 are revocation notices naming increases 2 and 6; increase 11 is an
        // internal message.
        QList<QuestionChatMsgItem> batch;
        for (int i = 1; i <= 10; ++i)
            batch << message(4000 + i, 40, i);
        batch[3] = message(4004, 40, 4, QuestionChatMsgItem::Revocation, QStringLiteral("2"));
        batch[7] = message(4008, 40, 8, QuestionChatMsgItem::Revocation, QStringLiteral("6"));
        batch << message(4011, 40, 11, QuestionChatMsgItem::Internal);
        save(batch);
        QList<QuestionChatMsgItem> out;
        // In view mode 2 the ten rows 1–10 are read, but the two notices are left out of the list;
        // the revoked messages 2 and 6 stay in it.
        QCOMPARE(m_store->loadPage(&out, 40, -10, 11, 2), 10);
        QCOMPARE(increases(out), (QList<int>{1, 2, 3, 5, 6, 7, 9, 10}));
        out.clear();
        // In view mode 1, all eleven rows are counted and the notices are listed, but the internal
        // message is not.
        QCOMPARE(m_store->loadPage(&out, 40, -11, -1, 1), 11);
        QCOMPARE(out.size(), 10); // the internal message is never listed
    }

    void revocation_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("revokes");
        // Only a positive whole number, once surrounding spaces are trimmed, revokes. Zero,
        // negative numbers, words, a number followed by SQL, and an empty string leave every row
        // as it was.
        QTest::newRow("number") << "2" << true;
        QTest::newRow("padded number") << " 2 " << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-2" << false;
        QTest::newRow("text") << "abc" << false;
        QTest::newRow("sql") << "2 OR 1=1" << false;
        QTest::newRow("empty") << "" << false;
    }

    void revocation()
    {
        QFETCH(QString, content);
        QFETCH(bool, revokes);
        // Each data row gets a fresh question (501, 502, …) with ids question*10+n, for example
        // 5011–5014, so earlier rows do not interfere.
        static int question = 500;
        ++question;
        save({message(question * 10 + 1, question, 1), message(question * 10 + 2, question, 2),
              message(question * 10 + 3, question, 3)});
        const Announced a = save({message(question * 10 + 4, question, 4, QuestionChatMsgItem::Revocation, content)});
        // The notice is announced whether or not it revokes anything.
        QCOMPARE(a.batches.size(), 1);
        QCOMPARE(a.revoked.size(), revokes ? 1 : 0);
        if (revokes)
            QCOMPARE(a.revoked.first(), qMakePair(question, QList<int>{2}));
        QList<QuestionChatMsgItem> out;
        m_store->loadMessages(question, &out);
        QCOMPARE(out.size(), 4); // the notice is a row of its own
        // A revoked row gets status 3; the rows around it keep 0.
        QCOMPARE(out.at(1).status, revokes ? 3 : 0);
        QCOMPARE(out.at(0).status, 0);
        QCOMPARE(out.at(2).status, 0);
        QCOMPARE(rowCount(QStringLiteral("status = 3 AND question_id = %1").arg(question)), revokes ? 1 : 0);
    }

    void batchOfTwoQuestions()
    {
        // The batch mixes questions 7 and 8. It is announced once, in input order, yet the rows of
        // question 8 are not found in the table.
        const Announced a = save({message(701, 7, 1), message(801, 8, 1), message(702, 7, 2)});
        QCOMPARE(a.batches, (QList<QList<int>>{{701, 801, 702}}));
        QCOMPARE(rowCount(QStringLiteral("id IN (701, 702)")), 2);
        QCOMPARE(rowCount(QStringLiteral("id = 801")), 0);
        QCOMPARE(m_store->maxMsgIncreaseId(8), 0);
        QCOMPARE(m_store->maxMsgIncreaseId(7), 2);
    }

    void emptyBatch()
    {
        // An empty batch announces nothing, and a null pointer must be accepted without a crash.
        const Announced a = save({});
        QVERIFY(a.batches.isEmpty());
        m_store->saveMessages(nullptr);
    }

    void lastMessage()
    {
        // The talker_type 1 row sits at increase 3, below the newest row.
        QuestionChatMsgItem teacher = message(901, 9, 3);
        teacher.talker_type = 1;
        save({message(902, 9, 1), message(903, 9, 2), teacher, message(904, 9, 4, QuestionChatMsgItem::Audio)});
        // With 2, the newest talker_type 2 row (904, an Audio message with content_type 2) comes
        // back; with 1, the only talker_type 1 row (901) comes back even though it is not the
        // newest.
        QCOMPARE(m_store->lastMessage(9, 2).id, 904);
        QCOMPARE(m_store->lastMessage(9, 2).content_type, 2);
        QCOMPARE(m_store->lastMessage(9, 1).id, 901);
    }

    void loadMessagesByIds_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QList<int>>("expected");
        // The list is split at commas and each token is trimmed. Repeated ids are returned once,
        // and results come back sorted by id. A token that is not a plain number, or that is too
        // large, is skipped on its own, so "3002 OR 1=1" drops only that token.
        QTest::newRow("plain") << "3003,3001" << QList<int>{3001, 3003};
        QTest::newRow("spaces and repeats") << " 3002 , 3002,,3001 " << QList<int>{3001, 3002};
        QTest::newRow("injection in a token") << "3001) OR (1=1" << QList<int>();
        QTest::newRow("injection after a number") << "3001,3002 OR 1=1" << QList<int>{3001};
        QTest::newRow("statement") << "3001;DROP TABLE question_message" << QList<int>();
        QTest::newRow("quotes") << "'3001'" << QList<int>();
        QTest::newRow("empty") << "" << QList<int>();
        QTest::newRow("only commas") << ",,," << QList<int>();
        QTest::newRow("huge number") << "99999999999999999999,3004" << QList<int>{3004};
    }

    void loadMessagesByIds()
    {
        QFETCH(QString, list);
        QFETCH(QList<int>, expected);
        if (m_store->maxMsgIncreaseId(30) == 0)
            fill(30, 3001, 60);
        QList<QuestionChatMsgItem> out;
        QCOMPARE(m_store->loadMessagesByIds(list, &out), expected.size());
        QCOMPARE(ids(out), expected);
        // No list, however formed, may change the 60 rows of question 30.
        QCOMPARE(rowCount(QStringLiteral("question_id = 30")), 60);
    }

    void manyIds()
    {
        // More ids than one statement binds.
        QStringList list;
        // Because 7 and 60 share no factor, (i*7)%60 runs through all of 0–59, so all 60 ids
        // appear, each many times.
        for (int i = 0; i < 1300; ++i)
            list << QString::number(3001 + (i * 7) % 60);
        // Id 1 has no row and "x" is no number; neither adds a result.
        list << QStringLiteral("1") << QStringLiteral("x");
        QList<QuestionChatMsgItem> out;
        QCOMPARE(m_store->loadMessagesByIds(list.join(QLatin1Char(',')), &out), 60);
        QCOMPARE(ids(out), range(3001, 3060));
    }

    // Text that is not valid Unicode: the store gives back exactly what the
    // desk holds in memory, one rule for both (U+FFFD in the fault's place,
    // nothing around it lost).
    void textThatIsNotUnicode_data()
    {
        QTest::addColumn<QByteArray>("json"); // the content as the reply writes it
        QTest::addColumn<QString>("expected");
        // The replacement character U+FFFD, which stands in for each invalid unit in the expected
        // strings.
        const QString r(QChar(0xFFFD));
        QTest::newRow("plain") << QByteArray(R"("老师好")") << QStringLiteral("老师好");
        QTest::newRow("U+FFFF") << QByteArray(R"("a\uffffb")") << QString("a" + r + "b");
        QTest::newRow("U+FFFE") << QByteArray(R"("\ufffe")") << r;
        QTest::newRow("U+FFFF as UTF-8 bytes") << QByteArray("\"a\xEF\xBF\xBF\x62\"") << QString("a" + r + "b");
        QTest::newRow("lone high surrogate") << QByteArray(R"("a\ud800b")") << QString("a" + r + "b");
        QTest::newRow("lone low surrogate") << QByteArray(R"("a\udc00b")") << QString("a" + r + "b");
        QTest::newRow("high surrogate at the end") << QByteArray(R"("ab\ud83d")") << QString("ab" + r);
        // Each unpaired surrogate is replaced on its own, even when two stand next to each other.
        QTest::newRow("pair the wrong way round") << QByteArray(R"("\ude00\ud83d")") << QString(r + r);
        QTest::newRow("two highs, then a low") << QByteArray(R"("\ud83d\ud83d\ude00")")
                                               << QString(r + QString::fromUtf8("\xF0\x9F\x98\x80"));
        QTest::newRow("emoji") << QByteArray(R"("\ud83d\ude00")") << QString::fromUtf8("\xF0\x9F\x98\x80");
        // Noncharacters other than U+FFFE and U+FFFF, including one written as a valid surrogate
        // pair, come through unchanged.
        QTest::newRow("other noncharacters stay") << QByteArray(R"("\ufdd0\ud83f\udfff")")
                                                  << (QString(QChar(0xFDD0)) + QChar(0xD83F) + QChar(0xDFFF));
        QTest::newRow("NUL inside") << QByteArray(R"("a\u0000b")") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        // bytes that are no UTF-8 at all
        QTest::newRow("byte 0xFF") << QByteArray("\"a\xFF\"") << QString("a" + r);
        QTest::newRow("cut UTF-8 sequence") << QByteArray("\"a\xE5\x8F" "b\"") << QString("a" + r + r + "b"); // one for each byte
    }

    void textThatIsNotUnicode()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // The counter gives each data row its own id (7701, 7702, …) and increase under question
        // 77.
        static int n = 0;
        const int id = 7700 + ++n;
        // The same JSON text goes into content and talker_name, so both fields are checked by the
        // same rule.
        const QByteArray object = "{\"id\":\"" + QByteArray::number(id)
            + "\",\"question_id\":\"77\",\"msg_increase_id\":\"" + QByteArray::number(n)
            + "\",\"content_type\":\"1\",\"content\":" + json + ",\"talker_name\":" + json + "}";
        // read as the chat poll reads a reply
        QList<QuestionChatMsgItem> read;
        QString error;
        QVERIFY2(QuestionMessageReader::parse("{\"status\":true,\"data\":{\"data\":[" + object + "]}}", &read, &error),
                 qPrintable(error));
        QCOMPARE(read.size(), 1);
        const QuestionChatMsgItem m = read.first();
        if (!expected.isNull()) {
            QCOMPARE(m.content, expected);
            QCOMPARE(m.talker_name, expected);
        }
        // What the reply gave in memory must come back from the table unchanged, down to its
        // length.
        save({m});
        QList<QuestionChatMsgItem> stored;
        QCOMPARE(m_store->loadMessagesByIds(QString::number(id), &stored), 1);
        QCOMPARE(stored.first().content, m.content);
        QCOMPARE(stored.first().talker_name, m.talker_name);
        QCOMPARE(stored.first().content.size(), m.content.size());
    }

    // A record made in memory (not read from a reply) is stored by the same
    // rule: an unpaired surrogate does not take the next character along.
    void surrogateBeforeTextInMemory()
    {
        // A lone high surrogate directly followed by ordinary text.
        QuestionChatMsgItem m = message(7801, 78, 1, 1, QString(QChar(0xD800)) + QStringLiteral("好的"));
        save({m});
        QList<QuestionChatMsgItem> stored;
        m_store->loadMessagesByIds(QStringLiteral("7801"), &stored);
        QCOMPARE(stored.size(), 1);
        // Only the surrogate becomes U+FFFD; "好的" after it is kept whole.
        QCOMPARE(stored.first().content, QString(QChar(0xFFFD)) + QStringLiteral("好的"));
        // storableText applied to the in-memory text gives exactly what the table returned.
        QCOMPARE(QuestionChatMsgItem::storableText(m.content), stored.first().content);
    }

    // Another thread stores and reads with a connection of its own, closed
    // when the thread ends; the GUI thread reads on meanwhile.
    void storesOnAnotherThread()
    {
        QList<QuestionChatMsgItem> batch;
        // 2000 rows on question 79 keep the worker busy long enough for the GUI thread to read
        // meanwhile.
        for (int i = 1; i <= 2000; ++i)
            batch << message(790000 + i, 79, i);
        QAtomicInt stored(0);
        QAtomicInt readBack(0);
        QStringList names;
        QScopedPointer<QThread> worker(QThread::create([&] {
            QList<int> revoked;
            stored = m_store->storeMessages(batch, &revoked) ? 1 : 0;
            readBack = m_store->maxMsgIncreaseId(79);
            // Connection names are taken on the worker while its connection still exists.
            names = QSqlDatabase::connectionNames();
        }));
        QSignalSpy announced(m_store, &QuestionMessageManager::newMessages);
        worker->start();
        // the GUI thread's reads are answered all along, never held up
        int reads = 0;
        // The GUI thread keeps reading question 30 until the worker ends; qWait(1) lets the event
        // loop run between reads.
        while (!worker->isFinished()) {
            QList<QuestionChatMsgItem> out;
            m_store->loadPage(&out, 30, -5, -1, 1);
            if (m_store->maxMsgIncreaseId(30) > 0)
                ++reads;
            QTest::qWait(1);
        }
        QVERIFY(worker->wait(60000));
        QVERIFY(reads > 0);
        QCOMPARE(int(stored), 1);
        QCOMPARE(int(readBack), 2000);
        // storeMessages, unlike saveMessages, emits no newMessages.
        QVERIFY(announced.isEmpty()); // storing alone announces nothing
        QCOMPARE(m_store->maxMsgIncreaseId(79), 2000);
        const QStringList own = names.filter(QStringLiteral("kiv_question_store_"));
        // The worker had exactly one connection with the store's prefix, and it is gone once the
        // thread has finished.
        QCOMPARE(own.size(), 1);
        QVERIFY(!QSqlDatabase::connectionNames().contains(own.first()));
    }

    // A writer of another connection in the middle of a transaction does
    // not hold up the store's reads: they see what was committed.
    void readsWhileAnotherConnectionWrites()
    {
        if (m_store->maxMsgIncreaseId(30) == 0)
            fill(30, 3001, 60);
        // A second connection to the same file, outside the store.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busy_writer"));
        other.setDatabaseName(Database::instance()->path());
        QVERIFY(other.open());
        {
            QSqlQuery write(other);
            // The exclusive transaction holds an uncommitted row at increase 99 while the store
            // reads.
            QVERIFY(write.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY2(write.exec(QStringLiteral("INSERT INTO question_message (id, question_id, msg_increase_id, content_type)"
                                               " VALUES (3999, 30, 99, 1)")),
                     qPrintable(write.lastError().text()));
            QList<QuestionChatMsgItem> out;
            QCOMPARE(m_store->loadPage(&out, 30, -5, -1, 1), 5);
            QCOMPARE(increases(out), range(56, 60));
            // The reads see only committed rows: 56–60 and a maximum of 60, not 99.
            QCOMPARE(m_store->maxMsgIncreaseId(30), 60);
            QVERIFY(write.exec(QStringLiteral("ROLLBACK")));
        }
        other.close();
        // Dropping the last handle before removeDatabase lets Qt remove the connection without it
        // still being in use.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("busy_writer"));
    }

    void readsLeaveTheFileFree()
    {
        // The log writer has a connection of its own to the same file: no
        // read of the store may keep holding the file when it returns.
        if (m_store->maxMsgIncreaseId(30) == 0)
            fill(30, 3001, 60);
        QList<QuestionChatMsgItem> out;
        // Each kind of store read is run once before the writer below tries the file.
        m_store->maxMsgIncreaseId(30);
        m_store->lastMessage(30, 2);
        m_store->loadPage(&out, 30, -5, -1, 1);
        m_store->loadPage(&out, 30, 5, 10, 1);
        m_store->loadMessagesByIds(QStringLiteral("3001,3002"), &out);
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            other.setDatabaseName(Database::instance()->path());
            // With a busy timeout of 0, the writer fails at once if any read above still holds the
            // file.
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            QVERIFY(other.open());
            QSqlQuery write(other);
            QVERIFY2(write.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS log_probe (n INT)")), qPrintable(write.lastError().text()));
            QVERIFY2(write.exec(QStringLiteral("INSERT INTO log_probe VALUES (1)")), qPrintable(write.lastError().text()));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    }

    void failedCommitIsNotAnnounced()
    {
        // Another connection keeps the file for writing: the batch cannot
        // be written (after the connection's busy wait) and is rolled back.
        save({message(6701, 67, 1)});
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer_lock"));
        other.setDatabaseName(Database::instance()->path());
        QVERIFY(other.open());
        {
            QSqlQuery lock(other);
            // BEGIN IMMEDIATE takes the write lock, so the store cannot write while it is held.
            QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
            // A normal message plus a revocation of increase 1; neither may be kept or announced.
            const Announced a = save({message(6702, 67, 2), message(6703, 67, 3, QuestionChatMsgItem::Revocation,
                                                                   QStringLiteral("1"))});
            QVERIFY(a.batches.isEmpty());
            QVERIFY(a.revoked.isEmpty());
            QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("writer_lock"));
        // Only the row saved before the lock remains, and no row was marked revoked.
        QCOMPARE(rowCount(QStringLiteral("question_id = 67")), 1);
        QCOMPARE(rowCount(QStringLiteral("question_id = 67 AND status = 3")), 0);
        // Once the lock is gone, the same message is stored and announced.
        const Announced again = save({message(6702, 67, 2)});
        QCOMPARE(again.batches.size(), 1);
        QCOMPARE(m_store->maxMsgIncreaseId(67), 2);
    }

    void failedInsertIsNotAnnounced()
    {
        // The database refuses one message of the batch: nothing of it is
        // kept and nothing is announced.
        QSqlQuery t = Database::instance()->exec(QStringLiteral(
            "CREATE TRIGGER refuse_one BEFORE INSERT ON question_message WHEN NEW.id = 6666"
            " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // The trigger aborts any insert of id 6666, so the third message of the next batch fails.
        QVERIFY2(!t.lastError().isValid(), qPrintable(t.lastError().text()));
        save({message(6601, 66, 1)});
        const Announced a = save({message(6602, 66, 2), message(6603, 66, 3, QuestionChatMsgItem::Revocation,
                                                               QStringLiteral("1")),
                                  message(6666, 66, 4)});
        // The failure of one message rolls back the whole batch, revocation included, and nothing
        // is announced.
        QVERIFY(a.batches.isEmpty());
        QVERIFY(a.revoked.isEmpty());
        QCOMPARE(rowCount(QStringLiteral("question_id = 66")), 1);
        QCOMPARE(rowCount(QStringLiteral("question_id = 66 AND status = 3")), 0);
        QCOMPARE(m_store->maxMsgIncreaseId(66), 1);
        // Without the trigger, the same ids can be stored.
        Database::instance()->exec(QStringLiteral("DROP TRIGGER refuse_one"));
        // The next poll brings the batch again and it is kept.
        const Announced again = save({message(6602, 66, 2), message(6666, 66, 4)});
        QCOMPARE(again.batches.size(), 1);
        // The repeated batch is kept in full, up to increase 4.
        QCOMPARE(m_store->maxMsgIncreaseId(66), 4);
    }
};

// Runs the slots in declaration order with a QCoreApplication, which is what the shared database
// state above depends on.
QTEST_GUILESS_MAIN(TstQuestionStore)
#include "tst_questionstore.moc"
