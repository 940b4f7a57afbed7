#ifndef APIHELPER_H
#define APIHELPER_H

#include "KivNetwork.h"

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

// Base of the shell's request classes: receives the replies of one request
// queue, checks the HTTP status and the common JSON envelope, and hands the
// outcome of every claimed reply to handleReply().
class ApiHelper : public QObject
{
    Q_OBJECT
public:
    ApiHelper(KivNetwork *network, QObject *parent = nullptr);
    ~ApiHelper() override;

    virtual QString errorString() const;
    virtual bool isOwnRequest(int requestId) const;
    virtual void handleReply(int requestId, bool ok, const QString &errorString,
                             const QJsonValue &data);

    // Reads the envelope of a reply with HTTP status code: true when it
    // reports success; errorString and data as handleReply() gets them.
    static bool parseReply(int code, const QByteArray &body, QString *errorString, QJsonValue *data);

protected:
    KivNetwork *network() const { return m_network; }

public slots:
    void onHttpRawReply(int code, int rid, QByteArray ba);

private:
    QPointer<KivNetwork> m_network; // may go before this object
};

#endif // APIHELPER_H
