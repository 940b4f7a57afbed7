#include "KivConfig.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <exception>
#include <functional>

namespace {

// Whether QSettings reads every value of the INI text: a malformed serialized
// value ("@Variant(...)") makes Qt throw from every access to its section
// (from the constructor when it stands before any section), and later from
// the file's next write.
bool readable(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("probe.ini"));
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return true;
        probe.write(text);
    }
    try {
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        for (const QString &key : settings.allKeys())
            settings.value(key);
        return true;
    } catch (...) {
        return false;
    }
}

// the lines of text for which drop() is false
QByteArray keepLines(const QByteArray &text, const std::function<bool(const QByteArray &)> &drop)
{
    QByteArray kept;
    for (const QByteArray &line : text.split('\n')) {
        if (drop(line)) {
            qWarning().noquote() << "settings: unreadable line dropped:"
                                 << QString::fromUtf8(line.left(line.indexOf('=')).trimmed());
            continue;
        }
        kept += line + '\n';
    }
    kept.chop(1); // split() gave one part more than there were line ends
    return kept;
}

} // namespace

void KivConfig::dropUnreadableValues(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();
    // every serialized value begins with '@'
    if (!text.contains('@'))
        return;
    QTemporaryDir dir;
    if (!dir.isValid() || readable(dir, text))
        return;
    // the lines that cannot be read on their own; failing that (a value
    // continued over lines), every line with a serialized value; failing
    // that, nothing of the file
    QByteArray kept = keepLines(text, [&dir](const QByteArray &line) {
        return line.contains('@') && !readable(dir, "[probe]\n" + line + '\n');
    });
    if (!readable(dir, kept))
        kept = keepLines(kept, [](const QByteArray &line) { return line.contains('@'); });
    if (!readable(dir, kept))
        kept.clear();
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
