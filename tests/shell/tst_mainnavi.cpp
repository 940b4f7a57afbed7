/*
 * Unit tests for the navigation bar MainNaviForm and its count helper MainNaviHelper, with no main
 * window around them. Module trees come from Login::filterModules for a teacher holding every
 * role, and buttons are found by id. They are inspected through object names, the dynamic "menuId"
 * and "status" properties, child labels and accessible descriptions. The helpers in the anonymous
 * namespace turn badges, descriptions and selectChanged spies into strings or id lists that the
 * data tables can compare. One DemoServer, set as api.base and api.host in initTestCase, answers
 * the count requests. The tests treat ids that are multiples of 10000 as top-level modules and any
 * other id as a sub-module.
 */
#include "DemoServer.h"
#include "KivNetwork.h"
#include "KivTestApp.h"
#include "Login.h"
#include "MainNaviForm.h"
#include "MainNaviHelper.h"
#include "MainNaviItemForm.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// The module tree of a teacher with every role.
QList<NaviModule> allModules(int qcRole)
{
    UserInfo user;
    user.counselor_role_id = 3;
    user.team_manage_auth = 1;
    // The QC role decides which family appears: with 1 the tree holds 60000 and no 70000, with 2
    // it holds 70000 and no 60000, as buttonsFollowTheModules checks.
    user.qc_role_id = qcRole;
    return Login::filterModules(user);
}

QLabel *label(QWidget *button, const char *name)
{
    // A null button gives a null label, so callers can chain lookups for ids that aren't there.
    return button ? button->findChild<QLabel *>(name) : nullptr;
}

// "text|tooltip" of a button's badge, "hidden" when it is not shown.
QString badge(MainNaviForm &bar, int id)
{
    // Gives "none" when the button or its label is missing, and "hidden" when the label is hidden.
    // Otherwise it gives "text|tooltip", so a badge with no tooltip reads like "9|".
    QLabel *task = label(bar.findButton(id), "labelTask");
    if (!task)
        return QStringLiteral("none");
    if (task->isHidden())
        return QStringLiteral("hidden");
    return task->text() + "|" + task->toolTip();
}

// What a screen reader reads as the button's description.
QString described(QWidget *button)
{
    // Buttons without an accessible interface give a fixed marker rather than an empty string, so
    // they can't pass as "no description".
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    return face ? face->text(QAccessible::Description) : QStringLiteral("no interface");
}

QList<int> announced(const QSignalSpy &spy)
{
    QList<int> ids;
    for (const QList<QVariant> &args : spy)
        ids << (args.at(0).value<const NaviModule *>() ? args.at(0).value<const NaviModule *>()->id : -1);
    return ids;
}

void hover(QWidget *button, bool in)
{
    // Enter and Leave events are sent straight to the button, so hover states can be tested
    // without moving the real mouse.
    QEvent event(in ? QEvent::Enter : QEvent::Leave);
    QCoreApplication::sendEvent(button, &event);
}
} // namespace

// Lets QVariant carry the const NaviModule * that selectChanged passes. The type is registered at
// run time in initTestCase so QSignalSpy can record it.
Q_DECLARE_METATYPE(const NaviModule *)

class TstMainNavi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttonsFollowTheModules();
    void selectMenu_data();
    void selectMenu();
    void findModule();
    void statusOfLabels();
    void keys_data();
    void keys();
    void badges_data();
    void badges();
    void countRequests();
    void pageActionsAskAgain_data();
    void pageActionsAskAgain();

private:
    std::unique_ptr<DemoServer> m_server;
};

void TstMainNavi::initTestCase()
{
    qRegisterMetaType<const NaviModule *>();
    m_server.reset(new DemoServer);
    QVERIFY(m_server->isRunning());
    // Every KivNetwork and MainNaviHelper made in the slots reaches this server through api.base.
    // api.host is the host that pageActionsAskAgain_data treats as its own.
    kivTestSetting("api.base", m_server->baseUrl().toString());
    kivTestSetting("api.host", "oa.navi.test");
}

