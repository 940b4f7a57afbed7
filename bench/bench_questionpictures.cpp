// Question desk with camera photos.
//
//   taskset -c 2,3 bench_questionpictures [rounds]
//
// The demo school runs on a data folder made here: its own sample data, with
// two questions of the demo teacher changed to show the same things but for
// the size of their pictures: question 5003 has 12 MP camera photos
// (4032x3024 JPEGs) as its picture, its matched answer and its student's head
// (every chat row of the student shows it), question 5002 has 800x600 JPEGs
// in the same places. Each URL carries the run's own query, and before each
// process the files of these pictures are taken out of the program's file
// cache (beside the program, shared by every process of the run): each
// process fetches them as a teacher's program does for a question it has not
// shown before. BENCH_PICTURES_CACHED=1 leaves them there (from the second
// process on they are then read from the disk cache, not downloaded). The
// chat's messages are kept in the program's database beside it: each run
// starts with it taken out, so that the student's rows name this run's head.
//
// Each round runs two fresh processes of this program, one per question (the
// order alternates between rounds), each with a fresh HOME: the demo teacher
// signs in, then on the GUI thread:
// 1. Desk opened: MainQuestionForm made and shown in a 1400x900 window, until
//    its list came, its first question (5001, small pictures) shows its
//    matched answer and the picture loader is idle.
// 2. Question selected: the question chosen in the list, until its matched
//    answer shows and the picture loader is idle, then 500 ms more.
// A PulseAudio daemon with a microphone runs in each process's HOME, as on
// a teacher's desktop (the desk opens the microphone of its recorder).
// Measured: the GUI thread's longest stall (the longest gap between the
// ticks of a 1 ms timer) in each step, and the resident (RSS) and
// proportional (PSS) memory the selection added once settled, and the
// highest RSS during it. Checked per process: the selected question's matched
// answer and head were not in the file cache when the selection began and
// were there when its clock stopped, the school's record shows them fetched
// by this process, and the longest stall of 2 s after the clock stopped
// (work landing late) is printed beside it; processes that did not finish
// are counted.
//
// Beside each longest stall (the opening's and the selection's) the GUI
// thread's own CPU time within it is given (the rest of the stall it waited
// for a processor). BENCH_STALL_TRACE=1
// prints on stderr, for each step, the longest stall's start on the
// monotonic clock (to be matched with `perf record -k CLOCK_MONOTONIC`) and
// the events the GUI thread handled in it.
//
// The demo school stands in for another machine: its threads run on the
// CPUs the bench was not given (pin the bench with taskset), so that its
// reading and sending of the photos takes no turns from the program.
// BENCH_SCHOOL_CPUS=list puts them on those CPUs, BENCH_SCHOOL_CPUS=same on
// the program's own; BENCH_SCHOOL_NICE=19 gives them that nice value, so
// that on shared CPUs they yield to the program.
//
// min/median/max over the rounds (default 5) and the ratio of the medians;
// the load average at the start and the end. Runs on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise.

#include "ShellFormsApp.h"
#include "BenchChild.h"
#include "BenchFigures.h"
#include "BenchPictures.h"
#include "FileCache.h"
#include "KivNetwork.h"
#include "MainQuestionForm.h"
#include "PictureLoader.h"
#include "PulseAudioFixture.h"
#include "QuestionChatForm.h"
#include "QuestionDetailForm.h"
#include "QuestionItemListForm.h"
#include "QuestionListForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QStandardItemModel>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const int kSmall = 5002;
const int kPhotos = 5003;
// The sample chat of question 5002 (both questions show it).
const int kChatRows = 6;

using bench::kbOf;
using bench::loadAverage;
using bench::threadCpuMs;

// This bench's figure lines: unmarked, their labels 50 wide, one decimal.
constexpr bench::LineStyle kLines{"", 50, 1};

struct Stats : bench::Stats
{
    void print(const char *what, const char *unit) const { bench::Stats::print(what, unit, kLines); }
};

