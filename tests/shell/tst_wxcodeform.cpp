/*
 * Tests a frameless tool window that shows a QR code picture by driving it the way a web page
 * would. Messages named "show_matrix_wxcode_msg" and "load_matrix_wxcode_image" are wrapped in
 * JSON and handed to the application's query dispatcher, where the form registers for the time it
 * exists. init() gives every test a logged-in user whose qrcode points at the demo server's
 * picture. Each test then checks the picture, the loading label, the retry frame or the toasts. A
 * picture counts as shown when it differs from the fallback rendered at the same 248 x 248 size.
 */
#include "ShellFormsApp.h"

#include "CefJSQueryHandler.h"
#include "Deployment.h"
#include "EngineBrowser.h"
#include "ImageViewForm.h"
#include "SimpleHandler.h"
#include "UserInfo.h"
#include "WebView.h"
#include "WxCodeForm.h"

#include <QAccessible>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QPushButton>

namespace {
// Resource the form falls back to; tests compare against it to tell "no code" from a loaded code.
const char kFallback[] = ":/images/common/wxcode_failed.png";

CefJSQueryHandler *dispatcher()
{
    return Application::instance()->handler()->queryHandler();
}

// Hands a page message to the dispatcher as a page's "cefQuery" would.
bool pageQuery(const QString &name, const QJsonObject &data)
{
    // Static, so query ids keep rising from 1000 across all tests and each request gets a distinct
    // id.
    static qint64 nextId = 1000;
    // The request text is a JSON object such as {"msg": "show_matrix_wxcode_msg", "data": {"stat":
    // true}}, the shape the dispatcher routes by its "msg" name.
    const QByteArray request = QJsonDocument(QJsonObject{{"msg", name}, {"data", data}}).toJson();
    // The tests expect true for the two names the form registers, so a false here means no
    // delegate took the message.
    return dispatcher()->OnQuery(nullptr, 0, nextId++, QString::fromUtf8(request), false, {});
}

QImage fallbackImage()
{
    // Renders the fallback through a separate viewer sized like the form's picture, so scaling
    // matches and whole images can be compared.
    ImageViewForm view;
    view.setFixedSize(248, 248);
    view.loadFile(kFallback);
    return view.pixmap().toImage();
}

ImageViewForm *picture(WxCodeForm &form)
{
    // Children are found by object name, so renaming them in the form breaks these lookups.
    return form.findChild<ImageViewForm *>("widgetWxCode");
}

QLabel *loadingText(WxCodeForm &form)
{
    // The loading label is a child of the picture widget, not of the form itself.
    return picture(form)->findChild<QLabel *>("labelInfo");
}
} // namespace

class TestWxCodeForm : public QObject
{
    Q_OBJECT
public:
    // The server supplies picture addresses; the login supplies the user whose fields the form
    // reads at construction.
    TestWxCodeForm(DemoServer *server, Login *login) : m_server(server), m_login(login) {}

private slots:
    void init();
    void registration();
    void codeAtStart_data();
    void codeAtStart();
    void retryFrame();
    void stateMessage_data();
    void stateMessage();
    void imageMessage_data();
    void imageMessage();
    void otherNames();
    void retryScript();
    void doubleClickCopies();
    void leaveOutside();
    void messengerPageRenewsCode();

private:
    UserInfo *user() { return m_login->userInfo(); }
    DemoServer *m_server;
    Login *m_login;
};

// Runs before every test function and resets the fields that some tests change, so test order does
// not matter.
void TestWxCodeForm::init()
{
    user()->qrcode = m_server->url("/media/wxcode.png").toString();
    user()->matrixLoggedIn = true;
}

void TestWxCodeForm::registration()
{
    // Counts are read before the form exists, so the checks hold whatever else is already
    // registered; the form adds one delegate per name and removes it when destroyed.
    const int state = dispatcher()->delegateCount("show_matrix_wxcode_msg");
    const int image = dispatcher()->delegateCount("load_matrix_wxcode_image");
    {
        WxCodeForm form;
        QCOMPARE(dispatcher()->delegateCount("show_matrix_wxcode_msg"), state + 1);
        QCOMPARE(dispatcher()->delegateCount("load_matrix_wxcode_image"), image + 1);
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form.windowType(), Qt::Tool);
        // a screen reader reads it as a window of its own, by its title
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&form);
        QCOMPARE(face->role(), QAccessible::Window);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("二维码"));
        QCOMPARE(picture(form)->size(), QSize(248, 248));
        QCOMPARE(picture(form)->toolTip(), QString("双击复制二维码"));
    }
    QCOMPARE(dispatcher()->delegateCount("show_matrix_wxcode_msg"), state);
    QCOMPARE(dispatcher()->delegateCount("load_matrix_wxcode_image"), image);
}

void TestWxCodeForm::codeAtStart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shown");
    QTest::newRow("the teacher's code") << "/media/wxcode.png" << true;
    QTest::newRow("a code that cannot be loaded") << "/media/gone.png" << false;
    QTest::newRow("no code") << "" << false;
}

