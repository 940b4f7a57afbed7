#include "UpgradeForm.h"
#include "ui_UpgradeForm.h"

#include "Application.h"
#include "KivFileCache.h"
#include "KivFileDownloader.h"
#include "NcFramelessHelper.h"
#include "StyledMessageBox.h"
#include "VersionInfo.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QCloseEvent>
#include <QDebug>
#include <QTimer>
#include <QUrl>

#include <quazip/quazip.h>

#include <climits>

namespace {
const char kBundleFile[] = "web_content/pavik_web.zip";

// A web bundle is only put in place when it is a readable archive with at
// least one file: a broken download must not take the pages away.
bool isUsableBundle(const QString &path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    const bool hasEntries = zip.getEntriesCount() > 0;
    zip.close();
    return hasEntries;
}

// A page of text in place of a package (a proxy's or a portal's HTML page,
// the school's JSON refusal) answered with success: never opened as an
// installer.
bool isWebPage(const QByteArray &data)
{
    const QByteArray head = data.left(512).trimmed().toLower();
    return head.startsWith("<!doctype") || head.startsWith("<html") || head.startsWith("<?xml")
        || head.startsWith("{");
}
}

UpgradeForm::UpgradeForm(int mode, QWidget *parent)
    : QDialog(parent), ui(new Ui::UpgradeForm), m_mode(mode)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/crm.ico")));

    NcFramelessHelper::attachMovable(this);

    ui->progressBar->setMinimum(0);
    ui->progressBar->hide();
    // The offer opens with the keyboard on its default button, 升级.
    ui->btnUpgrade->setFocus(Qt::OtherFocusReason);
}

UpgradeForm::~UpgradeForm()
{
    delete ui;
}

QString UpgradeForm::webBundlePath()
{
    const KivApp *app = KivApp::instance();
    const QString dir = app ? app->appDir() : QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return dir + QLatin1String(kBundleFile);
}

void UpgradeForm::setVersionInfo(const VersionInfo *info)
{
    if (!info)
        return;
    m_info = info;
    ui->editInfo->setPlainText(info->version_info);
    if (info->optional == 0) {
        ui->btnCancel->hide();
        ui->btnClose->hide();
    }
}

bool UpgradeForm::isDeclinable() const
{
    return !m_info || m_info->optional != 0;
}

void UpgradeForm::reject()
{
    if (isDeclinable())
        accept();
}

void UpgradeForm::quitProgram()
{
    disconnectDownloader();
    done(QuitProgram);
}

void UpgradeForm::closeEvent(QCloseEvent *event)
{
    // A forced upgrade whose download keeps failing must not hold the
    // teacher: closing the window ends the program.
    if (!isDeclinable()) {
        event->accept();
        quitProgram();
        return;
    }
    QDialog::closeEvent(event);
}

void UpgradeForm::on_btnClose_clicked()
{
    accept();
}

void UpgradeForm::on_btnCancel_clicked()
{
    accept();
}

void UpgradeForm::on_btnUpgrade_clicked()
{
    Application *app = Application::instance();
    KivFileDownloader *downloader = app ? app->fileDownloader() : nullptr;
    if (m_downloadId >= 1 || !m_info || m_mode == NoUpgrade || !downloader) {
        StyledMessageBox::showMessage(QStringLiteral("未知错误"), QStringLiteral("下载失败请重试"), 2,
                                      QStringLiteral("确定"), QString());
        return;
    }
    const QString address = m_mode == InstallerUpgrade ? m_info->http_url : m_info->http_zip_url;
    m_downloadId = downloader->download(address, KivReplyLimit::Package);
    if (m_downloadId < 0) {
        StyledMessageBox::showMessage(QStringLiteral("未知错误"), QStringLiteral("下载失败请重试"), 2,
                                      QStringLiteral("确定"), QString());
        return;
    }
    connect(downloader, &KivFileDownloader::downloadProgress, this, &UpgradeForm::onDownloadProgress);
    connect(downloader, &KivFileDownloader::finished, this, &UpgradeForm::onDownloadFinished);
    ui->labelStatus->setText(QStringLiteral("下载升级包..."));
    ui->progressBar->show();
    // The keyboard waits on the notes while 升级 is off: left to itself it
    // would go on to × or 取消, and an Enter pressed again would give the
    // upgrade up half-way. Enter on the notes presses nothing.
    ui->editInfo->setFocus(Qt::OtherFocusReason);
    ui->btnUpgrade->setEnabled(false);
}

void UpgradeForm::onDownloadProgress(int id, qlonglong received, qlonglong total)
{
    if (id != m_downloadId)
        return;
    if (total <= 0) {
        // Size unknown: a busy bar.
        ui->progressBar->setRange(0, 0);
        return;
    }
    const int shift = total > INT_MAX ? 10 : 0;
    ui->progressBar->setRange(0, int(total >> shift));
    ui->progressBar->setValue(int(qBound(0LL, received, total) >> shift));
}