void TstMainNavi::buttonsFollowTheModules()
{
    MainNaviForm bar;
    const QList<NaviModule> modules = allModules(1);
    bar.setModules(modules);
    QVBoxLayout *layout = bar.findChild<QVBoxLayout *>("layoutNavi");
    QVERIFY(layout);

    // Each top-level button, followed by its hidden sub-module buttons.
    QStringList names;
    // The layout order is the bar's visual order: each top-level button, followed directly by its
    // sub-module buttons.
    for (int i = 0; i < layout->count(); ++i) {
        auto *button = qobject_cast<QAbstractButton *>(layout->itemAt(i)->widget());
        QVERIFY(button);
        // "+" marks a shown button and "-" a hidden one. Sub-modules start hidden because nothing
        // is selected yet.
        names << button->objectName() + (button->isHidden() ? "-" : "+");
        QCOMPARE(button->height(), 50);
        QVERIFY(button->isCheckable());
        // "btnNaviModule_" is 14 characters long, so mid(14) is the id: "btnNaviModule_40001"
        // gives 40001, which must equal the menuId property.
        QCOMPARE(button->property("menuId").toInt(), button->objectName().mid(14).toInt());
    }
    QStringList expected;
    for (const NaviModule &m : modules) {
        expected << QString("btnNaviModule_%1+").arg(m.id);
        for (const NaviModule &s : m.sub_modules)
            expected << QString("btnNaviModule_%1-").arg(s.id);
    }
    QCOMPARE(names, expected);
    QVERIFY(!bar.findButton(70000));
    QCOMPARE(label(bar.findButton(10000), "labelText")->text(), QString("流程"));

    // A second list rebuilds the bar.
    bar.setModules(allModules(2));
    QVERIFY(bar.findButton(70000));
    QVERIFY(!bar.findButton(60000));
    // Retried, because the buttons of the old list needn't be gone at once.
    QTRY_COMPARE(bar.findChildren<MainNaviItemForm *>().size(), layout->count());
}

void TstMainNavi::selectMenu_data()
{
    QTest::addColumn<QList<int>>("selects");
    QTest::addColumn<QList<int>>("announced");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QList<int>>("visible");

    // A sub-module is checked first, so its parent announces it on expanding.
    QTest::newRow("sub-module") << QList<int>{40001} << QList<int>{40001, 40001} << QList<int>{40000, 40001}
                                << QList<int>{40001};
    // A group selected for the first time passes the selection on to its first sub-module, so only
    // 30001 is announced while the group and that entry are checked.
    QTest::newRow("first sub-module the first time")
        << QList<int>{30000} << QList<int>{30001} << QList<int>{30000, 30001} << QList<int>{30001, 30002};
    // 30002 is announced twice, once directly and once by its parent on expanding. 10000 then
    // announces 10001, and 30000 returns to 30002, its last checked entry. 10001 stays checked,
    // while only group 30000's entries remain shown.
    QTest::newRow("last checked one afterwards") << QList<int>{30002, 10000, 30000}
                                                 << QList<int>{30002, 30002, 10001, 30002}
                                                 << QList<int>{10001, 30000, 30002} << QList<int>{30001, 30002};
    QTest::newRow("unknown id") << QList<int>{12345} << QList<int>{} << QList<int>{} << QList<int>{};
    // Selecting the already checked group again announces nothing more.
    QTest::newRow("the checked one again") << QList<int>{30000, 30000} << QList<int>{30001}
                                           << QList<int>{30000, 30001} << QList<int>{30001, 30002};
}

void TstMainNavi::selectMenu()
{
    QFETCH(QList<int>, selects);
    QFETCH(QList<int>, announced);
    QFETCH(QList<int>, checked);
    QFETCH(QList<int>, visible);

    MainNaviForm bar;
    bar.setModules(allModules(1));
    QSignalSpy spy(&bar, &MainNaviForm::selectChanged);
    for (int id : selects)
        bar.selectMenu(id);
    QCOMPARE(::announced(spy), announced);

    QList<int> nowChecked;
    QList<int> nowVisible;
    for (MainNaviItemForm *button : bar.findChildren<MainNaviItemForm *>()) {
        const int id = button->property("menuId").toInt();
        if (button->isChecked())
            nowChecked << id;
        // Top-level ids are multiples of 10000, so this keeps only the sub-module buttons.
        if (id % 10000 && !button->isHidden())
            nowVisible << id;
    }
    // Sorted because the findChildren order isn't the id order the table uses.
    std::sort(nowChecked.begin(), nowChecked.end());
    std::sort(nowVisible.begin(), nowVisible.end());
    QCOMPARE(nowChecked, checked);
    QCOMPARE(nowVisible, visible);
}

void TstMainNavi::findModule()
{
    MainNaviForm bar;
    bar.setModules(allModules(1));
    // Zero and negative ids find nothing.
    QVERIFY(!bar.findModule(0));
    QVERIFY(!bar.findModule(-10000));
    QCOMPARE(bar.findModule(90000)->name, QString("常用工具"));
    QCOMPARE(bar.findModule(90002)->url, QString("/daily_tools/salary/qrcode"));
    QVERIFY(!bar.findModule(90009));
    // 70001 exists only in the role 2 tree, so it isn't found in the role 1 tree.
    QVERIFY(!bar.findModule(70001)); // the family is not there
}

