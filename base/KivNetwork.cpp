/*
 * Queues HTTP requests and starts them on a shared access manager. enqueue() builds a Record,
 * gives it the next id under m_mutex and schedules onDelayRequest() on the owner's thread; each
 * pump run takes at most one record, starts it, keeps it in m_inFlight and schedules another run.
 * onHttpRawReply() turns the finished reply into a status and body, emits httpRawReply and drops
 * the record. A silent or status-0 reply makes onResetNetwork() swap in a new manager; the old one
 * waits in m_retired until releaseRetiredManagers() finds none of its replies in flight.
 */
#include "KivNetwork.h"

#include "KivAccessManager.h"
#include "KivSilenceWatch.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {
const int kPumpIntervalMs = 10;
// Each started reply carries its request id in this dynamic property; the reply and progress slots
// learn the id from sender() through it.
const char kRequestIdProperty[] = "requestId";
}

KivNetwork::KivNetwork(const QString &userAgent, QObject *parent)
    : QObject(parent)
    , m_manager(new KivAccessManager(this))
    , m_userAgent(userAgent)
{
}

KivNetwork::~KivNetwork()
{
    // The managers are children and take their replies with them.
    m_queue.clear();
    m_inFlight.clear();
}

int KivNetwork::get(const QString &url)
{
    return enqueue(url, Get, QByteArray());
}

int KivNetwork::post(const QString &url, const Params &params)
{
    return enqueue(url, Post, formEncode(params));
}

int KivNetwork::post(const QString &url, const QByteArray &body)
{
    return enqueue(url, Post, body);
}

int KivNetwork::put(const QString &url, const QByteArray &body)
{
    return enqueue(url, Put, body);
}

// Keys go in as raw UTF-8 and only values are percent-encoded: {("a","x y"),("n",1)} gives
// "a=x%20y&n=1"; an empty list gives an empty body.
QByteArray KivNetwork::formEncode(const Params &params)
{
    QByteArray body;
    for (int i = 0; i < params.size(); ++i) {
        if (i > 0)
            body += '&';
        body += params.at(i).first.toUtf8();
        body += '=';
        body += QUrl::toPercentEncoding(params.at(i).second.toString());
    }
    return body;
}

int KivNetwork::enqueue(const QString &url, int method, const QByteArray &body)
{
    const QUrl target(url);
    // A bad URL is refused with -1 and never queued, so no httpRawReply comes for it.
    if (!target.isValid() || target.isEmpty())
        return -1;

    Record record;
    record.method = method;
    record.body = body;
    record.request = QNetworkRequest(target);
    // Every request, GET and raw bodies included, says it carries a form.
    record.request.setHeader(QNetworkRequest::ContentTypeHeader,
                             QStringLiteral("application/x-www-form-urlencoded"));
    record.request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    // Redirects are handed to the caller, never followed here.
    record.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    // The id is taken and the record queued under one lock, so ids ascend in queue order, start at
    // 1 and are never 0, which the progress slots read as no request.
    int id;
    {
        QMutexLocker lock(&m_mutex);
        id = ++m_lastId;
        record.id = id;
        record.request.setRawHeader("Client-Request-Id", QByteArray::number(id));
        m_queue.append(record);
    }
    if (QThread::currentThread() == thread()) {
        QTimer::singleShot(kPumpIntervalMs, this, &KivNetwork::onDelayRequest);
    } else {
        // Timers belong to the owner's thread; the caller's thread may have
        // no event loop at all.
        QMetaObject::invokeMethod(this, [this] {
            QTimer::singleShot(kPumpIntervalMs, this, &KivNetwork::onDelayRequest);
        }, Qt::QueuedConnection);
    }
    return id;
}

// Like the other setters it finds only a record still in m_queue; once the pump has taken it, the
// call does nothing, so it belongs right after get(), post() or put().
void KivNetwork::setRawHeaders(int id, const Params &headers)
{
    QMutexLocker lock(&m_mutex);
    for (Record &record : m_queue) {
        if (record.id != id)
            continue;
        for (const auto &header : headers)
            record.request.setRawHeader(header.first.toUtf8(), header.second.toString().toUtf8());
        return;
    }
}

void KivNetwork::setReplyLimit(int id, qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    for (Record &record : m_queue) {
        if (record.id == id) {
            record.request.setAttribute(KivAccessManager::ReplyLimitAttribute, bytes);
            return;
        }
    }
}

void KivNetwork::setSilenceLimit(int id, int msec)
{
    QMutexLocker lock(&m_mutex);
    for (Record &record : m_queue) {
        if (record.id == id) {
            record.silenceLimitMs = msec;
            return;
        }
    }
}

void KivNetwork::watchSilence(QNetworkReply *reply, int msec)
{
    new KivSilenceWatch(reply, msec);
}

bool KivNetwork::timedOut(const QNetworkReply *reply)
{
    return reply->property(KivSilenceWatch::firedProperty).toBool();
}

