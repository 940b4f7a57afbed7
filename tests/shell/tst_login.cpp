/*
 * Tests sign-in and version checking against a local demo server that serves a copy of the demo
 * school's data. initTestCase writes that copy with one extra account, starts the shared server
 * and points the api.base setting at it. Each network test then builds a Login, hooks its finished
 * signals through watch, and compares what arrives with the requests the server recorded. Module
 * filtering, user parsing and token extraction are tested directly, without the network. watch
 * resets the shared LoginResult and VersionResult, so it has to be called before each request
 * whose outcome is read.
 */
#include "DemoServer.h"
#include "KivTestApp.h"
#include "KivNetwork.h"
#include "Login.h"
#include "SearchItem.h"
#include "VersionInfo.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Last values delivered by loginFinished, with count telling how many times it fired; the pointers
// are the ones the Login hands out and are only compared, never freed here.
struct LoginResult {
    int count = 0;
    bool ok = false;
    QString error;
    const UserInfo *user = nullptr;
    const QList<NaviModule> *modules = nullptr;
};

// Last values delivered by checkVersionFinished; version and url stay empty when no info was
// passed.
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
        // Only module 10000 lists its sub-module ids, in parentheses; every other module shows
        // just its own id.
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

QString md5(const QString &text)
{
    // Lower-case hex digest of the UTF-8 bytes, the form the sign-in request is expected to carry
    // as its password.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A copy of the demo school's data whose school record is changed by edit.
bool writeSchool(const QTemporaryDir &dir, const std::function<void(QJsonObject &)> &edit)
{
    QFile in(KIV_DEMO_DATA "/school.json");
    // Fails if the source school cannot be read or questions.json cannot be copied; QFile::copy
    // does not overwrite, so each directory takes one call.
    if (!in.open(QIODevice::ReadOnly)
        || !QFile::copy(KIV_DEMO_DATA "/questions.json", dir.filePath("questions.json")))
        return false;
    QJsonObject school = QJsonDocument::fromJson(in.readAll()).object();
    edit(school);
    QFile out(dir.filePath("school.json"));
    // False when the file cannot be opened or nothing was written.
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(school).toJson()) > 0;
}

QStringList formOf(const QJsonObject &request)
{
    // The recorded request keeps its form as an array of [name, value] pairs, and each becomes
    // "name=value" in the order sent, so the comparisons also check field order; [["device","1"]]
    // gives "device=1".
    QStringList fields;
    for (const QJsonValue &pair : request.value("form").toArray())
        fields << pair.toArray().at(0).toString() + "=" + pair.toArray().at(1).toString();
    return fields;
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
    void numbersThatDoNotFit_data();
    void numbersThatDoNotFit();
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
    // Holds the data behind m_server for the whole run.
    QTemporaryDir m_data;
    std::unique_ptr<DemoServer> m_server;
    LoginResult m_login;
    VersionResult m_version;
};

void TstLogin::watch(Login &login)
{
    // Reset first so that a count of 1 later reflects this Login alone; connections to earlier
    // Login objects ended when those objects were destroyed.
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
    // The demo school, with one more account whose teacher id comes as a
    // number instead of text.
    QVERIFY(writeSchool(m_data, [](QJsonObject &school) {
        // The new account copies the first one, password included, and changes only its teacher
        // id, username and token.
        QJsonArray accounts = school.value("accounts").toArray();
        QJsonObject numeric = accounts.first().toObject();
        QJsonObject user = numeric.value("user").toObject();
        user.insert("teacherId", 10099);
        numeric.insert("user", user);
        numeric.insert("username", "numeric");
        numeric.insert("token", "qr-numeric");
        accounts.append(numeric);
        school.insert("accounts", accounts);
    }));
    m_server.reset(new DemoServer(m_data.path()));
    QVERIFY(m_server->isRunning());
    // Every Login created afterwards reaches this server through the api.base setting.
    kivTestSetting("api.base", m_server->baseUrl().toString());
}

