#include "HttpFixture.h"
#include "KivTestApp.h"
#include "KivNetwork.h"
#include "Login.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
struct LoginResult {
    int count = 0;
    bool ok = false;
    QString error;
    const UserInfo *user = nullptr;
    const QList<NaviModule> *modules = nullptr;
};

struct VersionResult {
    int count = 0;
    bool ok = false;
    QString error;
    QString version;
    QString url;
};

// "10000(10001 10002) 30000 ..." for a module list.
QString describe(const QList<NaviModule> &modules)
{
    QStringList parts;
    for (const NaviModule &m : modules) {
        QString part = QString::number(m.id);
        if (m.id == 10000) {
            QStringList subs;
            for (const NaviModule &s : m.sub_modules)
                subs << QString::number(s.id);
            part += "(" + subs.join(' ') + ")";
        }
        parts << part;
    }
    return parts.join(' ');
}

QByteArray md5(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
}
} // namespace

class TstLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roleFilter_data();
    void roleFilter();
    void userFields();
    void tokenFromUrl_data();
    void tokenFromUrl();
    void passwordSignIn_data();
    void passwordSignIn();
    void tokenSignIn();
    void rejectedSignIns_data();
    void rejectedSignIns();
    void versionCheck_data();
    void versionCheck();
    void refusals();

private:
    void watch(Login &login);
    HttpFixture m_server;
    QJsonArray m_versions;
    LoginResult m_login;
    VersionResult m_version;
};

void TstLogin::watch(Login &login)
{
    m_login = LoginResult();
    m_version = VersionResult();
    connect(&login, &Login::loginFinished, this,
            [this](bool ok, const QString &error, const UserInfo *user,
                   const QList<NaviModule> *modules) {
                ++m_login.count;
                m_login.ok = ok;
                m_login.error = error;
                m_login.user = user;
                m_login.modules = modules;
            });
    connect(&login, &Login::checkVersionFinished, this,
            [this](bool ok, const QString &error, const VersionInfo *info) {
                ++m_version.count;
                m_version.ok = ok;
                m_version.error = error;
                if (info) {
                    m_version.version = info->version.toString();
                    m_version.url = info->http_url;
                }
            });
}

void TstLogin::initTestCase()
{
    QJsonObject teacher{{"teacherId", "1001"}, {"name_chinese", "张老师"}, {"phone", "13800000000"},
                        {"apiKey", "key-1001"}, {"qc_role_id", "1"}, {"counselor_role_id", 3},
                        {"team_manage_auth", 1}, {"onlineInfo", "矩阵已登录"}};
    QJsonObject numeric = teacher;
    numeric.insert("teacherId", 1002);
    const QByteArray ok = QJsonDocument(QJsonObject{{"status", true}, {"msg", "登录成功"},
                                                    {"data", teacher}}).toJson();
    const QByteArray bad = QJsonDocument(QJsonObject{{"status", true}, {"data", numeric}}).toJson();
    const QByteArray wrong = QJsonDocument(QJsonObject{{"status", false},
                                                       {"msg", "用户名或密码错误"}}).toJson();
    m_server.post("/api/oas/login/login", [=](const httplib::Request &req, httplib::Response &res) {
        const std::string user = req.get_param_value("username");
        const std::string token = req.get_param_value("token");
        QByteArray reply = wrong;
        if (req.get_param_value("device") == "1") {
            if (!token.empty())
                reply = token == "tok-1001" ? ok : wrong;
            else if (req.get_param_value("password") == md5("密码 pass1").toStdString())
                reply = user == "zhang" ? ok : user == "numeric" ? bad : wrong;
        }
        res.set_content(reply.toStdString(), "application/json");
    });
    m_server.post("/api/rurudi/versionrecord/fullsearch",
                  [this](const httplib::Request &req, httplib::Response &res) {
                      if (req.get_param_value("offset") != "10") {
                          res.status = 400;
                          return;
                      }
                      const QJsonObject reply{{"stat", 1},
                                              {"data", QJsonObject{{"data", m_versions}}}};
                      res.set_content(QJsonDocument(reply).toJson().toStdString(),
                                      "application/json");
                  });
    QVERIFY(m_server.start());
    kivTestSetting("api.base", m_server.url("/"));
}

