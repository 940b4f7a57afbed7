// Chat-message store benchmark.
//
//   bench_questionstore [rounds]
//
// Each figure side by side with the sqlite3 shell running the same
// statements on a database of the same schema in the same folder:
//
// 1. Storing a batch: QuestionMessageManager::saveMessages of 10,000
//    messages of one question (one transaction) against the shell inserting
//    the same rows in one transaction. The table is emptied before every
//    round, outside the measurement.
// 2. Reading a large store: 200,000 messages over 2,000 questions (100 each,
//    stored interleaved as they arrive over time); maxMsgIncreaseId and the
//    newest page of 25 (loadPage) of one question, 1,000 calls per round,
//    against the same statements run 1,000 times by one shell.
//
// The shell's times are its wall time minus the median wall time of a shell
// that runs "SELECT 1;" on the same file (process start and opening the
// database), so only the statements are compared. Figures per round:
// min / median / max of the rounds.

#include "Database.h"
#include "QuestionMessageManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QStringList kTexts = {
    QStringLiteral("老师，这道题第二问怎么做？"), QStringLiteral("先把已知条件列出来，再看题目问什么。"),
    QStringLiteral("注意单位换算，题目给的是厘米。"), QStringLiteral("http://127.0.0.1:8080/voice/voice01.aac"),
    QStringLiteral("画出受力分析图，重力和浮力方向相反。"),
};

QuestionChatMsgItem message(int id, int question, int increase)
{
    QuestionChatMsgItem m;
    m.id = id;
    m.question_id = question;
    m.msg_increase_id = increase;
    m.talk_id = increase % 2 ? 200108 : 10086;
    m.talker_type = increase % 2 ? 2 : 1;
    m.content_type = (increase % 7 == 0) ? 2 : 1;
    m.content_length = m.content_type == 2 ? 5 : 0;
    m.content = kTexts.at(id % kTexts.size());
    m.create_time = QString::number(1797000000 + id);
    m.ctime_format = QStringLiteral("2026-12-12 10:17:40");
    m.modify_time = m.create_time;
    m.mtime_format = m.ctime_format;
    m.talker_name = m.talker_type == 2 ? QStringLiteral("徐若曦") : QStringLiteral("王晓雯");
    m.img_head_url = QStringLiteral("http://127.0.0.1:8080/media/head04.png");
    return m;
}

QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// The row as the shell's INSERT takes it: the columns of the store's own
// statement, ints as ints, texts as texts.
QString insertStatement(const QuestionChatMsgItem &m)
{
    return QStringLiteral("INSERT INTO question_message (id, question_id, ref_question_id, msg_increase_id, talk_id, "
                          "talker_name, talker_type, content_type, content_length, content, thumbmail, create_time, "
                          "ctime_format, modify_time, mtime_format, status, img_head_url) VALUES "
                          "(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15,%16,%17);\n")
        .arg(m.id).arg(m.question_id).arg(m.ref_question_id).arg(m.msg_increase_id).arg(m.talk_id)
        .arg(quoted(m.talker_name)).arg(m.talker_type).arg(m.content_type).arg(m.content_length)
        .arg(quoted(m.content), quoted(m.thumbmail), quoted(m.create_time), quoted(m.ctime_format),
             quoted(m.modify_time), quoted(m.mtime_format))
        .arg(m.status).arg(quoted(m.img_head_url));
}

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return true;
}

