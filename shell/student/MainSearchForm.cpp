#include "MainSearchForm.h"
#include "ui_MainSearchForm.h"

#include "AppRouter.h"
#include "SearchItem.h"
#include "WebView.h"

#include <QTimer>

namespace {
const int kFocusBackMsec = 20;
} // namespace

MainSearchForm::MainSearchForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::MainSearchForm)
{
    ui->setupUi(this);
    connect(ui->widgetPage, &WebView::webviewCreated, this, [this] {
        if (m_pendingUrl.isEmpty())
            return;
        ui->widgetPage->loadUrl(m_pendingUrl);
        m_pendingUrl.clear();
    });
    // The browser, and with it a renderer, is made for the first student
    // shown: a page nobody looks at costs no memory.
    // Clicking into the page hands the keyboard focus back to this form.
    connect(ui->widgetPage, &WebView::webviewFocused, this, [this] {
        QTimer::singleShot(kFocusBackMsec, this, [this] { setFocus(Qt::OtherFocusReason); });
    });
}

MainSearchForm::~MainSearchForm()
{
    delete ui;
}

QString MainSearchForm::studentUrl(const SearchItem &item)
{
    return AppRouter::rootUrl()
        + QStringLiteral("/students?student_id=%1&class_id=%2").arg(item.stu_id).arg(item.class_id);
}

void MainSearchForm::showStudent(const SearchItem *item)
{
    if (!item)
        return;
    const QString url = studentUrl(*item);
    if (ui->widgetPage->browser()) {
        ui->widgetPage->loadUrl(url);
        return;
    }
    if (m_browserAsked) {
        m_pendingUrl = url;
        return;
    }
    m_browserAsked = true;
    ui->widgetPage->openUrl(url, true);
}

void MainSearchForm::reload()
{
    ui->widgetPage->reload();
}

WebView *MainSearchForm::webView() const
{
    return ui->widgetPage;
}
