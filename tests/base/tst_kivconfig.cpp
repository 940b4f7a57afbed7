/*
 * Tests KivConfig's INI store. A key's section is the text before its first dot, and the whole key
 * is stored in that section. Keys without a section are ignored, and an empty value counts as
 * absent. The base64 option encodes on write and decodes on read. A store that is unwritable,
 * malformed or holds text Qt cannot read falls back to defaults, yet it still keeps later writes.
 * configChanged carries the key and the stored text.
 */
#include "KivConfig.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestKivConfig : public QObject
{
    Q_OBJECT
private slots:
    void sectionRule_data();
    void sectionRule();
    void storedUnderSectionWithWholeKey();
    void keyWithoutSectionIsNeitherReadNorWritten();
    void emptyValueCountsAsAbsent();
    void base64RoundTrip();
    void unwritableStoreGivesDefaults();
    void malformedFileGivesDefaults();
    void unreadableSerializedValueTakesItsDefault();
    void unreadableTextAnywhere_data();
    void unreadableTextAnywhere();

private:
    QTemporaryDir m_dir;
};

void TestKivConfig::sectionRule_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("section");
    QTest::newRow("group.name") << "log.path" << "log";
    QTest::newRow("two dots") << "editor.bg.color" << "editor";
    QTest::newRow("no dot") << "nodot" << "";
    // A leading dot gives an empty section, as having no dot does.
    QTest::newRow("leading dot") << ".hidden" << "";
    QTest::newRow("empty") << "" << "";
}

void TestKivConfig::sectionRule()
{
    QFETCH(QString, key);
    QFETCH(QString, section);
    QCOMPARE(KivConfig::section(key), section);
}

void TestKivConfig::storedUnderSectionWithWholeKey()
{
    const QString path = m_dir.filePath("whole.ini");
    {
        KivConfig config(path);
        QSignalSpy spy(&config, &KivConfig::configChanged);
        config.setValue("log.path", "/var/log/x");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("log.path"));
        QCOMPARE(spy.at(0).at(1).toString(), QString("/var/log/x"));
        QCOMPARE(config.value("log.path", "dflt"), QString("/var/log/x"));
    }
    QSettings raw(path, QSettings::IniFormat);
    // The file holds the [log] group with the unsplit key "log.path" inside it.
    QCOMPARE(raw.childGroups(), QStringList{"log"});
    raw.beginGroup("log");
    QCOMPARE(raw.childKeys(), QStringList{"log.path"});
    QCOMPARE(raw.value("log.path").toString(), QString("/var/log/x"));

    KivConfig again(path);
    // A fresh KivConfig on the same file reads the stored text back.
    QCOMPARE(again.read("log.path"), QString("/var/log/x"));
}

void TestKivConfig::keyWithoutSectionIsNeitherReadNorWritten()
{
    KivConfig config(m_dir.filePath("nodot.ini"));
    QSignalSpy spy(&config, &KivConfig::configChanged);
    config.setValue("nodot", "x");
    config.setValue(".lead", "x");
    // No configChanged is sent for keys without a section, and nothing is stored for them.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(config.value("nodot", "dflt"), QString("dflt"));
    QCOMPARE(config.read(".lead"), QString());
}

void TestKivConfig::emptyValueCountsAsAbsent()
{
    KivConfig config(m_dir.filePath("empty.ini"));
    // A stored empty string makes value return the default, as a missing key does.
    config.setValue("cache.file", "");
    QCOMPARE(config.value("cache.file", "/tmp/cache.db"), QString("/tmp/cache.db"));
    QCOMPARE(config.value("cache.missing", "d"), QString("d"));
}

void TestKivConfig::base64RoundTrip()
{
    const QString path = m_dir.filePath("b64.ini");
    const QString password = QString::fromUtf8("pässwörd 密码 ==");
    const QString encoded = QString::fromLatin1(password.toUtf8().toBase64());
    {
        KivConfig config(path);
        QSignalSpy spy(&config, &KivConfig::configChanged);
        // With true, the UTF-8 bytes are stored as base64. The signal and read carry the encoded
        // text, and value with true decodes it back.
        config.setValue("login.password", password, true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).toString(), encoded);
        QCOMPARE(config.read("login.password"), encoded);
        QCOMPARE(config.value("login.password", QString(), true), password);
    }
    QSettings raw(path, QSettings::IniFormat);
    // QSettings addresses a key in a group as "group/key".
    QCOMPARE(raw.value("login/login.password").toString(), encoded);
}