void TstLogin::roleFilter_data()
{
    // Each row gives the counselor, qc and team values and the module ids expected; for example
    // counselor 3, qc 2 and team 1 add sub-module 10002 and modules 80000 and 70000 but leave out
    // 60000.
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
    // Names and urls checked on the first and last entries show the fixed module table comes
    // through unchanged, whatever the roles.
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
    // teacherId and answering_status are read from text ("42.9" gives 42), qc_role_id given as a
    // number is not taken, team_manage_auth accepts a number, and a numeric alias is ignored.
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

    // The fields shown are reset by the second parse: a numeric teacherId gives -1 and absent
    // fields return to empty, while loginName and matrixDataLoaded keep the values set before any
    // parse.
    user.fromJson(QJsonObject{{"teacherId", 42}});
    QCOMPARE(user.teacherId, -1);
    QCOMPARE(user.name_chinese, QString());
    QVERIFY(user.onlineInfoEmpty);
    QVERIFY(!user.matrixLoggedIn);
    QCOMPARE(user.loginName, QString("kept"));
    QVERIFY(user.matrixDataLoaded);
}

static QJsonObject corpusReply(const char *name)
{
    // A missing or unreadable file gives an empty object, which numbersThatDoNotFit rejects
    // through its isEmpty check.
    QFile f(QStringLiteral(KIV_SOURCE_DIR "/fuzz/corpus/login_reply/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

void TstLogin::numbersThatDoNotFit_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::newRow("teacherId 1e20") << corpusReply("userinfo_teacherId_1e20.json").value("data").toObject();
    QTest::newRow("team_manage_auth 1e20") << corpusReply("userinfo_team_manage_auth_1e20.json").value("data").toObject();
    // -1e300 and the text "3e9" both lie outside the int range, so these rows must be refused just
    // like the 1e20 files.
    QTest::newRow("counselor_role_id -1e300") << QJsonObject{{"teacherId", "5"}, {"counselor_role_id", -1e300}};
    QTest::newRow("qc_role_id 3e9") << QJsonObject{{"teacherId", "5"}, {"qc_role_id", "3e9"}};
}

void TstLogin::numbersThatDoNotFit()
{
    // the reply is malformed: the sign-in takes it as an unreadable answer
    QFETCH(QJsonObject, data);
    QVERIFY(!data.isEmpty());
    UserInfo user;
    QVERIFY(!user.fromJson(data));
    // The same object still parses a good reply after a refused one.
    QVERIFY(user.fromJson(QJsonObject{{"teacherId", "5"}, {"team_manage_auth", 2}}));
    QCOMPARE(user.team_manage_auth, 2);

    // The version entry sits at data.data[0] of the saved reply.
    const QJsonObject entry = corpusReply("versioninfo_optional_1e20.json")
                                  .value("data").toObject().value("data").toArray().first().toObject();
    VersionInfo version;
    QVERIFY(!version.fromJson(entry));

    // ids of modules and search results: one that does not fit names nothing
    NaviModule module;
    module.fromJson(QJsonObject{{"id", 1e20}, {"sub_modules", QJsonArray{QJsonObject{{"id", -1e300}}}}});
    // An out-of-range id becomes 0 instead of failing the module, and the nested sub-module
    // follows the same rule.
    QCOMPARE(module.id, 0);
    QCOMPARE(module.sub_modules.first().id, 0);
    // stu_id given as the text "1e20" also becomes 0, while class_id 7 beside it is read normally.
    const SearchItem item = SearchItem::fromJson(QJsonObject{{"stu_id", "1e20"}, {"class_id", 7}});
    QCOMPARE(item.stu_id, 0);
    QCOMPARE(item.class_id, 7);
}

void TstLogin::tokenFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("token");
    // The token runs from "token=" to the next '&' or '#' and is returned still percent-encoded;
    // "token=" with nothing in front of it is not found.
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
    const QString account = DemoServer::account();
    const QString password = DemoServer::password();
    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    login.setRemember(remember);
    // Cleared so the recorded requests hold only this sign-in.
    m_server->clearRequests();
    QCOMPARE(login.login(account, password), 0);
    // The reply arrives asynchronously; QTRY_COMPARE keeps the event loop running until
    // loginFinished has fired once.
    QTRY_COMPARE(m_login.count, 1);
    QVERIFY2(m_login.ok, qPrintable(m_login.error));
    QCOMPARE(m_login.error, QString("登录成功"));
    // The signal passes pointers into the Login's own data rather than separate copies.
    QCOMPARE(m_login.user, login.userInfo());
    QCOMPARE(m_login.user->teacherId, DemoServer::teacherId());
    QCOMPARE(m_login.user->loginName, account);
    QCOMPARE(m_login.user->name_chinese, QString("王晓雯"));
    QCOMPARE(m_login.modules, login.naviModules());
    QCOMPARE(describe(*m_login.modules),
             QString("10000(10001 10002) 30000 20000 40000 80000 50000 60000 90000"));

    const QJsonArray sent = m_server->requests("/api/oas/login/login");
    QCOMPARE(sent.size(), 1);
    // The form is exactly these three fields, so the password travels only as its MD5 hex digest.
    QCOMPARE(formOf(sent.first().toObject()),
             (QStringList{"username=" + account, "password=" + md5(password), "device=1"}));

    // The username is stored either way; the password key, read with the extra true argument,
    // holds the password only when remember is on.
    QCOMPARE(config->value("login.username", QString()), account);
    QCOMPARE(config->value("login.remember", QString()), QString(remember ? "1" : "0"));
    QCOMPARE(config->value("login.password", QString(), true), remember ? password : QString());

    // What was kept is what the next start offers.
    Login next(&network);
    QCOMPARE(next.username(), account);
    QCOMPARE(next.isRemember(), remember);
    QCOMPARE(next.password(), remember ? password : QString());
}

void TstLogin::tokenSignIn()
{
    KivConfig *config = KivApp::instance()->config();
    // A stored username set beforehand must survive a token sign-in, which brings no login name of
    // its own.
    config->setValue("login.username", "someone");
    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    m_server->clearRequests();
    // The QR page's route carries further parameters after the token.
    QCOMPARE(login.loginByToken("https://oa.pavik.example/api/login?token=" + DemoServer::qrToken()
                                + "&from=scan#top"), 0);
    QTRY_COMPARE(m_login.count, 1);
    QVERIFY2(m_login.ok, qPrintable(m_login.error));
    QCOMPARE(m_login.user->teacherId, DemoServer::teacherId());
    QCOMPARE(m_login.user->loginName, QString());
    QCOMPARE(config->value("login.username", QString()), QString("someone"));
    const QJsonArray sent = m_server->requests("/api/oas/login/login");
    QCOMPARE(sent.size(), 1);
    // Only the extracted token and device are sent; the later parameter and the fragment are
    // dropped.
    QCOMPARE(formOf(sent.first().toObject()),
             (QStringList{"token=" + DemoServer::qrToken(), "device=1"}));
}

void TstLogin::rejectedSignIns_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    // The numeric account's reply carries a number for teacherId, which UserInfo refuses, so the
    // sign-in reports a reply error rather than a password error.
    QTest::newRow("teacherId as number") << "numeric" << DemoServer::password() << "服务器回复异常，请稍后重试";
    QTest::newRow("wrong password") << DemoServer::account() << "密码 pass1" << "用户名或密码错误";
}