void TstLogin::roleFilter_data()
{
    QTest::addColumn<int>("counselor");
    QTest::addColumn<int>("qc");
    QTest::addColumn<int>("team");
    QTest::addColumn<QString>("modules");
    QTest::newRow("plain teacher") << 1 << 0 << 0 << "10000(10001) 30000 20000 40000 50000 90000";
    QTest::newRow("counselor 3, reviewer, team")
        << 3 << 2 << 1 << "10000(10001 10002) 30000 20000 40000 80000 50000 70000 90000";
    QTest::newRow("counselor 2, checker")
        << 2 << 1 << 0 << "10000(10001 10002) 30000 20000 40000 50000 60000 90000";
    QTest::newRow("other qc role keeps both")
        << 0 << 5 << 2 << "10000(10001) 30000 20000 40000 50000 60000 70000 90000";
}

void TstLogin::roleFilter()
{
    QFETCH(int, counselor);
    QFETCH(int, qc);
    QFETCH(int, team);
    QFETCH(QString, modules);
    UserInfo user;
    user.counselor_role_id = counselor;
    user.qc_role_id = qc;
    user.team_manage_auth = team;
    const QList<NaviModule> list = Login::filterModules(user);
    QCOMPARE(describe(list), modules);
    QCOMPARE(list.first().name, QString("流程"));
    QCOMPARE(list.first().url, QString());
    QCOMPARE(list.first().sub_modules.first().url, QString("/process/process/index"));
    QCOMPARE(list.last().sub_modules.last().name, QString("工资条"));
}

void TstLogin::userFields()
{
    UserInfo user;
    user.loginName = "kept";
    user.matrixDataLoaded = true;
    user.fromJson(QJsonObject{{"teacherId", "42.9"}, {"answering_status", "2"},
                              {"qc_role_id", 1}, {"team_manage_auth", 1.0},
                              {"name_chinese", "李"}, {"alias", 7}, {"onlineInfo", "已登录"}});
    QCOMPARE(user.teacherId, 42);
    QCOMPARE(user.answering_status, 2);
    QCOMPARE(user.qc_role_id, 0);   // a number where text is expected
    QCOMPARE(user.team_manage_auth, 1);
    QCOMPARE(user.name_chinese, QString("李"));
    QCOMPARE(user.alias, QString());
    QVERIFY(!user.onlineInfoEmpty);
    QVERIFY(user.matrixLoggedIn);

    user.fromJson(QJsonObject{{"teacherId", 42}});
    QCOMPARE(user.teacherId, -1);
    QCOMPARE(user.name_chinese, QString());
    QVERIFY(user.onlineInfoEmpty);
    QVERIFY(!user.matrixLoggedIn);
    QCOMPARE(user.loginName, QString("kept"));
    QVERIFY(user.matrixDataLoaded);
}

void TstLogin::tokenFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("token");
    QTest::newRow("last") << "https://h/api/login?token=abc" << "abc";
    QTest::newRow("more params") << "https://h/api/login?token=abc&from=scan&x=1" << "abc";
    QTest::newRow("fragment") << "https://h/api/login?token=a%2Bb#top" << "a%2Bb";
    QTest::newRow("absent") << "https://h/api/login?code=abc" << "";
    QTest::newRow("at start") << "token=abc" << "";
}

void TstLogin::tokenFromUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, token);
    QCOMPARE(Login::tokenFromUrl(url), token);
}

void TstLogin::passwordSignIn_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("remember") << true;
    QTest::newRow("forget") << false;
}

