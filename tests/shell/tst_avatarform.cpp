/*
 * Tests AvatarForm, the teacher's profile card: the avatar text and picture, the texts and
 * messenger sections, the menu entries that emit runJS scripts, the phone change sent through
 * AvatarHelper to the demo school, keyboard focus, the QR code popup and closing the card.
 * SHELL_FORMS_TEST_MAIN starts a demo school and signs the demo teacher in, so every slot edits
 * the Login's UserInfo, which is the record the card reads. init() restores that record before
 * each slot or row. The phone-change slots count the requests the demo server recorded under
 * kPhonePath.
 */
#include "ShellFormsApp.h"

#include "AvatarForm.h"
#include "AvatarHelper.h"
#include "Deployment.h"
#include "EngineBrowser.h"
#include "EnterPress.h"
#include "HttpFixture.h"
#include "ImageViewForm.h"
#include "KivConfig.h"
#include "UserInfo.h"
#include "WebView.h"
#include "WxCodeForm.h"

#include <QAccessible>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// The demo server records requests by path; phoneRequests() and requests(kPhonePath) read them
// back.
const char kPhonePath[] = "/api/rurudi/userinfo/alterphonenum";
// Eleven digits; invalidPhone shows ten, twelve, or eleven with a letter being refused.
const char kPhone[] = "13812345678";

template <typename T = QWidget>
T *child(QWidget &form, const char *name)
{
    return form.findChild<T *>(name);
}

// The "params" JSON of a recorded phone change.
QJsonObject paramsOf(const QJsonObject &request)
{
    // The request's "params" field holds JSON text; object() is empty when it does not parse to an
    // object.
    return QJsonDocument::fromJson(DemoServer::field(request, "params").toUtf8()).object();
}

// Shows the card as the window with the keyboard.
bool showActive(QWidget &card)
{
    card.show();
    card.activateWindow();
    // False when the window system never activates the card, which fails the QVERIFY around every
    // call.
    return QTest::qWaitForWindowActive(&card);
}

void moveCursor(const QPoint &to)
{
    QCursor::setPos(to);
    // Waits until the platform reports the new position, because the hover and deactivation logic
    // reads QCursor::pos().
    QTRY_COMPARE(QCursor::pos(), to);
}
} // namespace

class TestAvatarForm : public QObject
{
    Q_OBJECT
public:
    TestAvatarForm(DemoServer *server, Login *login) : m_server(server), m_login(login) {}

private slots:
    void init();
    void avatarText_data();
    void avatarText();
    void avatarPicture_data();
    void avatarPicture();
    void refresh();
    void messengerSections();
    void longNamesStayInTheCard();
    void menu_data();
    void menu();
    void invalidPhone_data();
    void invalidPhone();
    void phoneChanged();
    void phoneChangeRefused_data();
    void phoneChangeRefused();
    void emptyPhoneIsSent();
    void secondChangeWhilePending();
    void typingBackTheNumber();
    void focusLossLeavesEdit();
    void keys();
    void opensOnAMarkedControl();
    void opensOnItsFirstControl_data();
    void opensOnItsFirstControl();
    void keysTypedWhileItOpens_data();
    void keysTypedWhileItOpens();
    void retryByKeyboard_data();
    void retryByKeyboard();
    void helperReplies_data();
    void helperReplies();
    void qrCodePopup();
    void cardDeactivated();
    void logoutClosesWindows();

private:
    // The record the application took at sign-in, so edits here reach every new card.
    UserInfo *user() { return m_login->userInfo(); }
    int phoneRequests() const { return m_server->requests(kPhonePath).size(); }
    // Starts editing and types the number.
    void type(AvatarForm &card, const QString &number);

    DemoServer *m_server;
    Login *m_login;
};

void TestAvatarForm::init()
{
    // Restores the fields that the slots change. nickname and alias are not reset, so the
    // messenger labels that refresh() expects come from the demo account until
    // longNamesStayInTheCard replaces them.
    UserInfo *u = user();
    u->phone = kPhone;
    u->name_chinese = "王晓雯";
    u->apiKey = "ak-10086-5d2c8e41";
    // The school serves its media copy, and avatarPicture swaps this for a missing file.
    u->head_img_url = m_server->url("/media/head01.png").toString();
    u->onlineInfoEmpty = false;
    u->matrixLoggedIn = true;
    u->matrixDataLoaded = false;
}

void TestAvatarForm::type(AvatarForm &card, const QString &number)
{
    // refresh() puts the stored number into the field and shows btnEdit; only after the click on
    // btnEdit is the field writable.
    card.refresh();
    QTest::mouseClick(child<QPushButton>(card, "btnEdit"), Qt::LeftButton);
    auto *edit = child<QLineEdit>(card, "editPhone");
    QVERIFY(!edit->isReadOnly());
    edit->clear();
    // Typed as keys so that the field's own input handling runs. The QCOMPARE after it shows that
    // nothing is filtered, so a letter is only refused when the change is confirmed.
    QTest::keyClicks(edit, number);
    QCOMPARE(edit->text(), number);
}

