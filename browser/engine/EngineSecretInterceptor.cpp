#include "EngineSecretInterceptor.h"

#include "EngineRequestCheck.h"

#include <QMutexLocker>
#include <QUrl>

EngineSecretInterceptor::EngineSecretInterceptor(const QString &host, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_host(host)
{
}

void EngineSecretInterceptor::setSecret(const QByteArray &secret)
{
    QMutexLocker locker(&m_lock);
    m_secret = secret;
}

void EngineSecretInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // only the API host, which the resource server stands in for: no other
    // site ever sees the secret
    const QUrl url = info.requestUrl();
    if (url.scheme() != QLatin1String("https") || url.port(443) != 443
        || url.host().compare(m_host, Qt::CaseInsensitive) != 0)
        return;
    QMutexLocker locker(&m_lock);
    info.setHttpHeader(QByteArray(EngineRequestCheck::kSecretHeader), m_secret);
}
