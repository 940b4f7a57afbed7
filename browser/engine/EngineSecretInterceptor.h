#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

// Gives every request of our engine to the API host the resource server's
// secret of this start, so that the server can tell our engine from any other
// program on this machine.
class EngineSecretInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    explicit EngineSecretInterceptor(const QString &host, QObject *parent = nullptr);

    // the secret of the server's current start (requests are intercepted on
    // the engine's thread)
    void setSecret(const QByteArray &secret);
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    const QString m_host;
    QMutex m_lock;
    QByteArray m_secret;
};
