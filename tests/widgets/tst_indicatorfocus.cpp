// The keyboard after the spinner and the waiting tip, on a desktop with a
// window manager: typed keys (real X input) still reach the field the
// teacher was typing in.

#include "LoadingDialog.h"
#include "ToastForm.h"
#include "WaitingDialog.h"
#include "WindowManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QVBoxLayout>
#include <QX11Info>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, 20000)
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), 20000)

namespace {

// Types through the X server, as a keyboard does: the keys go to whatever
// window has the display's input focus.
bool typeOnKeyboard(const QString &text)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                         QStringLiteral("40"), text})
           == 0;
}

// The window that has the display's input focus, where X sends the keys.
quint32 displayFocus()
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const quint32 focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

// Clicks through the X server, as a mouse does.
bool clickOnScreen(const QPoint &global)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                              QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")})
           == 0;
}

} // namespace

class TestIndicatorFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keyboardComesBack_data();
    void keyboardComesBack();
    void anotherProgramChosenMeanwhileKeepsTheKeyboard();
    void keysTypedWhileTheSpinnerShowsLand();
    void keysTypedWhileAToastShowsLand();
    void clicksHeldBackWhileTheSpinnerShows();

private:
    QWidget m_window;
    QLineEdit *m_edit = nullptr;
};

void TestIndicatorFocus::initTestCase()
{
    QVERIFY(WindowManager::waitUntilRunning());
    m_window.setWindowTitle(QStringLiteral("答疑"));
    auto *layout = new QVBoxLayout(&m_window);
    m_edit = new QLineEdit(&m_window);
    layout->addWidget(m_edit);
    layout->addWidget(new QLineEdit(&m_window));
    m_window.setGeometry(200, 200, 600, 300);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

void TestIndicatorFocus::init()
{
    m_window.activateWindow();
    QTRY_VERIFY(m_window.isActiveWindow());
    m_edit->clear();
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
}

void TestIndicatorFocus::keyboardComesBack_data()
{
    QTest::addColumn<QString>("indicator");
    QTest::newRow("spinner") << "spinner";
    QTest::newRow("spinner over the window") << "anchored spinner";
    QTest::newRow("spinner shown twice") << "spinner twice";
    QTest::newRow("waiting tip that hides by itself") << "tip";
    QTest::newRow("waiting tip clicked away") << "clicked tip";
}

// Whatever indicator came and went, the next keys land in the field.
void TestIndicatorFocus::keyboardComesBack()
{
    QFETCH(QString, indicator);
    if (indicator.contains(QLatin1String("spinner"))) {
        LoadingDialog::showLoading(500, indicator == QLatin1String("anchored spinner") ? m_edit : nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(LoadingDialog::existing()));
        if (indicator == QLatin1String("spinner twice"))
            LoadingDialog::showLoading(500, nullptr);
        QTest::qWait(300); // the window manager acts on the spinner meanwhile
        LoadingDialog::hideLoading();
        QVERIFY(!LoadingDialog::existing()->isVisible());
    } else {
        WaitingDialog *tip = WaitingDialog::instance();
        tip->showTip(QStringLiteral("发送成功"), false, indicator == QLatin1String("tip") ? 800 : 60000);
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        if (indicator == QLatin1String("clicked tip"))
            QTest::mouseClick(tip, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTRY_VERIFY(!tip->isVisible());
    }
    QVERIFY(typeOnKeyboard(QStringLiteral("abc")));
    QTRY_COMPARE(m_edit->text(), QStringLiteral("abc"));
    QVERIFY(m_window.isActiveWindow());
}

// The teacher went to another program while the spinner ran: that program
// keeps the keyboard when the spinner goes.
void TestIndicatorFocus::anotherProgramChosenMeanwhileKeepsTheKeyboard()
{
    QProcess other;
    other.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("200x200+900+200")});
    QVERIFY(other.waitForStarted());
    LoadingDialog::showLoading(500, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(LoadingDialog::existing()));
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                             QStringLiteral("^xlogo$"), QStringLiteral("windowactivate"),
                                             QStringLiteral("--sync")});
    QVERIFY(search.waitForFinished(20000));
    QTRY_VERIFY(WindowManager::activeWindow() != 0 && !m_window.isActiveWindow());
    const quint32 theirs = WindowManager::activeWindow();
    LoadingDialog::hideLoading();
    // Nothing should come; a second is room for a request to the window
    // manager that should not have been made.
    QTest::qWait(1000);
    QCOMPARE(WindowManager::activeWindow(), theirs);
    QVERIFY(!m_window.isActiveWindow());
    other.kill();
    other.waitForFinished();
}