void ratio(const char *what, const Stats &measure, const Stats &reference)
{
    bench::ratio(what, measure, reference, kLines);
}

// The process's memory, with its highest RSS.
struct Memory : bench::Memory
{
    // the highest RSS since resetPeak() (or the start)
    long peak = kbOf("/proc/self/status", "VmHWM:");
    // Sets the process's highest RSS back to its present one: a picture held
    // whole for a moment and freed again shows in peak, not in rss.
    static bool resetPeak()
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
    }
};

// The GUI thread's stalls: the longest gap between the ticks of a 1 ms timer,
// and the GUI thread's own CPU time within it (the rest of the gap it was
// waiting: for a CPU the other threads and processes held, or blocked).
// BENCH_STALL_TRACE=1 also notes the events the GUI thread handled during
// the longest gap (receiver's class, event type, ms into the gap), printed
// on stderr.
class StallMeter : public QObject
{
public:
    void start()
    {
        m_longest = 0;
        m_longestCpu = 0;
        timespec mono{};
        clock_gettime(CLOCK_MONOTONIC, &mono);
        m_startMono = mono.tv_sec + mono.tv_nsec / 1e9;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_trace = !qEnvironmentVariableIsEmpty("BENCH_STALL_TRACE");
        m_events.clear();
        m_longestEvents.clear();
        if (m_trace)
            QCoreApplication::instance()->installEventFilter(this);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick, Qt::UniqueConnection);
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
        if (m_trace)
            QCoreApplication::instance()->removeEventFilter(this);
    }
    double longestMs() const { return m_longest; }
    double longestCpuMs() const { return m_longestCpu; }
    void printTrace(const char *what) const
    {
        if (!m_trace)
            return;
        std::fprintf(stderr, "%s: longest stall %.1f ms (GUI CPU %.1f ms) from %.6f s (monotonic clock), its events:\n",
                     what, m_longest, m_longestCpu, m_startMono + m_longestAt / 1e3);
        for (const QByteArray &e : m_longestEvents)
            std::fprintf(stderr, "  %s\n", e.constData());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_events.size() < 4000) {
            const double at = m_clock.nsecsElapsed() / 1e6 - m_last;
            m_events.append(QByteArray::number(at, 'f', 2) + " ms " + watched->metaObject()->className() + " "
                            + QByteArray::number(int(event->type())) + " cpu "
                            + QByteArray::number(threadCpuMs() - m_lastCpu, 'f', 2));
        }
        return false;
    }

private:
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        if (now - m_last - 1 > m_longest) {
            m_longest = now - m_last - 1;
            m_longestCpu = cpu - m_lastCpu;
            m_longestAt = m_last;
            if (m_trace)
                m_longestEvents = m_events;
        }
        m_events.clear();
        m_last = now;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longest = 0;
    double m_longestCpu = 0;
    double m_longestAt = 0;
    double m_startMono = 0;
    bool m_trace = false;
    QList<QByteArray> m_events;
    QList<QByteArray> m_longestEvents;
};

