// Waiting-list benchmark.
//
//   bench_questionlist [rounds]
//
// The demo school runs on a data folder made here: its own sample data with
// no waiting question, and pictures served from its media folder (one
// 1280x960 JPEG under 1,000 names, one 4032x3024 camera photo under 100).
// Each case runs in a fresh process of this program with a fresh HOME: the
// demo teacher signs in; a question column (QuestionListForm, shown in a
// 480x900 window) gets waiting-list replies made here, handed over as the
// network layer hands them: the reply body parsed by the envelope parser,
// then QuestionListForm::onLoadNeedReplyListFinished.
//
// For 10, 100 and 1,000 questions with pictures, and for 100 camera photos:
// 1. First list painted: from nothing made to a fresh column's window
//    painted with the list, as the program meets it (the window and the
//    column made, shown and painted with the list still empty, the reply
//    handed over, the event loop turned until it has painted what the list
//    changed); against, from the same point, a window of the same size with
//    a plain QListView made, shown and painted, the same body parsed by
//    QJsonDocument and a row per question put in the view, painted the same
//    way. The two take turns in either order round by round.
//    (BENCH_SPAN=painted: the reply handed over before the first paint and
//    the whole window repainted once more, as the figures were made before.)
// 2. Unchanged poll: the same reply again, from the body to the window
//    painted (GUI thread, wall time); against QJsonDocument parsing the body.
//    And the same questions with the school's figures moved on (its count
//    of questions one up each poll), as a busy school answers: the body is
//    not the last one byte for byte, so it is parsed and read again.
// 3. Pictures: from the first list to every row in view showing its
//    picture (first round: nothing cached).
// 4. Memory: resident size (RSS) and proportional size (PSS) of the process
//    before the column and after its first list with the pictures in view;
//    for 1,000 questions and for the photos also after every row was
//    scrolled into view once (every picture fetched and read).
//
// 5. With BENCH_COLD=N (N rounds; BENCH_COLD_ONLY=1 for this alone): the
//    first list of a fresh process, as the teacher meets it when the desk
//    opens, the column and the plain view each in a process of its own that
//    has signed in and made nothing else, in either order. (The rounds
//    above follow a warm-up in which the column, made first, pays for the
//    process's first window and the plain view does not.) Besides the wall
//    and GUI-thread CPU time: the CPU time of every thread of the process
//    over the span, and the GUI thread's page faults in it.
//
// 6. Under callgrind (--collect-atstart=no), each counted first-list span
//    is collected alone and dumped as "column" or "reference": the GUI
//    thread's instructions, which do not move with the machine's load
//    (bench/README.md says how).
//
// min/median/max over the rounds (default 5), the ratio of the medians and
// the min/median/max of the rounds' own ratios (the two sides of a round
// side by side in time) are printed. Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise. The column's timers run as in the real program (see Column
// for the one thing left out).
//
// The poll here starts from the reply's body: the network layer's reading,
// its records and log lines, and the answer the same as the last one are
// left out. bench_questionlist_real.py measures the whole poll in the built
// program against the demo school (its GUI thread's time per poll, from its
// own probe), at 10, 100 and 1,000 questions.
//
// Here the cases and their rounds; the school's data and replies in
// BenchListSchool.h, the column and the plain view in BenchListColumn.h,
// the first-list span in BenchListPaint.h, the figures in BenchFigures.h.

#include "ShellFormsApp.h"
#include "BenchChild.h"
#include "BenchListColumn.h"
#include "BenchFigures.h"
#include "BenchListPaint.h"
#include "BenchListSchool.h"
#include "KivNetwork.h"
#include "PictureLoader.h"
#include "QuestionItemListForm.h"
#include "QuestionListForm.h"

#include <functional>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStyle>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <memory>

