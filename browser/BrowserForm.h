#pragma once

#include <QWidget>

namespace Ui {
class BrowserForm;
}
class NcFramelessHelper;

// The window in which a page's new-window request is shown: a frameless
// window with its own title bar above one WebView. Deletes itself on close.
class BrowserForm : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserForm(QWidget *parent = nullptr);
    ~BrowserForm() override;

    void loadUrl(const QString &url);
    class WebView *webView() const;

signals:
    void removeBrowserForm();

private slots:
    void on_btnMin_clicked();
    void on_btnMax_toggled(bool checked);
    void on_btnClose_clicked();
    void on_btnRefresh_clicked();
    void on_btnGoForward_clicked();
    void on_btnGoback_clicked();
    void onTitleChanged(const QString &title);
    void onLoadStateChange(bool canGoBack, bool canGoForward);

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    Ui::BrowserForm *ui;
    NcFramelessHelper *m_frameless;
};