// The demo data with questions 5002 and 5003 alike but for their pictures.
bool makeData(const QString &dir, const QString &run)
{
    if (!copyDemoData(dir, {}))
        return false;
    const QString media = dir + QStringLiteral("/media/");
    for (const auto &set : {std::make_tuple("small", 800, 600, false), std::make_tuple("photo", 4032, 3024, true)}) {
        const QByteArray bytes = bench::jpeg(std::get<1>(set), std::get<2>(set), std::get<3>(set));
        for (const char *use : {"q", "a", "head"}) {
            QFile file(media + QStringLiteral("%1_%2.jpg").arg(QLatin1String(std::get<0>(set)), QLatin1String(use)));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return false;
        }
        std::printf("pictures %s: %dx%d JPEG, %.0f KB (question, matched answer, student's head)\n", std::get<0>(set),
                    std::get<1>(set), std::get<2>(set), bytes.size() / 1024.0);
    }
    QFile file(dir + QStringLiteral("/questions.json"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject data = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray questions = data.value(QStringLiteral("questions")).toArray();
    for (int i = 0; i < questions.size(); ++i) {
        QJsonObject q = questions.at(i).toObject();
        const int id = q.value(QStringLiteral("id")).toInt();
        if (id != kSmall && id != kPhotos)
            continue;
        const QString prefix = QStringLiteral("{base}/media/%1_").arg(id == kPhotos ? QStringLiteral("photo") : QStringLiteral("small"));
        const QString query = QStringLiteral(".jpg?run=") + run;
        q.insert(QStringLiteral("pic_url"), prefix + QStringLiteral("q") + query);
        q.insert(QStringLiteral("recommend_answer"), prefix + QStringLiteral("a") + query);
        q.insert(QStringLiteral("head_img_url"), prefix + QStringLiteral("head") + query);
        q.insert(QStringLiteral("is_show_xueba"), 1);
        questions.replace(i, q);
    }
    data.insert(QStringLiteral("questions"), questions);
    // The same chat for both: the messages of 5002 under both ids, the
    // student's rows with the student's head of each question (a row shows
    // the head its message names, not the question's).
    QJsonArray messages;
    QJsonArray copies;
    int nextId = 90000;
    const QString query = QStringLiteral(".jpg?run=") + run;
    auto studentHead = [&](QJsonObject *m, const char *set) {
        if (m->value(QStringLiteral("talker_type")).toInt() == 2)
            m->insert(QStringLiteral("img_head_url"), QStringLiteral("{base}/media/%1_head").arg(QLatin1String(set)) + query);
    };
    for (const QJsonValue &value : data.value(QStringLiteral("messages")).toArray()) {
        QJsonObject m = value.toObject();
        const int question = m.value(QStringLiteral("question_id")).toInt();
        if (question == kPhotos)
            continue;
        if (question == kSmall)
            studentHead(&m, "small");
        messages.append(m);
        if (question == kSmall) {
            m.insert(QStringLiteral("question_id"), kPhotos);
            m.insert(QStringLiteral("id"), nextId++);
            studentHead(&m, "photo");
            copies.append(m);
        }
    }
    for (const QJsonValue &m : copies)
        messages.append(m);
    data.insert(QStringLiteral("messages"), messages);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(QJsonDocument(data).toJson()) > 0;
}

// Turns the event loop until done() holds, then for settleMs more. The GUI
// thread sleeps between events as in the program's own event loop (a 1 ms
// timer wakes it to look at done()): spinning processEvents() without
// waiting kept it busy all the while, taking one of the two CPUs from the
// loader's thread, the network and the school, and lengthening its own
// stalls, the more so the more those had to do.
template <class Done>
bool turnUntil(const Done &done, int settleMs, int limitMs = 120000)
{
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(1);
    QElapsedTimer t;
    t.start();
    bool ok = true;
    while (!done()) {
        if (t.elapsed() > limitMs) {
            ok = false;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    t.start();
    while (t.elapsed() < settleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return ok;
}

bool answerShown(QuestionDetailForm *detail, int questionId, int chatRows = 0)
{
    if (!detail)
        return false;
    auto *label = detail->findChild<QLabel *>(QStringLiteral("labelAnswer"));
    // and the chat's rows made (their heads asked for), all pictures in
    QuestionChatForm *chat = detail->chat();
    return detail->question().id == questionId && label && !label->pixmap(Qt::ReturnByValue).isNull()
        && chat && chat->model()->rowCount() >= chatRows && PictureLoader::instance()->pendingCount() == 0;
}

// One question in this process: prints "open <ms> select <ms> rss <kB> pss <kB>".
int runChild(int argc, char *argv[])
{
    // A sound server with a microphone, as on a teacher's desktop: the desk
    // opens the microphone of its recorder.
    PulseAudioFixture pulse;
    if (!pulse.start())
        std::fprintf(stderr, "no sound server: %s\n", qPrintable(pulse.errorString()));
    ShellFormsApp app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*=false"));
    const int question = atoi(argv[2]);
    if (app.initBase() != 0) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    KivNetwork network(QStringLiteral("bench"));
    Login login(&network);
    if (!signInDemoTeacher(app, login)) {
        std::fprintf(stderr, "the demo teacher could not sign in\n");
        return 1;
    }
    QWidget window;
    window.resize(1400, 900);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The program's main window has shown Chinese text (its menu, the
    // teacher's name) before the desk opens: the face and its fallbacks are
    // loaded by then. BENCH_DESK_FIRST_TEXT=1: the desk is the first text.
    if (qEnvironmentVariableIsEmpty("BENCH_DESK_FIRST_TEXT"))
        layout->addWidget(new QLabel(QStringLiteral("答疑 · 已登录：演示老师"), &window));
    window.show();
    turnUntil([] { return true; }, 300);

    StallMeter meter;
    MainQuestionForm *desk = nullptr;
    meter.start();
    QTimer::singleShot(0, &window, [&] {
        desk = new MainQuestionForm(&window);
        layout->addWidget(desk);
    });
    // (the detail looked for, not made: the desk makes it in its own time)
    const bool opened = turnUntil(
        [&] {
            return desk && !desk->listForm()->isRefreshing()
                && answerShown(desk->findChild<QuestionDetailForm *>(), 5001);
        },
        500);
    meter.stop();
    const double open = meter.longestMs();
    const double openCpu = meter.longestCpuMs();
    meter.printTrace("desk opened");
    if (!opened) {
        std::fprintf(stderr, "the desk did not show its first question\n");
        return 1;
    }

    // The pictures the loader hands over while the clock runs, and after.
    int picturesInWindow = 0, picturesLate = 0;
    bool clockRunning = false;
    QObject::connect(PictureLoader::instance(), &PictureLoader::pictureReady, &window,
                     [&] { ++(clockRunning ? picturesInWindow : picturesLate); });
    // The selected question's matched answer and student's head are not in
    // the file cache yet (nothing fetched them while the desk opened): they
    // come in the measured window.
    int cachedBefore = 0;
    for (int i = 3; i < argc; ++i)
        cachedBefore += QFileInfo(FileCache::instance()->filePath(QString::fromUtf8(argv[i]))).isFile() ? 1 : 0;
    const bool peakReset = Memory::resetPeak();
    const Memory before;
    const double cpuBefore = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    meter.start();
    clockRunning = true;
    QTimer::singleShot(0, desk, [&] { desk->setCurrentIndex(question); });
    const bool shown = turnUntil([&] { return answerShown(desk->detailForm(), question, kChatRows); }, 500);
    meter.stop();
    clockRunning = false;
    const double cpu = threadCpuMs() - cpuBefore;
    const double wallMs = wall.nsecsElapsed() / 1e6;
    const Memory after;
    if (!shown) {
        std::fprintf(stderr, "question %d did not show its matched answer\n", question);
        return 1;
    }
    const double select = meter.longestMs();
    const double selectCpu = meter.longestCpuMs();
    meter.printTrace("selected");
    // The selected question's matched answer and student's head are in the
    // file cache once the clock stops (the parent took them out before this
    // process: each was downloaded whole here, in the measured window).
    const QuestionItem shownQuestion = desk->detailForm()->question();
    int inCache = 0;
    for (const QString &url : {shownQuestion.recommend_answer, shownQuestion.head_img_url})
        inCache += QFileInfo(FileCache::instance()->filePath(url)).isFile() ? 1 : 0;
    // Work landing after the clock stopped: the longest stall of 2 s more.
    meter.start();
    turnUntil([] { return true; }, 2000);
    meter.stop();
    std::printf("open %.2f select %.2f rss %ld pss %ld peak %ld late %.2f cached %d pictures %d latepictures %d before %d cpu %.1f wall %.1f stallcpu %.2f opencpu %.2f\n",
                open, select, after.rss - before.rss, after.pss - before.pss,
                peakReset ? after.peak - before.rss : -1L, meter.longestMs(), inCache, picturesInWindow,
                picturesLate, cachedBefore, cpu, wallMs, selectCpu, openCpu);
    return 0;
}

// The run's pictures (of both questions) as the program's file cache holds
// them: how many are there; with remove, taken out first.
int cachedPictures(const QString &base, const QString &run, bool remove)
{
    int found = 0;
    FileCache *cache = FileCache::instance();
    for (const char *set : {"small", "photo"}) {
        for (const char *use : {"q", "a", "head"}) {
            const QString path = cache->filePath(QStringLiteral("%1/media/%2_%3.jpg?run=%4")
                                                     .arg(base, QLatin1String(set), QLatin1String(use), run));
            if (path.isEmpty())
                continue;
            if (remove)
                QFile::remove(path);
            found += QFileInfo(path).isFile() ? 1 : 0;
        }
    }
    return found;
}

// Calls apply with the id of every thread of this process's demo school (a
// child named pavik-demo-server): how many it returned true for.
template <class Apply>
int forEachSchoolThread(const Apply &apply)
{
    int done = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("pavik-demo-serv"))
                continue;
            const QString tasks = QStringLiteral("/proc/%1/task").arg(QString::fromLatin1(pid.trimmed()));
            for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                done += apply(pid_t(tid.toInt())) ? 1 : 0;
        }
    }
    return done;
}

// The CPUs of a list such as "0,1,4-7" (an empty set when it names none).
cpu_set_t cpuList(const QString &list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = item.split(QLatin1Char('-'));
        const int first = range.first().trimmed().toInt();
        const int last = range.last().trimmed().toInt();
        for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu)
            CPU_SET(cpu, &set);
    }
    return set;
}

