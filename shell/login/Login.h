#ifndef LOGIN_H
#define LOGIN_H

#include "ApiHelper.h"
#include "NaviModule.h"
#include "UserInfo.h"
#include "VersionInfo.h"

#include <QList>
#include <QString>

class KivNetwork;

// Version check and sign-in against the API host. Holds the signed-in
// teacher and the navigation modules for the whole run, and the remembered
// account in the settings file.
class Login : public ApiHelper
{
    Q_OBJECT
public:
    explicit Login(KivNetwork *network, QObject *parent = nullptr);

    int checkVersion();
    int login(const QString &account, const QString &password);
    int loginByToken(const QString &url);

    UserInfo *userInfo() { return &m_user; }
    QList<NaviModule> *naviModules() { return &m_modules; }

    QString username() const { return m_account; }
    QString password() const { return m_password; }
    bool isRemember() const { return m_remember; }
    void setRemember(bool remember) { m_remember = remember; }

    // How long the version check and the sign-in wait for a silent school
    // before they fail with a timeout, so the dialog is never held forever.
    static constexpr int kAnswerWaitMs = 15000;
    void setAnswerWait(int msec) { m_answerWaitMs = msec; }

    void loadAccount();
    void saveAccount();

    // The navigation modules this teacher may see, from the module tree
    // compiled into the program.
    static QList<NaviModule> filterModules(const UserInfo &user);
    // The QR page's token: the text after "token=" up to "&", "#" or the end.
    static QString tokenFromUrl(const QString &url);

signals:
    void checkVersionFinished(bool ok, QString errorString, const VersionInfo *info = nullptr);
    void loginFinished(bool ok, QString errorString, const UserInfo *user = nullptr,
                       const QList<NaviModule> *modules = nullptr);

protected:
    void handleReply(int requestId, bool ok, const QString &errorString,
                     const QJsonValue &data) override;

private:
    enum Pending { PendingNone = 0, PendingVersion = 1, PendingLogin = 2 };
    enum Method { MethodNone = 0, MethodPassword = 1, MethodToken = 2 };

    QString apiUrl(const QString &path) const;
    void onVersionReply(bool ok, const QString &errorString, const QJsonValue &data);
    void onLoginReply(bool ok, const QString &errorString, const QJsonValue &data);

    int m_requestId = -1;
    int m_pending = PendingNone;
    UserInfo m_user;
    QList<NaviModule> m_modules;
    QString m_account;
    QString m_password;
    bool m_remember = false;
    int m_method = MethodNone;
    int m_answerWaitMs = kAnswerWaitMs;
};

#endif // LOGIN_H
