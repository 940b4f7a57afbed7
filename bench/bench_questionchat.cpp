// Chat list benchmark.
//
//   bench_questionchat [rounds] [rows paged in] [--scaling-only] [--list-all-only] [--sizes=1000,10000,30000]
//
// --list-all-only runs only the listing of every message (5., last step).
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
// 5. Scaling, at 1,000 / 10,000 / 30,000 messages (a question of its own per
//    size and round):
//    - new messages added to a shown chat: the chat shows one message and is
//      at the bottom; the poll's reply with N more then comes off the
//      network and goes the way the program's message loader takes it: read
//      and stored in the store's SQLite file on a thread of its own
//      ("QuestionMessages"), announced by the store on the GUI thread, and
//      added by the chat, which follows the store's announcement; measured
//      from the reply's arrival (the storing is on the clock);
//    - first view: a fresh chat shown, setQuestion + showChat of the question
//      now holding N + 1 messages, the student's photo no longer in memory
//      (read again by the picture loader, as for a question not yet looked
//      at);
//    - every message listed at once (the record popup's reloadAll() in view
//      mode 2): until its first rows are painted, and until every message is
//      listed and painted (the chat lists a long run a part at a time from
//      the event loop); the view is to stay at the top.
//    Each step runs the event loop as the program does and ends when the
//    view has painted, every row in view holding its widget, after the
//    view's rows last changed (rows in or out, a row widget made or given
//    up, the view scrolled), and the chat has nothing left to do from the
//    event loop (none of its timers runs, no photo of its rows still with
//    the picture loader): the rows made after a paint, the slices that run
//    after the rows are in and the photos' arrival are on the clock.
//    Each also reports the GUI's longest stall: the longest gap between two
//    turns of the event loop, seen by a zero-interval timer that fires on
//    every turn (the first gap starts before the step is begun, so the
//    step's synchronous part counts), in wall clock time and in the GUI
//    thread's CPU time of that turn (a loaded machine makes the first longer).
//
// With BENCH_LONG_EVENTS=ms in the environment, every event that takes
// longer than that to handle is reported on stderr with its receiver.
//
// Steps 1.-4. end as the application's event loop would: posted events
// handled, widgets given up deleted, the view painted.
//
// Every message carries its sender's photo as the school sends it (a URL
// on the demo school started here): the chat's rows ask the program's
// picture loader for the student's, which downloads and reads it on its
// own thread and hands it to the rows waiting for it.
//
// Runs on the program's platform (xcb) where there is a display, else on
// the offscreen one (its paints reach no X server), unless QT_QPA_PLATFORM
// says otherwise; with the program's style sheets.

#include "Application.h"
#include "BenchFigures.h"
#include "Database.h"
#include "DemoServer.h"
#include "PictureLoader.h"
#include "QuestionChatForm.h"
#include "QuestionMessageManager.h"
#include "QuestionMessageReader.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const int kQuestion = 7001;
const int kMessages = 10000;

// The photos the school gives with each message (img_head_url), served by
// the demo school: a student's own photo per question, new to this run (the
// loader has it neither in memory nor in its file cache), and the teacher's.
QString g_studentHead;
QString g_teacherHead;

QString studentHead(int question)
{
    return g_studentHead + QStringLiteral("&student=%1").arg(question);
}

