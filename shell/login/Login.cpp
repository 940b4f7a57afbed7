/*
 * Runs the version check and the sign-in against the API host, one request at a time, and keeps
 * the signed-in teacher, the modules they may see and the remembered account. Each start method
 * posts through the shared network queue, stores the request id, records the awaited answer in
 * m_pending and sets the request's silence limit. handleReply resets that state and passes the
 * data to the version or login reader, which emit the finished signals.
 */
#include "Login.h"

#include "Deployment.h"
#include "KivApp.h"
#include "KivConfig.h"
#include "KivNetwork.h"
#include "KivNetworkErrorText.h"
#include "KivUtils.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {
const char kVersionPath[] = "/api/rurudi/versionrecord/fullsearch";
const char kLoginPath[] = "/api/oas/login/login";
const char kModuleTree[] = ":/navi/module.test.json";

// The settings come from the running application; without one the account is neither loaded nor
// saved.
KivConfig *config()
{
    KivApp *app = KivApp::instance();
    return app ? app->config() : nullptr;
}
} // namespace

Login::Login(KivNetwork *network, QObject *parent)
    : ApiHelper(network, parent)
{
    loadAccount();
}

QString Login::apiUrl(const QString &path) const
{
    QUrl url = Deployment::apiBase();
    QString basePath = url.path();
    // Trailing slashes of the base path are dropped so the join never doubles them: a base path of
    // "/x//" becomes "/x", then "/x/api/oas/login/login".
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url.toString();
}

int Login::checkVersion()
{
    // Refused only while a request is both queued and awaited; after a reply the id is 0, so a new
    // check may start.
    if (m_requestId >= 1 && m_pending != PendingNone)
        return -1;
    KivNetwork *queue = network();
    m_requestId = queue ? queue->post(apiUrl(QLatin1String(kVersionPath)),
                                      KivNetwork::Params{{QStringLiteral("offset"), 10}})
                        : -1;
    if (m_requestId <= 0)
        return -3;
    queue->setSilenceLimit(m_requestId, m_answerWaitMs);
    m_pending = PendingVersion;
    return 0;
}

int Login::login(const QString &account, const QString &password)
{
    if (account.isEmpty() || password.isEmpty() || m_requestId >= 1)
        return -1;
    // Only the hex MD5 of the UTF-8 password is posted. The plain text is kept in m_password only
    // once the post is queued, so saveAccount can store it when remember is on.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
    KivNetwork *queue = network();
    m_requestId = queue ? queue->post(apiUrl(QLatin1String(kLoginPath)),
                                      KivNetwork::Params{{QStringLiteral("username"), account},
                                                         {QStringLiteral("password"), digest},
                                                         {QStringLiteral("device"), QStringLiteral("1")}})
                        : -1;
    if (m_requestId <= 0)
        return -3;
    queue->setSilenceLimit(m_requestId, m_answerWaitMs);
    m_account = account;
    m_password = password;
    m_pending = PendingLogin;
    m_method = MethodPassword;
    return 0;
}

QString Login::tokenFromUrl(const QString &url)
{
    const QString key = QStringLiteral("token=");
    const int at = url.indexOf(key);
    // An index of 0, a url that starts with "token=", yields an empty token too. Example:
    // "…/qrcode.html?token=ab12&x=1#f" gives "ab12"; with no "&" or "#" the rest of the url is
    // taken.
    if (at <= 0)
        return QString();
    const int start = at + key.size();
    int end = url.size();
    for (const QChar stop : {QLatin1Char('&'), QLatin1Char('#')}) {
        const int found = url.indexOf(stop, start);
        if (found >= 0 && found < end)
            end = found;
    }
    return url.mid(start, end - start);
}

int Login::loginByToken(const QString &url)
{
    // The token is not checked here: a url without one still posts an empty token.
    if (url.isEmpty() || m_requestId >= 1)
        return -1;
    KivNetwork *queue = network();
    m_requestId = queue ? queue->post(apiUrl(QLatin1String(kLoginPath)),
                                      KivNetwork::Params{{QStringLiteral("token"), tokenFromUrl(url)},
                                                         {QStringLiteral("device"), QStringLiteral("1")}})
                        : -1;
    if (m_requestId <= 0)
        return -3;
    queue->setSilenceLimit(m_requestId, m_answerWaitMs);
    m_pending = PendingLogin;
    m_method = MethodToken;
    return 0;
}

void Login::handleReply(int, bool ok, const QString &errorString, const QJsonValue &data)
{
    // The id is not compared: the reply is routed by m_pending. State is reset first, to 0, so a
    // slot of the finished signals can start the next request.
    const int pending = m_pending;
    m_pending = PendingNone;
    m_requestId = 0;
    if (pending == PendingVersion)
        onVersionReply(ok, errorString, data);
    else if (pending == PendingLogin)
        onLoginReply(ok, errorString, data);
}