void TestWxCodeForm::codeAtStart()
{
    QFETCH(QString, path);
    QFETCH(bool, shown);
    // An empty row leaves qrcode as a null string rather than a server address.
    user()->qrcode = path.isEmpty() ? QString() : m_server->url(path).toString();
    WxCodeForm form;
    // With no address the fallback is in place as soon as the constructor returns, without waiting
    // for a load.
    if (path.isEmpty())
        QCOMPARE(picture(form)->pixmap().toImage(), fallbackImage());
    // The load finishes only after the constructor returns, so a spy made here still catches its
    // one loadImageFinished.
    QSignalSpy loaded(picture(form), &ImageViewForm::loadImageFinished);
    if (!path.isEmpty())
        QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(!picture(form)->pixmap().isNull());
    // A missing file still ends the load, but the picture stays equal to the fallback.
    QCOMPARE(picture(form)->pixmap().toImage() != fallbackImage(), shown);
    QVERIFY(loadingText(form)->isHidden());
}

void TestWxCodeForm::retryFrame()
{
    // Logged out, the retry frame starts hidden and appears only through setRetryVisible; logged
    // in, it is visible from construction.
    user()->matrixLoggedIn = false;
    WxCodeForm hidden;
    auto *frame = hidden.findChild<QWidget *>("frameFailed");
    QVERIFY(frame->isHidden());
    hidden.setRetryVisible(true);
    QVERIFY(!frame->isHidden());

    user()->matrixLoggedIn = true;
    WxCodeForm shown;
    QVERIFY(!shown.findChild<QWidget *>("frameFailed")->isHidden());
    QCOMPARE(shown.findChild<QLabel *>("labelFailed")->text(), QString("二维码加载有问题？"));
    QCOMPARE(shown.findChild<QPushButton *>("btnRetry")->text(), QString("请重试"));
}

void TestWxCodeForm::stateMessage_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QStringList>("toastTexts");
    QTest::addColumn<bool>("loading");
    // A state message is toasted unless "stat" is true; a missing "stat" behaves like false, and
    // true shows the loading text instead.
    QTest::newRow("failed") << QJsonObject{{"stat", false}, {"msg", "二维码生成失败，请稍后再试"}}
                            << QStringList{"二维码生成失败，请稍后再试"} << false;
    QTest::newRow("no state") << QJsonObject{{"msg", "微信未登录"}} << QStringList{"微信未登录"} << false;
    QTest::newRow("on its way") << QJsonObject{{"stat", true}, {"msg", "正在生成二维码"}} << QStringList() << true;
}

void TestWxCodeForm::stateMessage()
{
    QFETCH(QJsonObject, data);
    QFETCH(QStringList, toastTexts);
    QFETCH(bool, loading);
    WxCodeForm form;
    QVERIFY(pageQuery("show_matrix_wxcode_msg", data));
    QCOMPARE(toasts(form), toastTexts);
    QCOMPARE(!loadingText(form)->isHidden(), loading);
    if (loading)
        QCOMPARE(loadingText(form)->text(), QString("正在加载..."));
}

void TestWxCodeForm::imageMessage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("toastTexts");
    QTest::newRow("new code") << "/media/wxcode.png?t=1" << true << QStringList();
    QTest::newRow("code that cannot be loaded") << "/media/gone.png" << false << QStringList();
    QTest::newRow("no address") << "" << false << QStringList{"二维码更新失败"};
}

void TestWxCodeForm::imageMessage()
{
    QFETCH(QString, path);
    QFETCH(bool, shown);
    QFETCH(QStringList, toastTexts);
    // Starting without an address puts the fallback up first, so a later picture can be told apart
    // from it.
    user()->qrcode.clear();
    WxCodeForm form;
    // A true state turns the loading label on before any image message arrives.
    QVERIFY(pageQuery("show_matrix_wxcode_msg", QJsonObject{{"stat", true}}));
    QVERIFY(!loadingText(form)->isHidden());

    const QString url = path.isEmpty() ? QString() : m_server->url(path).toString();
    QSignalSpy loaded(picture(form), &ImageViewForm::loadImageFinished);
    // The address is read from "url"; an empty one gives the "二维码更新失败" toast instead of a load.
    QVERIFY(pageQuery("load_matrix_wxcode_image", QJsonObject{{"url", url}}));
    // The address is kept whether or not its picture loads.
    QCOMPARE(user()->qrcode, url);
    QCOMPARE(toasts(form), toastTexts);
    // For a real address the label stays up until the load ends; an empty address leaves it hidden
    // right away.
    if (!path.isEmpty()) {
        QVERIFY(!loadingText(form)->isHidden());
        QTRY_COMPARE(loaded.size(), 1);
    }
    QVERIFY(loadingText(form)->isHidden());
    QCOMPARE(picture(form)->pixmap().toImage() != fallbackImage(), shown);
}

