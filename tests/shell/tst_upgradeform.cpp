#include "DemoTroubleRequest.h"
#include "HttpFixture.h"
#include "KivFileCache.h"
#include "ShellTestApp.h"
#include "UpgradeForm.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <quazip/JlCompress.h>

namespace {
// These bytes are not a zip. Finding them unchanged in the bundle path proves that nothing was
// installed.
const QByteArray kOldBundle = "old bundle bytes";

// A small web bundle whose index page says which one it is.
QByteArray makeBundle(const QString &marker)
{
    // The temporary folder is deleted on return, so the zip is read before that; any failure
    // returns an empty array. The zip's root is src, which puts the page at
    // frontend/oa_web/index.html.
    QTemporaryDir dir;
    const QString page = dir.filePath("src/frontend/oa_web/index.html");
    QDir().mkpath(QFileInfo(page).absolutePath());
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly))
        return QByteArray();
    file.write("<html><body>" + marker.toUtf8() + "</body></html>");
    file.close();
    const QString zip = dir.filePath("bundle.zip");
    if (!JlCompress::compressDir(zip, dir.filePath("src")))
        return QByteArray();
    return readAll(zip);
}
} // namespace

class TestUpgradeForm : public QObject
{
    Q_OBJECT
public:
    TestUpgradeForm(ShellTestApp *app, DemoServer *server, const QString &data)
        : m_app(app), m_server(server), m_data(data) {}

public slots:
    // The handler is registered by name for "file" URLs, so it must remain a slot. It records the
    // URL and launches nothing.
    void openFile(const QUrl &url) { m_opened << url; }

private slots:
    void init();
    void offerShowsNotesAndChoices_data();
    void offerShowsNotesAndChoices();
    void dismissing_data();
    void dismissing();
    void webBundleReplaced_data();
    void webBundleReplaced();
    void failureKeepsTheOldBundle_data();
    void failureKeepsTheOldBundle();
    void installerIsOpened();
    void installerWithoutDesktopHandler();
    void nothingToDownload();
    void cutOffPackageIsNeverOpened_data();
    void cutOffPackageIsNeverOpened();
    void packageLeftInTheCacheIsFetchedAgain();
    void spoiltPackageIsNeverOpened_data();
    void spoiltPackageIsNeverOpened();
    void byKeys_data();
    void byKeys();

private:
    // Points at the demo server's /download/ path, which serves the files main() wrote.
    QString url(const QString &file) const { return m_server->url("/download/" + file).toString(); }
    VersionInfo info(const QString &version, int optional = 1) const;
    void writeOldBundle();
    static QPushButton *button(UpgradeForm &form, const char *name)
    {
        return form.findChild<QPushButton *>(QLatin1String(name));
    }

    ShellTestApp *m_app;
    DemoServer *m_server;
    QString m_data;
    QList<QUrl> m_opened;
};

// Builds an offer with release notes and installer and bundle URLs on the test server. With
// optional 1 the teacher may decline; with 0 the upgrade is forced.
VersionInfo TestUpgradeForm::info(const QString &version, int optional) const
{
    VersionInfo v;
    v.version = KivVersion(version);
    v.version_info = QStringLiteral("1. 答疑台支持推荐解析标记\n2. 修复若干问题");
    v.http_url = url("pavik-setup.exe");
    v.http_zip_url = url("pavik_web.zip");
    v.optional = optional;
    return v;
}

void TestUpgradeForm::writeOldBundle()
{
    // Clears web_content whether it is a folder or a plain file left by the "folder taken by a
    // file" row, then makes it a folder again.
    QDir(m_app->appDir() + "web_content").removeRecursively();
    QFile::remove(m_app->appDir() + "web_content");
    QDir().mkpath(m_app->appDir() + "web_content");
    QFile file(m_app->bundlePath());
    // A failed QVERIFY here is recorded, returns from this helper only, and the caller carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kOldBundle);
}

void TestUpgradeForm::init()
{
    writeOldBundle();
    m_app->writeVersionFile("4.4.5.0");
    // Every download starts from the server, not from an earlier test's copy.
    QDir(m_app->fileCache()->dir()).removeRecursively();
    m_opened.clear();
}