QString cpuListText(const cpu_set_t &set)
{
    QStringList cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus << QString::number(cpu);
    }
    return cpus.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    QTemporaryDir data;
    const QString run = QUuid::createUuid().toString(QUuid::Id128);
    if (!makeData(data.path(), run)) {
        std::fprintf(stderr, "could not make the demo data\n");
        return 1;
    }
    // The chat's messages are kept in the program's database beside it,
    // shared by every process of every run: messages an earlier run stored
    // name that run's student heads, which its processes left in the file
    // cache (read from the disk since, never downloaded). The run starts
    // with that database taken out: its first process stores the chat with
    // this run's heads, downloaded in every process as the other pictures.
    for (const char *end : {"", "-shm", "-wal"})
        QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/temp/pavik_1.1.db") + QLatin1String(end));
    DemoServer server(data.path());
    if (!server.isRunning()) {
        std::fprintf(stderr, "the demo school did not start\n");
        return 1;
    }
    // A teacher's school is another machine: its reading, copying and
    // sending of the photos takes none of the teacher's CPUs. Its threads
    // are moved onto the machine's CPUs this bench was not given (run it
    // pinned); BENCH_SCHOOL_CPUS=list puts them on those CPUs instead, and
    // BENCH_SCHOOL_CPUS=same leaves them on the program's, where they take
    // turns with it.
    const QString schoolCpus = qEnvironmentVariable("BENCH_SCHOOL_CPUS");
    cpu_set_t own;
    CPU_ZERO(&own);
    sched_getaffinity(0, sizeof own, &own);
    cpu_set_t school = own;
    if (schoolCpus.isEmpty()) {
        CPU_ZERO(&school);
        for (int cpu = 0; cpu < qMin(CPU_SETSIZE, int(sysconf(_SC_NPROCESSORS_ONLN))); ++cpu) {
            if (!CPU_ISSET(cpu, &own))
                CPU_SET(cpu, &school);
        }
    } else if (schoolCpus != QLatin1String("same")) {
        school = cpuList(schoolCpus);
    }
    if (CPU_COUNT(&school) == 0) {
        std::fprintf(stderr, "no CPUs for the school beside the program's (run the bench with taskset)\n");
        return 1;
    }
    const int moved = forEachSchoolThread([&](pid_t tid) { return sched_setaffinity(tid, sizeof school, &school) == 0; });
    std::printf("program on CPUs %s, the school's threads (%d) on CPUs %s\n", qPrintable(cpuListText(own)), moved,
                qPrintable(cpuListText(school)));
    // BENCH_SCHOOL_NICE=n: the school's threads at that nice value, yielding
    // the CPUs it shares to the program.
    if (!qEnvironmentVariableIsEmpty("BENCH_SCHOOL_NICE")) {
        const int value = qEnvironmentVariableIntValue("BENCH_SCHOOL_NICE");
        std::printf("the school's threads at nice %d: %d\n", value,
                    forEachSchoolThread([&](pid_t tid) { return setpriority(PRIO_PROCESS, id_t(tid), value) == 0; }));
    }
    std::printf("load average at start: %s\n", loadAverage().constData());
    const bool keepCache = !qEnvironmentVariableIsEmpty("BENCH_PICTURES_CACHED");
    const QString base = server.baseUrl().toString();
    std::printf("pictures: %s\n", keepCache ? "left in the file cache between processes (BENCH_PICTURES_CACHED)"
                                            : "taken out of the file cache before each process");
    int cachedAfter = 0;
    Stats open, openCpu, stall[2], stallCpu[2], late[2], rss[2], pss[2], peak[2], guiCpu[2], window[2];
    int failed[2] = {}, notFetched[2] = {};
    const int ids[2] = {kSmall, kPhotos};
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2;
            if (!keepCache)
                cachedPictures(base, run, true);
            const int requestsBefore = server.requests().size();
            QStringList args{QStringLiteral("--child"), QString::number(ids[which])};
            for (const char *use : {"a", "head"})
                args << QStringLiteral("%1/media/%2_%3.jpg?run=%4").arg(base, QLatin1String(which ? "photo" : "small"), QLatin1String(use), run);
            QByteArray out = benchRunChild(args, server);
            // This process's downloads of the selected question's pictures,
            // from the school's record (its requests since the process began).
            const QJsonArray requests = server.requests();
            int fetched[3] = {};
            for (int i = requestsBefore; i < requests.size(); ++i) {
                const QJsonObject r = requests.at(i).toObject();
                int use = 0;
                for (const char *name : {"q", "a", "head"}) {
                    if (r.value(QStringLiteral("path")).toString()
                        == QStringLiteral("/media/%1_%2.jpg").arg(QLatin1String(which ? "photo" : "small"), QLatin1String(name)))
                        ++fetched[use];
                    ++use;
                }
            }
            const int at = out.indexOf("open ");
            out = at >= 0 ? out.mid(at) : QByteArray();
            cachedAfter = qMax(cachedAfter, cachedPictures(base, run, false));
            double o = 0, s = 0, l = 0;
            long r = 0, p = 0, h = 0;
            int c = 0, n = 0, nl = 0, b = 0;
            double cpu = 0, wall = 0, sc = 0, oc = 0;
            if (std::sscanf(out.constData(),
                            "open %lf select %lf rss %ld pss %ld peak %ld late %lf cached %d pictures %d latepictures %d before %d "
                            "cpu %lf wall %lf stallcpu %lf opencpu %lf",
                            &o, &s, &r, &p, &h, &l, &c, &n, &nl, &b, &cpu, &wall, &sc, &oc) != 14) {
                std::printf("round %d, question %d: did not finish\n", round + 1, ids[which]);
                ++failed[which];
                continue;
            }
            // A selection whose answer and head were not downloaded in its
            // window did less than a teacher's first one: it is counted
            // apart and left out of the figures (unless the pictures are
            // kept in the cache on purpose).
            const bool withoutDownload = fetched[1] < 1 || fetched[2] < 1 || c < 2 || b > 0;
            if (withoutDownload)
                ++notFetched[which];
            if (keepCache || !withoutDownload) {
                open.add(o);
                openCpu.add(oc);
                stall[which].add(s);
                stallCpu[which].add(sc);
                late[which].add(l);
                guiCpu[which].add(cpu);
                window[which].add(wall);
                rss[which].add(r / 1024.0);
                pss[which].add(p / 1024.0);
                peak[which].add(h / 1024.0);
            }
            std::printf("round %d, question %d (%s): desk opened, longest stall %.1f ms (GUI CPU in it %.1f); selected, longest stall "
                        "%.1f ms (GUI CPU in it %.1f; 2 s after: %.1f), RSS +%.1f MB (peak +%.1f), PSS +%.1f MB; fetched q/a/head %d/%d/%d, "
                        "answer and head in the cache before the selection %d, at the clock's stop %d of 2; pictures handed over %d "
                        "(after: %d)\n",
                        round + 1, ids[which], which ? "12 MP photos" : "small pictures", o, oc, s, sc, l, r / 1024.0,
                        h / 1024.0, p / 1024.0, fetched[0], fetched[1], fetched[2], b, c, n, nl);
            std::fflush(stdout);
        }
    }
    // Each picture asked for, in what the school's record still holds (its
    // last requests: about the last round's two processes).
    int asked[2][3] = {};
    for (const QJsonValue &r : server.requests()) {
        const QString path = r.toObject().value(QStringLiteral("path")).toString();
        for (int set = 0; set < 2; ++set) {
            int use = 0;
            for (const char *name : {"q", "a", "head"}) {
                if (path == QStringLiteral("/media/%1_%2.jpg").arg(QLatin1String(set ? "photo" : "small"), QLatin1String(name)))
                    ++asked[set][use];
                ++use;
            }
        }
    }
    std::printf("\npictures fetched, school's last requests (question / matched answer / head): 12 MP %d / %d / %d, small %d / %d / %d\n",
                asked[1][0], asked[1][1], asked[1][2], asked[0][0], asked[0][1], asked[0][2]);
    std::printf("the run's pictures in the file cache after a process (at most): %d of 6\n", cachedAfter);
    std::printf("\n");
    open.print("desk opened: longest GUI stall", "ms");
    openCpu.print("  GUI CPU in it", "ms");
    stall[1].print("12 MP photos selected: longest GUI stall", "ms");
    stall[0].print("  small pictures selected: longest GUI stall", "ms");
    ratio("  ratio of medians (photos / small)", stall[1], stall[0]);
    for (int which : {1, 0}) {
        int over = 0;
        for (double v : stall[which].values)
            over += v > 50 ? 1 : 0;
        std::printf("%s selected: %d of %zu over 50 ms; %d did not finish; %d without their answer and head "
                    "downloaded in the window%s\n",
                    which ? "12 MP photos" : "  small pictures", over, stall[which].values.size(), failed[which],
                    notFetched[which], keepCache ? "" : " (left out)");
    }
    stallCpu[1].print("12 MP photos: GUI CPU in the longest stall", "ms");
    stallCpu[0].print("  small pictures: GUI CPU in the longest stall", "ms");
    guiCpu[1].print("12 MP photos selected: GUI thread's CPU time", "ms");
    guiCpu[0].print("  small pictures selected: GUI thread's CPU time", "ms");
    window[1].print("12 MP photos selected: the clock's window", "ms");
    window[0].print("  small pictures selected: the clock's window", "ms");
    late[1].print("12 MP photos: longest GUI stall in the 2 s after", "ms");
    late[0].print("  small pictures: longest GUI stall in the 2 s after", "ms");
    rss[1].print("12 MP photos selected: RSS added", "MB");
    rss[0].print("  small pictures selected: RSS added", "MB");
    pss[1].print("12 MP photos selected: PSS added", "MB");
    pss[0].print("  small pictures selected: PSS added", "MB");
    peak[1].print("12 MP photos selected: highest RSS added", "MB");
    peak[0].print("  small pictures selected: highest RSS added", "MB");
    std::printf("\nload average at the end: %s\n", loadAverage().constData());
    return 0;
}