void KivNetwork::onDelayRequest()
{
    // While more than m_limit requests are open nothing starts, and the pump tries again later.
    if (m_inFlight.size() > m_limit) {
        QTimer::singleShot(kPumpIntervalMs, this, &KivNetwork::onDelayRequest);
        return;
    }

    Record record;
    QNetworkAccessManager *manager;
    {
        // m_manager is read under the lock because onResetNetwork() replaces it.
        QMutexLocker lock(&m_mutex);
        if (m_queue.isEmpty())
            return;
        record = m_queue.takeFirst();
        manager = m_manager;
    }

    QNetworkReply *reply = nullptr;
    switch (record.method) {
    case Get:
        reply = manager->get(record.request);
        break;
    case Post:
        reply = manager->post(record.request, record.body);
        break;
    case Put:
        reply = manager->put(record.request, record.body);
        break;
    // An unknown method makes no reply and is answered below with 501.
    default:
        break;
    }
    if (!reply) {
        // The id still gets its httpRawReply, here with an empty body.
        emit httpRawReply(501, record.id, QByteArray());
    } else {
        reply->setProperty(kRequestIdProperty, record.id);
        connect(reply, &QNetworkReply::finished, this, &KivNetwork::onHttpRawReply);
        connect(reply, &QNetworkReply::downloadProgress, this, &KivNetwork::onHttpDownloadProgress);
        connect(reply, &QNetworkReply::uploadProgress, this, &KivNetwork::onHttpUploadProgress);
        if (record.silenceLimitMs > 0)
            watchSilence(reply, record.silenceLimitMs);
        record.reply = reply;
        // The kept record is used only for its reply pointer from here on.
        record.body.clear();
        m_inFlight.insert(record.id, record);
    }
    QTimer::singleShot(kPumpIntervalMs, this, &KivNetwork::onDelayRequest);
}

void KivNetwork::onHttpRawReply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;

    const int id = reply->property(kRequestIdProperty).toInt();
    // A reply with no status attribute reads as status 0, which the branches below treat as a
    // transport failure.
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString().toInt();
    const bool tooLarge = KivAccessManager::replyTooLarge(reply);
    const bool silent = timedOut(reply);
    QByteArray body = tooLarge || silent ? QByteArray() : reply->readAll();
    // deleteLater keeps the reply alive to the end of this slot, for url() and the headers read
    // below.
    reply->deleteLater();

    if (tooLarge) {
        // nothing of an oversized reply is handed on; the connection is fine
        status = kStatusTooLarge;
    } else if (silent) {
        // a server that took the request and went silent: whatever came is no
        // answer, and the connection it hangs on is not used again
        qWarning() << "KivNetwork: request" << id << "to" << reply->url().toString(QUrl::RemoveQuery)
                   << "got no answer in time";
        status = kStatusTimedOut;
        QTimer::singleShot(kPumpIntervalMs, this, &KivNetwork::onResetNetwork);
    } else if (status >= 200 && status < 300 && isCutOff(reply, body.size())) {
        // A body the connection ended early is no answer: nothing of it is
        // handed on as whole.
        qWarning() << "KivNetwork: reply to request" << id << "from" << reply->url().toString(QUrl::RemoveQuery)
                   << "cut off after" << body.size() << "of"
                   << reply->header(QNetworkRequest::ContentLengthHeader).toString() << "bytes:" << reply->errorString();
        status = kStatusCutOff;
        body.clear();
    } else if (status == 301 || status == 302) {
        // Since redirects are not followed, a 301 or 302 hands the caller the Location header as
        // its body.
        body = reply->rawHeader("Location");
    } else if (status == 0) {
        qDebug() << "KivNetwork: request" << id << "failed:" << reply->errorString();
        QTimer::singleShot(kPumpIntervalMs, this, &KivNetwork::onResetNetwork);
    }

    emit httpRawReply(status, id, body);

    // Removed only after the emit and before releaseRetiredManagers(), so this finished reply no
    // longer keeps its manager busy.
    m_inFlight.remove(id);
    releaseRetiredManagers();
}

bool KivNetwork::isCutOff(const QNetworkReply *reply, qint64 received)
{
    // Errors of the connection, of a proxy and of the protocol (a broken
    // chunk) end a body early; an HTTP status is the server's own answer.
    const int error = reply->error();
    // Qt's error numbers group by kind: connection and proxy errors lie below ContentAccessDenied
    // (OperationCanceledError among them), protocol errors from ProtocolUnknownError to
    // ProtocolFailure. Otherwise, an announced length of 1000 with 600 bytes read counts as cut
    // off.
    if ((error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure))
        return true;
    // Qt drops the announced length of a body it unpacks, so a length left
    // is that of the bytes handed on.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    return announced.isValid() && announced.toLongLong() != received;
}

void KivNetwork::onResetNetwork()
{
    QMutexLocker lock(&m_mutex);
    // The old manager is retired, not deleted, and released at once if none of its replies is
    // open.
    m_retired.append(m_manager);
    m_manager = new KivAccessManager(this);
    lock.unlock();
    releaseRetiredManagers();
}

void KivNetwork::releaseRetiredManagers()
{
    // Walks backwards so removeAt() leaves the indexes still to visit unchanged.
    for (int i = m_retired.size() - 1; i >= 0; --i) {
        QNetworkAccessManager *manager = m_retired.at(i);
        bool busy = false;
        for (const Record &record : qAsConst(m_inFlight)) {
            // (replies of our own uploads name no manager: they are its children)
            if (record.reply && (record.reply->manager() == manager || record.reply->parent() == manager)) {
                busy = true;
                break;
            }
        }
        if (!busy) {
            m_retired.removeAt(i);
            manager->deleteLater();
        }
    }
}

void KivNetwork::onHttpDownloadProgress(qlonglong received, qlonglong total)
{
    // sender() is null on a direct call; id 0 means the sender is no tracked reply.
    const int id = sender() ? sender()->property(kRequestIdProperty).toInt() : 0;
    if (id > 0)
        emit httpRawDownProgress(id, received, total);
}

void KivNetwork::onHttpUploadProgress(qlonglong sent, qlonglong total)
{
    const int id = sender() ? sender()->property(kRequestIdProperty).toInt() : 0;
    if (id > 0)
        emit httpRawUpProgress(id, sent, total);
}
