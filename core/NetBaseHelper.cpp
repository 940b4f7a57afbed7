/*
 * Sends HTTP POST and GET requests through one access manager made on first use, and tags each
 * reply with a NetRequestUserData record. It turns each finished reply into a callback or a
 * loadHTTPResourceFinished signal. bookkeep() gives the record its request and business ids,
 * parents it to the reply, watches the reply for silence and writes the request's network record.
 * onHttpLoadFinished() settles the error text and body and follows a limited number of 302
 * redirects for raw GETs. It writes the reply's log records only after the handler has run.
 * parseReply() and dispatchResult() read the common JSON answer and call a named method on a
 * target.
 */
#include "NetBaseHelper.h"

#include "AppContext.h"
#include "GlobalUtils.h"
#include "KivAccessManager.h"
#include "KivNetwork.h"
#include "KivNetworkErrorText.h"
#include "KivReplyLimit.h"
#include "KvLog.h"
#include "LogsBase.h"
#include "LogsHelper.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>

namespace {

// A dynamic property on a NetRequestUserData counting the redirects already followed; it is absent
// on a first request, where toInt() reads it as 0.
const char *const redirectCount = "kivRedirects";
// One limit shared by every helper; a value of 0 or less turns silence watching off in
// watchSilence().
QAtomicInt silenceLimitMs = NetBaseHelper::defaultSilenceLimitMs;

// Never yields null text: a missing type key becomes an empty array, so request ids and the %s in
// trace lines always get a string.
QByteArray keyText(const NetRequestUserData *record)
{
    const char *key = record->typeKey();
    return QByteArray(key ? key : "");
}

} // namespace

NetBaseHelper::NetBaseHelper(QObject *parent)
    : QObject(parent)
{
    // Built once per helper from the program version, the Qt version, and the host's OS name,
    // kernel and CPU architecture.
    m_userAgent = QStringLiteral("Velmora %1/%2 QT/%3 (%4;%5 %6;%7)")
                      .arg(QStringLiteral("OA"), versionText(*programVersion()), QString::fromLatin1(qVersion()),
                           QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                           QSysInfo::currentCpuArchitecture());
}

QNetworkAccessManager *NetBaseHelper::networkManager()
{
    // Created on first use and parented to the helper, so it goes with the helper.
    if (!m_manager)
        m_manager = new KivAccessManager(this);
    return m_manager;
}

void NetBaseHelper::setSilenceLimit(int msec)
{
    silenceLimitMs.storeRelaxed(msec);
}

int NetBaseHelper::silenceLimit()
{
    return silenceLimitMs.loadRelaxed();
}

void NetBaseHelper::watchSilence(QNetworkReply *reply, bool upload)
{
    // Uploads get uploadSilenceFactor times the limit; both are read when the reply is sent, so a
    // later setSilenceLimit() does not touch replies already watched.
    if (silenceLimit() > 0)
        KivNetwork::watchSilence(reply, upload ? uploadSilenceFactor * silenceLimit() : silenceLimit());
}

UserInfo *NetBaseHelper::userInfo() const
{
    AppContext *app = AppContext::instance();
    return app ? app->userInfo() : nullptr;
}

void NetBaseHelper::bookkeep(QNetworkReply *reply, NetRequestUserData *userData, const QString &method,
                             const QJsonObject &requestBody)
{
    // Example: a record with type key "login" sent at millisecond 1234 gets the request id
    // "login_1234". Two requests of one type in the same millisecond share an id.
    userData->setRequestId(QStringLiteral("%1_%2")
                               .arg(QString::fromLatin1(keyText(userData)))
                               .arg(QDateTime::currentMSecsSinceEpoch()));
    userData->setBusinessId(userData->businessIdForType());
    // The record lives as long as its reply.
    userData->setParent(reply);
    // Connected after the record is parented, so onHttpLoadFinished() finds it among the reply's
    // direct children.
    connect(reply, &QNetworkReply::finished, this, &NetBaseHelper::onHttpLoadFinished);
    watchSilence(reply);
    LogsHelper().logRequest(userData->url(), userData->requestId(), method, requestBody, userData->businessId());
}

