#pragma once

#include "NetRequestUserData.h"

#include <QByteArray>
#include <QHttpPart>
#include <QJsonValue>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class UserInfo;

// Base of the question desk's and the video tool's API classes. Each request
// gets its own access manager; its NetRequestUserData rides on the reply and
// names the handler that the reply slot calls.
class NetBaseHelper : public QObject
{
    Q_OBJECT

public:
    enum Result { ResultOk = 0, ResultNotJson = 500, ResultFailure = 501, ResultEmpty = 502 };

    explicit NetBaseHelper(QObject *parent = nullptr);

    void toPost(NetRequestUserData *userData, const QByteArray &body);
    // The same POST, whose reply handler is called on apiObject.
    void toPost(QObject *apiObject, NetRequestUserData *userData, const QByteArray &body);
    void loadHttpGet(NetRequestUserData *userData);
    void loadHTTPResource(const QString &url);
    void reloadHttpResource(const QString &requestedUrl, const QString &redirectUrl);

    static int parseReply(const QByteArray &body, QJsonValue &data, QString &errorString);
    static void dispatchResult(QObject *target, const char *method, const QByteArray &body,
                               NetRequestUserData *userData);

    bool createHttpPartByFile(const QString &filePath, const QString &name, QObject *fileParent, QHttpPart *part);
    QHttpPart createHttpPart(const QString &name, const QString &value);

    QString userAgent() const { return m_userAgent; }
    // How long a request of any helper may go without a byte sent or
    // received before it is given up as a network timeout (ms; applies to
    // requests started afterwards).
    static constexpr int defaultSilenceLimitMs = 15000;
    static void setSilenceLimit(int msec);
    static int silenceLimit();
    // Raw GETs follow at most this many redirects in a row.
    static const int maxRedirects = 10;
    // Replies up to this size keep their object in the network record (at
    // the usage logs' debug level; by default it names size and type only).
    static constexpr int maxLoggedBody = 64 * 1024;

signals:
    void loadHTTPResourceFinished(bool result, QString url, QByteArray b, QString err);
    void uploadFileResult(bool result, QJsonValue value, QString err);

protected slots:
    void onHttpLoadFinished();

protected:
    // The signed-in teacher, null when nobody is signed in.
    UserInfo *userInfo() const;
    // The helper's one access manager: its connections stay open between
    // requests, so a request does not pay for a new thread and connection.
    QNetworkAccessManager *networkManager();
    // Gives a started request of the helper up when it goes silent beyond
    // silenceLimit(); its handler then gets the network-timeout failure.
    // An upload waits longer once its file is sent: the school may take a
    // while over a whole file (a video to store) before it answers, and a
    // take given up for that would be sent again.
    static void watchSilence(QNetworkReply *reply, bool upload = false);
    static constexpr int uploadSilenceFactor = 4;

private:
    NetRequestUserData *reload(const QString &requestedUrl, const QString &redirectUrl);
    void getRaw(NetRequestUserData *userData, const QUrl &target, bool withAgent, const char *function);
    void bookkeep(QNetworkReply *reply, NetRequestUserData *userData, const QString &method,
                  const QJsonObject &requestBody);

    QString m_userAgent;
    QNetworkAccessManager *m_manager = nullptr;
};