void TestAvatarForm::avatarText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // From the rows: a trailing 老师 is dropped and the last two characters remain, so 李建国老师 gives
    // 李建国 and then 建国, Anna gives na, and a single character stays as it is.
    QTest::newRow("full name") << "王晓雯" << "晓雯";
    QTest::newRow("name with 老师") << "李建国老师" << "建国";
    QTest::newRow("two characters and 老师") << "晓雯老师" << "晓雯";
    QTest::newRow("two characters") << "张三" << "张三";
    QTest::newRow("one character") << "王" << "王";
    QTest::newRow("Latin name") << "Anna" << "na";
}

void TestAvatarForm::avatarText()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    user()->name_chinese = name;
    AvatarForm card;
    QCOMPARE(card.avatarText(), text);
    // The text is shown by the avatar widget's labelInfo, which is visible while there is no
    // picture.
    auto *label = child<ImageViewForm>(card, "widgetAvatar")->findChild<QLabel *>("labelInfo");
    QCOMPARE(label->text(), text);
    QVERIFY(!label->isHidden());
}

void TestAvatarForm::avatarPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::newRow("picture") << "/media/head01.png" << true;
    QTest::newRow("missing picture") << "/media/nobody.png" << false;
}

void TestAvatarForm::avatarPicture()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    user()->head_img_url = m_server->url(path).toString();
    AvatarForm card;
    auto *avatar = child<ImageViewForm>(card, "widgetAvatar");
    QCOMPARE(avatar->size(), QSize(56, 56));
    auto *label = avatar->findChild<QLabel *>("labelInfo");
    // Loading is asynchronous: right after loadAvatar() the text still shows and there is no
    // pixmap yet, and loadAvatarFinished carries whether the picture came.
    QSignalSpy finished(&card, &AvatarForm::loadAvatarFinished);
    card.loadAvatar();
    // The text avatar stands until the picture is there.
    QVERIFY(!label->isHidden());
    QVERIFY(card.avatarPixmap().isNull());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), ok);
    QCOMPARE(label->isHidden(), ok);
    QCOMPARE(!card.avatarPixmap().isNull(), ok);
    // A transparent top-left pixel shows that the picture was clipped to a circle.
    if (ok) // round: the corners stay transparent
        QCOMPARE(qAlpha(card.avatarPixmap().toImage().pixel(0, 0)), 0);
}

void TestAvatarForm::refresh()
{
    AvatarForm card;
    card.refresh();
    QCOMPARE(child<QLabel>(card, "labelName")->text(), QString("王晓雯"));
    QCOMPARE(child<QLabel>(card, "labelId")->text(), QString("10086"));
    QCOMPARE(child<QLineEdit>(card, "editPhone")->text(), QString(kPhone));
    QVERIFY(child<QLineEdit>(card, "editPhone")->isReadOnly());
    // a screen reader names the number's field
    QAccessibleInterface *phone = QAccessible::queryAccessibleInterface(child(card, "editPhone"));
    QVERIFY(phone);
    // The phone field's accessible name is 手机号 even though it shows only the number.
    QCOMPARE(phone->text(QAccessible::Name), QString("手机号"));
    QCOMPARE(child<QLabel>(card, "labelWxName")->text(), QString("晓雯老师"));
    QCOMPARE(child<QLabel>(card, "labelWxId")->text(), QString("wxw_tutor"));
    QCOMPARE(child<QLabel>(card, "labelWxPhone")->text(), QString("13812345678"));
    // Not editing: OK is hidden and the edit button is shown.
    QVERIFY(child<QPushButton>(card, "btnOk")->isHidden());
    QVERIFY(!child<QPushButton>(card, "btnEdit")->isHidden());
}

void TestAvatarForm::messengerSections()
{
    // With no online info the messenger frame is hidden; frameOperate stays hidden while the
    // messenger is not logged in.
    user()->onlineInfoEmpty = true;
    user()->matrixLoggedIn = false;
    {
        // Scoped so that the first card is gone before the flags change for the second.
        AvatarForm card;
        QVERIFY(child(card, "frameWxInfo")->isHidden());
        QVERIFY(child(card, "frameOperate")->isHidden());
    }
    user()->onlineInfoEmpty = false;
    AvatarForm card;
    QVERIFY(!child(card, "frameWxInfo")->isHidden());
    QVERIFY(child(card, "frameOperate")->isHidden());
    QVERIFY(card.wxCodeForm()->findChild<QWidget *>("frameFailed")->isHidden());
    // The popup is a child of the card, so it is destroyed with it.
    QCOMPARE(card.wxCodeForm()->parent(), &card);

    // The messenger login shows the menu frame and the popup's failure frame.
    card.onMatrixLogin();
    QVERIFY(!child(card, "frameOperate")->isHidden());
    QVERIFY(!card.wxCodeForm()->findChild<QWidget *>("frameFailed")->isHidden());
}

