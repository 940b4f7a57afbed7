/*
 * Extends QApplication with the base library's start-up. init() creates the temp directory, opens
 * the per-user INI settings, optionally takes a single-instance lock, ensures an installation id
 * and opens a monthly log, recording the code of the step that failed for errorString(). Paths
 * hang off the application directory and the user's home, named by the application name. The lock
 * file and the log are owned here and deleted on destruction; the config is a child of the
 * application.
 */
#include "KivApp.h"

#include "KivAppInfo.h"
#include "KivConfig.h"
#include "KivLog.h"

#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>
#include <QWidget>

KivApp::KivApp(int &argc, char **argv, const QString &name)
    : QApplication(argc, argv)
    , m_name(name)
{
}

KivApp::~KivApp()
{
    // Windows still shown when the application goes (a tip, a dialog that
    // lives for the whole run) are hidden before Qt tears them down: while
    // it does, a modal window already gone stays on Qt's list of modal
    // windows, and taking the focus off a later window then reads it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible())
            window->hide();
    }
    // Deleting the lock file releases the single-instance lock.
    delete m_lockFile;
    delete m_log;
}

KivApp *KivApp::instance()
{
    return qobject_cast<KivApp *>(QCoreApplication::instance());
}

QString KivApp::tempDir() const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/temp/");
}

QString KivApp::userDataDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QLatin1Char('/') + m_name;
}

QString KivApp::appDir() const
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString KivApp::errorText(int code)
{
    switch (code) {
    case -1:
        return tr("创建文件夹失败.");
    case -2:
        return tr("初始化失败.");
    case -3:
        return tr("客户端已经在运行.");
    case -5:
        return tr("配置文件无效.");
    default:
        return QString();
    }
}

QString KivApp::errorString() const
{
    return errorText(m_errorCode);
}

int KivApp::fail(int code)
{
    m_errorCode = code;
    return code;
}

int KivApp::init(KivAppInfo *info)
{
    const QDateTime now = QDateTime::currentDateTime();

    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(tempDir()))
        return fail(DirectoryError);

    auto *config = new KivConfig(userDataDir() + QLatin1Char('/') + m_name + QStringLiteral(".ini"), this);
    // An unwritable settings file stops start-up; the object is deleted so config() stays null.
    if (!config->isWritable()) {
        delete config;
        return fail(ConfigError);
    }
    m_config = config;

    // Any value but 0 (the default "1" included) takes the lock; a value that is no number parses
    // as 0 and skips it.
    if (m_config->value(QStringLiteral("app.multi"), QStringLiteral("1")).toInt(nullptr, 10) != 0) {
        // Deleted first so a repeated init() doesn't keep the earlier lock.
        delete m_lockFile;
        m_lockFile = new QLockFile(tempDir() + QLatin1Char('/') + m_name + QStringLiteral(".app.lock"));
        if (!m_lockFile->tryLock(2000))
            return fail(AlreadyRunning);
    }

    // Generated once and stored unencoded, so later runs reuse the same id.
    info->installationId = m_config->value(QStringLiteral("kivid.uuid"), QString());
    if (info->installationId.isEmpty()) {
        info->installationId = QUuid::createUuid().toString();
        m_config->setValue(QStringLiteral("kivid.uuid"), info->installationId, false);
    }

    const QString logPath = m_config->value(QStringLiteral("log.path"), userDataDir() + QStringLiteral("/logs"));
    if (!QDir().mkpath(logPath))
        return fail(DirectoryError);

    const int level = m_config->value(QStringLiteral("log.level"), QStringLiteral("0")).toInt(nullptr, 10);
    delete m_log;
    // One file per calendar month, named yyyy-MM.log under the log path.
    m_log = new KivLog(logPath + now.toString(QStringLiteral("/yyyy-MM.log")), level);
    info->logLevel = m_log->level();

    // Records success as code 0, clearing any earlier failure code.
    return fail(NoError);
}
