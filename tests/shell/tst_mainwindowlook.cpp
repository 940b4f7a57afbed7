// The main window as a teacher sees it on a desktop with a window manager:
// the search popup, the maximise button and the titles of its windows; the
// sign-in dialog dragged about and its download popup.

#include "AvatarForm.h"
#include "LoginDialog.h"
#include "MainSearchForm.h"
#include "MainWindow.h"
#include "SearchForm.h"
#include "SearchItemForm.h"
#include "ShellFormsApp.h"
#include "SimpleHandler.h"
#include "WindowManager.h"
#include "WxCodeForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

namespace {
// Types text as a keyboard's input does, one character a key.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}
} // namespace

class TstMainWindowLook : public QObject
{
    Q_OBJECT
public:
    TstMainWindowLook(DemoServer *server, Login *login) : m_server(server), m_login(login) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchPopupOpensOnTyping();
    void searchRowsCutLongTexts_data();
    void searchRowsCutLongTexts();
    void maximiseButtonFollowsTheWindow();
    void windowTitles();
    void signInDialogFollowsThePointer();

private:
    QLineEdit *edit() const { return m_window->findChild<QLineEdit *>("editSearch"); }
    QPushButton *maxButton() const { return m_window->findChild<QPushButton *>("btnMax"); }

    DemoServer *m_server;
    Login *m_login;
    MainWindow *m_window = nullptr;
};