namespace {

using namespace bench;
using namespace benchlist;

// The program's application style sheet, as initBase set it.
QString g_programSheet;

// The plain view stands for a plain program, which has no application style
// sheet: its side runs on the base style (BENCH_PLAIN_SHEET=program keeps
// the program's sheet for it too). The sheet is taken away and put back
// outside either side's clock, and once back it is parsed again right away
// (a widget polished), so that the column's span does not parse it.
bool plainWithoutSheet()
{
    return qgetenv("BENCH_PLAIN_SHEET") != "program";
}

double plainProgramListView(const QByteArray &body, int n, double *cpuMs = nullptr)
{
    if (!plainWithoutSheet())
        return plainListView(body, n, cpuMs);
    qApp->setStyleSheet(QString());
    quiet();
    const double ms = plainListView(body, n, cpuMs);
    qApp->setStyleSheet(g_programSheet);
    {
        QWidget polished;
        polished.ensurePolished();
    }
    quiet();
    return ms;
}

struct Scenario
{
    const char *name;
    int questions;
    const char *prefix;
    bool scrollAll;
};

const Scenario kScenarios[] = {
    {"10 questions", 10, "p", false},
    {"100 questions", 100, "p", false},
    {"1,000 questions", 1000, "p", true},
    {"100 camera photos (4032x3024)", 100, "photo", true},
};

void run(const Scenario &scenario, const QString &baseUrl, int rounds)
{
    // Addresses of one round only: no picture of a round's list is in a
    // cache when its first list is made, as for a list of questions the
    // desk has not shown before (the addresses are all of one length, so
    // every round's reply is as long as the others').
    const auto roundUrl = [&] {
        return baseUrl + QStringLiteral("/media/") + QLatin1String(scenario.prefix) + QStringLiteral("%1.jpg?run=")
            + QUuid::createUuid().toString(QUuid::Id128);
    };
    std::printf("> \n> %s: %d questions, reply %.0f KB\n", scenario.name, scenario.questions,
                waitingList(scenario.questions, roundUrl()).size() / 1024.0);

    // BENCH_POLLS: unchanged polls per round (for a profiler), default 20.
    const int pollsPerRound = qEnvironmentVariableIsSet("BENCH_POLLS") ? qEnvironmentVariableIntValue("BENCH_POLLS") : 20;
    Stats firstCpu, firstRefCpu;
    Stats first, firstRef, poll, pollRef, pollEnd, pollEndRef, pollMoved, pollMovedRef, pictures;
    Memory beforeColumn, firstPage, afterAll;
    int kept = 0;
    bool picturesShown = true;
    bool allShown = true;
    // Warm-up, not counted: the first column and the first plain view of the
    // process pay for what any first window pays (styles, fonts, the
    // platform), so both sides are made once before the rounds.
    // Its pictures have addresses of their own, so that the rounds still
    // find none of theirs cached.
    {
        const QString warmUrl = baseUrl + QStringLiteral("/media/") + QLatin1String(scenario.prefix)
            + QStringLiteral("%1.jpg?run=") + QUuid::createUuid().toString(QUuid::Id128);
        const QByteArray warmBody = waitingList(scenario.questions, warmUrl);
        QElapsedTimer t;
        t.start();
        {
            Column column;
            firstList(column.window, [&] { deliver(*column.form, warmBody); });
        }
        const double cold = msSince(t);
        const double coldRef = plainProgramListView(warmBody, scenario.questions);
        std::printf(">   warm-up (not counted): first column %.1f ms, first plain view %.1f ms\n", cold, coldRef);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PictureLoader::instance()->clearMemory();
        removeCachedFiles(warmUrl, scenario.questions);
    }
    for (int round = 0; round < rounds; ++round) {
        const QString pictureUrl = roundUrl();
        const QByteArray body = waitingList(scenario.questions, pictureUrl);
        PictureLoader::instance()->clearMemory();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The reference first in odd rounds, after the column in even ones.
        // Each side's span starts with no window of the other side left
        // (a window still up keeps its backing store, and the next window's
        // must then come from fresh memory, page faults on its clock: 7-12 ms
        // more for the plain view made beside a live column).
        double refCpu = 0;
        // The process's memory before the column, read (its page tables
        // walked) before the wait and in the first round only, so that
        // neither side's span starts right after it.
        const Memory before = round == 0 ? Memory() : beforeColumn;
        quiet();
        if (round % 2) {
            const double refMs = plainProgramListView(body, scenario.questions, &refCpu);
            if (refMs < 0)
                return;
            firstRef.add(refMs);
            firstRefCpu.add(refCpu);
            std::printf(">   round %d: reference %.1f ms; span: %d paint events, %d forced repaints, %d turns more\n",
                        round + 1, firstRef.values.back(), g_paints, g_forced, g_turns);
            quiet();
        }
        // the answer to the column's own first poll, watched from before
        // its clock: the reference after the column waits for it
        bool firstPollAnswered = false;
        QObject watch;
        QObject::connect(NetQuestionHelper::instance(), &NetQuestionHelper::loadNeedReplyListFinished, &watch,
                         [&firstPollAnswered] { firstPollAnswered = true; });
        // First list painted: from nothing made to the column's window
        // painted with the list, as the reference.
        callgrindSpanStart();
        const double cpuFrom = threadCpuMs();
        QElapsedTimer t;
        t.start();
        auto column = std::make_unique<Column>();
        firstList(column->window, [&] { deliver(*column->form, body); });
        first.add(msSince(t));
        firstCpu.add(threadCpuMs() - cpuFrom);
        callgrindSpanEnd("column");
        const int columnPaints = g_paints;
        const int columnForced = g_forced;
        const int columnTurns = g_turns;
        // Whether the column's message loader (made in a turn of its own
        // after the column) was made within the span.
        bool loaderMade = false;
        for (QObject *child : column->form->findChildren<QObject *>())
            loaderMade = loaderMade || qstrcmp(child->metaObject()->className(), "QuestionMessageLoader") == 0;
        if (column->list()->questionList().size() != scenario.questions) {
            std::printf(">   the column shows %d questions, not %d\n", column->list()->questionList().size(),
                        scenario.questions);
            return;
        }
        QElapsedTimer shown;
        shown.start();
        const bool ok = waitForPicturesInView(*column, 120000);
        if (round == 0) {
            picturesShown = ok;
            pictures.add(msSince(shown));
            settle(column->window);
            beforeColumn = before;
            firstPage = Memory();
        }
        // One poll's answer delivered to the column until it has settled,
        // against a plain parse of the same answer.
        auto polls = [&](Stats &measure, Stats &reference, const std::function<QByteArray(int)> &answer) {
            for (int i = 0; i < pollsPerRound; ++i) {
                const QByteArray reply = answer(i);
                QElapsedTimer p;
                p.start();
                deliver(*column->form, reply);
                settle(column->window);
                measure.add(msSince(p));
                QElapsedTimer r;
                r.start();
                const QJsonDocument doc = QJsonDocument::fromJson(reply);
                Q_UNUSED(doc)
                reference.add(msSince(r));
            }
        };
        polls(poll, pollRef, [&](int) { return body; });
        // The same questions, but the school's figures moved on since the
        // last poll (a question submitted anywhere in the school), as a
        // busy school's answer mostly is: the network layer's shortcut for
        // an answer byte for byte the same does not apply.
        polls(pollMoved, pollMovedRef, [&](int i) {
            return waitingList(scenario.questions, pictureUrl, 1 + round * pollsPerRound + i);
        });
        if (round == 0 && scenario.scrollAll) {
            allShown = scrollThrough(*column);
            // With the last rows and their pictures in view.
            polls(pollEnd, pollEndRef, [&](int) { return body; });
            afterAll = Memory();
            kept = PictureLoader::instance()->cachedCount();
        }
        std::printf(">   round %d: first list %.1f ms, pictures kept %d, pictures in view %s; span: %d paint events, "
                    "%d forced repaints, %d turns more, message loader %s\n",
                    round + 1, first.values.back(), column->list()->cardDelegate()->keptCount(), ok ? "shown" : "NOT SHOWN",
                    columnPaints, columnForced, columnTurns, loaderMade ? "made" : "not made");
        // The reference after the column in even rounds: once the column's
        // own follow-up (its first poll's answer, its rows near the view,
        // its pictures) is done and the column is gone, so that none of it
        // runs on the reference's clock.
        if (round % 2 == 0) {
            benchWaitFor([&] { return firstPollAnswered; }, 30000);
            column.reset();
            quiet();
            const double refMs = plainProgramListView(body, scenario.questions, &refCpu);
            if (refMs < 0)
                return;
            firstRef.add(refMs);
            firstRefCpu.add(refCpu);
            std::printf(">   round %d: reference %.1f ms; span: %d paint events, %d forced repaints, %d turns more\n",
                        round + 1, firstRef.values.back(), g_paints, g_forced, g_turns);
        }
        column.reset();
        quiet();
        removeCachedFiles(pictureUrl, scenario.questions);
    }
    // (each round adds one figure a side, in order, or the case ends above)
    Pairs paired, pairedCpu;
    for (size_t i = 0; i < first.values.size() && i < firstRef.values.size(); ++i) {
        paired.add(first.values[i], firstRef.values[i]);
        pairedCpu.add(firstCpu.values[i], firstRefCpu.values[i]);
    }
    first.print("first list painted (nothing made to painted)");
    firstRef.print("  reference: window + QListView, QJsonDocument");
    ratio("  ratio of medians", first, firstRef);
    paired.print("  ratio, round by round");
    firstCpu.print("  the same, GUI thread CPU time");
    firstRefCpu.print("  reference, GUI thread CPU time");
    ratio("  ratio of medians (CPU)", firstCpu, firstRefCpu);
    pairedCpu.print("  ratio (CPU), round by round");
    poll.print("unchanged poll (reply to painted)");
    pollRef.print("  reference: QJsonDocument alone");
    ratio("  ratio of medians", poll, pollRef);
    pollMoved.print("poll, same questions, school's figures moved");
    pollMovedRef.print("  reference: QJsonDocument alone");
    ratio("  ratio of medians", pollMoved, pollMovedRef);
    if (scenario.scrollAll) {
        pollEnd.print("unchanged poll, scrolled to the end");
        pollEndRef.print("  reference: QJsonDocument alone");
        ratio("  ratio of medians", pollEnd, pollEndRef);
    }
    pictures.print("pictures in view shown (first round)");
    if (!picturesShown)
        std::printf(">   [PICTURES IN VIEW DID NOT ALL COME]\n");
    std::printf(">   memory the column adds with its first page and the pictures in view: %s\n",
                qPrintable(mb(firstPage, beforeColumn)));
    if (scenario.scrollAll)
        std::printf(">   memory the list adds, every row seen once: %s (%d pictures fetched and read, %d kept)%s\n",
                    qPrintable(mb(afterAll, beforeColumn)), scenario.questions, kept,
                    allShown ? "" : "  [SOME PICTURES DID NOT COME]");
}

// One case in this process: signs in with the settings of its HOME.
int runChild(int argc, char *argv[])
{
    ShellFormsApp app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*=false"));
    const Scenario &scenario = kScenarios[qBound(0, atoi(argv[2]), int(std::size(kScenarios)) - 1)];
    const int rounds = qMax(3, atoi(argv[3]));
    const QString baseUrl = QString::fromLocal8Bit(argv[4]);
    if (app.initBase() != 0) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    // The program's own application style sheet, as initBase loads it: with
    // one set, every widget of either side goes through the style sheets'
    // style.
    g_programSheet = qApp->styleSheet();
    std::printf("> application style sheet: %d characters, style %s; the plain view %s\n",
                int(g_programSheet.size()), qApp->style()->metaObject()->className(),
                plainWithoutSheet() ? "without it (BENCH_PLAIN_SHEET=program: with it)" : "with it");
    KivNetwork network(QStringLiteral("bench"));
    Login login(&network);
    if (!signInDemoTeacher(app, login)) {
        std::fprintf(stderr, "the demo teacher could not sign in\n");
        return 1;
    }
    if (argc > 5 && qstrcmp(argv[5], "--cold") == 0) {
        // The first list of the process, as the teacher sees it once the
        // desk opens: one side only, the other in a process of its own.
        const QString pictureUrl = baseUrl + QStringLiteral("/media/") + QLatin1String(scenario.prefix)
            + QStringLiteral("%1.jpg?run=") + QUuid::createUuid().toString(QUuid::Id128);
        const QByteArray body = waitingList(scenario.questions, pictureUrl);
        double ms = 0;
        double cpuMs = 0;
        int shown = scenario.questions;
        const QPair<long, long> faultsFrom = threadFaults();
        const double processFrom = processCpuMs();
        if (qstrcmp(argv[6], "plain") == 0) {
            if (plainWithoutSheet()) {
                qApp->setStyleSheet(QString());
                quiet();
            }
            ms = plainListView(body, scenario.questions, &cpuMs);
            if (ms < 0)
                shown = -1;
        } else {
            callgrindSpanStart();
            const double cpuFrom = threadCpuMs();
            QElapsedTimer t;
            t.start();
            Column column;
            firstList(column.window, [&] { deliver(*column.form, body); });
            ms = msSince(t);
            cpuMs = threadCpuMs() - cpuFrom;
            callgrindSpanEnd("column");
            shown = column.list()->questionList().size();
        }
        // (the process's CPU time up to the end of the span, its other
        // threads' too)
        const double processMs = processCpuMs() - processFrom;
        const QPair<long, long> faults = threadFaults();
        // A side that did not show the list has no figure (a round that
        // did less work is not a fast round).
        if (shown != scenario.questions) {
            std::fprintf(stderr, "the %s showed %d questions, not %d\n", argv[6], shown, scenario.questions);
            return 1;
        }
        std::printf("COLD %.3f %.3f %ld %ld %.3f\n", ms, cpuMs, faults.first - faultsFrom.first,
                    faults.second - faultsFrom.second, processMs);
        return 0;
    }
    run(scenario, baseUrl, rounds);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 5;
    QTemporaryDir data;
    if (!makeData(data.path())) {
        std::fprintf(stderr, "could not make the demo data\n");
        return 1;
    }
    DemoServer server(data.path());
    if (!server.isRunning()) {
        std::fprintf(stderr, "the demo school did not start\n");
        return 1;
    }
    std::printf("load average at start: %s\n", loadAverage().constData());
    // BENCH_CASE: only this case (0-3).
    const int only = qEnvironmentVariableIsSet("BENCH_CASE") ? qEnvironmentVariableIntValue("BENCH_CASE") : -1;
    for (int i = 0; !qEnvironmentVariableIsSet("BENCH_COLD_ONLY") && i < int(std::size(kScenarios)); ++i) {
        if (only >= 0 && i != only)
            continue;
        const QByteArray out = benchRunChild({QStringLiteral("--child"), QString::number(i), QString::number(rounds),
                                              server.baseUrl().toString()},
                                             server, 900000);
        if (out.isEmpty())
            std::printf("\n%s: the case did not finish\n", kScenarios[i].name);
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("> "))
                std::printf("%s\n", line.mid(2).constData());
        }
        std::fflush(stdout);
    }
    // BENCH_COLD=N: the first list of a fresh process, N rounds, the column
    // and the plain view each in a process of its own, in either order.
    const int coldRounds = qEnvironmentVariableIntValue("BENCH_COLD");
    for (int i = 0; coldRounds > 0 && i < int(std::size(kScenarios)); ++i) {
        if (only >= 0 && i != only)
            continue;
        int failed = 0;
        int refFailed = 0;
        Stats cold, coldRef, coldCpu, coldRefCpu, coldFaults, coldRefFaults, coldMajor, coldRefMajor, coldAll, coldRefAll;
        // (a round's two processes, when both gave a figure)
        Pairs coldPaired, coldPairedCpu;
        for (int round = 0; round < coldRounds; ++round) {
            // wall and GUI-thread CPU of this round's column and plain view
            double wall[2] = {-1, -1};
            double cpu[2] = {-1, -1};
            for (int k = 0; k < 2; ++k) {
                const bool plain = (round + k) % 2 == 1;
                const QByteArray out = benchRunChild({QStringLiteral("--child"), QString::number(i), QStringLiteral("3"),
                                                      server.baseUrl().toString(), QStringLiteral("--cold"),
                                                      plain ? QStringLiteral("plain") : QStringLiteral("column")},
                                                     server, 300000);
                const int at = out.indexOf("COLD ");
                if (at < 0) {
                    ++(plain ? refFailed : failed);
                    continue;
                }
                const QList<QByteArray> figures = out.mid(at + 5, out.indexOf('\n', at) - at - 5).split(' ');
                (plain ? coldRef : cold).add(figures.value(0).toDouble());
                (plain ? coldRefCpu : coldCpu).add(figures.value(1).toDouble());
                (plain ? coldRefFaults : coldFaults).add(figures.value(2).toDouble());
                (plain ? coldRefMajor : coldMajor).add(figures.value(3).toDouble());
                (plain ? coldRefAll : coldAll).add(figures.value(4).toDouble());
                wall[plain ? 1 : 0] = figures.value(0).toDouble();
                cpu[plain ? 1 : 0] = figures.value(1).toDouble();
            }
            if (wall[0] >= 0 && wall[1] >= 0) {
                coldPaired.add(wall[0], wall[1]);
                coldPairedCpu.add(cpu[0], cpu[1]);
            }
        }
        std::printf("\n%s, first list of a fresh process (signed in, nothing else made):\n", kScenarios[i].name);
        if (failed + refFailed > 0)
            std::printf("  processes with no figure (not counted): column %d, reference %d\n", failed, refFailed);
        cold.print("  column, nothing made to painted");
        coldRef.print("  reference: window + QListView, QJsonDocument");
        ratio("  ratio of medians", cold, coldRef);
        coldPaired.print("  ratio, round by round");
        coldCpu.print("  column, GUI thread CPU time");
        coldRefCpu.print("  reference, GUI thread CPU time");
        ratio("  ratio of medians (CPU)", coldCpu, coldRefCpu);
        coldPairedCpu.print("  ratio (CPU), round by round");
        coldAll.print("  column, CPU time of every thread");
        coldRefAll.print("  reference, CPU time of every thread");
        // (the GUI thread's page faults within the span: a fresh process's
        // memory first touched, and files read from the disk)
        coldFaults.print("  column, GUI thread minor page faults", "");
        coldRefFaults.print("  reference, GUI thread minor page faults", "");
        coldMajor.print("  column, GUI thread major page faults", "");
        coldRefMajor.print("  reference, GUI thread major page faults", "");
        std::fflush(stdout);
    }
    std::printf("\nload average at the end: %s\n", loadAverage().constData());
    return 0;
}
