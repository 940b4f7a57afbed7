// Chat list benchmark.
//
//   bench_questionchat [rounds]
//
// With 10,000 messages of one question in the local store (a fresh database
// file in a temporary folder), measures per round:
//
// 1. Chat shown: selecting the question (setQuestion + showChat) until the
//    chat list has handled its posted events and painted its newest page, against the store's loadPage of
//    the same 10 rows alone.
// 2. "加载更多": each further page (10 rows) added and painted, against
//    loadPage of the same rows alone (the first 20 pages of a round).
// 3. Memory: the process's resident size before the chat, after the first
//    page (history not shown must cost nothing), and after every one of the
//    10,000 messages was paged in (once, after the rounds).
//
// 4. Scrolling: with every message paged in, a jump from the oldest rows to
//    the newest and back, each until painted.
//
// Every step ends as the application's event loop would: posted events
// handled, widgets given up deleted, the view painted.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Database.h"
#include "QuestionChatForm.h"
#include "QuestionMessageManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kQuestion = 7001;
const int kMessages = 10000;

long residentKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void fillStore()
{
    QList<QuestionChatMsgItem> batch;
    for (int i = 1; i <= kMessages; ++i) {
        QuestionChatMsgItem m;
        m.id = 500000 + i;
        m.question_id = kQuestion;
        m.msg_increase_id = i;
        m.talker_type = i % 3 == 0 ? 1 : 2;
        m.talk_id = m.talker_type == 1 ? 10086 : 200108;
        m.talker_name = m.talker_type == 1 ? QStringLiteral("王晓雯") : QStringLiteral("徐若曦");
        m.content_type = i % 7 == 0 ? 2 : 1;
        m.content_length = 12;
        m.content = m.content_type == 2 ? QStringLiteral("http://127.0.0.1:9/voice/%1.aac").arg(i)
                                        : QStringLiteral("第%1条：这一步为什么要移项呀？老师讲得很清楚，谢谢！").arg(i);
        m.ctime_format = QStringLiteral("2026-12-12 12:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        batch.append(m);
        if (batch.size() == 500) {
            QuestionMessageManager::instance()->saveMessages(&batch);
            batch.clear();
        }
    }
}

struct Stats
{
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    void print(const char *what) const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        std::printf("%-44s min %8.3f  median %8.3f  max %8.3f ms  (n=%zu)\n", what, s.front(), s[s.size() / 2], s.back(),
                    s.size());
    }
};

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

void settle(QuestionChatForm &chat)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    chat.repaint();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 5;
    const int allRows = argc > 2 ? atoi(argv[2]) : kMessages;
    QTemporaryDir dir;
    Database::instance(dir.filePath(QStringLiteral("bench.db")));
    QuestionMessageManager *store = QuestionMessageManager::instance();
    QElapsedTimer fill;
    fill.start();
    fillStore();
    std::printf("stored %d messages of one question in %.0f ms\n\n", kMessages, msSince(fill));

    QuestionItem question;
    question.clear();
    question.id = kQuestion;
    question.status = 2;
    const long before = residentKb("VmRSS:");

    Stats shown, shownQuery, page, pageQuery;
    long afterFirstPage = 0;
    for (int round = 0; round < rounds; ++round) {
        QuestionChatForm chat;
        chat.resize(480, 600);
        chat.show();
        app.processEvents();

        QElapsedTimer t;
        t.start();
        chat.setQuestion(question);
        chat.showChat();
        settle(chat);
        shown.add(msSince(t));
        if (round == 0)
            afterFirstPage = residentKb("VmRSS:");

        QList<QuestionChatMsgItem> rows;
        t.restart();
        store->loadPage(&rows, kQuestion, -10, -1, 1);
        shownQuery.add(msSince(t));

        auto *more = chat.findChild<QPushButton *>(QStringLiteral("btnMore"));
        for (int p = 0; p < 20; ++p) {
            const int anchor = chat.model()->item(0)->data(QuestionChatForm::IncreaseIdRole).toInt();
            t.restart();
            more->click();
            settle(chat);
            page.add(msSince(t));
            QList<QuestionChatMsgItem> older;
            t.restart();
            store->loadPage(&older, kQuestion, -10, anchor, 1);
            pageQuery.add(msSince(t));
        }
    }
    shown.print("chat shown (select to painted)");
    shownQuery.print("  loadPage of the same 10 rows alone");
    page.print("each \"加载更多\" (10 rows, painted)");
    pageQuery.print("  loadPage of the same rows alone");

    // Every message paged in once.
    QuestionChatForm chat;
    chat.resize(480, 600);
    chat.show();
    chat.setQuestion(question);
    chat.showChat();
    auto *more = chat.findChild<QPushButton *>(QStringLiteral("btnMore"));
    Stats everyPage;
    QElapsedTimer all;
    all.start();
    while (more->isVisible() && chat.model()->rowCount() < allRows) {
        QElapsedTimer t;
        t.start();
        more->click();
        settle(chat);
        everyPage.add(msSince(t));
    }
    const double allMs = msSince(all);
    const long afterAll = residentKb("VmRSS:");
    std::printf("\nall rows paged in: %d rows, %.0f ms\n", chat.model()->rowCount(), allMs);
    everyPage.print("each page while paging all in");
    std::printf("resident memory: before %ld KiB, after the first page %+ld KiB, after all rows %+ld KiB, peak %ld KiB\n",
                before, afterFirstPage - before, afterAll - before, residentKb("VmHWM:"));

    QScrollBar *bar = chat.findChild<QTableView *>(QStringLiteral("tableChat"))->verticalScrollBar();
    Stats jump;
    for (int round = 0; round < rounds; ++round) {
        for (int to : {bar->maximum(), bar->minimum()}) {
            QElapsedTimer t;
            t.start();
            bar->setValue(to);
            settle(chat);
            jump.add(msSince(t));
        }
    }
    jump.print("scroll jump oldest <-> newest (painted)");
    return 0;
}
