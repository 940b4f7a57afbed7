/*
 * Implements a frameless top-level window holding one WebView, with title-bar buttons connected by
 * name to slots that drive the view or the window. The view's title and back/forward state come in
 * through two signals. Closing emits removeBrowserForm, after which Qt deletes the form.
 */
#include "BrowserForm.h"

#include "NcFramelessHelper.h"
#include "WebView.h"
#include "ui_BrowserForm.h"

#include "WidgetSupport.h"

#include <QCloseEvent>
#include <QMouseEvent>

BrowserForm::BrowserForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::BrowserForm), m_frameless(new NcFramelessHelper(this))
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelTitle});
    // Because of this, close() from the close button deletes the form after closeEvent, so holders
    // must drop their pointer when removeBrowserForm fires.
    setAttribute(Qt::WA_DeleteOnClose);
    m_frameless->attachWidget(this);
    m_frameless->setResizable(false);
    connect(ui->widgetPage, &WebView::loadStateChange, this, &BrowserForm::onLoadStateChange);
    connect(ui->widgetPage, &WebView::titleChanged, this, &BrowserForm::onTitleChanged);
}

BrowserForm::~BrowserForm()
{
    delete ui;
}

void BrowserForm::loadUrl(const QString &url)
{
    ui->widgetPage->openUrl(url, true);
}

WebView *BrowserForm::webView() const
{
    return ui->widgetPage;
}

void BrowserForm::on_btnMin_clicked()
{
    showMinimized();
}

void BrowserForm::on_btnMax_toggled(bool checked)
{
    if (checked)
        showMaximized();
    else
        showNormal();
}

void BrowserForm::on_btnClose_clicked()
{
    close();
}

void BrowserForm::on_btnRefresh_clicked()
{
    ui->widgetPage->reload();
}

void BrowserForm::on_btnGoForward_clicked()
{
    ui->widgetPage->goForward();
}

void BrowserForm::on_btnGoback_clicked()
{
    ui->widgetPage->goBack();
}

void BrowserForm::onTitleChanged(const QString &title)
{
    // An empty page title falls back to a fixed program title, shown both in the custom title bar
    // and as the window title.
    const QString text = title.isEmpty() ? QStringLiteral("岚翎师桌系统") : title;
    ui->labelTitle->setText(text);
    setWindowTitle(text);
}

void BrowserForm::onLoadStateChange(bool canGoBack, bool canGoForward)
{
    ui->btnGoback->setEnabled(canGoBack);
    ui->btnGoForward->setEnabled(canGoForward);
}

void BrowserForm::closeEvent(QCloseEvent *event)
{
    emit removeBrowserForm();
    event->accept();
}

void BrowserForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Toggling the button instead of calling showMaximized directly goes through
    // on_btnMax_toggled, which keeps the button's checked state in step with the window.
    ui->btnMax->toggle();
    event->accept();
}
