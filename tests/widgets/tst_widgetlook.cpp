// Toasts, message boxes, frameless windows and popups as a teacher sees them
// on a desktop with a window manager and no compositor.

#include "Application.h"
#include "NcFramelessHelper.h"
#include "PopupPlacement.h"
#include "QuestionAnswerAreaForm.h"
#include "StyledMessageBox.h"
#include "StyledMessageForm.h"
#include "ToastForm.h"
#include "WindowManager.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestWidgetLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void toastsHavePadding_data();
    void toastsHavePadding();
    void messageBoxesFitTheirText_data();
    void messageBoxesFitTheirText();
    void framelessWindowsFollowThePointer_data();
    void framelessWindowsFollowThePointer();
    void popupsStayOnTheScreen_data();
    void popupsStayOnTheScreen();
    void popupOpensBesideItsOpener();

private:
    QWidget m_window;
};

void TestWidgetLook::initTestCase()
{
    QVERIFY(WindowManager::waitUntilRunning());
    QVERIFY(!QX11Info::isCompositingManagerRunning());
    qApp->setStyleSheet(Application::programStyleSheets());
    m_window.setWindowTitle(QStringLiteral("岚翎师桌系统"));
    m_window.setStyleSheet(QStringLiteral("background-color: rgb(240, 242, 245);"));
    m_window.setGeometry(100, 100, 1200, 760);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

void TestWidgetLook::toastsHavePadding_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << "复制成功";
    QTest::newRow("error from the server") << "手机号格式不正确，请重新输入";
    QTest::newRow("latin") << "Upload failed (503)";
}

// The text keeps a margin all round inside the dark box.
void TestWidgetLook::toastsHavePadding()
{
    QFETCH(QString, text);
    QPointer<ToastForm> toast = ToastForm::showToast(&m_window, text, 5000);
    QVERIFY(QTest::qWaitForWindowExposed(toast));
    auto *label = toast->findChild<QLabel *>("labelInfo");
    const QFontMetrics metrics(label->font());
    const QRect textRect = metrics.boundingRect(text);
    QVERIFY2(toast->width() >= textRect.width() + 2 * 16,
             qPrintable(QStringLiteral("%1 for %2").arg(toast->width()).arg(textRect.width())));
    QVERIFY2(toast->height() >= metrics.height() + 2 * 8,
             qPrintable(QStringLiteral("%1 for %2").arg(toast->height()).arg(metrics.height())));
    WindowManager::screenshot(QStringLiteral("toast_") + QTest::currentDataTag());
    delete toast;
}

void TestWidgetLook::messageBoxesFitTheirText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // at most; 0: any
    QTest::newRow("short question") << "正在播放数据，是否继续？" << 1;
    QTest::newRow("error with code") << "播放过程中发生错误: 找不到文件\n错误码:404" << 2;
    QTest::newRow("long text") << QString("这是一段很长的提示文字，").repeated(12) << 0;
}