void TstMainNavi::statusOfLabels()
{
    MainNaviForm bar;
    bar.setModules(allModules(1));
    bar.show();
    MainNaviItemForm *messages = bar.findButton(20000);
    QVERIFY(messages);
    // All labels of the button must share one status; if they differ, the result is "mixed", so
    // every comparison also checks that they agree.
    auto statuses = [messages] {
        QSet<QString> values;
        for (QLabel *l : messages->findChildren<QLabel *>())
            values << l->property("status").toString();
        return values.size() == 1 ? *values.begin() : QString("mixed");
    };
    QCOMPARE(statuses(), QString("status-unchecked"));
    QCOMPARE(described(messages), QString());
    bar.setRemind(20000);
    QCOMPARE(statuses(), QString("status-unchecked-remind"));
    QCOMPARE(described(messages), QString("有新消息"));
    // Confirm counts of 1, 1 and 1 give 50000 a badge of 3, the sum of the three. Its description
    // then combines that count with the new-message mark.
    bar.onQcConfirmNumChanged(1, 1, 1);
    bar.findButton(50000)->setRemind();
    QCOMPARE(described(bar.findButton(50000)), QString("3 项待处理，有新消息"));
    hover(messages, true);
    QCOMPARE(statuses(), QString("status-hover-unchecked-remind"));
    // Checking clears the mark.
    bar.selectMenu(20000);
    QCOMPARE(statuses(), QString("status-hover-checked"));
    QCOMPARE(described(messages), QString());
    hover(messages, false);
    QCOMPARE(statuses(), QString("status-checked"));
    // A remind on the checked button is ignored: the status doesn't change and isRemind() stays
    // false.
    bar.setRemind(20000);
    QCOMPARE(statuses(), QString("status-checked"));
    QVERIFY(!messages->isRemind());
    // Disabled outranks checked in the status.
    messages->setEnabled(false);
    QCOMPARE(statuses(), QString("status-disabled"));
    bar.selectMenu(10000);
    bar.setRemind(20000);
    // Once another module is checked, the disabled button can take a remind again.
    QCOMPARE(statuses(), QString("status-disabled-remind"));
}

void TstMainNavi::keys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<int>("focus");
    QTest::addColumn<QList<int>>("announced");
    QTest::addColumn<QList<int>>("visible");

    // The bar opens as the main window leaves it: 流程 checked and open.
    const QList<int> flow{10001, 10002};
    // Each row gives the focused button at the start, the presses in order, the button focused at
    // the end, the announced ids and the sub-modules shown at the end.
    QTest::newRow("down over the open entries") << 10000 << QStringList{"Down", "Down", "Down"} << 30000
                                                << QList<int>{} << flow;
    QTest::newRow("up stops at the top") << 10000 << QStringList{"Up"} << 10000 << QList<int>{} << flow;
    QTest::newRow("down stops at the bottom")
        << 80000 << QStringList{"Down", "Down", "Down", "Down", "Down"} << 90000 << QList<int>{} << flow;
    QTest::newRow("right opens a group and goes in")
        << 30000 << QStringList{"Right"} << 30001 << QList<int>{30001} << QList<int>{30001, 30002};
    QTest::newRow("left closes onto the group") << 30000 << QStringList{"Right", "Down", "Left"} << 30000
                                                << QList<int>{30001} << QList<int>{};
    // Right opens 30000 and enters 30001, announcing it. Down moves to 30002 and Return announces
    // it. Left closes onto 30000, and Right then goes back to 30002, the entry being shown.
    QTest::newRow("right goes back to the entry on show")
        << 30000 << QStringList{"Right", "Down", "Return", "Left", "Right"} << 30002 << QList<int>{30001, 30002}
        << QList<int>{30001, 30002};
    // Left on the open group 10000 closes it, leaving no sub-module shown.
    QTest::newRow("left on the open group") << 10000 << QStringList{"Left"} << 10000 << QList<int>{}
                                            << QList<int>{};
    QTest::newRow("a click opens a closed group again")
        << 10000 << QStringList{"Left", "Click"} << 10000 << QList<int>{} << flow;
    // Left on a closed group does nothing, and 10000's entries stay shown.
    QTest::newRow("left on a closed group") << 90000 << QStringList{"Left"} << 90000 << QList<int>{} << flow;
    QTest::newRow("enter opens a module") << 20000 << QStringList{"Return"} << 20000 << QList<int>{20001}
                                          << QList<int>{20001};
    QTest::newRow("space opens a module") << 40000 << QStringList{"Space"} << 40000 << QList<int>{40001}
                                          << QList<int>{40001};
    // Right on a sub-module is ignored.
    QTest::newRow("right on a sub-module stays") << 10001 << QStringList{"Right"} << 10001 << QList<int>{}
                                                 << flow;
}

