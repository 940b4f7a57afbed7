/*
 * Tests the SystemTrayIcon wrapper on an X11 display, checking what a teacher's clicks and keys on
 * the tray icon turn into. Without a notification area the wrapper makes no QSystemTrayIcon, and
 * its calls emit nothing. With a TestTrayHost owning the tray selection, icon activations and
 * context-menu entries become TrayEventType values, which a QSignalSpy records and codes() turns
 * into strings. Balloon cutting is read back from the visible tip's labels, and the static
 * fitBytes is checked directly against UTF-8 byte counts. Each host-based test builds its host
 * first and waits until Qt reports a tray, and only then creates the icon.
 */
#include "SystemTrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <X11/Xlib.h>

namespace {
// A notification area for the test: owns the tray selection of the screen
// as a desktop panel would, and tells the clients that it is there. It
// never embeds anything; the program only needs to find it.
class TestTrayHost
{
public:
    TestTrayHost()
    {
        // XOpenDisplay(nullptr) uses the DISPLAY environment; if it fails, m_display stays null,
        // isValid() is false and the destructor does nothing.
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        const Window root = RootWindow(m_display, screen);
        // A 1x1 window that is never mapped: it only has to exist so it can own the selection.
        m_window = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
        // The selection name carries the screen number, so screen 0 gives "_NET_SYSTEM_TRAY_S0".
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        const Atom selection = XInternAtom(m_display, name.constData(), False);
        XSetSelectionOwner(m_display, selection, m_window, CurrentTime);

        // The MANAGER client message on the root window announces the new owner: l[1] is the
        // selection atom and l[2] the owner window. Clients that are already running then find the
        // tray without polling.
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = root;
        event.xclient.message_type = XInternAtom(m_display, "MANAGER", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = long(selection);
        event.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display, root, False, StructureNotifyMask, &event);
        // Flushes so the ownership and the message reach the X server before the test polls
        // isSystemTrayAvailable().
        XFlush(m_display);
    }
    ~TestTrayHost()
    {
        if (!m_display)
            return;
        // Destroying the owner window gives up the selection, so the next test's host starts from
        // a screen with no tray.
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    bool isValid() const { return m_display; }

private:
    Display *m_display = nullptr;
    Window m_window = 0;
};

// Each recorded emission's first argument as its number in text, so a sequence compares as a plain
// list such as {"3", "4", "0"}.
QStringList codes(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &args : spy)
        list << QString::number(args.at(0).value<SystemTrayIcon::TrayEventType>());
    return list;
}

// Returns an empty string for times of zero or less.
QString repeat(const QString &unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}
} // namespace

class TestSystemTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void withoutNotificationArea();
    void clicksAndMenuEntries();
    void menuByKeys_data();
    void menuByKeys();
    void balloonTextsAreCut();
    void fitBytes_data();
    void fitBytes();
};

// Only meaningful on a display with no tray, so it skips otherwise; every call on the icon-less
// wrapper must be a no-op that emits nothing.
void TestSystemTrayIcon::withoutNotificationArea()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this display has a notification area");
    SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
    QVERIFY(!tray.trayIcon());
    QSignalSpy spy(&tray, &SystemTrayIcon::actvivated);
    tray.showMessage(QStringLiteral("新问题"), QStringLiteral("有新的问题待回答"), 3000);
    tray.iconDisappear();
    QVERIFY(spy.isEmpty());
}

void TestSystemTrayIcon::clicksAndMenuEntries()
{
    TestTrayHost host;
    QVERIFY(host.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

    SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
    // trayIcon() exposes the underlying QSystemTrayIcon, which is null when there is no
    // notification area.
    QSystemTrayIcon *icon = tray.trayIcon();
    QVERIFY(icon);
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->toolTip(), QStringLiteral("岚翎师桌系统"));
    QVERIFY(!icon->icon().isNull());

    QMenu *menu = icon->contextMenu();
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("最小化（&N）"));
    QVERIFY(actions.at(1)->isSeparator());
    QCOMPARE(actions.at(2)->text(), QStringLiteral("关闭（&C）"));

    QSignalSpy spy(&tray, &SystemTrayIcon::actvivated);
    // A right click only opens the menu; a click and a double click show.
    emit icon->activated(QSystemTrayIcon::Context);
    // A middle click, like the context click, emits nothing.
    emit icon->activated(QSystemTrayIcon::MiddleClick);
    QVERIFY(spy.isEmpty());
    // A double click is told as its first click, then the double click (or
    // on some desktops a click again): one gesture, one event (two would
    // show the window and hide it again). A double click told alone shows.
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(codes(spy), QStringList({"3"}));
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(codes(spy), QStringList({"3", "3"}));
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    // The close entry emits 4 and the minimize entry emits 0, in the order they are triggered. So
    // the lone DoubleClick above gives the third "3", and the list ends "4", "0".
    actions.at(2)->trigger();
    actions.at(0)->trigger();
    QCOMPARE(codes(spy), QStringList({"3", "3", "3", "4", "0"}));

    tray.iconDisappear();
    // The icon pointer is still valid here: iconDisappear() hides the icon but the object stays
    // alive.
    QVERIFY(!icon->isVisible());
}