// A box is as wide as its text needs, within bounds: short sentences stay on
// one line, long ones wrap inside a box that stays on the screen. Without a
// compositor, nothing is drawn around the box.
void TestWidgetLook::messageBoxesFitTheirText()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QString problem;
    bool checked = false;
    QTimer look;
    look.setInterval(50);
    connect(&look, &QTimer::timeout, [&] {
        auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || checked)
            return;
        checked = true;
        auto *content = box->findChild<QLabel *>("labelContent");
        const QFontMetrics metrics(content->font());
        const QRect drawn = metrics.boundingRect(QRect(0, 0, content->contentsRect().width(), 10000),
                                                 Qt::TextWordWrap | Qt::AlignCenter, text);
        const int shown = drawn.height() / metrics.lineSpacing();
        if (lines > 0 && shown > lines)
            problem += QStringLiteral("%1 lines instead of %2; ").arg(shown).arg(lines);
        const QRect screen = box->screen()->availableGeometry();
        if (!screen.contains(box->frameGeometry()))
            problem += QStringLiteral("box off the screen; ");
        if (box->width() > screen.width() * 3 / 4)
            problem += QStringLiteral("box %1 wide; ").arg(box->width());
        // The white box is the whole window: no surround that would show
        // as a dark block.
        auto *frame = box->findChild<QWidget *>("frameBox");
        if (qAbs(box->width() - frame->width()) > 2 || qAbs(box->height() - frame->height()) > 2)
            problem += QStringLiteral("surround around %1x%2 in %3x%4; ")
                           .arg(frame->width()).arg(frame->height()).arg(box->width()).arg(box->height());
        WindowManager::screenshot(QStringLiteral("message_box_") + QTest::currentDataTag());
        box->findChild<QPushButton *>("btn1")->click();
    });
    look.start();
    StyledMessageBox::showMessage(QStringLiteral("提示"), text, 6, QStringLiteral("继续"), QStringLiteral("取消"),
                                  StyledMessageBox::LookNormal, &m_window);
    QVERIFY(checked);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestWidgetLook::framelessWindowsFollowThePointer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("placed by the window manager") << "window";
    QTest::newRow("placed by the program") << "moved";
    QTest::newRow("dialog over its window") << "dialog";
    QTest::newRow("answer panel") << "panel";
}

// A frameless window moves by exactly the pointer's motion, from its first
// drag on; the program knows where the window is before any drag (popups
// and the accessibility tree go from there).
void TestWidgetLook::framelessWindowsFollowThePointer()
{
    QFETCH(QString, kind);
    std::unique_ptr<QWidget> window;
    if (kind == QLatin1String("panel")) {
        window.reset(new QuestionAnswerAreaForm(nullptr));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->move(185, 77);
    } else {
        if (kind == QLatin1String("dialog"))
            window.reset(new QDialog(&m_window));
        else
            window.reset(new QWidget);
        window->setWindowTitle(QStringLiteral("无边框窗口"));
        window->setStyleSheet(QStringLiteral("background-color: rgb(59, 175, 218);"));
        window->resize(420, 280);
        if (kind == QLatin1String("moved"))
            window->move(630, 230);
        NcFramelessHelper::attachMovable(window.get());
    }
    // the title bar, or a part that takes no input
    QWidget *title = window->findChild<QWidget *>(QStringLiteral("labelTitle"));
    const QPoint gripAt = title ? title->mapTo(window.get(), title->rect().center()) : QPoint(200, 20);
    window->show();
    QVERIFY(WindowManager::waitUntilPlaced(window.get()));
    const QPoint placed = WindowManager::serverPlace(window.get());
    QTRY_COMPARE(window->mapToGlobal(QPoint(0, 0)), placed);
    WindowManager::screenshot(QStringLiteral("frameless_before_drag_") + kind);

    for (const QPoint &motion : {QPoint(20, 10), QPoint(-45, 35)}) {
        const QPoint before = WindowManager::serverPlace(window.get());
        const QPoint grip = WindowManager::onScreen(window.get(), gripAt);
        QVERIFY(WindowManager::drag(grip, grip + motion));
        QTRY_COMPARE(WindowManager::serverPlace(window.get()), before + motion);
        QTest::qWait(200); // a stray move would come with the last motion
        QCOMPARE(WindowManager::serverPlace(window.get()), before + motion);
        QTRY_COMPARE(window->mapToGlobal(QPoint(0, 0)), before + motion);
    }
    WindowManager::screenshot(QStringLiteral("frameless_after_drag_") + kind);
}