// The spinner never takes the keyboard: keys typed while it shows, and while
// it comes and goes as quick replies make it, land in the field at once.
void TestIndicatorFocus::keysTypedWhileTheSpinnerShowsLand()
{
    LoadingDialog::showLoading(500, nullptr);
    LoadingDialog *spinner = LoadingDialog::existing();
    QVERIFY(QTest::qWaitForWindowExposed(spinner));
    QVERIFY(spinner->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(typeOnKeyboard(QStringLiteral("abc")));
    QTRY_COMPARE(m_edit->text(), QStringLiteral("abc"));
    QVERIFY(spinner->isVisible());
    QTRY_VERIFY(m_window.isActiveWindow());
    QVERIFY(WindowManager::activeWindow() != quint32(spinner->winId()));

    QProcess typing;
    typing.start(QStringLiteral("xdotool"),
                 {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("defghijk")});
    QVERIFY(typing.waitForStarted());
    // as quick replies make it: a send's spinner every tenth of a second.
    // The display's focus never moves to the spinner: when a window that
    // has it goes, the focus falls to the root window for a moment, and a
    // key typed then reaches no window of the program.
    const quint32 ours = quint32(m_window.winId());
    int focusElsewhere = 0;
    for (int shown = 0; typing.state() != QProcess::NotRunning && shown < 100; ++shown) {
        LoadingDialog::hideLoading();
        QCoreApplication::processEvents();
        LoadingDialog::showLoading(500, nullptr);
        QCoreApplication::processEvents();
        QTest::qWait(100);
        if (displayFocus() != ours)
            ++focusElsewhere;
    }
    QCOMPARE(focusElsewhere, 0);
    QTRY_COMPARE(typing.state(), QProcess::NotRunning);
    QCOMPARE(typing.exitCode(), 0);
    LoadingDialog::hideLoading();
    QTRY_COMPARE(m_edit->text(), QStringLiteral("abcdefghijk"));
    QTRY_VERIFY(m_window.isActiveWindow());
    QVERIFY(m_edit->hasFocus());
}

// A toast (修改成功, 复制成功...) tells and takes nothing: the keys typed
// while it shows land in the field, and the window keeps the keyboard.
void TestIndicatorFocus::keysTypedWhileAToastShowsLand()
{
    QPointer<ToastForm> toast = ToastForm::showToast(&m_window, QStringLiteral("修改成功"), 20000);
    QVERIFY(QTest::qWaitForWindowExposed(toast));
    QTest::qWait(300); // the window manager acts on the toast meanwhile
    QVERIFY(typeOnKeyboard(QStringLiteral("abc")));
    QTRY_COMPARE(m_edit->text(), QStringLiteral("abc"));
    QVERIFY(m_window.isActiveWindow());
    QVERIFY(!toast.isNull() && toast->isVisible());
    QVERIFY(displayFocus() != quint32(toast->winId()));
    delete toast;
}

// While the spinner shows, a click in the program's window is dropped, as
// behind a modal window, while keys go on; once it goes, clicks work again.
void TestIndicatorFocus::clicksHeldBackWhileTheSpinnerShows()
{
    auto *other = m_window.findChildren<QLineEdit *>().at(1);
    const QPoint onOther = other->mapToGlobal(other->rect().center());
    LoadingDialog::showLoading(500, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(LoadingDialog::existing()));
    QVERIFY(clickOnScreen(onOther));
    QVERIFY(typeOnKeyboard(QStringLiteral("abc")));
    QTRY_COMPARE(m_edit->text(), QStringLiteral("abc"));
    QVERIFY(other->text().isEmpty());
    LoadingDialog::hideLoading();
    QVERIFY(clickOnScreen(onOther));
    QTRY_VERIFY(other->hasFocus());
    QVERIFY(typeOnKeyboard(QStringLiteral("xyz")));
    QTRY_COMPARE(other->text(), QStringLiteral("xyz"));
    QCOMPARE(m_edit->text(), QStringLiteral("abc"));
    other->clear();
}

QTEST_MAIN(TestIndicatorFocus)
#include "tst_indicatorfocus.moc"
