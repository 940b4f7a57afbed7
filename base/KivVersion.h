#pragma once

#include <QString>

// A four-number version "major.minor.patch[.build]". build is -1 when the
// text has no fourth part; the first three count as 0 when absent.
class KivVersion
{
public:
    explicit KivVersion(const QString &text = QString());
    KivVersion(int major, int minor, int patch, int build);

    void parse(const QString &text);

    int major() const { return m_major; }
    int minor() const { return m_minor; }
    int patch() const { return m_patch; }
    int build() const { return m_build; }

    bool operator==(const KivVersion &other) const;
    bool operator!=(const KivVersion &other) const { return !(*this == other); }
    bool operator<(const KivVersion &other) const;

    QString toString() const;

private:
    int m_major = 0;
    int m_minor = 0;
    int m_patch = 0;
    int m_build = -1;
};
