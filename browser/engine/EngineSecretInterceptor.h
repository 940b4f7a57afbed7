#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

// Gives every request of our engine to the API host the resource server's
// secret of this start, so that the server can tell our engine from any other
// program on this machine.
class EngineSecretInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    EngineSecretInterceptor(const QString &host, const QByteArray &secret, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    QString m_host;
    QByteArray m_secret;
};