void TestUpgradeForm::offerShowsNotesAndChoices_data()
{
    QTest::addColumn<int>("optional");
    QTest::addColumn<bool>("declinable");
    QTest::newRow("optional") << 1 << true;
    QTest::newRow("forced") << 0 << false;
}

void TestUpgradeForm::offerShowsNotesAndChoices()
{
    QFETCH(int, optional);
    QFETCH(bool, declinable);
    const VersionInfo v = info("4.4.5.3", optional);
    // v is declared before form, so it outlives the form that holds its address.
    UpgradeForm form(UpgradeForm::WebBundleUpgrade, nullptr);
    form.setVersionInfo(&v);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("版本升级"));
    QCOMPARE(form.size(), QSize(366, 330));
    QCOMPARE(form.findChild<QLabel *>("labelTitle")->text(), QStringLiteral("升级提醒"));
    QCOMPARE(form.findChild<QTextEdit *>("editInfo")->toPlainText(), v.version_info);
    QCOMPARE(form.findChild<QLabel *>("labelStatus")->text(), QStringLiteral("有重要更新"));
    QVERIFY(!form.findChild<QProgressBar *>("progressBar")->isVisible());
    QCOMPARE(button(form, "btnUpgrade")->text(), QStringLiteral("升级"));
    QVERIFY(button(form, "btnUpgrade")->isVisible());
    QCOMPARE(button(form, "btnCancel")->isVisible(), declinable);
    QCOMPARE(button(form, "btnClose")->isVisible(), declinable);
}

void TestUpgradeForm::dismissing_data()
{
    QTest::addColumn<int>("optional");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result"); // -1: the form stays
    // An optional upgrade is declined; a forced one ignores Escape, and its
    // window's close ends the program with nothing upgraded.
    QTest::newRow("escape, optional") << 1 << "escape" << int(QDialog::Accepted);
    // Escape on a forced offer does nothing: no finished signal is emitted and the form stays
    // visible.
    QTest::newRow("escape, forced") << 0 << "escape" << -1;
    QTest::newRow("window close, optional") << 1 << "close" << int(QDialog::Accepted);
    QTest::newRow("window close, forced") << 0 << "close" << int(UpgradeForm::QuitProgram);
    QTest::newRow("cancel button") << 1 << "btnCancel" << int(QDialog::Accepted);
    QTest::newRow("close button") << 1 << "btnClose" << int(QDialog::Accepted);
}

void TestUpgradeForm::dismissing()
{
    QFETCH(int, optional);
    QFETCH(QString, how);
    QFETCH(int, result);
    const VersionInfo v = info("4.4.5.3", optional);
    UpgradeForm form(UpgradeForm::WebBundleUpgrade, nullptr);
    form.setVersionInfo(&v);
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (how == "escape")
        QTest::keyClick(&form, Qt::Key_Escape);
    else if (how == "close")
        form.close();
    else
        button(form, qPrintable(how))->click();
    // Gives queued events one pass before finished and visibility are checked.
    QCoreApplication::processEvents();
    if (result >= 0) {
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
    } else {
        QVERIFY(finished.isEmpty());
        QVERIFY(form.isVisible());
    }
    // No way of dismissing the offer touches the bundle.
    QCOMPARE(readAll(m_app->bundlePath()), kOldBundle);
}

void TestUpgradeForm::webBundleReplaced_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("hadBundle");
    QTest::addColumn<QString>("written");
    QTest::newRow("build of the same release") << "4.4.5.3" << true << "4.4.5.3";
    QTest::newRow("version without build") << "4.4.6" << true << "4.4.6";
    QTest::newRow("no bundle before") << "4.4.5.3" << false << "4.4.5.3";
}