QuestionChatMsgItem chatMessage(int id, int question, int i)
{
    QuestionChatMsgItem m;
    m.id = id;
    m.question_id = question;
    m.msg_increase_id = i;
    m.talker_type = i % 3 == 0 ? 1 : 2;
    m.talk_id = m.talker_type == 1 ? 10086 : 200108;
    m.talker_name = m.talker_type == 1 ? QStringLiteral("王晓雯") : QStringLiteral("徐若曦");
    m.img_head_url = m.talker_type == 1 ? g_teacherHead : studentHead(question);
    m.content_type = i % 7 == 0 ? 2 : 1;
    m.content_length = 12;
    m.content = m.content_type == 2 ? QStringLiteral("http://127.0.0.1:9/voice/%1.aac").arg(i)
                                    : QStringLiteral("第%1条：这一步为什么要移项呀？老师讲得很清楚，谢谢！").arg(i);
    m.ctime_format = QStringLiteral("2026-12-12 12:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    return m;
}

void fillStore()
{
    QList<QuestionChatMsgItem> batch;
    for (int i = 1; i <= kMessages; ++i) {
        batch.append(chatMessage(500000 + i, kQuestion, i));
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
        if (ms.empty()) {
            std::printf("%-44s none\n", what);
            return;
        }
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


double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The calling thread's time spent waiting for a CPU while runnable (the
// scheduler's run queue), in ms; -1 where the kernel does not tell.
double threadRunWaitMs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() / 1e6 : -1;
}

// Sees every turn of the event loop: a zero-interval timer fires once per
// turn, so the longest gap between two firings is the longest the window
// could not answer input. It also watches the chat's view: when its rows
// change (rows in or out, a row widget made or given up, the view scrolled)
// and when it paints with every row in view holding its widget.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    // Starts a step: the gap that ends at the next turn starts now.
    void start(QuestionChatForm &chat)
    {
        watch(chat);
        m_cpuStart = threadCpuMs();
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_lastCpu = m_cpuStart;
        m_longestCpu = 0;
        m_lastWait = threadRunWaitMs();
        m_longestWait = 0;
        m_firstShown = -1;
        m_lastShown = -1;
        m_lastChange = 0;
        m_timer.start();
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const double wait = threadRunWaitMs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestWait = wait - m_lastWait;
        }
        m_last = now;
        m_lastWait = wait;
        const double cpu = threadCpuMs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastCpu = cpu;
    }
    // Runs the event loop, as the program does, until done() holds, the chat
    // has nothing left to add or list, and the view has painted with every
    // row in view holding its widget after its rows last changed. Every turn
    // until then counts towards the stalls. Returns the time until that
    // paint in ms.
    template <typename Done>
    double runUntilShown(QuestionChatForm &chat, Done done)
    {
        QEventLoop loop;
        QTimer check;
        check.setInterval(0);
        int waiting = 0;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!done() || chat.isAddingNewMessages() || chat.isListing() || timerRunning(chat)
                || PictureLoader::instance()->pendingCount() > 0)
                return;
            if (m_lastShown > m_lastChange) {
                loop.quit();
                return;
            }
            // Settled but not painted since: a change that asked for no
            // paint (the view paints on its own as a rule).
            if (++waiting % 50 == 0)
                chat.table()->viewport()->update();
        });
        check.start();
        loop.exec();
        check.stop();
        tick();
        m_timer.stop();
        m_cpuMs = threadCpuMs() - m_cpuStart;
        unwatch();
        return m_lastShown / 1e6;
    }
    double longestMs() const { return m_longest / 1e6; }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
    // The first paint of the view with every row in view holding its widget.
    double firstShownMs() const { return m_firstShown / 1e6; }
    // The GUI thread's CPU time in its longest turn: the stall as the
    // program causes it, without the time a loaded machine gives to others.
    double longestCpuMs() const { return m_longestCpu; }
    // Of the longest stall, the time the GUI thread waited for a CPU while
    // it could have run (a loaded machine's share; the rest of the stall
    // beyond its CPU time is time the thread was blocked).
    double longestWaitMs() const { return m_longestWait; }
    // The GUI thread's CPU time in the step (less swayed by a loaded machine).
    double cpuMs() const { return m_cpuMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_viewport) {
            switch (event->type()) {
            case QEvent::ChildAdded:
            case QEvent::ChildRemoved:
                changed();
                break;
            case QEvent::Paint:
                if (rowsInViewBuilt()) {
                    m_lastShown = m_clock.nsecsElapsed();
                    if (m_firstShown < 0)
                        m_firstShown = m_lastShown;
                }
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    void changed() { m_lastChange = m_clock.nsecsElapsed(); }
    // Work of the chat still to come from the event loop (its slices are
    // timers of its own).
    static bool timerRunning(QuestionChatForm &chat)
    {
        const QList<QTimer *> timers = chat.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        return std::any_of(timers.cbegin(), timers.cend(), [](QTimer *t) { return t->isActive(); });
    }
    void watch(QuestionChatForm &chat)
    {
        m_chat = &chat;
        m_viewport = chat.table()->viewport();
        m_viewport->installEventFilter(this);
        QAbstractItemModel *model = chat.model();
        m_connections << QObject::connect(model, &QAbstractItemModel::rowsInserted, [this] { changed(); })
                      << QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this] { changed(); })
                      << QObject::connect(chat.table()->verticalScrollBar(), &QScrollBar::valueChanged,
                                          [this] { changed(); });
    }
    void unwatch()
    {
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        for (const QMetaObject::Connection &c : qAsConst(m_connections))
            QObject::disconnect(c);
        m_connections.clear();
        m_viewport = nullptr;
    }
    // Every row in view that shows a bubble holds its widget (rows without
    // one are hidden or revocation notices with a text of their own).
    bool rowsInViewBuilt() const
    {
        QTableView *table = m_chat->table();
        QStandardItemModel *model = m_chat->model();
        const int rows = model->rowCount();
        if (rows == 0)
            return true;
        const int top = table->rowAt(0);
        int bottom = table->rowAt(m_viewport->height() - 1);
        if (top < 0)
            return true;
        if (bottom < 0)
            bottom = rows - 1;
        for (int row = top; row <= bottom; ++row) {
            if (table->isRowHidden(row) || !model->item(row)->text().isEmpty())
                continue;
            if (!m_chat->rowForm(row))
                return false;
        }
        return true;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    double m_cpuStart = 0;
    double m_cpuMs = 0;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
    double m_lastWait = 0;
    double m_longestWait = 0;
    QuestionChatForm *m_chat = nullptr;
    QWidget *m_viewport = nullptr;
    QList<QMetaObject::Connection> m_connections;
    qint64 m_firstShown = -1;
    qint64 m_lastShown = -1;
    qint64 m_lastChange = 0;
};