void TstMainWindowLook::initTestCase()
{
    QVERIFY(WindowManager::waitUntilRunning());
    QApplication::setQuitOnLastWindowClosed(false);
    Application::instance()->handler()->setSessionCookies();
    m_window = new MainWindow(m_login);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TstMainWindowLook::cleanupTestCase()
{
    delete m_window;
}

// After sign-in the focus falls to the search field: nothing opens until the
// teacher types. A click elsewhere (even on a button that takes no focus),
// Escape and a choice close the popup.
void TstMainWindowLook::searchPopupOpensOnTyping()
{
    SearchForm *popup = m_window->searchForm();
    edit()->setFocus();
    QTRY_VERIFY(edit()->hasFocus());
    QTest::qWait(200); // room for a popup that should not come
    QVERIFY(!popup->isVisible());
    WindowManager::screenshot(QStringLiteral("main_window_signed_in"));

    typeText(edit(), "张子涵");
    QTRY_VERIFY(popup->isVisible());
    QTRY_VERIFY(!popup->findChildren<SearchItemForm *>().isEmpty());
    WindowManager::screenshot(QStringLiteral("search_popup_typed"));
    QTest::mouseClick(m_window->findChild<QWidget *>("btnRefresh"), Qt::LeftButton);
    QTRY_VERIFY(!popup->isVisible());

    QTest::keyClick(edit(), Qt::Key_Backspace);
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(edit(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->isVisible());

    typeText(edit(), "涵");
    QTRY_VERIFY(popup->isVisible());
    SearchItemForm *student = nullptr;
    QTRY_VERIFY((student = [&]() -> SearchItemForm * {
        for (SearchItemForm *row : popup->findChildren<SearchItemForm *>()) {
            if (row->type() == SearchItemForm::Student && row->isVisible())
                return row;
        }
        return nullptr;
    }()));
    QTest::mouseClick(student->findChild<QWidget *>("frameContent"), Qt::LeftButton);
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(m_window->findChild<QStackedWidget *>("stackedWidget")->currentWidget(), m_window->studentPage());
    WindowManager::screenshot(QStringLiteral("search_choice_made"));
    edit()->clear();
}

void TstMainWindowLook::searchRowsCutLongTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remark");
    const QString longName = QStringLiteral("欧阳") + QStringLiteral("娜").repeated(58);
    QTest::newRow("student") << int(SearchItemForm::Student) << longName << QString();
    QTest::newRow("student, no spaces") << int(SearchItemForm::Student) << QStringLiteral("x").repeated(60) << QString();
    QTest::newRow("contact") << int(SearchItemForm::Contact) << longName << QString();
    QTest::newRow("contact with remark") << int(SearchItemForm::Contact) << longName << QStringLiteral("备").repeated(60);
}

// A row of the search popup shows every line of a long name or class cut
// with "…" inside the row, the whole text as the row's tool tip.
void TstMainWindowLook::searchRowsCutLongTexts()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, remark);
    SearchItem item;
    item.stu_name = name;
    item.stu_id = 200108;
    item.class_id = 3001;
    item.class_name = QStringLiteral("高一数学") + QStringLiteral("提高").repeated(30);
    item.nickname = name;
    item.display_name = remark;
    SearchItemForm row(type);
    row.setItem(item);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCoreApplication::processEvents();
    auto *label = row.findChild<QLabel *>(QStringLiteral("labelInfo"));
    const QRect room = label->contentsRect();
    for (const QString &line : label->text().split(QLatin1Char('\n'))) {
        const int needed = label->fontMetrics().horizontalAdvance(line);
        QVERIFY2(needed <= room.width(), qPrintable(QStringLiteral("\"%1\" needs %2 of %3").arg(line).arg(needed).arg(room.width())));
    }
    QVERIFY(label->text().contains(QChar(0x2026)));
    QVERIFY(row.findChild<QWidget *>(QStringLiteral("frameContent"))->toolTip().contains(name));
    QVERIFY(row.accessibleName().contains(name));
    WindowManager::screenshot(QStringLiteral("search_row_long_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','))));
}

// The button shows the window's real state; a window dragged partly off the
// screen is maximised whole.
void TstMainWindowLook::maximiseButtonFollowsTheWindow()
{
    QTRY_VERIFY(m_window->isMaximized());
    QTRY_VERIFY(maxButton()->isChecked());
    const QRect screen = m_window->screen()->availableGeometry();
    QTRY_COMPARE(m_window->frameGeometry(), screen);

    QTest::mouseClick(maxButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_window->isMaximized());
    QVERIFY(!maxButton()->isChecked());
    m_window->resize(1000, 700);
    m_window->move(screen.left() - 300, screen.top() + 600);
    QTRY_COMPARE(m_window->pos(), QPoint(screen.left() - 300, screen.top() + 600));
    WindowManager::screenshot(QStringLiteral("main_window_partly_off_screen"));
    QTest::mouseClick(maxButton(), Qt::LeftButton);
    QTRY_VERIFY(m_window->isMaximized());
    QTRY_COMPARE(m_window->frameGeometry(), screen);
    QVERIFY(maxButton()->isChecked());
    WindowManager::screenshot(QStringLiteral("main_window_maximised_again"));

    // Restored from elsewhere (a double click, the window manager): the
    // button follows.
    m_window->showNormal();
    QTRY_VERIFY(!m_window->isMaximized());
    QVERIFY(!maxButton()->isChecked());
    m_window->move(screen.topLeft() + QPoint(40, 40));
    QTRY_COMPARE(m_window->pos(), screen.topLeft() + QPoint(40, 40));
    m_window->showMaximized();
    QTRY_VERIFY(maxButton()->isChecked());
}

void TstMainWindowLook::windowTitles()
{
    QCOMPARE(m_window->searchForm()->windowTitle(), QString("搜索"));
    QCOMPARE(m_window->avatarForm()->windowTitle(), QString("个人信息"));
    WxCodeForm code;
    QCOMPARE(code.windowTitle(), QString("二维码"));
}

// The sign-in dialog moves by exactly the pointer's motion from its first
// drag on; its "移动端下载" popup opens over the label that opens it, above
// it and centred on the dialog, wherever the dialog is.
void TstMainWindowLook::signInDialogFollowsThePointer()
{
    LoginDialog dialog(m_login);
    dialog.show();
    QVERIFY(WindowManager::waitUntilPlaced(&dialog));
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *download = dialog.findChild<QLabel *>(QStringLiteral("labelDownloadApp"));
    QVERIFY(download && download->isVisible());
    // a label at the top, clear of the fields: the part that carries the window
    QLabel *grip = nullptr;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->isVisible() && label->width() >= 40 && (!grip || label->mapTo(&dialog, QPoint()).y() < grip->mapTo(&dialog, QPoint()).y()))
            grip = label;
    }
    QVERIFY(grip);
    const QRect screen = dialog.screen()->availableGeometry();
    auto checkPopup = [&](const QString &when) {
        // The pointer goes away and comes over the label. Under a heavy load
        // the X server's crossing into the label can come before Qt has the
        // window's new place, and the label then sees no entry: the pointer
        // goes away and comes again, a bounded number of times.
        QWidget *popup = nullptr;
        const auto shownNow = [&] {
            popup = dialog.findChild<QWidget *>(QStringLiteral("widgetAppQRCode"));
            return popup && popup->isVisible();
        };
        for (int round = 0; round < 3; ++round) {
            QVERIFY(WindowManager::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.center().x()),
                                            QString::number(screen.bottom() - 5)}));
            const QPoint over = WindowManager::onScreen(download, download->rect().center());
            QVERIFY(WindowManager::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(over.x()),
                                            QString::number(over.y())}));
            if (QTest::qWaitFor(shownNow, 10000))
                break;
        }
        QTRY_VERIFY(shownNow());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        // a tool tip window: the window manager leaves it where it is put
        const QRect shown = popup->geometry();
        const QRect label(WindowManager::onScreen(download, QPoint(0, 0)), download->size());
        const QRect window = WindowManager::serverGeometry(&dialog);
        WindowManager::screenshot(QStringLiteral("sign_in_download_popup_") + when);
        QVERIFY2(screen.contains(shown), qPrintable(QStringLiteral("%1: popup at %2,%3 %4x%5 on %6x%7")
                                                        .arg(when).arg(shown.x()).arg(shown.y()).arg(shown.width())
                                                        .arg(shown.height()).arg(screen.width()).arg(screen.height())));
        QCOMPARE(shown.bottom(), label.top() - 1);
        QVERIFY2(qAbs(shown.center().x() - window.center().x()) <= 1,
                 qPrintable(QStringLiteral("%1: popup centred at %2, dialog at %3").arg(when).arg(shown.center().x()).arg(window.center().x())));
    };
    checkPopup(QStringLiteral("placed"));
    const QPoint placed = WindowManager::serverPlace(&dialog);
    QTRY_COMPARE(dialog.mapToGlobal(QPoint(0, 0)), placed);

    for (const QPoint &motion : {QPoint(20, 10), QPoint(-60, 45)}) {
        const QPoint before = WindowManager::serverPlace(&dialog);
        const QPoint from = WindowManager::onScreen(grip, grip->rect().center());
        QVERIFY(WindowManager::drag(from, from + motion));
        QTRY_COMPARE(WindowManager::serverPlace(&dialog), before + motion);
        QTest::qWait(200); // a stray move would come with the last motion
        QCOMPARE(WindowManager::serverPlace(&dialog), before + motion);
    }
    checkPopup(QStringLiteral("dragged"));
}

SHELL_FORMS_TEST_MAIN(TstMainWindowLook)

#include "tst_mainwindowlook.moc"
