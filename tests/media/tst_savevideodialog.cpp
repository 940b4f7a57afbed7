// The save-video dialog's title rules: 1 to 30 characters after trimming
// are sent; an empty title shows "不可为空"; a longer one shows the limit
// under the field and keeps the keyboard there;
// the dialog opens with the keyboard in the title; Enter saves as the button
// does, and "不可为空" goes once a title is typed;
// Close and Escape send nothing and forget the text. The mask follows the dialog.

#include "MaskForm.h"
#include "SaveVideoDialog.h"
#include "WaitingDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Checks the dialog that asks for a video title before saving: the title is trimmed and sent
// through sendTitleText only when it has 1 to 30 characters, after which the dialog hides and
// clears its field. init builds a fresh, shown host and dialog for each case, and cleanup deletes
// the host and hides the WaitingDialog singleton, so no state passes from one case to the next.
// The confirm helper fills the field with setText and clicks btnConfirm, the same path the Enter
// key is checked against. Cases about focus first activate the dialog and wait until it is the
// active window.
class TestSaveVideoDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void looksAsBuilt();
    void acceptedTitles_data();
    void acceptedTitles();
    void emptyTitles_data();
    void emptyTitles();
    void tooLongTitleStays();
    void closeAndEscapeSendNothing_data();
    void closeAndEscapeSendNothing();
    void enterSaves_data();
    void enterSaves();
    void noticeGoesOnceATitleIsTyped();
    void tabReachesEveryControl();
    void opensWithTheKeyboardInTheTitle();

private:
    // Parent of the dialog; its geometry is what the mask must cover.
    QWidget *m_host = nullptr;
    SaveVideoDialog *m_dialog = nullptr;
    // setText fills the field without key events; cases that depend on typing use key clicks
    // instead.
    void confirm(const QString &text)
    {
        m_dialog->titleEdit()->setText(text);
        m_dialog->findChild<QPushButton *>("btnConfirm")->click();
    }
};

void TestSaveVideoDialog::init()
{
    // The host is shown first, so the dialog opens over a visible window.
    m_host = new QWidget;
    m_host->resize(800, 600);
    m_host->show();
    m_dialog = new SaveVideoDialog(m_host);
    // The first text goes to the dialog's heading and the second to the label beside the field, as
    // looksAsBuilt checks.
    m_dialog->setTexts("保存视频", "视频标题");
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
}

void TestSaveVideoDialog::cleanup()
{
    delete m_host; // takes the dialog and its mask
    m_host = nullptr;
    m_dialog = nullptr;
    // The singleton outlives each case, so it is hidden here in case a case showed it.
    WaitingDialog::instance()->hideDialog();
}

void TestSaveVideoDialog::looksAsBuilt()
{
    QCOMPARE(m_dialog->findChild<QLabel *>("labelSaveNotice")->text(), QString("保存视频"));
    QCOMPARE(m_dialog->findChild<QLabel *>("labelTitle")->text(), QString("视频标题"));
    QCOMPARE(m_dialog->titleEdit()->placeholderText(), QString("请输入视频标题(字符最多不超过30个)"));
    // The notice label stays hidden until a title is refused.
    QVERIFY(m_dialog->findChild<QLabel *>("labelnotice")->isHidden());
    QVERIFY(m_dialog->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m_dialog->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(m_dialog->width(), 500);
    QVERIFY(m_dialog->mask()->isVisible());
    QCOMPARE(m_dialog->mask()->geometry(), m_host->geometry());
    // The screenshot path is relative to the working directory; mkpath creates it if missing.
    QDir().mkpath("test-screenshots/tools");
    QVERIFY(m_dialog->grab().save("test-screenshots/tools/save-video-dialog.png"));
    // Hiding the dialog also hides its mask.
    m_dialog->hide();
    QVERIFY(!m_dialog->mask()->isVisible());
}

void TestSaveVideoDialog::acceptedTitles_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("one") << "a" << "a";
    QTest::newRow("thirty") << QString(30, 'x') << QString(30, 'x');
    // Thirty CJK characters pass: each is one QChar, and the limit counts characters, not bytes.
    QTest::newRow("thirty Chinese") << QString(30, QChar(0x89c6)) << QString(30, QChar(0x89c6));
    QTest::newRow("trimmed") << "  二次函数 讲解 \t" << "二次函数 讲解";
    // Thirty-six characters are typed but thirty remain after trimming, so the limit applies to
    // the trimmed text.
    QTest::newRow("thirty after trimming") << "   " + QString(30, 'y') + "   " << QString(30, 'y');
}

void TestSaveVideoDialog::acceptedTitles()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QSignalSpy spy(m_dialog, &SaveVideoDialog::sendTitleText);
    confirm(typed);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), sent);
    QVERIFY(m_dialog->isHidden());
    // A sent title also clears the field for the next opening.
    QVERIFY(m_dialog->titleEdit()->text().isEmpty());
}

void TestSaveVideoDialog::emptyTitles_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing") << "";
    QTest::newRow("blanks") << "    ";
    QTest::newRow("tabs and blanks") << " \t ";
}

// Whitespace-only titles trim to nothing and are refused in the same way as an empty field.
void TestSaveVideoDialog::emptyTitles()
{
    QFETCH(QString, typed);
    QSignalSpy spy(m_dialog, &SaveVideoDialog::sendTitleText);
    confirm(typed);
    QCOMPARE(spy.count(), 0);
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_dialog->findChild<QLabel *>("labelnotice")->isVisible());
    // the notice stays on later openings
    m_dialog->hide();
    m_dialog->show();
    QVERIFY(m_dialog->findChild<QLabel *>("labelnotice")->isVisible());
}