void TstLogin::rejectedSignIns()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, error);
    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    m_server->clearRequests();
    QCOMPARE(login.login(account, password), 0);
    QTRY_COMPARE(m_login.count, 1);
    QVERIFY(!m_login.ok);
    QCOMPARE(m_login.error, error);
    // On failure no user is passed and the module list stays empty.
    QVERIFY(!m_login.user);
    QVERIFY(login.naviModules()->isEmpty());
    // The digest is taken over the password's UTF-8 bytes.
    const QJsonObject sent = m_server->requests("/api/oas/login/login").first().toObject();
    QCOMPARE(DemoServer::field(sent, "password"), md5(password));
    // The finished request no longer blocks the next one.
    QCOMPARE(login.checkVersion(), 0);
}

void TstLogin::versionCheck_data()
{
    QTest::addColumn<QJsonArray>("versions");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("version");
    // Only the win entry counts: the mac entry is ignored despite its higher version, and a list
    // with no win entry fails the check.
    const QJsonObject mac{{"sys_type", "mac"}, {"version_code", "9.9.9.9"}};
    const QJsonObject win{{"sys_type", "win"}, {"version_code", "4.4.6.2"},
                          {"http_url", "http://d.example/setup.exe"}, {"optional", 1}};
    QTest::newRow("win entry") << QJsonArray{mac, win} << true << "4.4.6.2";
    QTest::newRow("no win entry") << QJsonArray{mac} << false << "";
    QTest::newRow("empty list") << QJsonArray{} << false << "";
    // The saved reply's list, whose optional field is out of range, must fail like a list without
    // a usable entry.
    QTest::newRow("optional 1e20") << corpusReply("versioninfo_optional_1e20.json").value("data").toObject()
                                          .value("data").toArray() << false << "";
}