// A teacher's name, a messenger nickname and id of 60 characters keep the
// card at its size: each ends in "…" with the whole text as its tool tip and
// accessible name.
void TestAvatarForm::longNamesStayInTheCard()
{
    AvatarForm usual;
    usual.show();
    QVERIFY(QTest::qWaitForWindowExposed(&usual));
    const QSize size = usual.size();
    // 1 + 29×2 + 1 = 60 characters, as the QCOMPARE below checks.
    const QString name = QStringLiteral("王") + QStringLiteral("晓雯").repeated(29) + QStringLiteral("老");
    const QString nickname = QStringLiteral("数学").repeated(30);
    const QString alias = QStringLiteral("w").repeated(60);
    QCOMPARE(name.size(), 60);
    user()->name_chinese = name;
    user()->nickname = nickname;
    user()->alias = alias;
    AvatarForm card;
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    card.refresh();
    QCoreApplication::processEvents();
    // The picture is saved for a person to look at; nothing compares it.
    QDir().mkpath(QStringLiteral(KIV_APP_DIR "/../screenshots"));
    card.grab().save(QStringLiteral(KIV_APP_DIR "/../screenshots/avatar_card_long_names.png"));
    // The long texts must not grow the card beyond the size of a card with the usual names.
    QCOMPARE(card.size(), size);
    const QList<QPair<const char *, QString>> texts{{"labelName", name}, {"labelWxName", nickname}, {"labelWxId", alias}};
    for (const auto &shown : texts) {
        auto *label = child<QLabel>(card, shown.first);
        QVERIFY2(label->isVisible(), shown.first);
        const QRect r(label->mapTo(&card, QPoint(0, 0)), label->size());
        QVERIFY2(card.rect().contains(r), shown.first);
        // The elided text has to fit the label's contents width; the failure message prints the
        // measured width against the room available.
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1: %2 in %3").arg(shown.first).arg(label->fontMetrics().horizontalAdvance(label->text()))
                                .arg(label->contentsRect().width())));
        QVERIFY2(label->text().endsWith(QChar(0x2026)), shown.first);
        QCOMPARE(label->toolTip(), shown.second);
        QCOMPARE(label->accessibleName(), shown.second);
    }
}

void TestAvatarForm::menu_data()
{
    // Each row gives the button's object name, its caption and the script it hands to runJS; every
    // entry sends menu id 20001 with activate set to true.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("script");
    QTest::newRow("free group") << "btnCreateFreeGroup" << "创建自由群" << "window.topBar.showCreateFreeGroup()";
    QTest::newRow("class group") << "btnCreateClassGroup" << "创建班级群" << "window.topBar.showCreateClassGroup()";
    QTest::newRow("friend") << "btnAddFriend" << "添加朋友" << "window.topBar.showAddFriends()";
    QTest::newRow("moments") << "btnMoments" << "发送朋友圈" << "window.topBar.enterInto(\"moment\")";
    QTest::newRow("restart") << "btnReload" << "重启服务" << "window.topBar.handleReStart()";
    QTest::newRow("bind") << "btnBind" << "一键绑定" << "window.topBar.bindAllContactsInit()";
}

void TestAvatarForm::menu()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, script);
    AvatarForm card;
    QList<QVariantList> calls;
    connect(&card, &AvatarForm::runJS, this,
            [&calls](int menuId, const QString &js, bool activate) { calls << QVariantList{menuId, js, activate}; });
    card.show();
    auto *entry = child<QPushButton>(card, name.toLatin1());
    QCOMPARE(entry->text(), text);

    // Before the messenger page has its data the script is also kept, and
    // the menu waits.
    QTest::mouseClick(entry, Qt::LeftButton);
    QCOMPARE(calls, (QList<QVariantList>{{20001, script, true}}));
    QVERIFY(card.isHidden());
    // The menu frame is disabled until setOperateEnabled(true), and takePendingScript() empties
    // the kept script, so a second take is empty.
    QVERIFY(!child(card, "frameOperate")->isEnabled());
    QCOMPARE(card.takePendingScript(), script);
    QVERIFY(card.takePendingScript().isEmpty());
    card.setOperateEnabled(true);
    QVERIFY(child(card, "frameOperate")->isEnabled());

    // With the data loaded the click sends the script, keeps nothing and leaves the frame enabled.
    user()->matrixDataLoaded = true;
    card.show();
    QTest::mouseClick(entry, Qt::LeftButton);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.last(), (QVariantList{20001, script, true}));
    QVERIFY(card.isHidden());
    QVERIFY(card.takePendingScript().isEmpty());
    QVERIFY(child(card, "frameOperate")->isEnabled());
}