void TestSaveVideoDialog::tooLongTitleStays()
{
    m_dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog));
    QSignalSpy spy(m_dialog, &SaveVideoDialog::sendTitleText);
    const QString typed(31, 'z');
    confirm(typed);
    QCOMPARE(spy.count(), 0);
    QVERIFY(m_dialog->isVisible());
    // A refused long title stays in the field, so it can be shortened.
    QCOMPARE(m_dialog->titleEdit()->text(), typed);
    // told in the dialog, which keeps the keyboard: no tip window takes it
    auto *notice = m_dialog->findChild<QLabel *>("labelnotice");
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QString("标题字符不能超过30个！"));
    QVERIFY(!WaitingDialog::instance()->isVisible());
    QTRY_VERIFY(m_dialog->isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), m_dialog->titleEdit());
    // shortened to the limit, the notice goes
    m_dialog->titleEdit()->backspace();
    QVERIFY(notice->isHidden());
}

void TestSaveVideoDialog::closeAndEscapeSendNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("close button") << false;
    QTest::newRow("Escape") << true;
}

void TestSaveVideoDialog::closeAndEscapeSendNothing()
{
    QFETCH(bool, escape);
    QSignalSpy spy(m_dialog, &SaveVideoDialog::sendTitleText);
    m_dialog->titleEdit()->setText("typed title");
    // Both ways must hide the dialog and its mask and clear the typed text.
    if (escape)
        QTest::keyClick(m_dialog->titleEdit(), Qt::Key_Escape);
    else
        m_dialog->findChild<QPushButton *>("btnClose")->click();
    QVERIFY(m_dialog->isHidden());
    QVERIFY(m_dialog->titleEdit()->text().isEmpty());
    QCOMPARE(spy.count(), 0);
    QVERIFY(!m_dialog->mask()->isVisible());
}

void TestSaveVideoDialog::enterSaves_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void TestSaveVideoDialog::enterSaves()
{
    QFETCH(int, key);
    QSignalSpy spy(m_dialog, &SaveVideoDialog::sendTitleText);
    m_dialog->activateWindow();
    m_dialog->titleEdit()->setFocus();
    // Typed with key events after the field gets focus, so the Enter key reaches the field the way
    // a user's would.
    QTest::keyClicks(m_dialog->titleEdit(), "typed title");
    QTest::keyClick(m_dialog->titleEdit(), Qt::Key(key));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QString("typed title"));
    QVERIFY(m_dialog->isHidden());

    // an empty title is refused by Enter as by the button
    m_dialog->show();
    QTest::keyClick(m_dialog->titleEdit(), Qt::Key(key));
    QCOMPARE(spy.count(), 1);
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_dialog->findChild<QLabel *>("labelnotice")->isVisible());
}

void TestSaveVideoDialog::noticeGoesOnceATitleIsTyped()
{
    confirm("");
    auto *notice = m_dialog->findChild<QLabel *>("labelnotice");
    QVERIFY(notice->isVisible());
    // A space alone trims to an empty title.
    QTest::keyClick(m_dialog->titleEdit(), Qt::Key_Space);
    QVERIFY2(notice->isVisible(), "a blank is no title");
    QTest::keyClick(m_dialog->titleEdit(), Qt::Key_A);
    QVERIFY(notice->isHidden());
}

// Tab goes round the title, 保存 and ×; Space on × closes sending nothing.
void TestSaveVideoDialog::tabReachesEveryControl()
{
    QSignalSpy spy(m_dialog, &SaveVideoDialog::sendTitleText);
    m_dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog));
    m_dialog->titleEdit()->setFocus();
    QTest::keyClicks(m_dialog->titleEdit(), "typed title");
    QStringList chain;
    // Each Tab goes to whichever widget has focus at that moment, and the name it moves to is
    // recorded.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        chain << QApplication::focusWidget()->objectName();
    }
    // From the title the order is confirm, close, then back to the title field, named lineEdit.
    QCOMPARE(chain, (QStringList{"btnConfirm", "btnClose", "lineEdit"}));
    // Backtab from the title field returns to the close button, identified by its accessible name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("关闭"));
    // Space clicks a focused push button, so this closes the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(m_dialog->isHidden());
    QCOMPARE(spy.count(), 0);
}

// Each time the dialog opens the title field has the keyboard: typed text
// and Enter save, also after it was left by Tab and Space on ×.
void TestSaveVideoDialog::opensWithTheKeyboardInTheTitle()
{
    QSignalSpy spy(m_dialog, &SaveVideoDialog::sendTitleText);
    // The first opening leaves by Backtab and Space on the close button; the second types a title
    // and presses Return, so exactly one title is sent.
    for (int opening = 0; opening < 2; ++opening) {
        m_dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog));
        // QTRY retries until the field has focus; the message names whatever has it when the check
        // fails.
        QTRY_VERIFY2(QApplication::focusWidget() == m_dialog->titleEdit(),
                     qPrintable(QStringLiteral("opening %1: the keyboard is on %2").arg(opening).arg(
                         QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing"))));
        if (opening == 0) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QVERIFY(m_dialog->isHidden());
            m_dialog->show();
            continue;
        }
        QTest::keyClicks(QApplication::focusWidget(), "title");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QStringLiteral("title"));
}

QTEST_MAIN(TestSaveVideoDialog)
#include "tst_savevideodialog.moc"