void TestWxCodeForm::otherNames()
{
    WxCodeForm form;
    // onQuery returns false for names the form does not handle and true for its own; cancelling a
    // handled id is only checked to run without failing.
    QVERIFY(!form.onQuery(nullptr, 1, "load_matrix_data_msg", QJsonObject(), {}));
    QVERIFY(form.onQuery(nullptr, 2, "show_matrix_wxcode_msg", QJsonObject{{"stat", true}}, {}));
    form.onQueryCanceled(2);
}

void TestWxCodeForm::retryScript()
{
    WxCodeForm form;
    QList<QVariantList> calls;
    connect(&form, &WxCodeForm::runJS, this,
            [&calls](int menuId, const QString &js, bool activate) { calls << QVariantList{menuId, js, activate}; });
    QTest::mouseClick(form.findChild<QPushButton *>("btnRetry"), Qt::LeftButton);
    // One retry click emits exactly one runJS: menu id 20001, the page call
    // window.topBar.updateQrCode(), and no activation.
    QCOMPARE(calls, (QList<QVariantList>{{20001, QString("window.topBar.updateQrCode()"), false}}));
}

void TestWxCodeForm::doubleClickCopies()
{
    WxCodeForm form;
    // Waits for the code from init() to load, so the clipboard receives that picture and not the
    // fallback.
    QSignalSpy loaded(picture(form), &ImageViewForm::loadImageFinished);
    QTRY_COMPARE(loaded.size(), 1);
    form.show();
    QClipboard *clipboard = QGuiApplication::clipboard();

    // Seeds the clipboard so any change made by a right-button double-click would show.
    clipboard->setText("before");
    QTest::mouseDClick(picture(form), Qt::RightButton);
    QCOMPARE(clipboard->text(), QString("before"));
    QVERIFY(toasts(form).isEmpty());

    QTest::mouseDClick(picture(form), Qt::LeftButton);
    // A left double-click copies the picture as an image and toasts "复制成功".
    QCOMPARE(clipboard->image(), picture(form)->pixmap().toImage());
    QCOMPARE(toasts(form), QStringList{"复制成功"});
}

void TestWxCodeForm::leaveOutside()
{
    WxCodeForm form;
    form.move(200, 200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // leaveWxCode depends on where the cursor really is: a Leave event with the cursor inside the
    // geometry gives no signal, and one with it 40 px past the bottom-right corner gives one.
    QSignalSpy left(&form, &WxCodeForm::leaveWxCode);
    const QPoint inside = form.geometry().center();
    QCursor::setPos(inside);
    // Moving the cursor may take effect only later, so the position is polled before the event is
    // sent.
    QTRY_COMPARE(QCursor::pos(), inside);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&form, &leave);
    QCOMPARE(left.size(), 0);

    const QPoint outside = form.geometry().bottomRight() + QPoint(40, 40);
    QCursor::setPos(outside);
    QTRY_COMPARE(QCursor::pos(), outside);
    QCoreApplication::sendEvent(&form, &leave);
    QCOMPARE(left.size(), 1);
}

void TestWxCodeForm::messengerPageRenewsCode()
{
    // The messenger page answers the retry with both page messages.
    WxCodeForm form;
    // outlives the page: an answer the page gives as it goes lands here
    bool ready = false;
    WebView page;
    page.resize(800, 600);
    page.show();
    // Forwards the form's scripts into the page, so the retry click runs updateQrCode in the page.
    connect(&form, &WxCodeForm::runJS, &page, [&page](int, const QString &js, bool) { page.runJS(js); });
    page.openUrl("https://" + Deployment::apiHost() + "/matrix/index", false);
    QTRY_VERIFY(page.browser());
    // Each pass starts a fresh asynchronous check and returns the previous answer; polling
    // continues for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        page.browser()->runJavaScript("typeof window.topBar === 'object' && typeof window.cefQuery === 'function'",
                                      [&ready](const QVariant &v) { ready = v.toBool(); });
        return ready;
    }()), 30000);

    bool sawLoading = false;
    QTimer watch;
    // Samples every 10 ms because the loading text may show only briefly between the state message
    // and the image message.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!loadingText(form)->isHidden() && loadingText(form)->text() == QString("正在加载..."))
            sawLoading = true;
    });
    watch.start(10);
    const QString old = user()->qrcode;
    QTest::mouseClick(form.findChild<QPushButton *>("btnRetry"), Qt::LeftButton);
    QTRY_VERIFY(user()->qrcode != old);
    // The page's answer carries a new address of the form /media/wxcode.png?t=..., which the form
    // stores in the user.
    QVERIFY(user()->qrcode.startsWith(m_server->url("/media/wxcode.png?t=").toString()));
    QTRY_VERIFY(loadingText(form)->isHidden());
    QVERIFY(sawLoading);
    QCOMPARE(picture(form)->pixmap().toImage() != fallbackImage(), true);
}

SHELL_FORMS_TEST_MAIN(TestWxCodeForm)

#include "tst_wxcodeform.moc"
