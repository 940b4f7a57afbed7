/*
 * Pins the shared helpers' behaviour: lookup tables and business ids by event range, clock text,
 * version parsing, Windows version words, the centre of the active window or largest screen, table
 * header setup, waits that keep events running and the home folder. Each slot stands alone, and
 * formatClockText takes its rows from formatClockText_data.
 */
#include "Global.h"
#include "GlobalUtils.h"

#include <QHeaderView>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QtTest>

class TestGlobalUtils : public QObject
{
    Q_OBJECT
private slots:
    void tables();
    void formatClockText_data();
    void formatClockText();
    void programVersionText();
    void windowsWords();
    void centreOfActiveWindowOrScreen();
    void tableHeader();
    void waitKeepsHandlingEvents();
    void homeFolder();
};

void TestGlobalUtils::tables()
{
    // The counts and the style length are pinned so that an added page, reject reason or style
    // change shows up here. Event ids below 1000 map to no business id.
    QCOMPARE(kPageNames.size(), 20);
    QCOMPARE(kPageNames.first(), QString("LoginDialog"));
    QCOMPARE(kPageNames.last(), QString("QcQuestionDetailForm"));
    QCOMPARE(kRejectReasons.size(), 10);
    QVERIFY(kRejectReasons.first().isEmpty());
    QCOMPARE(int(strlen(kEditorAreaStyle)), 101);
    QCOMPARE(businessIdOfEvent(1000), QString("oa_pavik"));
    QCOMPARE(businessIdOfEvent(5999), QString("oa_question"));
    QCOMPARE(businessIdOfEvent(9999), QString("oa_call"));
    QCOMPARE(businessIdOfEvent(999), QString());
    QCOMPARE(apiUrl(kUrlGetQuestion), QString("https://oa.pavik.example/api/oas/question/getquestion"));
}

void TestGlobalUtils::formatClockText_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << 0 << "00:00";
    QTest::newRow("padded") << 4 << 7 << "04:07";
    QTest::newRow("two digits") << 12 << 59 << "12:59";
    // Only the last two digits of the minutes are kept, so 100 gives "00" and 125 gives "25". Both
    // parts are padded to two digits.
    QTest::newRow("hundred minutes") << 100 << 5 << "00:05";
    QTest::newRow("last two digits") << 125 << 0 << "25:00";
}

void TestGlobalUtils::formatClockText()
{
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(::formatClockText(minutes, seconds, ":"), text);
}

void TestGlobalUtils::programVersionText()
{
    // A missing patch part reads as 0, and so does a part that is not a number: "3.x.7" gives
    // 3.0.7.
    const ProgramVersion v = parseVersion("4.4");
    QCOMPARE(v.major, 4);
    QCOMPARE(v.minor, 4);
    QCOMPARE(v.patch, 0);
    QCOMPARE(versionText(v), QString("4.4.0"));
    QCOMPARE(versionText(parseVersion("3.x.7")), QString("3.0.7"));
    QCOMPARE(versionText(*programVersion()), QString("4.4.5"));
    // programVersion returns a pointer, and both calls must yield the same address.
    QCOMPARE(programVersion(), programVersion());
}

void TestGlobalUtils::windowsWords()
{
    QCOMPARE(windowsVersionWordFor(0x30), QString("winxp"));
    QCOMPARE(windowsVersionWordFor(0x90), QString("win7"));
    QCOMPARE(windowsVersionWordFor(0xa0), QString("win8"));
    QCOMPARE(windowsVersionWordFor(0xb0), QString("winelse")); // 8.1
    QCOMPARE(windowsVersionWordFor(0xc0), QString("win10"));
    QCOMPARE(windowsVersionWord(), QString("winelse"));
}

void TestGlobalUtils::centreOfActiveWindowOrScreen()
{
    // With no active window the point is the middle of the largest screen, found by integer
    // division of left plus right.
    const QRect screen = QGuiApplication::screens().at(largestScreenIndex())->geometry();
    QCOMPARE(activeScreenGeometry(), QPoint((screen.left() + screen.right()) / 2, (screen.top() + screen.bottom()) / 2));

    QWidget window;
    window.setGeometry(100, 60, 301, 201);
    window.show();
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    // The same rule on a 301 by 201 window: right is left plus 300, so the middle lies 150 across
    // and 100 down.
    QCOMPARE(activeScreenGeometry(), window.pos() + QPoint(150, 100));
}

void TestGlobalUtils::tableHeader()
{
    QTableView view;
    // The view gets a QStandardItemModel parented to it, four header columns from the list, width
    // 100 at column 2 and a stretched last section.
    initTableHeader(&view, kOnlineTeacherColumns, 4, true);
    auto *model = qobject_cast<QStandardItemModel *>(view.model());
    QVERIFY(model);
    QCOMPARE(model->parent(), &view);
    QCOMPARE(model->columnCount(), 4);
    QCOMPARE(model->horizontalHeaderItem(2)->text(), QString::fromUtf8("教师名称"));
    QCOMPARE(view.columnWidth(2), 100);
    QVERIFY(view.horizontalHeader()->stretchLastSection());
    // A null view must be ignored without crashing.
    initTableHeader(nullptr, kOnlineTeacherColumns, 4, true);
}

void TestGlobalUtils::waitKeepsHandlingEvents()
{
    bool fired = false;
    QTimer::singleShot(10, [&fired] { fired = true; });
    // The 10 ms timer can only fire if the 200 ms wait keeps running the event loop.
    waitProcessingEvents(200);
    QVERIFY(fired);
}

void TestGlobalUtils::homeFolder()
{
    QCOMPARE(homeDir(), QString::fromLocal8Bit(qgetenv("HOME")) + "/pavik");
}

QTEST_MAIN(TestGlobalUtils)
#include "tst_globalutils.moc"
