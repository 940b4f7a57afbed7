/*
 * Checks the usage records LogsHelper produces against what a local LogCollector receives.
 * Display, operation and request records each arrive on their own path, wrapped in an envelope of
 * application, device and signed-in-teacher fields. initTestCase starts the collector and opens
 * the database once. next() hands out received records in order, so each slot must consume exactly
 * the records it causes. main builds and initialises the Application before running the tests.
 */
#include "Application.h"
#include "Database.h"
#include "KivAppInfo.h"
#include "LogCollector.h"
#include "LogDatabaseManager.h"
#include "LogsHelper.h"
#include "Login.h"
#include "UserInfo.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// A form of the question desk as the logs see it.
class ListForm : public QWidget
{
    Q_OBJECT

public:
    // The object names follow the on_<object>_<signal> pattern of the slots below, and that match
    // decides whether a button's clicks are logged.
    ListForm()
    {
        setObjectName(QStringLiteral("QuestionListForm"));
        take = new QPushButton(this);
        take->setObjectName(QStringLiteral("btnTakeOrder"));
        fresh = new QPushButton(this);
        fresh->setObjectName(QStringLiteral("btnFresh"));
        fresh->setCheckable(true);
        // This button has no name, so it can only match the slot for an empty name.
        unnamed = new QPushButton(this);
    }
    QPushButton *take;
    QPushButton *fresh;
    QPushButton *unnamed;

private slots:
    void on_btnTakeOrder_clicked() {}
    void on_btnFresh_toggled(bool) {}
    void on__clicked() {}
};

class TstLogRecords : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LogCollector m_collector;
    // Counts the collector's records that earlier calls of next() have already consumed.
    int m_seen = 0;

    // The next record to arrive at a path, ignoring the ones seen before.
    QJsonObject next(const QString &path)
    {
        QList<QJsonObject> all;
        // Waits up to 5 seconds for a record beyond those already seen. On timeout it returns an
        // empty object, so the caller's comparisons fail.
        if (!QTest::qWaitFor([&] { return (all = m_collector.records()).size() > m_seen; }, 5000))
            return QJsonObject();
        const QJsonObject r = all.at(m_seen++);
        for (const LogCollector::Batch &b : m_collector.batches()) {
            for (const QJsonValue &v : b.records) {
                // A record found in a batch sent to another path comes back as an object holding
                // only that path, so the field checks fail and show the path.
                if (v.toObject() == r && b.path != path)
                    return QJsonObject{{QStringLiteral("wrong path"), b.path}};
            }
        }
        return r;
    }

    static QJsonObject data(const QJsonObject &record) { return record.value(QStringLiteral("data")).toObject(); }

