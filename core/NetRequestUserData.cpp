#include "NetRequestUserData.h"

#include <QMetaEnum>

namespace {

struct BusinessRange
{
    int lowest;
    int highest;
    const char *businessId;
};

const BusinessRange businessRanges[] = {
    {0, 53, "oa_pavik"},
    {61, 81, "oa_question"},
    {83, 84, "oa_call"},
};

} // namespace

// A record's type is set here and can be changed later with setRequestType.
NetRequestUserData::NetRequestUserData(RequestType type, const QString &url)
    : m_type(type)
    , m_url(url)
{
}

void NetRequestUserData::invokeCallback(QObject *issuer, const QByteArray &body)
{
    // A record with no handler ignores its reply.
    if (m_callback)
        m_callback(issuer, body, this);
}

void NetRequestUserData::setValue(const QString &key, const QVariant &value)
{
    if (key.isEmpty())
        return;
    // An empty key is ignored, and a repeated key replaces the earlier value.
    m_values.insert(key, value);
}

const char *NetRequestUserData::typeKey() const
{
    // The type's value is used as the position of a key in RequestTypes' first enumeration. For
    // example, type 3 names the fourth key.
    const QMetaObject &meta = RequestTypes::staticMetaObject;
    if (meta.enumeratorCount() == 0)
        return "";
    const QMetaEnum e = meta.enumerator(0);
    const int index = int(m_type);
    if (index < 0 || index >= e.keyCount())
        return nullptr;
    return e.key(index);
}

QString NetRequestUserData::businessIdForType() const
{
    const int type = int(m_type);
    // GET and upload records are checked before the ranges, so they never get a business id. The
    // ranges are inclusive, so types that fall between or above them get none either.
    if (type == RequestHTTPGet || type == RequestHTTPUpload)
        return QString();
    for (const BusinessRange &range : businessRanges) {
        if (type >= range.lowest && type <= range.highest)
            return QString::fromLatin1(range.businessId);
    }
    return QString();
}