void TestUpgradeForm::webBundleReplaced()
{
    QFETCH(QString, version);
    QFETCH(bool, hadBundle);
    QFETCH(QString, written);
    // With no web_content folder at all, the upgrade must create it itself.
    if (!hadBundle)
        QVERIFY(QDir(m_app->appDir() + "web_content").removeRecursively());
    // Clearing the request log makes the download count checked below exactly one.
    m_server->clearRequests();

    const VersionInfo v = info(version, 0);
    UpgradeForm form(UpgradeForm::WebBundleUpgrade, nullptr);
    form.setVersionInfo(&v);
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    BoxAnswerer boxes;
    button(form, "btnUpgrade")->click();
    // Right after the click, before the download finishes, the button is disabled and the progress
    // bar shows.
    QVERIFY(!button(form, "btnUpgrade")->isEnabled());
    QCOMPARE(form.findChild<QLabel *>("labelStatus")->text(), QStringLiteral("下载升级包..."));
    QVERIFY(form.findChild<QProgressBar *>("progressBar")->isVisible());

    QTRY_COMPARE(finished.size(), 1);
    // A completed upgrade closes the form with Rejected, the opposite of declining.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.summaries().join('\n')));
    QCOMPARE(form.findChild<QLabel *>("labelStatus")->text(), QStringLiteral("下载完成"));
    QCOMPARE(form.findChild<QProgressBar *>("progressBar")->value(), 100);

    QCOMPARE(readAll(m_app->bundlePath()), readAll(m_data + "/download/pavik_web.zip"));
    QVERIFY(!QFile::exists(m_app->bundlePath() + ".old"));
    // The version file gets the offered text unchanged, so "4.4.6" is written without a build
    // number.
    QCOMPARE(QString::fromUtf8(readAll(m_app->versionPath())), written);
    QCOMPARE(m_server->requests("/download/pavik_web.zip").size(), 1);
    // The bundle left the cache: a later upgrade fetches anew.
    QVERIFY(m_app->fileCache()->cachedFile(v.http_zip_url).isEmpty());
}

void TestUpgradeForm::failureKeepsTheOldBundle_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("keptInCache");
    // Download failures drop the package from the cache. Failures while putting it in place keep
    // it (keptInCache true). obstacle is a path under appDir that becomes a file: "web_content"
    // replaces the folder, ".old/keep" fills the name the old bundle would move to, and
    // "version/keep" turns the version path into a folder.
    QTest::newRow("download fails") << "missing.zip" << "" << "下载更新失败" << false;
    QTest::newRow("not an archive") << "broken.zip" << "" << "下载更新失败" << false;
    QTest::newRow("empty answer") << "empty.zip" << "" << "下载更新失败" << false;
    QTest::newRow("folder taken by a file") << "pavik_web.zip" << "web_content" << "更新失败，请重试" << true;
    QTest::newRow("old bundle cannot be moved aside")
        << "pavik_web.zip" << "web_content/pavik_web.zip.old/keep" << "更新失败，请重试" << true;
    QTest::newRow("version file cannot be written") << "pavik_web.zip" << "version/keep" << "更新失败，请重试" << true;
}

