#include "Application.h"

#include "AppProvider.h"
#include "AppRouter.h"
#include "CrashReporter.h"
#include "BrowserApp.h"
#include "Deployment.h"
#include "Engine.h"
#include "IPCClient.h"
#include "IPCServer.h"
#include "JSInvokeAVPlayer.h"
#include "JSInvokeVideoRecord.h"
#include "KivAppInfo.h"
#include "KivCache.h"
#include "KivConfig.h"
#include "KivEventBus.h"
#include "KivFileCache.h"
#include "KivFileDownloader.h"
#include "KivFileUploader.h"
#include "KivNetwork.h"
#include "KivUtils.h"
#include "KivVersion.h"
#include "KvLog.h"
#include "Login.h"
#include "SimpleHandler.h"
#include "StyledMessageBox.h"
#include "TakeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocale>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTranslator>
#include <QWebEngineProfile>
#include <QWidget>

namespace {

// Chinese text in a widget without a font of its own falls back from the
// default face to one that has the characters, and fontconfig picks that one
// by the languages of the locale: under a locale that is not Chinese it is
// the Japanese face of the CJK collection, while the desk's style sheets ask
// for the Simplified Chinese one. Two faces of one large file were then
// loaded (some 20 ms each on opening the desk) and the same characters drawn
// in two shapes. The texts are Simplified Chinese: fontconfig is given it
// after the locale's own language (which keeps choosing the default face),
// unless the user set fontconfig's languages. Done before the application
// object is made, since fontconfig reads its default languages once.
int &preferSimplifiedChineseFaces(int &argc)
{
    if (qEnvironmentVariableIsEmpty("FC_LANG")) {
        QString own = QLocale::system().name().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        if (own.isEmpty() || own == QLatin1String("c") || own == QLatin1String("posix"))
            own = QStringLiteral("en");
        qputenv("FC_LANG", (own + QStringLiteral(":zh-cn")).toLatin1());
    }
    return argc;
}

} // namespace

Application::Application(int &argc, char **argv)
    : KivApp(preferSimplifiedChineseFaces(argc), argv, QString::fromLatin1(kName))
    , m_browserApp(new BrowserApp)
{
    AppContext::setInstance(this);
}

Application::~Application()
{
    if (AppContext::instance() == this)
        AppContext::setInstance(nullptr);
}

void Application::showFailureNotice(const QString &title, const QString &text)
{
    StyledMessageBox::showMessage(title, text, 2, QStringLiteral("确定"), QStringLiteral("取消"));
}

Application *Application::instance()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

int Application::init()
{
    const int r = initBase();
    if (r != 0) {
        m_initError = errorString();
        return -1;
    }
    if (!initCef())
        return -1;

    // The engine runs its own message loop inside Qt's event loop: no pump
    // timer is needed.

    // --- services, in the order they are created ---
    m_router.reset(new AppRouter);
    m_router->setupResourceManager(m_handler);
    m_provider = new AppProvider(this);
    m_router->addProvider(QStringLiteral("main"), m_provider);
    JSInvokeAVPlayer::registerHandler();
    JSInvokeVideoRecord::registerHandler();
    // takes left behind (given up, closed during a take, a crash) go after a week
    TakeFolder::cleanUp();
    const QString temp = tempDir();
    m_network = new KivNetwork(m_appInfo->userAgent, this);
    m_eventBus = new KivEventBus(this);
    m_cache.reset(new KivCache(config()->value(QStringLiteral("cache.file"), temp + QStringLiteral("/cache.db"))));
    const QString fileCacheDir = config()->value(QStringLiteral("file_cache.path"), temp);
    m_fileCache.reset(new KivFileCache(fileCacheDir));
    m_downloader = new KivFileDownloader(m_appInfo->userAgent, fileCacheDir, this);
    m_uploader = new KivFileUploader(m_appInfo.data(), this);
    m_crashReporter = new CrashReporter(m_uploader, this);
    return 0;
}

int Application::initBase()
{
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);

    m_appInfo.reset(new KivAppInfo(QString::fromLatin1(kName), QString::fromLatin1(kVersion), kLogAppId,
                                   QString(), kUploadAppId, Deployment::uploadKey(),
                                   Deployment::uploadServerListUrl()));
    const int r = KivApp::init(m_appInfo.data());
    if (config()) {
        // The deployment's upload settings live in the settings file, which
        // exists only now.
        m_appInfo->uploadSignKey = Deployment::uploadKey();
        m_appInfo->serverListUrl = Deployment::uploadServerListUrl();
    }

    checkVersionFile();
    initIpc(r == AlreadyRunning);
    loadStyleSheets();

    auto *translator = new QTranslator(this);
    const QString catalogue = QStringLiteral("translations/qt_zh_CN.qm");
    if (!translator->load(appDir() + catalogue))
        translator->load(catalogue);
    installTranslator(translator);

    m_arguments = QCoreApplication::arguments();
    return r;
}

