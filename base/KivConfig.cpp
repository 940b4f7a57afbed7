#include "KivConfig.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <exception>

namespace {

// Whether QSettings can read the one INI line: a malformed serialized value
// ("@Variant(...)") makes Qt throw from every access to its whole section,
// and later from the file's next write.
bool readableLine(const QTemporaryDir &dir, const QByteArray &line)
{
    const QString path = dir.filePath(QStringLiteral("probe.ini"));
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    probe.write("[probe]\n" + line + '\n');
    probe.close();
    try {
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        settings.beginGroup(QStringLiteral("probe"));
        for (const QString &key : settings.childKeys())
            settings.value(key);
        settings.endGroup();
        return true;
    } catch (const std::exception &) {
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace

void KivConfig::dropUnreadableValues(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();
    if (!text.contains("@Variant("))
        return;
    QTemporaryDir dir;
    if (!dir.isValid())
        return;
    QByteArray kept;
    int dropped = 0;
    for (const QByteArray &line : text.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0 && line.mid(eq + 1).trimmed().startsWith("@Variant(") && !readableLine(dir, line)) {
            qWarning().noquote() << "settings: unreadable value dropped:" << QString::fromUtf8(line.left(eq).trimmed());
            ++dropped;
            continue;
        }
        kept += line + '\n';
    }
    if (!dropped)
        return;
    kept.chop(1); // split() gave one part more than there were line ends
    QSaveFile out(filePath);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(kept);
        out.commit();
    }
}

KivConfig::KivConfig(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_settings((dropUnreadableValues(filePath), new QSettings(filePath, QSettings::IniFormat)))
    , m_writable(m_settings->isWritable())
{
    m_settings->setIniCodec("UTF-8");
}

KivConfig::~KivConfig()
{
    delete m_settings;
}

QString KivConfig::section(const QString &key)
{
    const int dot = key.indexOf(QLatin1Char('.'));
    return dot >= 1 ? key.left(dot) : QString();
}

QString KivConfig::fileName() const
{
    return m_settings->fileName();
}

QString KivConfig::read(const QString &key, bool decode) const
{
    if (!m_writable)
        return QString();
    const QString group = section(key);
    if (group.isEmpty())
        return QString();
    QString text;
    QMutexLocker locker(&m_mutex);
    m_settings->beginGroup(group);
    try {
        if (m_settings->contains(key))
            text = m_settings->value(key).toString();
    } catch (const std::exception &) {
        text.clear(); // unreadable: the default holds
    }
    m_settings->endGroup();
    locker.unlock();
    if (decode)
        text = QString::fromUtf8(QByteArray::fromBase64(text.toUtf8()));
    return text;
}

QString KivConfig::value(const QString &key, const QString &defaultValue, bool decode) const
{
    const QString text = read(key, decode);
    return text.isEmpty() ? defaultValue : text;
}

void KivConfig::setValue(const QString &key, const QString &value, bool encode)
{
    const QString group = section(key);
    if (!m_writable || group.isEmpty())
        return;
    const QString stored = encode ? QString::fromLatin1(value.toUtf8().toBase64()) : value;
    {
        QMutexLocker locker(&m_mutex);
        m_settings->beginGroup(group);
        m_settings->setValue(key, stored);
        m_settings->endGroup();
    }
    emit configChanged(key, stored);
}