void TestUpgradeForm::failureKeepsTheOldBundle()
{
    QFETCH(QString, file);
    QFETCH(QString, obstacle);
    QFETCH(QString, message);
    QFETCH(bool, keptInCache);
    const QString blocked = m_app->appDir() + obstacle;
    const bool blocksFolder = obstacle == "web_content";
    const bool blocksVersion = obstacle.startsWith("version");
    // The version file has to be removed first, so that a folder can take its path.
    if (blocksVersion)
        QVERIFY(QFile::remove(m_app->versionPath()));
    if (!obstacle.isEmpty()) {
        // For the folder case, the whole web_content folder goes and a plain file takes its name.
        if (blocksFolder)
            QVERIFY(QDir(blocked).removeRecursively());
        else
            QDir().mkpath(QFileInfo(blocked).absolutePath());
        QFile in(blocked);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("in the way");
    }

    VersionInfo v = info("4.4.5.3", 0);
    v.http_zip_url = url(file);
    UpgradeForm form(UpgradeForm::WebBundleUpgrade, nullptr);
    form.setVersionInfo(&v);
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    {
        // The BoxAnswerer is scoped to this block, so the retry below starts counting boxes from
        // zero.
        BoxAnswerer boxes;
        button(form, "btnUpgrade")->click();
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.summaries().first(), "错误/" + message + "/确定");
    }
    // Back to the offer, nothing lost: the teacher can try again.
    QTRY_VERIFY(button(form, "btnUpgrade")->isEnabled());
    QCOMPARE(form.findChild<QLabel *>("labelStatus")->text(), QStringLiteral("有重要更新"));
    QVERIFY(!form.findChild<QProgressBar *>("progressBar")->isVisible());
    QVERIFY(finished.isEmpty());
    // With the folder replaced by a file there is no bundle path to read.
    if (!blocksFolder)
        QCOMPARE(readAll(m_app->bundlePath()), kOldBundle);
    if (!obstacle.isEmpty())
        QCOMPARE(readAll(blocked), QByteArray("in the way"));
    if (!blocksVersion)
        QCOMPARE(QString::fromUtf8(readAll(m_app->versionPath())), QStringLiteral("4.4.5.0"));
    else
        QVERIFY(!QFile::exists(m_app->bundlePath() + ".old"));
    // The package is in the cache exactly in the rows that expect it to be kept.
    QCOMPARE(m_app->fileCache()->cachedFile(v.http_zip_url).isEmpty(), !keptInCache);

    // Once the way is clear, the next try carries the upgrade out.
    if (blocksFolder)
        QVERIFY(QFile::remove(blocked));
    else if (!obstacle.isEmpty())
        QVERIFY(QDir(QFileInfo(blocked).absolutePath()).removeRecursively());
    // The retry reads its URL from v as changed here, so rows whose download failed now fetch the
    // good bundle.
    v.http_zip_url = url("pavik_web.zip");
    BoxAnswerer boxes;
    button(form, "btnUpgrade")->click();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.summaries().join('\n')));
    QCOMPARE(readAll(m_app->bundlePath()), readAll(m_data + "/download/pavik_web.zip"));
    QCOMPARE(QString::fromUtf8(readAll(m_app->versionPath())), QStringLiteral("4.4.5.3"));
}

void TestUpgradeForm::installerIsOpened()
{
    // Redirects file URLs to openFile, so the downloaded installer is recorded instead of
    // launched.
    QDesktopServices::setUrlHandler("file", this, "openFile");
    VersionInfo v = info("4.4.6.0", 0);
    UpgradeForm form(UpgradeForm::InstallerUpgrade, nullptr);
    form.setVersionInfo(&v);
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    BoxAnswerer boxes;
    button(form, "btnUpgrade")->click();
    QTRY_COMPARE(finished.size(), 1);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(m_opened.size(), 1);
    const QString opened = m_opened.first().toLocalFile();
    // The opened file is the cache's copy for the installer URL, and it holds the bytes main()
    // served.
    QCOMPARE(opened, m_app->fileCache()->cachedFile(v.http_url));
    QCOMPARE(readAll(opened), QByteArray("installer"));
    // An installer upgrade leaves the bundle and the version file alone.
    QCOMPARE(readAll(m_app->bundlePath()), kOldBundle);
    QCOMPARE(QString::fromUtf8(readAll(m_app->versionPath())), QStringLiteral("4.4.5.0"));
}