bool Application::initCef()
{
    const QString helper = appDir() + QStringLiteral("pavik_helper");
    if (!QFileInfo(helper).isExecutable()) {
        m_initError = tr("浏览器组件缺失: %1").arg(helper);
        return false;
    }
    qputenv("QTWEBENGINEPROCESS_PATH", QFile::encodeName(helper));
    // The engine runs without a sandbox.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    m_browserApp->applyToEngine({QStringLiteral("--lang=zh-CN")});

    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        m_initError = tr("浏览器组件需要图形显示环境.");
        return false;
    }

    const QString userAgent = m_appInfo->userAgent
        + QStringLiteral(" Cef/%1.%2.%3").arg(3).arg(3578).arg(1859);

    EngineSettings settings;
    settings.apiHost = Deployment::apiHost();
    settings.apiBase = Deployment::apiBase();
    settings.helperPath = helper;
    settings.userAgent = userAgent;
    settings.locale.clear(); // passed with the other switches above
    if (!Engine::initialize(settings)) {
        m_initError = tr("浏览器资源服务无法启动.");
        return false;
    }
    m_profile = Engine::profile();
    m_handler = new SimpleHandler(this);
    return true;
}

QString Application::instanceServerPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return dir + QLatin1Char('/') + QLatin1String(kInstanceServer);
}

void Application::initIpc(bool alreadyRunning)
{
    const QString name = instanceServerPath();
    if (alreadyRunning) {
        auto *client = new IPCClient(this);
        client->setServerName(name);
        if (client->connectToServer()) {
            client->sendCommand(QStringLiteral("%1\n").arg(QStringLiteral("001")));
            // This process ends right after: the line must have left it.
            client->waitForBytesWritten(2000);
        }
        return;
    }
    m_ipcServer = new IPCServer(this);
    m_ipcServer->setServerName(name);
    if (!m_ipcServer->start() && lockFile() && lockFile()->isLocked()) {
        // We hold the single-instance lock, so a socket of that name is a
        // leftover of a copy that crashed: replace it.
        QLocalServer::removeServer(name);
        m_ipcServer->start();
    }
    connect(m_ipcServer, &IPCServer::ipcCommandChanged, this, &Application::onIpcCommandChanged);
}

QString Application::readVersionFile() const
{
    QFile file(appDir() + QStringLiteral("version"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("0.0.0.0");
    return QString::fromUtf8(file.readAll());
}

bool Application::writeVersionFile(const QString &version)
{
    if (version.isEmpty())
        return false;
    // Written beside and renamed over the old file: a reader never meets an
    // empty or half-written file, and a failed write leaves the old one.
    QSaveFile file(appDir() + QStringLiteral("version"));
    if (!file.open(QIODevice::WriteOnly) || file.write(version.toUtf8()) < 0 || !file.commit()) {
        KV_WARN("Version file not written : %s.", qPrintable(file.errorString()));
        return false;
    }
    return true;
}

void Application::checkVersionFile()
{
    const QString fileText = readVersionFile();
    const KivVersion inFile(fileText);
    const KivVersion running(m_appInfo->version);
    if (inFile.major() == running.major() && inFile.minor() == running.minor()
        && inFile.patch() == running.patch() && inFile.build() > running.build()) {
        // A hand-edited file may end in a line break; the version travels in
        // request headers, so it is taken without surrounding blanks.
        m_appInfo->version = fileText.trimmed();
        return;
    }
    writeVersionFile(m_appInfo->version);
}

QString Application::programStyleSheets()
{
    const QDir dir(QStringLiteral(":/css/"));
    const QStringList files = dir.entryList({QStringLiteral("*.qss"), QStringLiteral("*.css")},
                                            QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    QByteArray sheet;
    for (const QString &name : files) {
        QByteArray data;
        if (readFile(dir.filePath(name), data) && !data.isEmpty())
            sheet.append(data);
    }
    return QString::fromUtf8(sheet);
}

void Application::loadStyleSheets()
{
    setStyleSheet(styleSheet() + programStyleSheets());
}

UserInfo *Application::userInfo() const
{
    return m_userInfo && m_userInfo->teacherId > 0 ? m_userInfo : nullptr;
}

bool Application::setUserInfo(Login *login)
{
    if (!login || login->userInfo()->teacherId == -1)
        return false;
    m_userInfo = login->userInfo();
    m_naviModules = *login->naviModules();
    // The record belongs to the Login: it is not handed out once the Login
    // has gone (main ends the Login before the application).
    disconnect(m_loginGone);
    m_loginGone = connect(login, &QObject::destroyed, this, [this] { m_userInfo = nullptr; });
    return true;
}

void Application::closeAllWindows()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets)
        widget->close();
}

void Application::bringToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMaximized())
        window->showMaximized();
    else
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void Application::restart()
{
    if (lockFile() && lockFile()->isLocked())
        lockFile()->unlock();
    QStringList arguments = m_arguments;
    if (arguments.isEmpty())
        return;
    const QString program = arguments.takeFirst();
    QProcess::startDetached(program, arguments);
}

void Application::onIpcCommandChanged(const QString &command, const QVariant &value)
{
    Q_UNUSED(value)
    if (command == QLatin1String("001"))
        emit showApplication();
}