void TestAvatarForm::invalidPhone_data()
{
    QTest::addColumn<QString>("number");
    QTest::newRow("ten digits") << "1381234567";
    QTest::newRow("twelve digits") << "138123456789";
    QTest::newRow("a letter") << "1381234567a";
}

void TestAvatarForm::invalidPhone()
{
    QFETCH(QString, number);
    AvatarForm card;
    const int before = phoneRequests();
    type(card, number);
    // The length and letter check happens only on OK, so the button shows for any typed text.
    QVERIFY(!child(card, "btnOk")->isHidden());
    QTest::mouseClick(child<QPushButton>(card, "btnOk"), Qt::LeftButton);
    QCOMPARE(toasts(card), QStringList{"非法的手机号"});
    // requestId -1 together with the unchanged request count shows that no request was made.
    QCOMPARE(card.helper()->requestId, -1);
    QCOMPARE(phoneRequests(), before);
}

void TestAvatarForm::phoneChanged()
{
    // A page of the API host shows what the session cookie says.
    const QString notYet = "(no answer yet)";
    // Filled in by the asynchronous JavaScript callback, so askPage() returns the previous answer,
    // and QTRY repeats the call until a new one arrives.
    QString sessionPhone = notYet;
    WebView page;
    page.resize(600, 400);
    page.show();
    page.openUrl("https://" + Deployment::apiHost() + "/matrix/index", false);
    QTRY_VERIFY(page.browser());
    // The number, or what the page is instead (a failure then says so).
    auto askPage = [&page, &sessionPhone] {
        page.browser()->runJavaScript(
            "window.demo ? ((demo.session() || {}).phone || '')"
            " : 'no demo: ' + document.readyState + ' ' + location.href",
            [&sessionPhone](const QVariant &v) { sessionPhone = v.toString(); });
        return sessionPhone;
    };
    // The page has loaded before the number changes.
    QTRY_VERIFY(askPage() != notYet && !sessionPhone.startsWith("no demo"));

    AvatarForm card;
    // Cleared so that sent.size() counts only this change.
    m_server->clearRequests();
    type(card, "13900001111");
    QVERIFY(!child(card, "btnOk")->isHidden());
    QTest::mouseClick(child<QPushButton>(card, "btnOk"), Qt::LeftButton);
    QVERIFY(card.helper()->requestId > 0);
    QTRY_COMPARE(toasts(card), QStringList{"修改成功"});

    const QJsonArray sent = m_server->requests(kPhonePath);
    QCOMPARE(sent.size(), 1);
    // The form field params carries URL-encoded JSON
    // {"apiKey":…,"query":{"phone":…,"user_name":…}}, and the exact comparison pins the key order.
    // user_name comes from the demo account, since init() does not set it.
    QCOMPARE(sent.first().toObject().value("body").toString(),
             QString("params=%7B%22apiKey%22%3A%22ak-10086-5d2c8e41%22%2C%22query%22%3A%7B%22phone%22%3A%22"
                     "13900001111%22%2C%22user_name%22%3A%22wangxiaowen%22%7D%7D"));
    QCOMPARE(paramsOf(sent.first().toObject()).value("query").toObject().value("phone").toString(),
             QString("13900001111"));

    // A success stores the new number in the shared record and puts the card back into reading
    // mode.
    QCOMPARE(user()->phone, QString("13900001111"));
    auto *edit = child<QLineEdit>(card, "editPhone");
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->text(), QString("13900001111"));
    QVERIFY(!child(card, "btnEdit")->isHidden());
    QVERIFY(child(card, "btnOk")->isHidden());
    // The pages get the new number through the session cookie.
    page.reload();
    // Reloading makes the page read the cookie again.
    QTRY_COMPARE(askPage(), QString("13900001111"));
}

void TestAvatarForm::phoneChangeRefused_data()
{
    // Rows: a number the school refuses, an expired key, and an emptied field with an expired key.
    // The demo school rejects the key "ak-expired".
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("apiKey");
    QTest::addColumn<QString>("message");
    QTest::newRow("number the school refuses") << "23456789012" << "ak-10086-5d2c8e41" << "手机号格式不正确";
    QTest::newRow("expired sign-in") << "13900002222" << "ak-expired" << "登录已过期，请重新登录";
    // The failed reply carries an empty number: an emptied field must not
    // take it for the stored one.
    QTest::newRow("emptied field, expired sign-in") << "" << "ak-expired" << "登录已过期，请重新登录";
}