void NetBaseHelper::toPost(NetRequestUserData *userData, const QByteArray &body)
{
    if (!userData)
        return;
    // TolerantMode corrects common mistakes in the text, such as stray unencoded characters,
    // instead of rejecting the URL.
    QNetworkRequest request(QUrl(userData->url(), QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    QNetworkReply *reply = networkManager()->post(request, body);
    // The body is percent-decoded only for the log and trace; the posted bytes stay encoded.
    const QString params = QUrl::fromPercentEncoding(body);
    bookkeep(reply, userData, QStringLiteral("post"), QJsonObject{{QStringLiteral("params"), params}});
    if (kvLog)
        kvLog->trace(__FILE__, __LINE__, "NetBaseHelper::toPost", nullptr,
                     "request Type: post->%s url:%s parameter:%s", keyText(userData).constData(),
                     userData->url().toUtf8().constData(), params.toUtf8().constData());
}

void NetBaseHelper::toPost(QObject *apiObject, NetRequestUserData *userData, const QByteArray &body)
{
    if (!userData)
        return;
    // The API object receives the callback later; if it is destroyed by then, onHttpLoadFinished()
    // makes no call.
    userData->setApiObject(apiObject);
    toPost(userData, body);
}

void NetBaseHelper::loadHttpGet(NetRequestUserData *userData)
{
    if (!userData)
        return;
    // A first GET carries the user agent; a follow-up made by reload() does not.
    getRaw(userData, QUrl(userData->url()), true, "NetBaseHelper::loadHttpGet");
}

void NetBaseHelper::loadHTTPResource(const QString &url)
{
    // The record has no parent until bookkeep() puts it under the reply.
    auto *userData = new NetRequestUserData(RequestHTTPGet, url);
    loadHttpGet(userData);
}

void NetBaseHelper::reloadHttpResource(const QString &requestedUrl, const QString &redirectUrl)
{
    reload(requestedUrl, redirectUrl);
}

NetRequestUserData *NetBaseHelper::reload(const QString &requestedUrl, const QString &redirectUrl)
{
    // The record keeps the URL first asked for while the request goes to the redirect target, so
    // the finished signal names the original URL.
    auto *userData = new NetRequestUserData(RequestHTTPGet, requestedUrl);
    getRaw(userData, QUrl(redirectUrl), false, "NetBaseHelper::reloadHttpResource");
    return userData;
}

void NetBaseHelper::getRaw(NetRequestUserData *userData, const QUrl &target, bool withAgent, const char *function)
{
    QNetworkRequest request(target);
    if (withAgent)
        request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    QNetworkReply *reply = networkManager()->get(request);
    bookkeep(reply, userData, QStringLiteral("get"), QJsonObject());
    if (kvLog)
        kvLog->trace(__FILE__, __LINE__, function, nullptr, "request Type: get->%s  url:%s",
                     keyText(userData).constData(), userData->url().toUtf8().constData());
}

void NetBaseHelper::onHttpLoadFinished()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Deleted later, so the reply and its child record stay valid for the rest of this call,
    // including the scope guard at its end.
    reply->deleteLater();
    // A reply with no direct-child record is left without handling or log records.
    auto *userData = reply->findChild<NetRequestUserData *>(QString(), Qt::FindDirectChildrenOnly);
    if (!userData)
        return;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body;
    // a request the school took and left without an answer: whatever came
    // of it is no answer
    const bool silent = KivNetwork::timedOut(reply);
    // Checked in this order, so a timed-out reply reports the timeout even when it also failed or
    // passed the size limit.
    if (silent)
        userData->setErrorString(KivNetworkErrorText::timedOut());
    else if (KivAccessManager::replyTooLarge(reply))
        userData->setErrorString(QStringLiteral("网络异常!回复过大（超过 %1）")
                                     .arg(KivReplyLimit::text(KivReplyLimit::ApiReply)));
    else if (reply->error() != QNetworkReply::NoError)
        userData->setErrorString(KivNetworkErrorText::forReply(reply->error(), status));
    // the system's own words for the failure, for the log only
    const QString systemError = reply->error() != QNetworkReply::NoError ? reply->errorString() : QString();
    // A raw GET delivers whatever page the server answered, error pages too
    // (nothing of one stopped for its size).
    if (!silent
        && (reply->error() == QNetworkReply::NoError
            || (userData->type() == RequestHTTPGet && status != 0 && !KivAccessManager::replyTooLarge(reply)))) {
        // in one piece: readAll() takes a reply 16 KB at a time, growing
        // its copy as it goes (tens of milliseconds for a long chat)
        body = reply->read(reply->bytesAvailable());
        // Appends whatever arrived after bytesAvailable() was read, so nothing is lost between the
        // two calls.
        body += reply->readAll();
    }
    // an API answer with nothing in it says why as a failed request would
    if (body.isEmpty() && userData->errorString().isEmpty() && userData->type() != RequestHTTPGet)
        userData->setErrorString(KivNetworkErrorText::unreadable());

    // The network record names the reply's size and type; its object (the
    // teacher's and students' data) only at the usage logs' debug level, and
    // then only for a reply of a sensible size (not a long chat).
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // Example: at debug level, a body of at most maxLoggedBody bytes is parsed and logged as JSON.
    // A larger body, or any body below debug level, logs only its size and type.
    const bool withBody = lcLogs().isDebugEnabled() && body.size() <= maxLoggedBody;
    // The records are written once the reply has been handed on, off the
    // way from the answer to its handler. They hold copies only: a handler
    // may end this helper, and the reply and its record with it.
    const auto writeRecords = qScopeGuard([status, body, type, withBody, key = keyText(userData),
                                           errorString = systemError.isEmpty() ? userData->errorString() : systemError,
                                           requestId = userData->requestId(),
                                           businessId = userData->businessId()] {
        // The default record names only size and type. With withBody it is replaced by the parsed
        // object, which is empty for an unparsable body or for a JSON array.
        QJsonObject logged{{QStringLiteral("size"), body.size()}, {QStringLiteral("type"), QString::fromLatin1(type)}};
        QString parseText = QStringLiteral("body not logged");
        if (withBody) {
            QJsonParseError parseError;
            logged = QJsonDocument::fromJson(body, &parseError).object();
            // A successful parse also has error text from Qt, so errinfo always has a parse part
            // before the '_' and the error after it.
            parseText = parseError.errorString();
        }
        LogsHelper().logResponse(status, requestId, QStringLiteral("%1_%2").arg(parseText, errorString), logged,
                                 businessId);
        // The program's log names a reply's size and type; its body (the
        // teacher's and students' data) only at the debug level.
        if (kvLog) {
            kvLog->trace(__FILE__, __LINE__, "NetBaseHelper::onHttpLoadFinished", nullptr,
                         "reply Type:%s status:%d size:%d type:%s errStr:%s", key.constData(), status,
                         int(body.size()), type.constData(), errorString.toUtf8().constData());
            // The body itself goes at verbose level, below the trace line that names its size.
            kvLog->verbose(__FILE__, __LINE__, "NetBaseHelper::onHttpLoadFinished", nullptr,
                           "reply Type:%s value:%s", key.constData(), body.constData());
        }
    });

    if (userData->type() == RequestHTTPGet) {
        const int redirects = userData->property(redirectCount).toInt();
        // A first 302 has a count of 0, and each follow-up stores one more, so at most
        // maxRedirects follow-ups are made before the too-many-redirects branch.
        if (status == 302 && redirects < maxRedirects) {
            // resolved() makes a relative Location absolute against the URL that answered.
            const QUrl target = reply->url().resolved(
                reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            // Only a web address is followed: a redirect must not read local files.
            const QString scheme = target.scheme().toLower();
            if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
                KV_WARN("Redirect refused : %s.", qPrintable(scheme));
                emit loadHTTPResourceFinished(false, userData->url(), QByteArray(),
                                              QStringLiteral("redirect to %1 refused").arg(scheme));
                // The early return still runs the scope guard, so the refused reply is logged too.
                return;
            }
            // The follow-up carries the count of redirects taken so far.
            reload(userData->url(), target.toString())->setProperty(redirectCount, redirects + 1);
            return;
        }
        QString err;
        if (status == 302) {
            // A 302 past the limit delivers no body, so the signal reports failure.
            body.clear();
            err = QStringLiteral("too many redirects");
        } else if (body.isEmpty()) {
            err = userData->errorString();
        }
        // Success here means a non-empty body, whatever the HTTP status.
        emit loadHTTPResourceFinished(!body.isEmpty(), userData->url(), body, err);
        return;
    }
    // A record with no API object calls back on this helper. One whose API object was set but has
    // since been destroyed calls nobody.
    if (!userData->hasApiObject())
        userData->invokeCallback(this, body);
    else if (QObject *api = userData->apiObject()) // gone objects get no call
        userData->invokeCallback(api, body);
}

int NetBaseHelper::parseReply(const QByteArray &body, QJsonValue &data, QString &errorString)
{
    // An empty body gets ResultEmpty, with errorString left for the caller to fill.
    if (body.isEmpty())
        return ResultEmpty;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qDebug() << "reply is not JSON:" << parseError.errorString();
        errorString = KivNetworkErrorText::unreadable();
        return ResultNotJson;
    }
    // A JSON array document gives an empty object here, which reads below as a failure with no
    // message.
    const QJsonObject obj = doc.object();
    data = obj.value(QStringLiteral("data"));
    bool ok;
    // There are two answer shapes: a boolean "status", or an integer "stat" where 1 means success.
    // Example: {"stat":1,"data":5} gives ResultOk and data 5, and {"status":false,"msg":"x"} gives
    // ResultFailure with "x".
    if (obj.contains(QStringLiteral("status")))
        ok = obj.value(QStringLiteral("status")).toBool(false);
    else
        ok = obj.value(QStringLiteral("stat")).toInt(0) == 1;
    if (ok)
        return ResultOk;
    errorString = obj.value(QStringLiteral("msg")).toString();
    // Without a top-level "msg", the message is read from "error"."msg".
    if (errorString.isEmpty())
        errorString = obj.value(QStringLiteral("error")).toObject().value(QStringLiteral("msg")).toString();
    return ResultFailure;
}