void TestUpgradeForm::installerWithoutDesktopHandler()
{
    // Runs only where no opener can be found, so the open fails and the error path is taken.
    if (!QStandardPaths::findExecutable("xdg-open").isEmpty() || qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP"))
        QSKIP("this desktop may have a handler that would start the downloaded file");
    // Nothing on this desktop opens the installer: the teacher is told where
    // it is, and the offer stays.
    VersionInfo v = info("4.4.6.0", 0);
    UpgradeForm form(UpgradeForm::InstallerUpgrade, nullptr);
    form.setVersionInfo(&v);
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    BoxAnswerer boxes;
    button(form, "btnUpgrade")->click();
    QTRY_COMPARE(boxes.seen.size(), 1);
    const QString path = m_app->fileCache()->cachedFile(v.http_url);
    QVERIFY(!path.isEmpty());
    // The box names the cached installer's path, so the teacher can start it by hand.
    QCOMPARE(boxes.summaries().first(), "错误/无法打开安装包，请手动安装：" + path + "/确定");
    QTRY_VERIFY(button(form, "btnUpgrade")->isEnabled());
    QVERIFY(finished.isEmpty());
}

void TestUpgradeForm::nothingToDownload()
{
    // An installer that arrives empty is not there to open; an upgrade of
    // mode 0 has nothing to fetch.
    VersionInfo v = info("4.4.6.0", 1);
    // An installer URL that answers with an empty body counts as a failed download.
    v.http_url = url("empty.zip");
    {
        UpgradeForm form(UpgradeForm::InstallerUpgrade, nullptr);
        form.setVersionInfo(&v);
        form.open();
        BoxAnswerer boxes;
        button(form, "btnUpgrade")->click();
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.summaries().first(), QStringLiteral("错误/下载更新失败/确定"));
        QTRY_VERIFY(button(form, "btnUpgrade")->isEnabled());
    }
    {
        // NoUpgrade mode fetches nothing and shows its own box, with a different title and text
        // from download failures.
        UpgradeForm form(UpgradeForm::NoUpgrade, nullptr);
        form.setVersionInfo(&v);
        form.open();
        BoxAnswerer boxes;
        button(form, "btnUpgrade")->click();
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.summaries().first(), QStringLiteral("未知错误/下载失败请重试/确定"));
    }
}

void TestUpgradeForm::cutOffPackageIsNeverOpened_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("reset");
    QTest::newRow("installer ends at half its length") << int(UpgradeForm::InstallerUpgrade) << false;
    QTest::newRow("installer ends with a network error") << int(UpgradeForm::InstallerUpgrade) << true;
    QTest::newRow("web bundle ends at half its length") << int(UpgradeForm::WebBundleUpgrade) << false;
}

// A package whose connection ends early is neither opened nor put in place
// nor kept: the teacher is told, and the next try asks the server again.
void TestUpgradeForm::cutOffPackageIsNeverOpened()
{
    QFETCH(int, mode);
    QFETCH(bool, reset);
    // A real zip plus 20000 filler bytes, so cutting it at half its length leaves a package that
    // is visibly incomplete.
    const QByteArray whole = makeBundle("cut off bundle") + QByteArray(20000, 'x');
    HttpFixture server;
    // With resetConnections the body ends in a network error instead of a clean close.
    if (reset)
        server.resetConnections();
    // Both paths are cut, so the installer rows and the web-bundle row each find their package.
    server.cutOff("/pavik-setup.exe", whole, whole.size() / 2);
    server.cutOff("/pavik_web.zip", whole, whole.size() / 2);
    QVERIFY(server.start());
    QDesktopServices::setUrlHandler("file", this, "openFile");
    VersionInfo v = info("4.4.6.0", 1);
    v.http_url = server.url("/pavik-setup.exe");
    v.http_zip_url = server.url("/pavik_web.zip");
    UpgradeForm form(mode, nullptr);
    form.setVersionInfo(&v);
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    // Each attempt shows one box and costs two requests, so the totals are 2 and then 4: a cut-off
    // package is never reused.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        BoxAnswerer boxes;
        button(form, "btnUpgrade")->click();
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.summaries().first(), QStringLiteral("错误/下载更新失败/确定"));
        QTRY_VERIFY(button(form, "btnUpgrade")->isEnabled());
        // asked once more after the first short body, then given up
        QCOMPARE(server.requestCount(), 2 * attempt);
    }
    QDesktopServices::unsetUrlHandler("file");
    QVERIFY(finished.isEmpty());
    QVERIFY(m_opened.isEmpty());
    QVERIFY(m_app->fileCache()->cachedFile(v.http_url).isEmpty());
    QVERIFY(m_app->fileCache()->cachedFile(v.http_zip_url).isEmpty());
    QCOMPARE(readAll(m_app->bundlePath()), kOldBundle);
    QCOMPARE(QString::fromUtf8(readAll(m_app->versionPath())), QStringLiteral("4.4.5.0"));
}