void TestAvatarForm::phoneChangeRefused()
{
    QFETCH(QString, number);
    QFETCH(QString, apiKey);
    QFETCH(QString, message);
    user()->apiKey = apiKey;
    AvatarForm card;
    type(card, number);
    // Return in the field sends the change just as OK does.
    QTest::keyClick(child(card, "editPhone"), Qt::Key_Return);
    QVERIFY(card.helper()->requestId > 0);
    // The teacher is told why, and keeps the typed number to correct it.
    QTRY_COMPARE(toasts(card), QStringList{message});
    // After a refusal nothing is pending, the stored number is unchanged, and the field stays
    // writable with btnEdit hidden.
    QCOMPARE(card.helper()->requestId, -1);
    QCOMPARE(user()->phone, QString(kPhone));
    auto *edit = child<QLineEdit>(card, "editPhone");
    QVERIFY(!edit->isReadOnly());
    QCOMPARE(edit->text(), number);
    QVERIFY(child(card, "btnEdit")->isHidden());
}

void TestAvatarForm::emptyPhoneIsSent()
{
    AvatarForm card;
    m_server->clearRequests();
    // An empty field is not refused by the local check; it goes to the school as "".
    type(card, "");
    QVERIFY(!child(card, "btnOk")->isHidden());
    QTest::mouseClick(child<QPushButton>(card, "btnOk"), Qt::LeftButton);
    QTRY_COMPARE(toasts(card), QStringList{"修改成功"});
    QCOMPARE(paramsOf(m_server->requests(kPhonePath).first().toObject()).value("query").toObject().value("phone"),
             QJsonValue(""));
    // The accepted empty number replaces the stored one.
    QCOMPARE(user()->phone, QString());
    QVERIFY(child<QLineEdit>(card, "editPhone")->isReadOnly());
}

void TestAvatarForm::secondChangeWhilePending()
{
    AvatarForm card;
    m_server->clearRequests();
    type(card, "13900003333");
    QTest::mouseClick(child<QPushButton>(card, "btnOk"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(card, "btnOk"), Qt::LeftButton);
    // The second click, made while the first request is pending, fails at once with a toast and
    // sends nothing; the first reply then adds its own toast.
    QCOMPARE(toasts(card), QStringList{"修改失败"});
    QTRY_VERIFY(toasts(card).contains("修改成功"));
    QCOMPARE(phoneRequests(), 1);
    // Once the reply is in, a call without a user record still returns -1.
    QCOMPARE(card.helper()->modifyPhone(nullptr, kPhone), -1);
}

void TestAvatarForm::typingBackTheNumber()
{
    AvatarForm card;
    m_server->clearRequests();
    type(card, "1381234567");
    QVERIFY(!child(card, "btnOk")->isHidden());
    // The eleventh digit makes the text equal to the stored number, which hides OK.
    QTest::keyClicks(child(card, "editPhone"), "8");
    QVERIFY(child(card, "btnOk")->isHidden());
    // Enter still sends it.
    QTest::keyClick(child(card, "editPhone"), Qt::Key_Enter);
    QTRY_COMPARE(toasts(card), QStringList{"修改成功"});
    QCOMPARE(phoneRequests(), 1);
    // The number sent was the stored one, so it stays the same.
    QCOMPARE(user()->phone, QString(kPhone));
}

void TestAvatarForm::focusLossLeavesEdit()
{
    AvatarForm card;
    type(card, "139");
    // A focus loss gives up the edit and puts the stored number back.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(child(card, "editPhone"), &out);
    auto *edit = child<QLineEdit>(card, "editPhone");
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->text(), QString(kPhone));
    QVERIFY(!child(card, "btnEdit")->isHidden());
    QVERIFY(child(card, "btnOk")->isHidden());
    // 修改手机号, clicked once, reads as a button still, not as a box ticked
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(child(card, "btnEdit"));
    // The edit button must not report a checked state after being clicked.
    QCOMPARE(button->role(), QAccessible::Button);
    QVERIFY(!button->state().checked);
}

