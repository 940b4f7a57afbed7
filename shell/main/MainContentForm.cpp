/*
 * Hosts one navigation module's web page. The constructor builds the WebView, gives it the
 * teacher's two role ids as local storage, and then opens the module's address under
 * AppRouter::rootUrl(). Later calls from the main window go through wrappers that check the view
 * first. The view's history flags are cached and sent on, so the window can enable its back and
 * forward buttons; the messenger page's flags are dropped.
 */
#include "MainContentForm.h"
#include "ui_MainContentForm.h"

#include "AppRouter.h"
#include "Application.h"
#include "UserInfo.h"
#include "EngineView.h"
#include "WebView.h"

#include <QLayout>
#include <QTimer>

namespace {
// The messenger page keeps no history of its own for the toolbar.
const int kMessengerPage = 20001;
} // namespace

MainContentForm::MainContentForm(const NaviModule &module, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MainContentForm)
    , m_module(module)
{
    ui->setupUi(this);
    m_webView = new WebView(this);

    Application *app = Application::instance();
    const UserInfo *user = app ? app->userInfo() : nullptr;
    // With no application or no user, both ids go in as 0.
    m_webView->setLocalStorage(QStringLiteral("counselorRoleId"),
                               QString::number(user ? user->counselor_role_id : 0));
    m_webView->setLocalStorage(QStringLiteral("qcRoleId"), QString::number(user ? user->qc_role_id : 0));
    // Module pages the teacher is not looking at give their memory back; the
    // messenger's page goes on working unseen (its reminders, its queue).
    m_webView->setRestsWhenHidden(m_module.id != kMessengerPage);
    m_webView->openUrl(pageUrl(), true);

    connect(m_webView, &WebView::loadStateChange, this, &MainContentForm::onLoadStateChange);
    connect(m_webView, &WebView::webviewFocused, this, [this] {
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    });
    ui->frame->layout()->addWidget(m_webView);
}

MainContentForm::~MainContentForm()
{
    delete ui;
}

QString MainContentForm::pageUrl() const
{
    // Plain concatenation: for a module url "/a" this is the root URL followed by "/a", with no
    // slash added between them.
    return AppRouter::rootUrl() + m_module.url;
}

void MainContentForm::historyNavigate(const QString &buttonName)
{
    if (!m_webView)
        return;
    if (buttonName == QLatin1String("btnGoback"))
        m_webView->goBack();
    else
        m_webView->goForward();
}

void MainContentForm::reload()
{
    if (m_webView)
        m_webView->reload();
}

void MainContentForm::loadHome()
{
    if (m_webView)
        m_webView->loadUrl(pageUrl());
}

void MainContentForm::runJS(const QString &script)
{
    if (m_webView)
        m_webView->runJS(script);
}

void MainContentForm::takeKeyboard()
{
    if (m_webView && m_webView->view())
        m_webView->view()->setFocus(Qt::OtherFocusReason);
}

void MainContentForm::onLoadStateChange(bool canGoBack, bool canGoForward)
{
    // The messenger page keeps both flags false, so showMenuPage() leaves the buttons off while it
    // shows.
    if (m_module.id == kMessengerPage)
        return;
    m_canGoBack = canGoBack;
    m_canGoForward = canGoForward;
    emit loadStateChange(canGoBack, canGoForward);
}