// Wall time of the shell running the file's statements on the database, ms.
double shell(const QString &db, const QString &sqlFile)
{
    QProcess p;
    p.setProgram(QStringLiteral("sqlite3"));
    p.setArguments({db});
    p.setStandardInputFile(sqlFile);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        return -1;
    }
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char *what, std::vector<double> ours, std::vector<double> theirs, const char *unit)
{
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    std::printf("%-34s store  %9.3f / %9.3f / %9.3f %s\n", what, ours.front(), median(ours), ours.back(), unit);
    std::printf("%-34s shell  %9.3f / %9.3f / %9.3f %s\n", "", theirs.front(), median(theirs), theirs.back(), unit);
    std::printf("%-34s ratio of medians %.2fx\n", "", median(ours) / median(theirs));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 5;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir dir;
    const QString ourDb = dir.filePath(QStringLiteral("pavik_1.1.db"));
    const QString shellDb = dir.filePath(QStringLiteral("shell.db"));
    Database::instance(ourDb);
    QuestionMessageManager *store = QuestionMessageManager::instance();

    // The shell's database: the same table and index, as the store made them.
    QString schema;
    {
        QSqlQuery q = Database::instance()->exec(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = 'question_message' ORDER BY type DESC"));
        while (q.next())
            schema += q.value(0).toString() + QStringLiteral(";\n");
    }
    const QString schemaFile = dir.filePath(QStringLiteral("schema.sql"));
    const QString emptyFile = dir.filePath(QStringLiteral("empty.sql"));
    const QString clearFile = dir.filePath(QStringLiteral("clear.sql"));
    writeFile(schemaFile, schema);
    writeFile(emptyFile, QStringLiteral("SELECT 1;\n"));
    writeFile(clearFile, QStringLiteral("DELETE FROM question_message;\n"));
    if (shell(shellDb, schemaFile) < 0)
        return 1;
    std::vector<double> starts;
    for (int i = 0; i < 7; ++i)
        starts.push_back(shell(shellDb, emptyFile));
    const double start = median(starts);
    std::printf("sqlite3 shell start (subtracted): %.3f ms\n\n", start);

    // 1. A batch of 10,000.
    QList<QuestionChatMsgItem> batch;
    QString inserts = QStringLiteral("BEGIN;\n");
    for (int i = 1; i <= 10000; ++i) {
        batch << message(i, 1, i);
        inserts += insertStatement(batch.last());
    }
    inserts += QStringLiteral("COMMIT;\n");
    const QString insertFile = dir.filePath(QStringLiteral("insert.sql"));
    writeFile(insertFile, inserts);
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        Database::instance()->exec(QStringLiteral("DELETE FROM question_message"));
        QElapsedTimer t;
        t.start();
        store->saveMessages(&batch);
        ours.push_back(t.nsecsElapsed() / 1e6);
        shell(shellDb, clearFile);
        theirs.push_back(shell(shellDb, insertFile) - start);
    }
    report("saveMessages, 10,000 messages", ours, theirs, "ms");

    // 2. 200,000 messages over 2,000 questions.
    Database::instance()->exec(QStringLiteral("DELETE FROM question_message"));
    QString fill = QStringLiteral("DELETE FROM question_message;\nBEGIN;\n");
    {
        Database::instance()->transaction();
        QSqlQuery insert = Database::instance()->prepare(
            QStringLiteral("INSERT INTO question_message (id, question_id, ref_question_id, msg_increase_id, talk_id, "
                           "talker_name, talker_type, content_type, content_length, content, thumbmail, create_time, "
                           "ctime_format, modify_time, mtime_format, status, img_head_url) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        int id = 0;
        for (int increase = 1; increase <= 100; ++increase) {
            for (int question = 1; question <= 2000; ++question) {
                const QuestionChatMsgItem m = message(++id, question, increase);
                const QVariant values[] = {m.id, m.question_id, m.ref_question_id, m.msg_increase_id, m.talk_id,
                                           m.talker_name, m.talker_type, m.content_type, m.content_length, m.content,
                                           m.thumbmail, m.create_time, m.ctime_format, m.modify_time, m.mtime_format,
                                           m.status, m.img_head_url};
                for (int i = 0; i < 17; ++i)
                    insert.bindValue(i, values[i]);
                insert.exec();
                fill += insertStatement(m);
            }
        }
        Database::instance()->commit();
    }
    fill += QStringLiteral("COMMIT;\n");
    const QString fillFile = dir.filePath(QStringLiteral("fill.sql"));
    writeFile(fillFile, fill);
    shell(shellDb, fillFile);

    const int calls = 1000;
    const int question = 1234;
    QString maxSql, pageSql;
    for (int i = 0; i < calls; ++i) {
        maxSql += QStringLiteral("    SELECT  MAX(msg_increase_id) AS max_id     FROM question_message    "
                                 "WHERE question_id = '%1' ;\n").arg(question);
        pageSql += QStringLiteral("    SELECT  *     FROM question_message    WHERE question_id = %1     "
                                  "ORDER BY msg_increase_id DESC    LIMIT %2; \n").arg(question).arg(25);
    }
    const QString maxFile = dir.filePath(QStringLiteral("max.sql"));
    const QString pageFile = dir.filePath(QStringLiteral("page.sql"));
    writeFile(maxFile, maxSql);
    writeFile(pageFile, pageSql);

    std::vector<double> oursMax, shellMax, oursPage, shellPage;
    int check = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < calls; ++i)
            check += store->maxMsgIncreaseId(question);
        oursMax.push_back(t.nsecsElapsed() / 1e3 / calls);
        shellMax.push_back((shell(shellDb, maxFile) - start) * 1e3 / calls);

        t.restart();
        for (int i = 0; i < calls; ++i) {
            QList<QuestionChatMsgItem> page;
            check += store->loadPage(&page, question, -25, -1, 1);
        }
        oursPage.push_back(t.nsecsElapsed() / 1e3 / calls);
        shellPage.push_back((shell(shellDb, pageFile) - start) * 1e3 / calls);
    }
    std::printf("\n200,000 messages over 2,000 questions, per call:\n");
    report("maxMsgIncreaseId", oursMax, shellMax, "us");
    report("loadPage, newest 25", oursPage, shellPage, "us");
    std::printf("\n(check %d)\n", check);
    return 0;
}