void TestAvatarForm::keys()
{
    AvatarForm card;
    QList<QString> scripts;
    connect(&card, &AvatarForm::runJS, this, [&scripts](int, const QString &js, bool) { scripts << js; });
    QVERIFY(showActive(card));

    // Down moves on from one entry of the menu to the next, Enter presses it.
    child(card, "btnCreateFreeGroup")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), child(card, "btnCreateClassGroup"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Up and Down cancel out, so Return presses 创建班级群.
    QTRY_COMPARE(scripts, QList<QString>{"window.topBar.showCreateClassGroup()"});
    QVERIFY(card.isHidden());

    // Escape while the number is being changed closes the card and keeps
    // the number as it was.
    QVERIFY(showActive(card));
    type(card, "139");
    QTest::keyClick(child(card, "editPhone"), Qt::Key_Escape);
    QVERIFY(card.isHidden());
    // QTRY because the number may be put back after the card has hidden.
    QTRY_COMPARE(child<QLineEdit>(card, "editPhone")->text(), QString(kPhone));
    QVERIFY(child<QLineEdit>(card, "editPhone")->isReadOnly());
    QCOMPARE(scripts.size(), 1);

    // The QR code shows while its label has the keyboard.
    moveCursor(QPoint(5, 5));
    card.show();
    QWidget *label = child(card, "labelWxCodeText");
    // Tab-only focus: the label takes the keyboard through Tab, not through a click.
    QCOMPARE(label->focusPolicy(), Qt::TabFocus);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(label, &in);
    QVERIFY(card.wxCodeForm()->isVisible());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(label, &out);
    QVERIFY(!card.wxCodeForm()->isVisible());
    QVERIFY(card.isVisible());
}

// The control the card opens on shows that it has the keyboard.
void TestAvatarForm::opensOnAMarkedControl()
{
    AvatarForm card;
    card.refresh();
    QVERIFY(showActive(card));
    QTRY_VERIFY(QApplication::focusWidget());
    QWidget *first = QApplication::focusWidget();
    QCOMPARE(first->window(), &card);
    // The focused control's look is compared with and without focus, so its focus mark must change
    // its pixels.
    const QImage marked = first->grab().toImage();
    first->clearFocus();
    QVERIFY2(first->grab().toImage() != marked, first->objectName().toLatin1());
}

void TestAvatarForm::opensOnItsFirstControl_data()
{
    QTest::addColumn<bool>("lateActivation");
    QTest::newRow("closed by Escape on 我的二维码") << false;
    QTest::newRow("activated after Enter and Escape") << true;
}

// However it was left, the card opens on the phone field, and a Down typed
// at once goes on to 修改手机号. A window manager may activate the card
// after Enter and Escape typed in one go have closed it again.
void TestAvatarForm::opensOnItsFirstControl()
{
    QFETCH(bool, lateActivation);
    QWidget opener;
    auto *avatar = new QPushButton(QStringLiteral("个人信息"), &opener);
    opener.setGeometry(100, 100, 300, 200);
    QVERIFY(showActive(opener));
    avatar->setFocus();
    AvatarForm card(&opener);
    card.refresh();
    card.move(600, 100);
    // The card shows while the opener keeps the active window, and Escape typed on the opener
    // closes it. The two setActiveWindow calls imitate a window manager activating the card after
    // it has gone.
    if (lateActivation) {
        card.show();
        QTest::keyClick(avatar, Qt::Key_Escape);
        QVERIFY(card.isHidden());
        QApplication::setActiveWindow(&card);
        QApplication::setActiveWindow(&opener);
    } else {
        QVERIFY(showActive(card));
        // The other row closes the card from the QR label, the control furthest from the phone
        // field.
        child(card, "labelWxCodeText")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(card.isHidden());
        QVERIFY(showActive(opener));
    }
    avatar->setFocus();
    card.show();
    // The card's own focus widget is reset when it opens, whichever control it was left on.
    QCOMPARE(card.focusWidget(), child(card, "editPhone"));
    QTest::keyClick(avatar, Qt::Key_Down);
    QCOMPARE(card.focusWidget(), child(card, "btnEdit"));
}

void TestAvatarForm::keysTypedWhileItOpens_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("focus"); // the card's control with the keyboard after
    QTest::newRow("escape") << QList<int>{Qt::Key_Escape} << false << "";
    // The card opens on editPhone, the first Down goes to btnEdit and the second to
    // labelWxCodeText.
    QTest::newRow("down, down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << true << "labelWxCodeText";
}

// Enter on the avatar, then the next keys at once: until the window system
// has activated the card they reach the window it was opened from; they are
// the card's all the same, and the opener's button takes none.
void TestAvatarForm::keysTypedWhileItOpens()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, open);
    QFETCH(QString, focus);
    QWidget opener;
    auto *avatar = new QPushButton(QStringLiteral("个人信息"), &opener);
    // The test expects Return on the avatar button to emit clicked exactly once.
    EnterPress::apply({avatar});
    opener.setGeometry(100, 100, 300, 200);
    QVERIFY(showActive(opener));
    avatar->setFocus();
    AvatarForm card(&opener);
    card.refresh();
    card.move(600, 100);
    int opened = 0;
    // no window manager here: the card shows and stays inactive
    connect(avatar, &QPushButton::clicked, &card, [&opened, &card] {
        ++opened;
        card.show();
    });
    QTest::keyClick(avatar, Qt::Key_Return);
    for (int key : keys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // The keys were typed with the opener active and the avatar focused, yet they moved the card's
    // focus or closed it.
    QCOMPARE(QApplication::activeWindow(), &opener);
    QCOMPARE(card.isVisible(), open);
    QVERIFY(avatar->hasFocus());
    QCOMPARE(opened, 1);
    if (!focus.isEmpty())
        QCOMPARE(card.focusWidget(), child(card, qPrintable(focus)));
    // Once active the card takes its keys itself.
    if (open) {
        card.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&card));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!card.isVisible());
    }
    // Still 1 after events have run, so no delayed click opened the card a second time.
    QTRY_COMPARE(opened, 1);
}