void TstMainNavi::keys()
{
    QFETCH(int, start);
    QFETCH(QStringList, presses);
    QFETCH(int, focus);
    QFETCH(QList<int>, announced);
    QFETCH(QList<int>, visible);

    MainNaviForm bar;
    bar.setModules(allModules(1));
    // 10000 is selected and open first, matching the rows' starting state.
    bar.selectMenu(10000);
    bar.show();
    bar.activateWindow();
    // Key events reach the focus widget only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    bar.findButton(start)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), bar.findButton(start));

    QSignalSpy spy(&bar, &MainNaviForm::selectChanged);
    const QMap<QString, Qt::Key> keyOf{{"Down", Qt::Key_Down},     {"Up", Qt::Key_Up},
                                        {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},
                                        {"Return", Qt::Key_Return}, {"Space", Qt::Key_Space}};
    for (const QString &press : presses) {
        // Each press goes to whichever button holds the focus by then, so the moves build on each
        // other.
        auto *button = qobject_cast<MainNaviItemForm *>(QApplication::focusWidget());
        QVERIFY(button);
        if (press == "Click")
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(button, keyOf.value(press));
    }
    QCOMPARE(::announced(spy), announced);
    QCOMPARE(QApplication::focusWidget(), bar.findButton(focus));
    QList<int> nowVisible;
    for (MainNaviItemForm *button : bar.buttons()) {
        const int id = button->property("menuId").toInt();
        if (id % 10000 && !button->isHidden())
            nowVisible << id;
        // each one a Tab stop still, whichever took the keyboard
        QCOMPARE(button->focusPolicy(), Qt::TabFocus);
    }
    QCOMPARE(nowVisible, visible);
}

void TstMainNavi::badges_data()
{
    QTest::addColumn<int>("qcRole");
    QTest::addColumn<QList<int>>("confirm");
    QTest::addColumn<QList<int>>("unfinished");
    QTest::addColumn<QStringList>("expected"); // id=badge

    // A parent badge shows the sum of its entries: 3+5+1 gives 50000 a 9, and 12+7+2 gives 60000 a
    // 21. Counts up to 99 carry no tooltip.
    QTest::newRow("counts") << 1 << QList<int>{3, 5, 1} << QList<int>{12, 7, 2}
                            << QStringList{"50000=9|", "50001=3|", "50002=5|", "50003=1|", "60000=21|",
                                           "60001=12|", "60002=7|", "60003=2|"};
    // 100 shows "99+" with the full number as its tooltip. The parent sums to 100+0+99=199 and so
    // reads "99+|199". A zero hides the badge, and 99 shows as is.
    QTest::newRow("above 99") << 1 << QList<int>{100, 0, 99} << QList<int>{0, 0, 0}
                              << QStringList{"50000=99+|199", "50001=99+|100", "50002=hidden", "50003=99|",
                                             "60000=hidden", "60001=hidden"};
    // With role 2 the unfinished counts go to the 70000 family (4+0+1 gives 5 on 70000), 60000 has
    // no button, and the all-zero confirm counts hide 50000.
    QTest::newRow("review family") << 2 << QList<int>{0, 0, 0} << QList<int>{4, 0, 1}
                                   << QStringList{"50000=hidden", "70000=5|", "70001=4|", "70002=hidden",
                                                  "70003=1|", "60000=none"};
}

void TstMainNavi::badges()
{
    QFETCH(int, qcRole);
    QFETCH(QList<int>, confirm);
    QFETCH(QList<int>, unfinished);
    QFETCH(QStringList, expected);

    MainNaviForm bar;
    bar.setModules(allModules(qcRole));
    bar.onQcConfirmNumChanged(confirm[0], confirm[1], confirm[2]);
    bar.onQcUnfinishedNumChanged(unfinished[0], unfinished[1], unfinished[2]);
    for (const QString &pair : expected) {
        const int id = pair.section('=', 0, 0).toInt();
        const QString shown = pair.section('=', 1);
        QCOMPARE(badge(bar, id), shown);
        // a screen reader hears the whole number with the button's name
        if (shown == "none")
            continue;
        // The number read out is the tooltip when there is one, otherwise the badge text:
        // "99+|199" is described as 199 and "5|" as 5. A hidden badge gives no description.
        const QString number = shown == "hidden" ? QString() : shown.section('|', 1).isEmpty()
                                                                  ? shown.section('|', 0, 0)
                                                                  : shown.section('|', 1);
        QCOMPARE(described(bar.findButton(id)), number.isEmpty() ? QString() : number + " 项待处理");
    }
}