void TstLogin::versionCheck()
{
    QFETCH(QJsonArray, versions);
    QFETCH(bool, ok);
    QFETCH(QString, version);
    QTemporaryDir data;
    // Each row gets its own server whose version list is replaced by the row's list.
    QVERIFY(writeSchool(data, [&](QJsonObject &school) { school.insert("versions", versions); }));
    DemoServer server(data.path());
    QVERIFY(server.isRunning());
    kivTestSetting("api.base", server.baseUrl().toString());

    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    QCOMPARE(login.checkVersion(), 0);
    QTRY_COMPARE(m_version.count, 1);
    // api.base is put back to the shared server before the comparisons, so a failing row does not
    // leave later tests pointed at this short-lived server.
    kivTestSetting("api.base", m_server->baseUrl().toString());
    QCOMPARE(m_version.ok, ok);
    QCOMPARE(m_version.version, version);
    // Every failure, a missing win entry included, reports the same fixed error text.
    QCOMPARE(m_version.error, ok ? QString() : QString("未知版本"));
    if (ok)
        QCOMPARE(m_version.url, QString("http://d.example/setup.exe"));
    const QJsonArray sent = server.requests("/api/rurudi/versionrecord/fullsearch");
    QCOMPARE(sent.size(), 1);
    // The search goes out with offset=10 as its only form field.
    QCOMPARE(formOf(sent.first().toObject()), QStringList{"offset=10"});
}

void TstLogin::refusals()
{
    KivNetwork network("KivTest");
    Login login(&network);
    watch(login);
    // An empty account, password or token is refused at once with -1.
    QCOMPARE(login.login("", "x"), -1);
    QCOMPARE(login.login("x", ""), -1);
    QCOMPARE(login.loginByToken(""), -1);
    // While one version check is pending, a second check and any sign-in are refused with -1, and
    // the pending check still answers exactly once.
    QCOMPARE(login.checkVersion(), 0);
    QCOMPARE(login.checkVersion(), -1);
    QCOMPARE(login.login("someone", "x"), -1);
    QCOMPARE(login.loginByToken("http://h/?token=t"), -1);
    QTRY_COMPARE(m_version.count, 1);

    // Without a network object, checkVersion and login both return -3.
    Login offline(nullptr);
    QCOMPARE(offline.checkVersion(), -3);
    QCOMPARE(offline.login("someone", "x"), -3);
}

KIV_TEST_APP_MAIN(TstLogin)

#include "tst_login.moc"