void TestAvatarForm::retryByKeyboard_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("retries");
    // Return, Enter and Space retry; a letter does not, and without the messenger login no key
    // retries.
    QTest::newRow("Return") << true << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << true << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << true << int(Qt::Key_Space) << true;
    QTest::newRow("a letter") << true << int(Qt::Key_A) << false;
    QTest::newRow("no messenger, no retry") << false << int(Qt::Key_Return) << false;
}

// Enter on 我的二维码 presses the popup's 请重试 and leaves the keyboard on
// the label: the popup shows without taking it.
void TestAvatarForm::retryByKeyboard()
{
    QFETCH(bool, signedIn);
    QFETCH(int, key);
    QFETCH(bool, retries);
    user()->matrixLoggedIn = signedIn;
    moveCursor(QPoint(5, 5));
    AvatarForm card;
    QList<QString> scripts;
    connect(&card, &AvatarForm::runJS, this, [&scripts](int, const QString &js, bool) { scripts << js; });
    QVERIFY(showActive(card));
    QWidget *label = child(card, "labelWxCodeText");
    label->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(card.wxCodeForm()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), label);
    // The label gets an accessible description only when a retry is possible.
    QCOMPARE(label->accessibleDescription().isEmpty(), !signedIn);
    auto *retry = card.wxCodeForm()->findChild<QPushButton *>("btnRetry");
    // The "marked" property shows on 请重试 that the label's Enter will press it; it clears when the
    // keyboard leaves the label.
    QCOMPARE(retry->property("marked").toBool(), signedIn);

    QTest::keyClick(label, Qt::Key(key));
    QCOMPARE(scripts, retries ? QList<QString>{"window.topBar.updateQrCode()"} : QList<QString>{});
    // The popup shows without taking focus, so the label keeps it after the retry.
    QCOMPARE(QApplication::focusWidget(), label);
    QVERIFY(card.isVisible());
    QVERIFY(card.wxCodeForm()->isVisible());

    child(card, "btnLogout")->setFocus(Qt::TabFocusReason);
    QVERIFY(!retry->property("marked").toBool());
}

void TestAvatarForm::helperReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("phone");
    // Each row gives the reply's HTTP status and body, then the ok flag, the message and the phone
    // that modifyPhoneFinished reports. A numeric phone comes back as text, a missing one as empty
    // with ok 1, and null gives 0 with 系统错误. A false status passes msg on, and HTTP 500 is
    // reported with its code.
    QTest::newRow("stored") << 200 << QByteArray(R"({"status":true,"msg":"修改成功","data":{"phone":"13900004444"}})")
                            << 1 << "修改成功" << "13900004444";
    QTest::newRow("number as a number") << 200 << QByteArray(R"({"status":true,"data":{"phone":13900004444}})")
                                        << 1 << "" << "13900004444";
    QTest::newRow("no number") << 200 << QByteArray(R"({"status":true,"data":{}})") << 1 << "" << "";
    QTest::newRow("null number") << 200 << QByteArray(R"({"status":true,"data":{"phone":null}})") << 0
                                 << "系统错误" << "";
    QTest::newRow("refused") << 200 << QByteArray(R"({"status":false,"msg":"手机号已被占用"})") << 0
                             << "手机号已被占用" << "";
    QTest::newRow("server error") << 500 << QByteArray("oops") << 0 << "服务器异常（500），请稍后重试" << "";
}

void TestAvatarForm::helperReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, ok);
    QFETCH(QString, message);
    QFETCH(QString, phone);
    HttpFixture fixture;
    fixture.post(kPhonePath, [status, body](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(body.toStdString(), "application/json");
    });
    QVERIFY(fixture.start());
    KivConfig *config = Application::instance()->config();
    const QString base = config->value("api.base", QString());
    // The base is set back right after modifyPhone, before the reply, so the request uses the
    // address in force at the time of the call.
    config->setValue("api.base", QString("http://127.0.0.1:%1").arg(fixture.port()));
    AvatarHelper helper(Application::instance()->network());
    QList<QVariantList> results;
    connect(&helper, &AvatarHelper::modifyPhoneFinished, this,
            [&results](int o, const QString &m, const QString &p) { results << QVariantList{o, m, p}; });
    const int id = helper.modifyPhone(user(), "13900004444");
    config->setValue("api.base", base);
    QVERIFY(id > 0);
    QCOMPARE(helper.requestId, id);
    // A second call while one is pending returns -1.
    QCOMPARE(helper.modifyPhone(user(), "13900004444"), -1);
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(results.first(), (QVariantList{ok, message, phone}));
    QCOMPARE(helper.requestId, -1);
}

