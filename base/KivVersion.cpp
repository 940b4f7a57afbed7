/*
 * Parses dotted version text into four ints, compares versions field by field and writes them back
 * as text.
 */
#include "KivVersion.h"

#include <QStringList>

KivVersion::KivVersion(const QString &text)
{
    parse(text);
}

KivVersion::KivVersion(int major, int minor, int patch, int build)
    : m_major(major), m_minor(minor), m_patch(patch), m_build(build)
{
}

void KivVersion::parse(const QString &text)
{
    // Parts that are not base-10 integers, empty ones included, read as 0. So "1.x.3" gives 1.0.3,
    // and "1.2.3.x" gives build 0, not -1. Parts past the fourth are ignored.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    auto part = [&parts](int i, const QString &missing) {
        return (i < parts.size() ? parts.at(i) : missing).toInt(nullptr, 10);
    };
    m_major = part(0, QStringLiteral("0"));
    m_minor = part(1, QStringLiteral("0"));
    m_patch = part(2, QStringLiteral("0"));
    m_build = part(3, QStringLiteral("-1"));
}

bool KivVersion::operator==(const KivVersion &other) const
{
    return m_major == other.m_major && m_minor == other.m_minor
        && m_patch == other.m_patch && m_build == other.m_build;
}

bool KivVersion::operator<(const KivVersion &other) const
{
    if (m_major != other.m_major)
        return m_major < other.m_major;
    if (m_minor != other.m_minor)
        return m_minor < other.m_minor;
    if (m_patch != other.m_patch)
        return m_patch < other.m_patch;
    // Build -1 sorts below 0, so 1.2.3 is less than 1.2.3.0.
    return m_build < other.m_build;
}

QString KivVersion::toString() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
    // Any negative build prints as three parts, yet a build other than -1 still compares unequal
    // to one parsed from that text.
    if (m_build >= 0)
        text += QStringLiteral(".%1").arg(m_build);
    return text;
}