void UpgradeForm::onDownloadFinished(int id, int ok, const QByteArray &data)
{
    if (id != m_downloadId)
        return;
    // The downloader hands on only a body of the announced length; the
    // file opened later must be that body.
    m_downloadedSize = data.size();
    if (!ok || data.isEmpty()) {
        failUpgrade(QStringLiteral("错误"), QStringLiteral("下载更新失败"));
        return;
    }
    if (isWebPage(data)) {
        // Fetched again next time instead of being answered from the cache.
        qWarning() << "UpgradeForm: the package is a page of text:" << data.left(80);
        const Application *app = Application::instance();
        const KivFileCache *cache = app ? app->fileCache() : nullptr;
        const QString cached = cache && m_info
            ? cache->cachedFile(m_mode == InstallerUpgrade ? m_info->http_url : m_info->http_zip_url)
            : QString();
        if (!cached.isEmpty())
            QFile::remove(cached);
        failUpgrade(QStringLiteral("错误"), QStringLiteral("下载更新失败"));
        return;
    }
    disconnectDownloader();
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(100);
    ui->labelStatus->setText(QStringLiteral("下载完成"));
    if (m_mode == InstallerUpgrade)
        QTimer::singleShot(10, this, &UpgradeForm::onOpenSetup);
    else
        QTimer::singleShot(10, this, &UpgradeForm::onReplaceWebZip);
}

QString UpgradeForm::cachedDownload(const QString &url) const
{
    const Application *app = Application::instance();
    const KivFileCache *cache = app ? app->fileCache() : nullptr;
    const QString path = cache && m_info ? cache->cachedFile(url) : QString();
    if (path.isEmpty())
        return QString();
    const qint64 size = QFileInfo(path).size();
    if (m_downloadedSize <= 0 || size != m_downloadedSize) {
        // Not the package that arrived whole: never opened, fetched anew
        // next time.
        qWarning() << "UpgradeForm: the package at" << path << "holds" << size << "bytes, not the"
                   << m_downloadedSize << "downloaded";
        QFile::remove(path);
        return QString();
    }
    return path;
}

void UpgradeForm::onOpenSetup()
{
    const QString path = m_info ? cachedDownload(m_info->http_url) : QString();
    if (path.isEmpty()) {
        failUpgrade(QStringLiteral("错误"), QStringLiteral("下载更新失败"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        failUpgrade(QStringLiteral("错误"), QStringLiteral("无法打开安装包，请手动安装：%1").arg(path));
        return;
    }
    done(QDialog::Rejected);
}

void UpgradeForm::onReplaceWebZip()
{
    Application *app = Application::instance();
    const QString cached = m_info ? cachedDownload(m_info->http_zip_url) : QString();
    if (!app || cached.isEmpty()) {
        failUpgrade(QStringLiteral("错误"), QStringLiteral("下载更新失败"));
        return;
    }
    if (!isUsableBundle(cached)) {
        // Fetched again next time instead of being answered from the cache.
        QFile::remove(cached);
        failUpgrade(QStringLiteral("错误"), QStringLiteral("下载更新失败"));
        return;
    }

    const QString target = webBundlePath();
    const QString aside = target + QStringLiteral(".old");
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        failUpgrade(QStringLiteral("错误"), QStringLiteral("更新失败，请重试"));
        return;
    }
    // The old bundle is moved aside, not deleted, until the new one is in
    // place; on any failure it returns.
    const bool hadBundle = QFile::exists(target);
    if (hadBundle) {
        QFile::remove(aside);
        if (!QFile::rename(target, aside)) {
            failUpgrade(QStringLiteral("错误"), QStringLiteral("更新失败，请重试"));
            return;
        }
    }
    if (!QFile::rename(cached, target)) {
        QFile::remove(target);
        if (hadBundle)
            QFile::rename(aside, target);
        failUpgrade(QStringLiteral("错误"), QStringLiteral("更新失败，请重试"));
        return;
    }
    // The upgrade is done only when the version file says so; otherwise the
    // new bundle goes back to the cache and the old one returns.
    if (!app->writeVersionFile(m_info->version.toString())) {
        if (!QFile::rename(target, cached))
            QFile::remove(target);
        if (hadBundle)
            QFile::rename(aside, target);
        failUpgrade(QStringLiteral("错误"), QStringLiteral("更新失败，请重试"));
        return;
    }
    if (hadBundle)
        QFile::remove(aside);
    done(QDialog::Rejected);
}

void UpgradeForm::disconnectDownloader()
{
    const Application *app = Application::instance();
    if (KivFileDownloader *downloader = app ? app->fileDownloader() : nullptr)
        disconnect(downloader, nullptr, this, nullptr);
}

void UpgradeForm::failUpgrade(const QString &title, const QString &text)
{
    disconnectDownloader();
    m_downloadId = -1;
    ui->progressBar->hide();
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    ui->labelStatus->setText(QStringLiteral("有重要更新"));
    ui->btnUpgrade->setEnabled(true);
    // The keyboard left the button while it was off; once the box has gone
    // Enter tries again.
    ui->btnUpgrade->setFocus(Qt::OtherFocusReason);
    StyledMessageBox::showMessage(title, text, 2, QStringLiteral("确定"), QString());
}