// A package the cache holds from before (a half one kept by an older
// client) is not opened: the package is fetched, and the whole one opened.
void TestUpgradeForm::packageLeftInTheCacheIsFetchedAgain()
{
    QDesktopServices::setUrlHandler("file", this, "openFile");
    VersionInfo v = info("4.4.6.0", 0);
    // Seeds the cache with 4 bytes under the installer URL; a non-empty path shows the save
    // worked.
    QVERIFY(!m_app->fileCache()->save(v.http_url, "inst").isEmpty());
    const int before = m_server->requests("/download/pavik-setup.exe").size();
    UpgradeForm form(UpgradeForm::InstallerUpgrade, nullptr);
    form.setVersionInfo(&v);
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    BoxAnswerer boxes;
    button(form, "btnUpgrade")->click();
    QTRY_COMPARE(finished.size(), 1);
    QDesktopServices::unsetUrlHandler("file");
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.summaries().join('\n')));
    // One more request proves the copy already in the cache was not opened as it was.
    QCOMPARE(m_server->requests("/download/pavik-setup.exe").size(), before + 1);
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(readAll(m_opened.first().toLocalFile()), QByteArray("installer"));
}

void TestUpgradeForm::spoiltPackageIsNeverOpened_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("trouble");
    // Two package kinds times four troubles give rows named such as "installer, cut". The
    // truncated row makes nine in all.
    const struct {
        const char *name;
        int mode;
    } packages[] = {{"installer", UpgradeForm::InstallerUpgrade}, {"web bundle", UpgradeForm::WebBundleUpgrade}};
    for (const auto &p : packages) {
        for (const char *trouble : {"cut", "unavailable", "error", "garbage"})
            QTest::addRow("%s, %s", p.name, trouble) << p.mode << QString::fromLatin1(trouble);
    }
    // half a bundle with its own length: no archive to read
    QTest::newRow("web bundle, truncated") << int(UpgradeForm::WebBundleUpgrade) << QStringLiteral("truncated");
}

// The school cuts the package, refuses it, or answers a page of text with
// success: nothing is opened, put in place or kept; the teacher is told and
// may try again, which works once the school answers whole.
void TestUpgradeForm::spoiltPackageIsNeverOpened()
{
    QFETCH(int, mode);
    QFETCH(QString, trouble);
    const QString file = mode == UpgradeForm::InstallerUpgrade ? "pavik-setup.exe" : "pavik_web.zip";
    const QString path = "/download/" + file;
    // demoTrouble makes the demo server misbehave on this path. An empty trouble, as in the retry
    // below, makes it answer normally again.
    QVERIFY(demoTrouble(m_server, path, trouble));
    QDesktopServices::setUrlHandler("file", this, "openFile");
    VersionInfo v = info("4.4.6.0", 0);
    UpgradeForm form(mode, nullptr);
    form.setVersionInfo(&v);
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    {
        BoxAnswerer boxes;
        button(form, "btnUpgrade")->click();
        // The longer timeout allows for troubles that take a while to turn into a failure.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 20000);
        QCOMPARE(boxes.summaries().first(), QStringLiteral("错误/下载更新失败/确定"));
    }
    QTRY_VERIFY(button(form, "btnUpgrade")->isEnabled());
    QVERIFY(finished.isEmpty());
    QVERIFY(m_opened.isEmpty());
    // A spoilt package never stays in the cache under its URL.
    QVERIFY(m_app->fileCache()->cachedFile(url(file)).isEmpty());
    QCOMPARE(readAll(m_app->bundlePath()), kOldBundle);
    QCOMPARE(QString::fromUtf8(readAll(m_app->versionPath())), QStringLiteral("4.4.5.0"));

    QVERIFY(demoTrouble(m_server, path, QString()));
    BoxAnswerer boxes;
    button(form, "btnUpgrade")->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QDesktopServices::unsetUrlHandler("file");
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.summaries().join('\n')));
    // On the retry, an installer is opened with the served bytes, and a bundle is installed byte
    // for byte.
    if (mode == UpgradeForm::InstallerUpgrade) {
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(readAll(m_opened.first().toLocalFile()), QByteArray("installer"));
    } else {
        QCOMPARE(readAll(m_app->bundlePath()), readAll(m_data + "/download/pavik_web.zip"));
    }
}

