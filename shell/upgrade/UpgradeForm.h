#ifndef UPGRADEFORM_H
#define UPGRADEFORM_H

#include <QDialog>

namespace Ui {
class UpgradeForm;
}

class VersionInfo;

// The upgrade offer that the sign-in dialog runs when the server has a newer
// client (mode 1: installer) or web bundle (mode 2). Rejected means the
// upgrade was carried out: the installer was opened, or the web bundle was
// replaced and the "version" file rewritten. Accepted means the teacher
// declined it.
class UpgradeForm : public QDialog
{
    Q_OBJECT

public:
    enum Mode { NoUpgrade = 0, InstallerUpgrade = 1, WebBundleUpgrade = 2 };
    // The dialog's result when the teacher ends the program from it, with
    // nothing upgraded.
    enum { QuitProgram = 2 };

    UpgradeForm(int mode, QWidget *parent = nullptr);
    ~UpgradeForm() override;

    // The release notes and whether the upgrade may be declined. The info
    // must stay valid while the dialog runs.
    void setVersionInfo(const VersionInfo *info);
    int mode() const { return m_mode; }
    // Where the web bundle lives below the application directory.
    static QString webBundlePath();

public slots:
    // Escape and closing the window decline an optional upgrade; Escape
    // does not dismiss a forced one.
    void reject() override;
    // Ends the dialog with QuitProgram: the tray's close item and the
    // window's close button leave even a forced upgrade this way.
    void quitProgram();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onDownloadFinished(int id, int ok, const QByteArray &data);
    void onDownloadProgress(int id, qlonglong received, qlonglong total);
    void onOpenSetup();
    void onReplaceWebZip();
    void on_btnClose_clicked();
    void on_btnCancel_clicked();
    void on_btnUpgrade_clicked();

private:
    bool isDeclinable() const;
    // The downloaded package in the cache, when it is the one that arrived
    // whole; else empty (and a wrong file is removed).
    QString cachedDownload(const QString &url) const;
    // Back to the offer after a failure, with the reason in a message box.
    void failUpgrade(const QString &title, const QString &text);
    void disconnectDownloader();

    Ui::UpgradeForm *ui;
    int m_downloadId = -1;
    qint64 m_downloadedSize = 0;
    const VersionInfo *m_info = nullptr;
    int m_mode;
};

#endif // UPGRADEFORM_H