void TestAvatarForm::qrCodePopup()
{
    AvatarForm card;
    card.move(700, 300);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    WxCodeForm *popup = card.wxCodeForm();
    QWidget *label = child(card, "labelWxCodeText");
    QCOMPARE(child<QLabel>(card, "labelWxCodeText")->text(), QString("我的二维码"));
    const QPoint labelAt = label->mapToGlobal(QPoint(0, 0));
    moveCursor(QPoint(5, 5));

    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &enter);
    QVERIFY(popup->isVisible());
    // beside the card, sharing its left border line, not over its margin
    QCOMPARE(popup->geometry().right(), card.geometry().left());
    // The popup's right edge meets the card's left edge, and its vertical middle sits at the
    // label's top: y = label y − height / 2.
    QCOMPARE(popup->y(), labelAt.y() - popup->height() / 2);
    QCoreApplication::sendEvent(label, &leave);
    QVERIFY(!popup->isVisible());

    // Over the card's margin from the label towards the code: it waits for
    // the pointer a while, and goes when the pointer stays there.
    auto *grace = card.findChild<QTimer *>("wxCodeGrace");
    QVERIFY(grace);
    // A point halfway between the card's left edge and the label, at the label's vertical middle,
    // which is the card's margin that lies on the way to the popup.
    const QPoint margin((card.geometry().left() + labelAt.x()) / 2, labelAt.y() + label->height() / 2);
    QVERIFY(margin.x() > card.geometry().left() && margin.x() < labelAt.x());
    for (bool onToTheCode : {false, true}) {
        QCoreApplication::sendEvent(label, &enter);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        moveCursor(margin);
        QCoreApplication::sendEvent(label, &leave);
        QVERIFY(popup->isVisible());
        if (onToTheCode)
            moveCursor(popup->geometry().center());
        // wxCodeGrace's running time is the grace period. When it ends, the popup stays only if
        // the pointer has reached it.
        QTRY_VERIFY(!grace->isActive());
        QCOMPARE(popup->isVisible(), onToTheCode);
    }
    moveCursor(QPoint(5, 5));
    QCoreApplication::sendEvent(popup, &leave);
    QVERIFY(!popup->isVisible());

    // From the label into the popup: it stays; out of both: it goes.
    QCoreApplication::sendEvent(label, &enter);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    moveCursor(popup->geometry().center());
    QCoreApplication::sendEvent(label, &leave);
    QVERIFY(popup->isVisible());
    moveCursor(QPoint(5, 5));
    QCoreApplication::sendEvent(popup, &leave);
    QVERIFY(!popup->isVisible());

    // Leaving the popup back onto the label keeps it.
    QCoreApplication::sendEvent(label, &enter);
    moveCursor(label->mapToGlobal(label->rect().center()));
    QCoreApplication::sendEvent(popup, &leave);
    QVERIFY(popup->isVisible());
    popup->hide();
}

void TestAvatarForm::cardDeactivated()
{
    AvatarForm card;
    card.move(700, 300);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    WxCodeForm *popup = card.wxCodeForm();
    popup->move(300, 300);
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));

    moveCursor(card.geometry().center());
    // The card closes on deactivation only when the pointer is over neither the card nor the
    // popup, and the popup goes with it.
    card.onCardDeactivated();
    QVERIFY(card.isVisible());
    QVERIFY(popup->isVisible());

    moveCursor(popup->geometry().center());
    card.onCardDeactivated();
    QVERIFY(card.isVisible());
    QVERIFY(popup->isVisible());

    moveCursor(QPoint(5, 5));
    card.onCardDeactivated();
    QVERIFY(!card.isVisible());
    QVERIFY(!popup->isVisible());
}

void TestAvatarForm::logoutClosesWindows()
{
    AvatarForm card;
    QWidget other;
    other.show();
    card.show();
    QCOMPARE(child<QPushButton>(card, "btnLogout")->text(), QString("退出"));
    QTest::mouseClick(child<QPushButton>(card, "btnLogout"), Qt::LeftButton);
    // Logging out hides every top-level window, not only the card; an unrelated widget is hidden
    // too.
    QVERIFY(!other.isVisible());
    QVERIFY(!card.isVisible());
}

// main starts the demo school, signs the demo teacher in and passes both to the constructor before
// QTest runs the slots.
SHELL_FORMS_TEST_MAIN(TestAvatarForm)

#include "tst_avatarform.moc"