void TestUpgradeForm::byKeys_data()
{
    QTest::addColumn<int>("optional");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("downloads");
    QTest::addColumn<int>("result"); // -1: the form stays
    // The offer opens with the keyboard on 升级, which Enter presses; Tab
    // reaches the other buttons, and Enter presses the one it is on.
    QTest::newRow("enter, optional") << 1 << "pavik_web.zip" << QStringList{"Return"} << 1 << int(QDialog::Rejected);
    QTest::newRow("enter, forced") << 0 << "pavik_web.zip" << QStringList{"Return"} << 1 << int(QDialog::Rejected);
    // pressed twice: the second Enter gives up nothing while the first downloads
    QTest::newRow("enter twice") << 1 << "pavik_web.zip" << QStringList{"Return", "Return"} << 1
                                 << int(QDialog::Rejected);
    // Backtab from 升级 lands on 取消. Enter there declines with no download and closes the form with
    // Accepted.
    QTest::newRow("tab to 取消, enter") << 1 << "pavik_web.zip" << QStringList{"Backtab", "Return"} << 0
                                       << int(QDialog::Accepted);
    // after a failed download the box goes and Enter tries again
    QTest::newRow("enter after a failure") << 0 << "broken.zip" << QStringList{"Return", "box", "Return", "box"}
                                           << 2 << -1;
}

void TestUpgradeForm::byKeys()
{
    QFETCH(int, optional);
    QFETCH(QString, file);
    QFETCH(QStringList, keys);
    QFETCH(int, downloads);
    QFETCH(int, result);
    VersionInfo v = info("4.4.5.3", optional);
    v.http_zip_url = url(file);
    const QString path = "/download/" + file;
    const int before = m_server->requests(path).size();
    UpgradeForm form(UpgradeForm::WebBundleUpgrade, nullptr);
    form.setVersionInfo(&v);
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    // Waiting until the form is active makes sure focusWidget() is already set when it is
    // compared.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), button(form, "btnUpgrade"));
    BoxAnswerer boxes;
    int boxesSeen = 0;
    for (const QString &key : keys) {
        if (key == "box") {
            ++boxesSeen;
            // Waits for the answered box and for the re-enabled button before giving the form the
            // keyboard again.
            QTRY_COMPARE(boxes.seen.size(), boxesSeen);
            QTRY_VERIFY(button(form, "btnUpgrade")->isEnabled());
            // the window manager gives the form the keyboard back (none runs here)
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QCOMPARE(QApplication::focusWidget(), button(form, "btnUpgrade"));
            continue;
        }
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // Backtab is sent with Shift and Return with no modifier, to whichever widget has focus at
        // that moment.
        QTest::keyClick(focus, key == "Return" ? Qt::Key_Return : Qt::Key_Backtab,
                        key == "Backtab" ? Qt::ShiftModifier : Qt::NoModifier);
    }
    if (result >= 0) {
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
    } else {
        QVERIFY(finished.isEmpty());
    }
    // Downloads are counted as the server's requests for the path since this test began.
    QCOMPARE(m_server->requests(path).size(), before + downloads);
}

int main(int argc, char **argv)
{
    ShellTestApp app(argc, argv);
    QTemporaryDir data;
    // Writes the school's download files: a real bundle, a page that is no archive, an empty body
    // and a 9-byte installer. The demo server then serves them from data.path().
    if (!writeSchoolData(data.path(), {},
                         {{"pavik_web.zip", makeBundle("new bundle")},
                          {"broken.zip", "<html>not an archive</html>"},
                          {"empty.zip", QByteArray()},
                          {"pavik-setup.exe", "installer"}}))
        return 1;
    DemoServer server(data.path());
    if (!app.start(server))
        return 1;
    TestUpgradeForm test(&app, &server, data.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_upgradeform.moc"
