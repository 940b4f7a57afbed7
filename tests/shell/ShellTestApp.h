#pragma once

// The program's application object for the shell's window tests: a started
// Application (browser engine included) whose application directory is a
// temporary folder of the test, holding the helper program and a copy of the
// built web bundle, and whose settings point at a demo school.
//
//   int main(int argc, char **argv)
//   {
//       ShellTestApp app(argc, argv);
//       DemoServer server;
//       if (!app.start(server))
//           return 1;
//       ...
//   }
//
// Message boxes are modal: answerBoxes() keeps answering them with their
// first button while a test waits, and notes what each said.

#include "Application.h"
#include "DemoServer.h"
#include "KivConfig.h"
#include "StyledMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalServer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class ShellTestApp : public Application
{
public:
    ShellTestApp(int &argc, char **argv) : Application(argc, argv)
    {
        m_appDir = m_dir.path() + QStringLiteral("/app/");
        QDir().mkpath(m_appDir + QStringLiteral("web_content"));
        QFile::link(QStringLiteral(KIV_APP_DIR "/pavik_helper"), m_appDir + QStringLiteral("pavik_helper"));
        restoreBuiltBundle();
    }

    QString appDir() const override { return m_appDir; }
    QString tempDir() const override { return m_appDir + QStringLiteral("temp/"); }

    static QString builtBundle() { return QStringLiteral(KIV_APP_DIR "/web_content/pavik_web.zip"); }
    QString bundlePath() const { return m_appDir + QStringLiteral("web_content/pavik_web.zip"); }
    QString versionPath() const { return m_appDir + QStringLiteral("version"); }
    void restoreBuiltBundle()
    {
        QFile::remove(bundlePath());
        QFile::copy(builtBundle(), bundlePath());
    }

    // Writes the settings (the server's deployment and extra keys) and
    // starts the application; false when it did not start.
    bool start(const DemoServer &server, const QMap<QString, QString> &extra = {})
    {
        if (!server.isRunning()) {
            qCritical("the demo school did not start");
            return false;
        }
        QDir().mkpath(userDataDir());
        const QString ini = userDataDir() + QStringLiteral("/pavik.ini");
        QFile::remove(ini);
        {
            QFile file(ini);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write("[app]\napp.multi=0\n");
        }
        server.writeSettings(ini);
        if (!extra.isEmpty()) {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setIniCodec("UTF-8");
            for (auto it = extra.begin(); it != extra.end(); ++it) {
                settings.beginGroup(it.key().section(QLatin1Char('.'), 0, 0));
                settings.setValue(it.key(), it.value());
                settings.endGroup();
            }
        }
        // Tests run without the single-instance lock (app.multi=0), so the
        // program would not replace a channel left by a run that was killed:
        // the test's own runtime folder holds no other copy.
        QLocalServer::removeServer(Application::instanceServerPath());
        const int r = init();
        if (r != 0)
            qCritical("Application::init failed: %s", qPrintable(initErrorString()));
        return r == 0;
    }

    // Points the program's own requests (not the pages') at another server.
    void useServer(const DemoServer &server)
    {
        config()->setValue(QStringLiteral("api.base"), server.baseUrl().toString());
    }

private:
    QTemporaryDir m_dir;
    QString m_appDir;
};

// One message box as the teacher saw it.
struct SeenBox
{
    QString title;
    QString text;
    QStringList buttons;
};

// Answers every styled message box with the named button while it lives.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(const char *button = "btn1") : m_button(button)
    {
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, &BoxAnswerer::answer);
        timer->start();
    }

    QList<SeenBox> seen;

    QStringList summaries() const
    {
        QStringList list;
        for (const SeenBox &box : seen)
            list << box.title + QLatin1Char('/') + box.text + QLatin1Char('/') + box.buttons.join(QLatin1Char(','));
        return list;
    }

private:
    void answer()
    {
        auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        SeenBox one;
        one.title = box->findChild<QLabel *>(QStringLiteral("labelTitle"))->text();
        one.text = box->findChild<QLabel *>(QStringLiteral("labelContent"))->text().remove(QChar(0x200b));
        for (const char *name : {"btn1", "btn2"}) {
            auto *button = box->findChild<QPushButton *>(QLatin1String(name));
            if (button && button->isVisibleTo(box))
                one.buttons << button->text();
        }
        seen << one;
        box->findChild<QPushButton *>(QLatin1String(m_button))->click();
    }

    const char *m_button;
};

// A copy of the demo school's data in dir whose Windows version entry gets
// the given fields, with files to serve under /download/.
inline bool writeSchoolData(const QString &dir, const QJsonObject &winVersion,
                            const QMap<QString, QByteArray> &downloads = {})
{
    QFile in(QStringLiteral(KIV_DEMO_DATA "/school.json"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile::remove(dir + QStringLiteral("/questions.json"));
    if (!QFile::copy(QStringLiteral(KIV_DEMO_DATA "/questions.json"), dir + QStringLiteral("/questions.json")))
        return false;
    QJsonObject school = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray versions = school.value(QStringLiteral("versions")).toArray();
    for (int i = 0; i < versions.size(); ++i) {
        QJsonObject entry = versions.at(i).toObject();
        if (entry.value(QStringLiteral("sys_type")).toString() != QLatin1String("win"))
            continue;
        for (auto it = winVersion.begin(); it != winVersion.end(); ++it)
            entry.insert(it.key(), it.value());
        versions.replace(i, entry);
    }
    school.insert(QStringLiteral("versions"), versions);
    QFile out(dir + QStringLiteral("/school.json"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(QJsonDocument(school).toJson()) <= 0)
        return false;
    QDir().mkpath(dir + QStringLiteral("/download"));
    for (auto it = downloads.begin(); it != downloads.end(); ++it) {
        QFile file(dir + QStringLiteral("/download/") + it.key());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(it.value());
    }
    return true;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