// The server's reply to the chat poll with count messages of the question
// from increase id `from` on, as it comes off the network.
QByteArray pollReply(int question, int from, int count, int *nextId)
{
    QJsonArray data;
    for (int i = from; i < from + count; ++i) {
        const QuestionChatMsgItem m = chatMessage((*nextId)++, question, i);
        data.append(QJsonObject{{"id", QString::number(m.id)},
                                {"question_id", QString::number(m.question_id)},
                                {"msg_increase_id", QString::number(m.msg_increase_id)},
                                {"talker_type", QString::number(m.talker_type)},
                                {"talk_id", QString::number(m.talk_id)},
                                {"content_type", QString::number(m.content_type)},
                                {"content_length", QString::number(m.content_length)},
                                {"content", m.content},
                                {"talker_name", m.talker_name},
                                {"img_head_url", m.img_head_url},
                                {"ctime_format", m.ctime_format}});
    }
    return QJsonDocument(QJsonObject{{"status", true}, {"data", QJsonObject{{"data", data}}}})
        .toJson(QJsonDocument::Compact);
}

// How the program brings a poll's reply into the store, as its message
// loader does: the reply is read and stored on a thread of its own, then the
// store announces the batch on the GUI thread (the chat shown follows the
// store's announcement).
class StoreThread : public QObject
{
public:
    StoreThread()
    {
        qRegisterMetaType<QuestionMessageBatch>();
        m_thread.setObjectName(QStringLiteral("QuestionMessages"));
        auto *reader = new QuestionMessageReader;
        m_reader = reader;
        reader->moveToThread(&m_thread);
        connect(&m_thread, &QThread::finished, reader, &QObject::deleteLater);
        connect(reader, &QuestionMessageReader::stored, this, [this](int, const QuestionMessageBatch &batch) {
            m_storedMs = m_clock.nsecsElapsed() / 1e6;
            if (batch.ok && !batch.messages.isEmpty())
                QuestionMessageManager::instance()->announce(batch.messages, batch.revoked);
            m_announced = true;
        });
        m_thread.start();
    }
    ~StoreThread() override
    {
        m_thread.quit();
        m_thread.wait();
    }
    void deliver(int question, const QByteArray &body)
    {
        m_announced = false;
        m_clock.start();
        QuestionMessageReader *reader = m_reader;
        QMetaObject::invokeMethod(
            reader, [reader, question, body] { reader->read(question, body); }, Qt::QueuedConnection);
    }
    bool announced() const { return m_announced; }
    // From the reply's arrival until the batch was stored.
    double storedMs() const { return m_storedMs; }

private:
    QThread m_thread;
    QuestionMessageReader *m_reader = nullptr;
    QElapsedTimer m_clock;
    bool m_announced = false;
    double m_storedMs = 0;
};

// Stores count messages of the question from increase id `from` on without
// telling anyone (the setting up of a step).
void storeQuietly(int question, int from, int count, int *nextId)
{
    QuestionMessageManager *store = QuestionMessageManager::instance();
    const bool blocked = store->blockSignals(true);
    QList<QuestionChatMsgItem> batch;
    for (int i = from; i < from + count; ++i) {
        batch.append(chatMessage((*nextId)++, question, i));
        if (batch.size() == 500 || i == from + count - 1) {
            store->saveMessages(&batch);
            batch.clear();
        }
    }
    store->blockSignals(blocked);
}

// Runs the event loop until the chat has settled and painted.
void settleShown(QuestionChatForm &chat)
{
    StallProbe probe;
    probe.start(chat);
    probe.runUntilShown(chat, [] { return true; });
}