void TestWidgetLook::popupsStayOnTheScreen_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("placed");
    // on a screen of 1600x1000 (a second one to its right); mostly a button
    // 100x30 and a popup of 300x200 10 below it
    QTest::newRow("room everywhere") << QRect(500, 440, 300, 200) << QRect(500, 400, 100, 30) << QPoint(500, 440);
    QTest::newRow("right edge") << QRect(1450, 440, 300, 200) << QRect(1450, 400, 100, 30) << QPoint(1300, 440);
    QTest::newRow("bottom edge: above") << QRect(500, 900, 300, 200) << QRect(500, 860, 100, 30) << QPoint(500, 650);
    QTest::newRow("bottom right corner") << QRect(1550, 930, 300, 200) << QRect(1550, 890, 50, 30)
                                          << QPoint(1300, 680);
    QTest::newRow("left edge") << QRect(-40, 440, 300, 200) << QRect(-40, 400, 100, 30) << QPoint(0, 440);
    QTest::newRow("top edge: below") << QRect(500, -150, 300, 200) << QRect(500, 60, 100, 30) << QPoint(500, 100);
    QTest::newRow("no room either side: inside") << QRect(500, 520, 300, 600) << QRect(500, 480, 100, 30)
                                                  << QPoint(500, 400);
    QTest::newRow("to the left, at the left edge: right")
        << QRect(-200, 300, 300, 200) << QRect(105, 300, 100, 30) << QPoint(210, 300);
    QTest::newRow("larger than the screen: its top-left shows")
        << QRect(200, 300, 2000, 1200) << QRect(200, 260, 100, 30) << QPoint(0, 0);
    QTest::newRow("second screen") << QRect(3100, 440, 300, 200) << QRect(3100, 400, 100, 30) << QPoint(2900, 440);
}

// The placement of a popup beside its opener, inside the opener's screen.
void TestWidgetLook::popupsStayOnTheScreen()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, anchor);
    QFETCH(QPoint, placed);
    const QRect screen = anchor.x() >= 1600 ? QRect(1600, 0, 1600, 1000) : QRect(0, 0, 1600, 1000);
    const QPoint got = PopupPlacement::fit(wanted, anchor, screen);
    QCOMPARE(got, placed);
    if (wanted.width() <= screen.width() && wanted.height() <= screen.height())
        QVERIFY(screen.contains(QRect(got, wanted.size())));
}

// A real popup opened by a button at the screen's right bottom corner lies
// beside the button, whole on the screen, as the X server has it.
void TestWidgetLook::popupOpensBesideItsOpener()
{
    const QRect screen = m_window.screen()->availableGeometry();
    QWidget opener;
    opener.setWindowTitle(QStringLiteral("打开者"));
    opener.setGeometry(screen.right() - 240, screen.bottom() - 120, 220, 100);
    auto *button = new QPushButton(QStringLiteral("在线老师"), &opener);
    button->setGeometry(120, 40, 90, 30);
    opener.show();
    QVERIFY(WindowManager::waitUntilPlaced(&opener));
    QTRY_COMPARE(opener.mapToGlobal(QPoint(0, 0)), WindowManager::serverPlace(&opener));

    QWidget popup(&opener, Qt::Tool | Qt::FramelessWindowHint);
    popup.setStyleSheet(QStringLiteral("background-color: rgb(255, 200, 60);"));
    popup.setFixedSize(360, 240);
    const QPoint below = button->mapToGlobal(QPoint(0, button->height() + 10));
    PopupPlacement::moveNextTo(&popup, below, button);
    popup.show();
    QVERIFY(WindowManager::waitUntilPlaced(&popup));
    const QRect shown = WindowManager::serverGeometry(&popup);
    const QRect anchor(WindowManager::onScreen(button, QPoint(0, 0)), button->size());
    WindowManager::screenshot(QStringLiteral("popup_beside_opener_at_corner"));
    QVERIFY2(screen.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                                    .arg(shown.width()).arg(shown.height())));
    // above the button (no room below), 10 away, its right edge on the screen's
    QCOMPARE(shown.bottom(), anchor.top() - 11);
    QCOMPARE(shown.right(), screen.right());
}

QTEST_MAIN(TestWidgetLook)
#include "tst_widgetlook.moc"