void Login::onVersionReply(bool ok, const QString &errorString, const QJsonValue &data)
{
    if (!ok) {
        emit checkVersionFinished(false, errorString, nullptr);
        return;
    }
    // The first entry whose sys_type is "win" decides. If it fails to parse, the loop stops and
    // 未知版本 is reported, as when no such entry exists. info is a local, so receivers must copy it
    // during the emit.
    const QJsonArray entries = data.toObject().value(QStringLiteral("data")).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("sys_type")).toString() == QLatin1String("win")) {
            VersionInfo info;
            if (!info.fromJson(object))
                break; // malformed: no usable version
            emit checkVersionFinished(true, QString(), &info);
            return;
        }
    }
    emit checkVersionFinished(false, QStringLiteral("未知版本"), nullptr);
}

void Login::onLoginReply(bool ok, const QString &errorString, const QJsonValue &data)
{
    if (!ok) {
        emit loginFinished(false, errorString, nullptr, nullptr);
        return;
    }
    const bool wellFormed = m_user.fromJson(data.toObject());
    // A parsed record without a teacherId of 1 or more is refused, though m_user keeps what
    // fromJson filled in.
    if (!wellFormed || m_user.teacherId < 1) {
        qWarning() << "sign-in reply without a usable teacher record";
        emit loginFinished(false, KivNetworkErrorText::unreadable(), nullptr, nullptr);
        return;
    }
    m_modules = filterModules(m_user);
    // Only a password sign-in saves the account and overwrites loginName with what was typed; a
    // token sign-in keeps the name from the reply.
    if (m_method == MethodPassword) {
        saveAccount();
        m_user.loginName = m_account;
    }
    emit loginFinished(true, errorString, &m_user, &m_modules);
}

QList<NaviModule> Login::filterModules(const UserInfo &user)
{
    QList<NaviModule> modules;
    QByteArray tree;
    // A module tree that cannot be read gives an empty list.
    if (!readFile(QLatin1String(kModuleTree), tree))
        return modules;
    const QJsonArray entries =
        QJsonDocument::fromJson(tree).object().value(QStringLiteral("modules")).toArray();
    for (const QJsonValue &entry : entries) {
        QJsonObject object = entry.toObject();
        const int id = object.value(QStringLiteral("id")).toInt();
        // Module 10000 loses sub-module 10002 unless counselor_role_id is 2 or 3. qc_role_id 0
        // drops 60000 and 70000, 1 drops 70000, 2 drops 60000, and any other value drops neither.
        // 80000 needs team_manage_auth 1. Example: qc 1 with auth 0 keeps 60000 and drops 70000
        // and 80000.
        if (id == 10000 && user.counselor_role_id != 2 && user.counselor_role_id != 3) {
            QJsonArray subs = object.value(QStringLiteral("sub_modules")).toArray();
            for (int i = 0; i < subs.size(); ++i) {
                if (subs.at(i).toObject().value(QStringLiteral("id")).toInt() == 10002) {
                    subs.removeAt(i);
                    break;
                }
            }
            object.insert(QStringLiteral("sub_modules"), subs);
        }
        bool dropped = false;
        if (user.qc_role_id == 0)
            dropped = id == 60000 || id == 70000;
        else if (user.qc_role_id == 1)
            dropped = id == 70000;
        else if (user.qc_role_id == 2)
            dropped = id == 60000;
        if (id == 80000 && user.team_manage_auth != 1)
            dropped = true;
        if (dropped)
            continue;
        NaviModule module;
        module.fromJson(object);
        modules.append(module);
    }
    return modules;
}

void Login::loadAccount()
{
    KivConfig *settings = config();
    if (!settings)
        return;
    m_account = settings->value(QStringLiteral("login.username"), QString());
    m_password = settings->value(QStringLiteral("login.password"), QString(), true);
    // remember is stored as the text "1" or "0"; anything that does not read as a nonzero number
    // counts as off.
    m_remember = settings->value(QStringLiteral("login.remember"), QString()).toInt() != 0;
}

void Login::saveAccount()
{
    KivConfig *settings = config();
    if (!settings)
        return;
    settings->setValue(QStringLiteral("login.username"), m_account);
    // Without "remember" the password is not kept on disk.
    settings->setValue(QStringLiteral("login.password"), m_remember ? m_password : QString(), true);
    settings->setValue(QStringLiteral("login.remember"), QString::number(m_remember ? 1 : 0));
}