void TstLogin::passwordSignIn()
{
    QFETCH(bool, remember);
    KivConfig *config = KivApp::instance()->config();
    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    login.setRemember(remember);
    QCOMPARE(login.login("zhang", "密码 pass1"), 0);
    QTRY_COMPARE(m_login.count, 1);
    QVERIFY2(m_login.ok, qPrintable(m_login.error));
    QCOMPARE(m_login.error, QString("登录成功"));
    QCOMPARE(m_login.user, login.userInfo());
    QCOMPARE(m_login.user->teacherId, 1001);
    QCOMPARE(m_login.user->loginName, QString("zhang"));
    QCOMPARE(m_login.user->name_chinese, QString("张老师"));
    QVERIFY(m_login.user->matrixLoggedIn);
    QCOMPARE(describe(*m_login.modules),
             QString("10000(10001 10002) 30000 20000 40000 80000 50000 60000 90000"));

    QCOMPARE(config->value("login.username", QString()), QString("zhang"));
    QCOMPARE(config->value("login.remember", QString()), QString(remember ? "1" : "0"));
    QCOMPARE(config->value("login.password", QString(), true),
             remember ? QString("密码 pass1") : QString());

    // What was kept is what the next start offers.
    Login next(&network);
    QCOMPARE(next.username(), QString("zhang"));
    QCOMPARE(next.isRemember(), remember);
    QCOMPARE(next.password(), remember ? QString("密码 pass1") : QString());
}

void TstLogin::tokenSignIn()
{
    KivConfig *config = KivApp::instance()->config();
    config->setValue("login.username", "someone");
    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    QCOMPARE(login.loginByToken(m_server.url("/api/login?token=tok-1001&state=1#x")), 0);
    QTRY_COMPARE(m_login.count, 1);
    QVERIFY2(m_login.ok, qPrintable(m_login.error));
    QCOMPARE(m_login.user->teacherId, 1001);
    QCOMPARE(m_login.user->loginName, QString());
    QCOMPARE(config->value("login.username", QString()), QString("someone"));
    QCOMPARE(m_server.requests().last().body, QByteArray("token=tok-1001&device=1"));
}

void TstLogin::rejectedSignIns_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    QTest::newRow("teacherId as number") << "numeric" << "密码 pass1" << "Error data!";
    QTest::newRow("wrong password") << "zhang" << "密码" << "用户名或密码错误";
}

void TstLogin::rejectedSignIns()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, error);
    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    QCOMPARE(login.login(account, password), 0);
    QTRY_COMPARE(m_login.count, 1);
    QVERIFY(!m_login.ok);
    QCOMPARE(m_login.error, error);
    QVERIFY(!m_login.user);
    QVERIFY(login.naviModules()->isEmpty());
    // The finished request no longer blocks the next one.
    QCOMPARE(login.checkVersion(), 0);
}

void TstLogin::versionCheck_data()
{
    QTest::addColumn<QJsonArray>("versions");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("version");
    const QJsonObject mac{{"sys_type", "mac"}, {"version_code", "9.9.9.9"}};
    const QJsonObject win{{"sys_type", "win"}, {"version_code", "4.4.6.2"},
                          {"http_url", "http://d.example/setup.exe"}, {"optional", 1}};
    QTest::newRow("win entry") << QJsonArray{mac, win} << true << "4.4.6.2";
    QTest::newRow("no win entry") << QJsonArray{mac} << false << "";
    QTest::newRow("empty list") << QJsonArray{} << false << "";
}

void TstLogin::versionCheck()
{
    QFETCH(QJsonArray, versions);
    QFETCH(bool, ok);
    QFETCH(QString, version);
    m_versions = versions;
    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    QCOMPARE(login.checkVersion(), 0);
    QTRY_COMPARE(m_version.count, 1);
    QCOMPARE(m_version.ok, ok);
    QCOMPARE(m_version.version, version);
    QCOMPARE(m_version.error, ok ? QString() : QString("未知版本"));
    if (ok)
        QCOMPARE(m_version.url, QString("http://d.example/setup.exe"));
}

void TstLogin::refusals()
{
    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    QCOMPARE(login.login("", "x"), -1);
    QCOMPARE(login.login("x", ""), -1);
    QCOMPARE(login.loginByToken(""), -1);
    QCOMPARE(login.checkVersion(), 0);
    QCOMPARE(login.checkVersion(), -1);
    QCOMPARE(login.login("zhang", "x"), -1);
    QCOMPARE(login.loginByToken("http://h/?token=t"), -1);
    QTRY_COMPARE(m_version.count, 1);

    Login offline(nullptr);
    QCOMPARE(offline.checkVersion(), -3);
    QCOMPARE(offline.login("zhang", "x"), -3);
}

KIV_TEST_APP_MAIN(TstLogin)

#include "tst_login.moc"