void NetBaseHelper::dispatchResult(QObject *target, const char *method, const QByteArray &body,
                                   NetRequestUserData *userData)
{
    if (!target)
        return;
    QJsonValue data;
    QString errorString;
    const int code = parseReply(body, data, errorString);
    const bool ok = code == ResultOk;
    // An empty body carries the transport error text that onHttpLoadFinished() put on the record.
    if (code == ResultEmpty && userData)
        errorString = userData->errorString();
    const QVariant extra = userData ? userData->value(QStringLiteral("userData")) : QVariant();
    // When the record has a "userData" value, it is passed as a fourth argument, so the target
    // method must take four parameters; otherwise it must take three. AutoConnection queues the
    // call when the target lives on another thread.
    if (!extra.isValid())
        QMetaObject::invokeMethod(target, method, Qt::AutoConnection, Q_ARG(bool, ok), Q_ARG(QJsonValue, data),
                                  Q_ARG(QString, errorString));
    else
        QMetaObject::invokeMethod(target, method, Qt::AutoConnection, Q_ARG(bool, ok), Q_ARG(QJsonValue, data),
                                  Q_ARG(QString, errorString), Q_ARG(QVariant, extra));
}

bool NetBaseHelper::createHttpPartByFile(const QString &filePath, const QString &name, QObject *fileParent,
                                         QHttpPart *part)
{
    const QFileInfo info(filePath);
    // Example: name "image" and path "a.png" give content type "image/png" and filename "a.png".
    part->setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("%1/%2").arg(name, info.suffix()));
    part->setHeader(QNetworkRequest::ContentDispositionHeader,
                    QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, info.fileName()));
    // Parented to fileParent when one is given, so the file stays open while the multipart body is
    // read after this returns.
    auto *file = new QFile(filePath, fileParent);
    if (file->open(QIODevice::ReadOnly)) {
        part->setBodyDevice(file);
        return true;
    }
    if (kvLog)
        kvLog->error(__FILE__, __LINE__, "NetBaseHelper::createHttpPartByFile", nullptr,
                     "open file failed, path=%s, err=%s", filePath.toUtf8().constData(),
                     file->errorString().toUtf8().constData());
    emit uploadFileResult(false, QJsonValue(filePath), QStringLiteral("文件打开失败"));
    // On failure a file without a parent is deleted here; one with a parent is left to that
    // parent.
    if (!fileParent)
        delete file;
    return false;
}

QHttpPart NetBaseHelper::createHttpPart(const QString &name, const QString &value)
{
    QHttpPart part;
    // A plain form field: no content type, only its name and the value's UTF-8 bytes.
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}
