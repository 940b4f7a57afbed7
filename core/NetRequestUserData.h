#pragma once

#include "RequestType.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

// The record that travels with every request of the NetBaseHelper family,
// attached to its QNetworkReply as a child and destroyed with it.
class NetRequestUserData : public QObject
{
    Q_OBJECT

public:
    // The reply handler: called on the object that issued the request.
    using Callback = std::function<void(QObject *issuer, const QByteArray &body, NetRequestUserData *record)>;

    NetRequestUserData(RequestType type, const QString &url);

    // Sets a member function of the issuing class as the reply handler.
    template <class T, class Body>
    void setCallback(void (T::*method)(Body, NetRequestUserData *))
    {
        if (!method) {
            m_callback = nullptr;
            return;
        }
        m_callback = [method](QObject *issuer, const QByteArray &body, NetRequestUserData *record) {
            if (T *target = dynamic_cast<T *>(issuer))
                (target->*method)(body, record);
        };
    }
    // Sets a plain function, given the issuing object, as the reply handler.
    template <class T, class Body>
    void setCallback(void (*function)(T *, Body, NetRequestUserData *))
    {
        if (!function) {
            m_callback = nullptr;
            return;
        }
        m_callback = [function](QObject *issuer, const QByteArray &body, NetRequestUserData *record) {
            if (T *target = dynamic_cast<T *>(issuer))
                function(target, body, record);
        };
    }
    void setCallback(const Callback &callback) { m_callback = callback; }
    bool hasCallback() const { return bool(m_callback); }
    void invokeCallback(QObject *issuer, const QByteArray &body);

    // The object the reply handler is called on, when the request was sent
    // for another object than the helper that sent it.
    QObject *apiObject() const { return m_apiObject; }
    bool hasApiObject() const { return m_hasApiObject; }
    void setApiObject(QObject *apiObject)
    {
        m_apiObject = apiObject;
        m_hasApiObject = apiObject != nullptr;
    }

    Q_INVOKABLE RequestType type() const { return m_type; }
    Q_INVOKABLE void setRequestType(RequestType requestType) { m_type = requestType; }

    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    QString errorString() const { return m_errorString; }
    void setErrorString(const QString &errorString) { m_errorString = errorString; }
    QString requestId() const { return m_requestId; }
    void setRequestId(const QString &requestId) { m_requestId = requestId; }
    QString businessId() const { return m_businessId; }
    void setBusinessId(const QString &businessId) { m_businessId = businessId; }

    QVariant value(const QString &key) const { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value);

    // The name of the record's type, null for a value outside the enumeration.
    const char *typeKey() const;
    // The business id under which the log collector groups this request.
    QString businessIdForType() const;

private:
    Callback m_callback;
    QPointer<QObject> m_apiObject;
    bool m_hasApiObject = false;
    RequestType m_type;
    QHash<QString, QVariant> m_values;
    QString m_url;
    QString m_errorString;
    QString m_requestId;
    QString m_businessId;
};
