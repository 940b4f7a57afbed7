#pragma once

// Pieces shared by the tests that start the browser engine: the engine with a
// small web bundle of the test's own in front of a fixture upstream, running
// scripts in a page, answering the styled message boxes that pages open, and
// catching the links meant for the system browser.
#include "AppProvider.h"
#include "AppRouter.h"
#include "Engine.h"
#include "FixtureUpstream.h"
#include "ScriptAnswer.h"
#include "SimpleHandler.h"
#include "StyledMessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QtTest>

#include <quazip/JlCompress.h>

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Runs a script in the page's main frame and waits for its value.
inline QVariant runScript(QWebEnginePage *page, const QString &script)
{
    bool answered = false;
    const QVariant value = scriptAnswer(page, script, 15000, &answered);
    if (!answered)
        qWarning() << "script did not finish:" << script;
    return value;
}

// What one styled message box showed: its title, texts and visible buttons.
struct SeenBox
{
    QString title;
    QStringList texts;
    QStringList buttons;
};

// Clicks a button ("btn1", "btn2" or "btnClose") of the next styled message
// box that opens, noting what it showed.
inline void answerNextBox(const char *button, SeenBox *seen = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, button, seen] {
        auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (seen) {
            seen->title = box->windowTitle();
            const auto labels = box->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                if (!label->text().isEmpty())
                    seen->texts << label->text();
            }
            const auto buttons = box->findChildren<QPushButton *>();
            for (QPushButton *b : buttons) {
                if (b->isVisibleTo(box) && !b->text().isEmpty())
                    seen->buttons << b->text();
            }
        }
        box->findChild<QPushButton *>(button)->click();
        timer->deleteLater();
    });
    timer->start();
}

// Stands in for the system browser while it lives: notes the https links
// handed to it instead of opening them.
class SystemBrowser : public QObject
{
    Q_OBJECT

public:
    SystemBrowser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "onOpen"); }
    ~SystemBrowser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> opened;

public slots:
    void onOpen(const QUrl &url) { opened << url; }
};

// The browser engine as the program starts it, for the API host "oa.kiv.test":
// the web bundle made from the given files (paths inside the bundle), the
// client, the resource routing and the native routes, forwarding to a
// fixture upstream. Call start() once per test process, in initTestCase.
struct TestEngine
{
    static constexpr const char *host = "oa.kiv.test";

    QTemporaryDir dir;
    FixtureUpstream *upstream = nullptr;
    SimpleHandler *handler = nullptr;
    AppRouter router;
    AppProvider *provider = nullptr;

    ~TestEngine() { delete upstream; }

    // switches: further Chromium switches, as EngineSettings::switches
    void start(QObject *owner, const QMap<QString, QByteArray> &bundleFiles, const QStringList &switches = {})
    {
        const QString src = dir.filePath(QStringLiteral("bundle"));
        for (auto it = bundleFiles.cbegin(); it != bundleFiles.cend(); ++it)
            writeFile(src + QLatin1Char('/') + it.key(), it.value());
        const QString zip = dir.filePath(QStringLiteral("pavik_web.zip"));
        QVERIFY(JlCompress::compressDir(zip, src));

        upstream = new FixtureUpstream;
        EngineSettings settings;
        settings.apiHost = QString::fromLatin1(host);
        settings.apiBase = QUrl(upstream->baseUrl());
        settings.helperPath = QStringLiteral(KIV_APP_DIR "/pavik_helper");
        settings.switches = switches;
        QVERIFY(Engine::initialize(settings));
        handler = new SimpleHandler(owner);
        router.setupResourceManager(handler, zip);
        provider = new AppProvider(owner);
        router.addProvider(QStringLiteral("main"), provider);
    }

    static QString url(const QString &path) { return QStringLiteral("https://%1%2").arg(QLatin1String(host), path); }
};