void TstMainNavi::countRequests()
{
    KivNetwork network("pavik test");
    MainNaviHelper helper(&network);
    QSignalSpy confirm(&helper, &MainNaviHelper::qcConfirmNumChanged);
    QSignalSpy unfinished(&helper, &MainNaviHelper::qcUnfinishedNumChanged);
    m_server->clearRequests();
    // The two counts are asked for together, each under its own request id.
    helper.requestConfirmCount();
    helper.requestQcCount();
    // A positive id marks a request still in flight. It is set back to -1 once its answer has been
    // taken.
    QVERIFY(helper.confirmRequestId() > 0);
    QVERIFY(helper.qcRequestId() > 0);
    QTRY_COMPARE(confirm.size(), 1);
    QTRY_COMPARE(unfinished.size(), 1);
    QCOMPARE(confirm.first(), (QList<QVariant>{3, 5, 1}));
    QCOMPARE(unfinished.first(), (QList<QVariant>{12, 7, 2}));
    QCOMPARE(helper.confirmRequestId(), -1);
    QCOMPARE(helper.qcRequestId(), -1);

    const QJsonArray sent = m_server->requests("/api/oat/qchw/confirmcount");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().toObject().value("method").toString(), QString("POST"));
    // The confirm count is posted with the counselor_id field alone.
    QCOMPARE(DemoServer::fieldNames(sent.first().toObject()), QStringList{"counselor_id"});
    QCOMPARE(m_server->requests("/api/oat/qchw/qccount").size(), 1);

    // Replies of other requests on the same queue are not taken.
    const int other = network.post(m_server->url("/api/oat/qchw/qccount").toString(),
                                   KivNetwork::Params{{"counselor_id", 1}});
    QSignalSpy replies(&network, &KivNetwork::httpRawReply);
    QTRY_COMPARE(replies.size(), 1);
    QCOMPARE(replies.first().at(1).toInt(), other);
    QCOMPARE(unfinished.size(), 1);
}

void TstMainNavi::pageActionsAskAgain_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("asks");

    const QString root = "https://oa.navi.test";
    // Only a 200 reply to a plain action URL on api.host asks again. A mark refreshes the QC
    // count, while applyrecheck and confirmqc refresh the confirm count.
    QTest::newRow("mark") << root + "/api/oat/qchw/mark" << 200 << "/api/oat/qchw/qccount";
    QTest::newRow("apply recheck") << root + "/api/oat/qchw/applyrecheck" << 200 << "/api/oat/qchw/confirmcount";
    QTest::newRow("confirm") << root + "/api/oat/qchw/confirmqc" << 200 << "/api/oat/qchw/confirmcount";
    // A query string, another host, a count path or a non-200 status starts no request.
    QTest::newRow("with a query") << root + "/api/oat/qchw/mark?id=1" << 200 << "";
    QTest::newRow("other host") << "https://other.test/api/oat/qchw/mark" << 200 << "";
    QTest::newRow("other path") << root + "/api/oat/qchw/qccount" << 200 << "";
    QTest::newRow("no answer") << root + "/api/oat/qchw/mark" << 502 << "";
}

void TstMainNavi::pageActionsAskAgain()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QString, asks);

    KivNetwork network("pavik test");
    MainNaviHelper helper(&network);
    EngineResourceRequest request;
    request.method = "POST";
    request.url = url;
    EngineResourceResponse response;
    response.status = status;
    // The first argument is null because onResponse reads only the request and the response here.
    helper.onResponse(nullptr, request, response);
    if (asks.isEmpty()) {
        QCOMPARE(helper.confirmRequestId(), -1);
        QCOMPARE(helper.qcRequestId(), -1);
        return;
    }
    m_server->clearRequests();
    // Which request id must be pending depends on which count the action asks for.
    QVERIFY((asks.endsWith("qccount") ? helper.qcRequestId() : helper.confirmRequestId()) > 0);
    QTRY_COMPARE(m_server->requests(asks).size(), 1);
}

KIV_TEST_APP_MAIN(TstMainNavi)
#include "tst_mainnavi.moc"