private slots:
    void initTestCase()
    {
        m_collector.configure();
        QVERIFY(m_collector.start());
        // The database is opened on a file in the temporary folder, so the run leaves no database
        // behind.
        Database::instance(m_dir.filePath(QStringLiteral("pavik_1.1.db")));
        LogDatabaseManager::instance()->setUploadInterval(10);
    }

    void showRecords()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("MainWindow"));
        window.resize(800, 600);
        LogsHelper().logDisplay(&window);
        QJsonObject r = next(QStringLiteral("/appid/a.gif"));
        QCOMPARE(r.value(QStringLiteral("pageid")).toString(), QStringLiteral("MainWindow"));
        QCOMPARE(data(r).value(QStringLiteral("wid")).toInt(), 200);
        QCOMPARE(data(r).value(QStringLiteral("businessid")).toString(), QStringLiteral("oa_pavik"));
        // A display record gives height then width, 600*800 for an 800 by 600 window. The type 0
        // record below gives width then height.
        QCOMPARE(data(r).value(QStringLiteral("screen_solution")).toString(), QStringLiteral("600*800"));
        QVERIFY(data(r).value(QStringLiteral("dpi")).toDouble() > 0);
        QVERIFY(r.value(QStringLiteral("clits")).toString().toLongLong() > 0);

        LogsHelper().log(QVariantMap(), 0, QStringLiteral("MainWindow"), &window);
        r = next(QStringLiteral("/appid/a.gif"));
        QCOMPARE(data(r).value(QStringLiteral("screen_solution")).toString(), QStringLiteral("800*600"));
        QCOMPARE(data(r).value(QStringLiteral("wid")).toInt(), 200);
    }

    void envelopeFollowsTheSignedInTeacher()
    {
        QWidget w;
        // Logs a type 1 record with its own wid and no page name.
        LogsHelper().log({{QStringLiteral("wid"), 1234}}, 1, QString(), &w);
        QJsonObject r = next(QStringLiteral("/appid/b.gif"));
        QCOMPARE(r.value(QStringLiteral("appid")).toInt(), 5368824);
        QCOMPARE(r.value(QStringLiteral("clientid")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("devid")).toInt(), 9);
        QCOMPARE(r.value(QStringLiteral("version")).toString(), QStringLiteral("4.4.5"));
        // With no teacher signed in, the session, id and user fields are empty strings but still
        // present.
        QCOMPARE(r.value(QStringLiteral("sessid")), QJsonValue(QString()));
        QCOMPARE(r.value(QStringLiteral("kivid")), QJsonValue(QString()));
        QVERIFY(r.value(QStringLiteral("os")).isString());
        QVERIFY(r.value(QStringLiteral("mac")).isString());
        QVERIFY(r.value(QStringLiteral("timestamp")).toString().toLongLong() > 0);
        QCOMPARE(r.value(QStringLiteral("user_name")).toString(), QString());
        QCOMPARE(r.value(QStringLiteral("userid")).toString(), QString());
        QCOMPARE(data(r).value(QStringLiteral("businessid")).toString(), QStringLiteral("oa_pavik"));
        QCOMPARE(data(r).value(QStringLiteral("type")).toString(), QStringLiteral("clicked"));
        // the envelope's fields and the record's own, nothing more: the
        // collector reads records of exactly this form
        QStringList keys = r.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"appid", "clientid", "data", "devid", "kivid", "mac", "os", "pageid", "sessid",
                                    "timestamp", "user_name", "userid", "version"}));

        static Login login(nullptr); // lives for the whole run, as in the program
        login.userInfo()->teacherId = 77;
        login.userInfo()->loginName = QStringLiteral("wangxiaowen");
        // Once the Login is set as user info, later envelopes carry its login name and its teacher
        // id as text.
        QVERIFY(Application::instance()->setUserInfo(&login));
        LogsHelper().log({{QStringLiteral("businessid"), QStringLiteral("oa_own")}}, 1, QString(), &w);
        r = next(QStringLiteral("/appid/b.gif"));
        QCOMPARE(r.value(QStringLiteral("user_name")).toString(), QStringLiteral("wangxiaowen"));
        QCOMPARE(r.value(QStringLiteral("userid")).toString(), QStringLiteral("77"));
        // A businessid given in the record's own data replaces the default.
        QCOMPARE(data(r).value(QStringLiteral("businessid")).toString(), QStringLiteral("oa_own"));
        login.userInfo()->teacherId = -1; // signed out again
    }

    void clicksOfBoundForms()
    {
        ListForm form;
        LogsHelper().bindOperationLogs(&form, {}, QString());
        form.take->click();
        QJsonObject r = next(QStringLiteral("/appid/b.gif"));
        QCOMPARE(r.value(QStringLiteral("pageid")).toString(), QStringLiteral("QuestionListForm"));
        // The wid and businessid come from the form name together with the button name.
        QCOMPARE(data(r).value(QStringLiteral("wid")).toInt(), 5009);
        QCOMPARE(data(r).value(QStringLiteral("name")).toString(), QStringLiteral("btnTakeOrder"));
        QCOMPARE(data(r).value(QStringLiteral("type")).toString(), QStringLiteral("clicked"));
        QCOMPARE(data(r).value(QStringLiteral("businessid")).toString(), QStringLiteral("oa_question"));

        form.fresh->click(); // only a toggled slot: not logged
        // The unnamed button matches no named slot, so its click is not logged either.
        form.unnamed->click();
        QTest::qWait(100);
        // No record may arrive beyond those already consumed.
        QCOMPARE(m_collector.records().size(), m_seen);
    }

    void businessIdsByPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("wid");
        QTest::addColumn<QString>("businessId");
        QTest::newRow("qc") << "QcTaskDetailForm" << "submitBtn" << 8001 << "oa_qc";
        QTest::newRow("call") << "OfflineStuForm" << "btnDial" << 9002 << "oa_call";
        // A page with no entry gets wid 0 and the default business id.
        QTest::newRow("no page") << "SomethingElse" << "btnDial" << 0 << "oa_pavik";
    }

    void businessIdsByPage()
    {
        QFETCH(QString, page);
        QFETCH(QString, object);
        QFETCH(int, wid);
        QFETCH(QString, businessId);
        QWidget form;
        form.setObjectName(page);
        QPushButton button(&form);
        button.setObjectName(object);
        // The button's parent supplies the page name, and the button's own name the object.
        LogsHelper().log(QVariantMap(), 1, QString(), &button);
        const QJsonObject r = next(QStringLiteral("/appid/b.gif"));
        QCOMPARE(data(r).value(QStringLiteral("wid")).toInt(), wid);
        QCOMPARE(data(r).value(QStringLiteral("businessid")).toString(), businessId);
    }

    void networkRecordWithoutBusinessId()
    {
        // A request record with no business id of its own gets the default one and is logged at
        // debug level.
        LogsHelper().logRequest(QStringLiteral("https://x/api"), QStringLiteral("Req_1"), QStringLiteral("get"),
                                QJsonObject(), QString());
        const QJsonObject r = next(QStringLiteral("/appid/c.gif"));
        QCOMPARE(data(r).value(QStringLiteral("businessid")).toString(), QStringLiteral("oa_pavik"));
        QCOMPARE(r.value(QStringLiteral("log_level")).toString(), QStringLiteral("debug"));
    }
};

// Uses its own main because the tests need an Application initialised with its app info before
// they run.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    // The user data folder and its settings file, with app.multi set to 0, are written before
    // init. The run stops with 1 if the file cannot be written.
    QDir().mkpath(app.userDataDir());
    QFile ini(app.userDataDir() + QStringLiteral("/pavik.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[app]\napp.multi=0\n");
    ini.close();
    // The application id given here is the appid the envelopes carry, and the first three parts of
    // this version become their version.
    KivAppInfo info(QStringLiteral("pavik"), QStringLiteral("4.4.5.0"), 5368824, QString(), 0, QString(), QString());
    // init is called through KivApp explicitly, and any non-zero result ends the run with 1.
    if (app.KivApp::init(&info) != 0)
        return 1;
    TstLogRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logrecords.moc"
