#include "KivConfig.h"

#include <QMutexLocker>
#include <QSettings>

KivConfig::KivConfig(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_settings(new QSettings(filePath, QSettings::IniFormat))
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
    if (m_settings->contains(key))
        text = m_settings->value(key).toString();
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