void TestKivConfig::unwritableStoreGivesDefaults()
{
    // The file's directory cannot exist: its parent is a regular file.
    QFile blocker(m_dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    KivConfig config(m_dir.filePath("blocker/sub/x.ini"));
    // The store is not writable, so setValue sends no signal and value keeps returning the
    // default.
    QVERIFY(!config.isWritable());
    QSignalSpy spy(&config, &KivConfig::configChanged);
    config.setValue("app.multi", "0");
    QCOMPARE(spy.count(), 0);
    QCOMPARE(config.value("app.multi", "1"), QString("1"));
}

void TestKivConfig::malformedFileGivesDefaults()
{
    const QString path = m_dir.filePath("bad.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Bytes that are not valid INI: reading gives the default, and a write afterwards still reads
    // back.
    file.write("\x01\x02[[[ not = an ini\n=\n[log\nlog.level\n\xff\xfe garbage");
    file.close();
    KivConfig config(path);
    QCOMPARE(config.value("log.level", "0"), QString("0"));
    config.setValue("log.level", "2");
    QCOMPARE(config.value("log.level", "0"), QString("2"));
}

void TestKivConfig::unreadableSerializedValueTakesItsDefault()
{
    // Qt throws on a malformed "@Variant(...)"; the other values of the file
    // and of its section stay, and the file can be written again
    QFile hostile(QStringLiteral(KIV_SOURCE_DIR "/fuzz/corpus/settings/settings_variant_badalloc.ini"));
    QVERIFY(hostile.open(QIODevice::ReadOnly));
    const QString path = m_dir.filePath("variant.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Known lines are appended after the corpus text, so the test can see which values survive it.
    file.write(hostile.readAll() + "app.theme=dark\n[log]\nlog.level=2\n");
    file.close();
    {
        KivConfig config(path);
        QCOMPARE(config.value("app.multi", "1"), QString("1"));
        QCOMPARE(config.value("app.theme", "light"), QString("dark"));
        QCOMPARE(config.value("log.level", "0"), QString("2"));
        config.setValue("app.multi", "0");
    }
    // A fresh instance reopens the file, so the write is checked as stored on disk.
    KivConfig again(path);
    QCOMPARE(again.value("app.multi", "1"), QString("0"));
    QCOMPARE(again.value("app.theme", "light"), QString("dark"));
}

void TestKivConfig::unreadableTextAnywhere_data()
{
    QTest::addColumn<QByteArray>("text");
    QFile found(QStringLiteral(KIV_SOURCE_DIR "/fuzz/corpus/settings/variant_without_key.ini"));
    QVERIFY(found.open(QIODevice::ReadOnly));
    // Here the unreadable text has no key and comes before any section.
    QTest::newRow("no key, before any section") << found.readAll() + "\n[log]\nlog.level=2\n";
    // Here the value is continued onto the next line by a trailing backslash.
    QTest::newRow("continued over two lines") << QByteArray("[app]\napp.multi=@Vari\\\nant(\\0\\0\\0\\t00e)\n[log]\nlog.level=2\n");
}

void TestKivConfig::unreadableTextAnywhere()
{
    // whatever the shape of the unreadable text, the file opens, every key
    // reads (its default at worst) and a write is kept
    QFETCH(QByteArray, text);
    // Each row gets its own file, named from its data tag with the spaces removed.
    const QString path = m_dir.filePath(QStringLiteral("anywhere%1.ini").arg(QTest::currentDataTag()).remove(' '));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    KivConfig config(path);
    QCOMPARE(config.value("app.multi", "1"), QString("1"));
    const QString level = config.value("log.level", "0");
    // Either value passes, since the unreadable text may take the following [log] section with it.
    QVERIFY(level == "2" || level == "0");
    config.setValue("app.multi", "0");
    QCOMPARE(config.value("app.multi", "1"), QString("0"));
}

QTEST_GUILESS_MAIN(TestKivConfig)
#include "tst_kivconfig.moc"
