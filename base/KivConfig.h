#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

class QSettings;

// The program's settings file (INI). A key is "group.name": the text before
// the first dot names the section and the whole key is the entry inside it.
// A key without a section is neither read nor written; an empty stored value
// counts as absent. Values may be stored Base64-encoded.
class KivConfig : public QObject
{
    Q_OBJECT
public:
    KivConfig(const QString &filePath, QObject *parent = nullptr);
    ~KivConfig() override;

    QString read(const QString &key, bool decode = false) const;
    QString value(const QString &key, const QString &defaultValue, bool decode = false) const;
    void setValue(const QString &key, const QString &value, bool encode = false);
    bool isWritable() const { return m_writable; }
    QString fileName() const;

    // The section of a key; empty when the key has no dot or starts with one.
    static QString section(const QString &key);

signals:
    void configChanged(const QString &key, const QString &value);

private:
    // a value Qt cannot read would abort the program on its first access:
    // such lines are removed from the file (their keys take their defaults)
    static void dropUnreadableValues(const QString &filePath);

    mutable QMutex m_mutex; // reads may come from other threads
    QSettings *m_settings;
    bool m_writable;
};