void runScaling(int rounds, const QList<int> &sizes, bool listAllOnly)
{
    int nextId = 3000000;
    int question = 900000;
    StoreThread storeThread;
    for (const int n : sizes) {
        Stats add, addStored, addCpu, addStall, addStallCpu, addStallWait, first, firstSettled, firstStall,
            firstStallCpu, firstStallWait, all, allFirst, allCpu, allStall, allStallCpu, allStallWait, allRead;
        int allTopValue = 0;
        int rowsAdded = 0;
        int firstPhotos = 0;
        int rowsAll = 0;
        for (int round = 0; round < rounds; ++round) {
            QuestionItem q;
            q.clear();
            q.id = ++question;
            q.status = 2;
            storeQuietly(q.id, 1, 1, &nextId);
            if (listAllOnly) {
                storeQuietly(q.id, 2, n, &nextId);
            } else {
                QuestionChatForm chat;
                chat.resize(480, 600);
                chat.show();
                chat.setQuestion(q);
                chat.showChat();
                settleShown(chat);
                // The poll's reply has come off the network: it is read and
                // stored, announced, and added to the chat shown.
                const QByteArray reply = pollReply(q.id, 2, n, &nextId);
                StallProbe probe;
                probe.start(chat);
                storeThread.deliver(q.id, reply);
                add.add(probe.runUntilShown(chat, [&] { return storeThread.announced(); }));
                addStored.add(storeThread.storedMs());
                addStall.add(probe.longestMs());
                addStallCpu.add(probe.longestCpuMs());
                addStallWait.add(probe.longestWaitMs());
                addCpu.add(probe.cpuMs());
                rowsAdded = chat.model()->rowCount();
            }
            if (!listAllOnly) {
                // The student's photo as on a question not looked at yet in
                // this run: not in memory, the loader reads it again.
                QPixmapCache::remove(QStringLiteral("chat-avatar:") + studentHead(q.id));
                PictureLoader::instance()->clearMemory();
                QuestionChatForm chat;
                chat.resize(480, 600);
                chat.show();
                QCoreApplication::processEvents();
                StallProbe probe;
                probe.start(chat);
                chat.setQuestion(q);
                chat.showChat();
                int photos = 0;
                const QMetaObject::Connection photo =
                    QObject::connect(PictureLoader::instance(), &PictureLoader::pictureReady, [&photos] { ++photos; });
                first.add(probe.runUntilShown(chat, [] { return true; }));
                firstSettled.add(probe.elapsedMs());
                QObject::disconnect(photo);
                firstPhotos = std::max(firstPhotos, photos);
                firstStall.add(probe.longestMs());
                firstStallCpu.add(probe.longestCpuMs());
                firstStallWait.add(probe.longestWaitMs());
            }
            {
                QuestionChatForm chat;
                chat.resize(480, 600);
                chat.setViewMode(2);
                chat.show();
                QCoreApplication::processEvents();
                StallProbe probe;
                probe.start(chat);
                chat.setQuestion(q);
                chat.reloadAll();
                // Until every message is a row (the chat lists a long run a
                // part at a time) and the view painted.
                all.add(probe.runUntilShown(chat, [&] { return chat.model()->rowCount() >= n + 1; }));
                allFirst.add(probe.firstShownMs());
                rowsAll = chat.model()->rowCount();
                allTopValue = std::max(allTopValue, chat.table()->verticalScrollBar()->value());
                QList<QuestionChatMsgItem> alone;
                QElapsedTimer read;
                read.start();
                QuestionMessageManager::instance()->loadMessages(q.id, &alone);
                allRead.add(msSince(read));
                allStall.add(probe.longestMs());
                allStallCpu.add(probe.longestCpuMs());
                allStallWait.add(probe.longestWaitMs());
                allCpu.add(probe.cpuMs());
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (!listAllOnly) {
            std::printf("\n%d new messages (chat then holds %d rows):\n", n, rowsAdded);
            add.print("  poll reply to chat shown, until painted");
            addStored.print("    of which read and stored (own thread)");
            addCpu.print("    GUI thread CPU time");
            addStall.print("    longest GUI stall meanwhile");
            addStallCpu.print("    its longest turn in GUI CPU time");
            addStallWait.print("    the longest stall's wait for a CPU");
            first.print("  first view (showChat), until painted");
            firstSettled.print("    until settled, the student's photo in");
            std::printf("    photos the loader handed over meanwhile: at most %d\n", firstPhotos);
            firstStall.print("    longest GUI stall meanwhile");
            firstStallCpu.print("    its longest turn in GUI CPU time");
            firstStallWait.print("    the longest stall's wait for a CPU");
        } else {
            std::printf("\n%d messages:\n", n + 1);
        }
        std::printf("  every message listed at once (%d rows), view ended at %d px from the top:\n", rowsAll,
                    allTopValue);
        allFirst.print("  reloadAll (view mode 2), first rows painted");
        all.print("  reloadAll (view mode 2), all listed, painted");
        allRead.print("    the store's loadMessages of them alone");
        allCpu.print("    GUI thread CPU time");
        allStall.print("    longest GUI stall meanwhile");
        allStallCpu.print("    its longest turn in GUI CPU time");
        allStallWait.print("    the longest stall's wait for a CPU");
    }
}

// With BENCH_LONG_EVENTS=ms, every event handled from the event loop that
// takes longer than that (wall clock) is reported with its receiver: where
// the long turns of the GUI thread come from.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_reportNs <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        const QObject *owner = receiver->parent();
        const QString what = QStringLiteral("%1 %2 of %3 (event %4)")
                                 .arg(QLatin1String(receiver->metaObject()->className()), receiver->objectName(),
                                      QLatin1String(owner ? owner->metaObject()->className() : "-"))
                                 .arg(int(event->type()));
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        const double wait = threadRunWaitMs();
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 ns = clock.nsecsElapsed();
        if (ns > m_reportNs)
            std::fprintf(stderr, "long event: %.1f ms (CPU %.1f, waiting for a CPU %.1f) %s\n", ns / 1e6,
                         threadCpuMs() - cpu, threadRunWaitMs() - wait, qPrintable(what));
        return done;
    }
    qint64 m_reportNs = qEnvironmentVariableIntValue("BENCH_LONG_EVENTS") * 1000000LL;

private:
    int m_depth = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    // The program's own platform where there is a display (its paints go
    // to the X server), offscreen where there is none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    DemoServer school;
    if (!school.isRunning()) {
        std::fprintf(stderr, "the demo school did not start\n");
        return 1;
    }
    const QString media = school.baseUrl().toString() + QStringLiteral("/media/");
    g_studentHead = media + QStringLiteral("head04.png?run=%1").arg(QDateTime::currentMSecsSinceEpoch());
    g_teacherHead = media + QStringLiteral("head01.png");
    // The program's own style sheets, as the program loads them: every row
    // widget is polished by them.
    app.setStyleSheet(Application::programStyleSheets());
    std::printf("style sheets: %d characters\n", int(app.styleSheet().size()));
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 5;
    const int allRows = argc > 2 ? atoi(argv[2]) : kMessages;
    const bool listAllOnly = app.arguments().contains(QStringLiteral("--list-all-only"));
    const bool scalingOnly = listAllOnly || app.arguments().contains(QStringLiteral("--scaling-only"));
    QTemporaryDir dir;
    Database::instance(dir.filePath(QStringLiteral("bench.db")));
    QList<int> sizes{1000, 10000, 30000};
    for (const QString &arg : app.arguments()) {
        if (arg.startsWith(QLatin1String("--sizes="))) {
            sizes.clear();
            for (const QString &n : arg.mid(8).split(QLatin1Char(',')))
                sizes << n.toInt();
        }
    }
    if (scalingOnly) {
        runScaling(rounds, sizes, listAllOnly);
        return 0;
    }
    QuestionMessageManager *store = QuestionMessageManager::instance();
    QElapsedTimer fill;
    fill.start();
    fillStore();
    std::printf("stored %d messages of one question in %.0f ms\n\n", kMessages, msSince(fill));

    QuestionItem question;
    question.clear();
    question.id = kQuestion;
    question.status = 2;
    const long before = bench::kbOf("/proc/self/status", "VmRSS:");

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
            afterFirstPage = bench::kbOf("/proc/self/status", "VmRSS:");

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
    // the newest page in and painted (the button for more shows with it)
    settleShown(chat);
    auto *more = chat.findChild<QPushButton *>(QStringLiteral("btnMore"));
    Stats everyPage;
    QElapsedTimer all;
    all.start();
    while (!more->isHidden() && chat.model()->rowCount() < allRows) {
        QElapsedTimer t;
        t.start();
        more->click();
        settle(chat);
        everyPage.add(msSince(t));
    }
    const double allMs = msSince(all);
    const long afterAll = bench::kbOf("/proc/self/status", "VmRSS:");
    std::printf("\nall rows paged in: %d rows, %.0f ms\n", chat.model()->rowCount(), allMs);
    everyPage.print("each page while paging all in");
    std::printf("resident memory: before %ld KiB, after the first page %+ld KiB, after all rows %+ld KiB, peak %ld KiB\n",
                before, afterFirstPage - before, afterAll - before, bench::kbOf("/proc/self/status", "VmHWM:"));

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

    runScaling(rounds, sizes, false);
    return 0;
}