void TestSystemTrayIcon::menuByKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("events");
    // each entry's own letter chooses it at once; the arrows and Enter
    // choose too; Escape closes the menu and chooses nothing
    QTest::newRow("letter of 最小化") << QList<int>{Qt::Key_N} << QStringList{"0"};
    QTest::newRow("letter of 关闭") << QList<int>{Qt::Key_C} << QStringList{"4"};
    QTest::newRow("down, enter") << QList<int>{Qt::Key_Down, Qt::Key_Return} << QStringList{"0"};
    QTest::newRow("up, enter") << QList<int>{Qt::Key_Up, Qt::Key_Return} << QStringList{"4"};
    QTest::newRow("escape") << QList<int>{Qt::Key_Escape} << QStringList();
}

void TestSystemTrayIcon::menuByKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, events);
    TestTrayHost host;
    QVERIFY(host.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
    QVERIFY(tray.trayIcon());
    QMenu *menu = tray.trayIcon()->contextMenu();
    QVERIFY(menu);
    QSignalSpy spy(&tray, &SystemTrayIcon::actvivated);
    QSignalSpy hidden(menu, &QMenu::aboutToHide);
    // The menu pops up at a fixed point, and the keys go straight to the menu widget.
    menu->popup(QPoint(100, 100));
    QTRY_VERIFY(menu->isVisible());
    for (int key : keys)
        QTest::keyClick(menu, Qt::Key(key));
    // Every row, Escape included, closes the menu exactly once. Waiting for aboutToHide makes sure
    // any chosen entry has already emitted before the events are compared.
    QTRY_COMPARE(hidden.size(), 1);
    QCOMPARE(codes(spy), events);
}

void TestSystemTrayIcon::balloonTextsAreCut()
{
    TestTrayHost host;
    QVERIFY(host.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
    QVERIFY(tray.trayIcon());
    // The icon is created before this check, so the skip depends on the tray that was actually
    // found.
    if (!QSystemTrayIcon::supportsMessages())
        QSKIP("no balloon messages on this desktop");

    // 100 characters of three bytes each: only 85 fit into 255 bytes.
    const QString message = repeat(QStringLiteral("题"), 100);
    // A 70-character ASCII title is cut to 63 bytes, which is 63 characters.
    const QString title = repeat(QStringLiteral("a"), 70);
    tray.showMessage(title, message, 3000);

    QString shown;
    // The lambda is polled, but it only appends text once, on the pass that finds a visible
    // QBalloonTip. Each label ends with '|', so a run of 63 letters followed by '|' proves the
    // label stops right there.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || !top->inherits("QBalloonTip"))
                    continue;
                for (QLabel *label : top->findChildren<QLabel *>())
                    shown += label->text() + QLatin1Char('|');
                return true;
            }
            return false;
        }(),
        10000);
    QVERIFY2(shown.contains(repeat(QStringLiteral("a"), 63) + QLatin1Char('|')), qPrintable(shown));
    QVERIFY2(!shown.contains(repeat(QStringLiteral("a"), 64)), qPrintable(shown));
    QVERIFY2(shown.contains(repeat(QStringLiteral("题"), 85) + QLatin1Char('|')), qPrintable(shown));
    QVERIFY2(!shown.contains(repeat(QStringLiteral("题"), 86)), qPrintable(shown));
}

void TestSystemTrayIcon::fitBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("short text stays") << QStringLiteral("岚翎师桌系统") << 127 << QStringLiteral("岚翎师桌系统");
    // ASCII is one byte per character, so 300 characters are cut to exactly 255.
    QTest::newRow("ascii cut at the width") << repeat("x", 300) << 255 << repeat("x", 255);
    QTest::newRow("exactly the width") << repeat("x", 63) << 63 << repeat("x", 63);
    // "a" and 84 three-byte characters make 253 bytes; one more would not fit.
    QTest::newRow("never inside a character") << "a" + repeat("题", 100) << 255 << "a" + repeat("题", 84);
    // A four-byte character (a surrogate pair) goes as a whole.
    QTest::newRow("surrogate pair whole") << "ab" + QString::fromUtf8("\xF0\x9F\x98\x80") << 5 << QStringLiteral("ab");
    // An empty string stays empty at any width.
    QTest::newRow("empty") << QString() << 255 << QString();
}

void TestSystemTrayIcon::fitBytes()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(QString, expected);
    const QString fitted = SystemTrayIcon::fitBytes(text, bytes);
    QCOMPARE(fitted, expected);
    // Beyond the expected text, every row must also keep the result within the byte limit.
    QVERIFY(fitted.toUtf8().size() <= bytes);
}

QTEST_MAIN(TestSystemTrayIcon)
#include "tst_systemtrayicon.moc"
