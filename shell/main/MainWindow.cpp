#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "AppRouter.h"
#include "Application.h"
#include "AvatarForm.h"
#include "Deployment.h"
#include "EndOnSignal.h"
#include "EngineBrowser.h"
#include "EnterPress.h"
#include "KivHeapTrim.h"
#include "Login.h"
#include "MainCloseEvent.h"
#include "MainContentForm.h"
#include "MainNaviForm.h"
#include "MainNaviItemForm.h"
#include "MainSearchForm.h"
#include "NcFramelessHelper.h"
#include "PopupPlacement.h"
#include "QuestionDialog.h"
#include "RecorderFormBase.h"
#include "SearchForm.h"
#include "SearchItem.h"
#include "SimpleHandler.h"
#include "SystemBrowser.h"
#include "ToastForm.h"
#include "UserInfo.h"
#include "WebView.h"
#include "WidgetSupport.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QShortcut>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>

namespace {
const int kMessengerModule = 20000;
const int kMessengerPage = 20001;
const int kQuestionModule = 40000;
const int kQuestionPage = 40001;
// Reloaded from its module address each time it is chosen.
const int kReloadedPage = 90002;

const char kLoadMatrixData[] = "load_matrix_data_msg";
const char kInformMatrixLogin[] = "inform_matrix_login_msg";
const char kShowMatrixQueue[] = "show_matrix_queue_msg";
const char kShowNewMessageRemind[] = "show_matrix_newmsg_remind";
const char kShowStudentInfo[] = "show_student_info_msg";
const char *const kQueryNames[] = {kLoadMatrixData, kInformMatrixLogin, kShowMatrixQueue, kShowNewMessageRemind,
                                   kShowStudentInfo};

CefJSQueryHandler *queryHandler()
{
    Application *app = Application::instance();
    SimpleHandler *handler = app ? app->handler() : nullptr;
    return handler ? handler->queryHandler() : nullptr;
}

// The number after the last "=" of one query part; 0 when there is none.
int jumpValue(const QString &part)
{
    const int at = part.lastIndexOf(QLatin1Char('='));
    return at < 0 ? 0 : part.mid(at + 1).toInt();
}
} // namespace

MainWindow::MainWindow(Login *login, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , m_login(login)
{
    ui->setupUi(this);
    // Frameless, yet the window manager is told it may be minimised and
    // maximised: without the hints it refuses to maximise the window.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    Application *app = Application::instance();
    if (m_login)
        m_modules = *m_login->naviModules();
    else if (app)
        m_modules = app->naviModules();
    connect(ui->widgetNavi, &MainNaviForm::selectChanged, this, &MainWindow::onNaviMenuSelected);
    // A page chosen in the menu takes what the teacher types next, wherever
    // the keyboard was: the menu entry, the search field.
    connect(ui->widgetNavi, &MainNaviForm::moduleChosen, this, [this](const NaviModule *module) {
        if (auto *content = qobject_cast<MainContentForm *>(m_pages.value(module->id)))
            content->takeKeyboard();
    });
    ui->widgetNavi->setModules(m_modules);

    auto *frameless = new NcFramelessHelper(this);
    frameless->attachWidget(this);
    auto *searchLayout = new QHBoxLayout(ui->editSearch);
    searchLayout->setContentsMargins(5, 5, 10, 5);
    searchLayout->setSpacing(5);
    searchLayout->addWidget(ui->labelSearch);
    searchLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    searchLayout->addWidget(ui->btnClearSearch);
    ui->btnClearSearch->hide();
    connect(ui->btnClearSearch, &QPushButton::clicked, this, &MainWindow::onClearSearch);
    ui->labelCmdQueue->hide();
    // Opens maximised. Only the state is set here: the window manager takes
    // it when the window is first shown, and the button follows the state.
    setWindowState(windowState() | Qt::WindowMaximized);
    m_searchPage = new MainSearchForm(this);
    ui->stackedWidget->addWidget(m_searchPage);

    if (UserInfo *current = user())
        current->matrixDataLoaded = false;

    m_avatarForm = new AvatarForm(this);
    connect(ui->btnAvatarDown, &QPushButton::clicked, this, &MainWindow::on_btnAvatar_clicked);
    connect(m_avatarForm, &AvatarForm::runJS, this, &MainWindow::onRunJS);
    connect(m_avatarForm, &AvatarForm::loadAvatarFinished, this, &MainWindow::onloadAvatarFinished);
    m_avatarForm->loadAvatar();
    ui->btnAvatar->setText(m_avatarForm->avatarText());

    m_searchForm = new SearchForm(this);
    m_searchForm->watchKeys(ui->editSearch);
    connect(m_searchForm, &SearchForm::studentSelected, this, &MainWindow::onStudentSelected);
    connect(m_searchForm, &SearchForm::runJS, this, &MainWindow::onRunJS);

    // Ctrl+F from anywhere in the window: the keyboard to the search field,
    // its text chosen so that typing replaces it.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        ui->editSearch->setFocus(Qt::ShortcutFocusReason);
        ui->editSearch->selectAll();
    });

    ui->editSearch->installEventFilter(this);
    m_searchForm->installEventFilter(this);
    m_avatarForm->installEventFilter(this);

    if (!m_modules.isEmpty())
        ui->widgetNavi->selectMenu(m_modules.first().id);
    // The messenger's page loads in the background; it waits for the first
    // page, so that the two do not share the first paint's time.
    auto *first = qobject_cast<MainContentForm *>(ui->stackedWidget->currentWidget());
    WebView *firstView = first ? first->webView() : nullptr;
    if (firstView && !firstView->browser()) {
        connect(firstView, &WebView::webviewCreated, this, [this, firstView] {
            if (EngineBrowser *browser = firstView->browser())
                connect(browser, &QWebEnginePage::loadFinished, this, &MainWindow::ensureMessengerPage);
            else
                ensureMessengerPage();
        });
    } else {
        QTimer::singleShot(0, this, &MainWindow::ensureMessengerPage);
    }

    if (app)
        connect(app, &Application::showApplication, this, &MainWindow::onShowApplication);
    connect(ui->btnGoback, &QPushButton::clicked, this, &MainWindow::onCurrentMenuPageJump);
    connect(ui->btnGoForward, &QPushButton::clicked, this, &MainWindow::onCurrentMenuPageJump);
    ui->mainFrame->installEventFilter(this);
    connect(this, &MainWindow::requestJumpMenu, this, &MainWindow::onJumpMenu);

    AppProvider *provider = app ? app->provider() : nullptr;
    if (provider && !provider->findDelegate(jumpRoute()))
        provider->addDelegate(jumpRoute(), this);

    if (CefJSQueryHandler *queries = queryHandler()) {
        for (const char *name : kQueryNames)
            queries->addDelegate(QByteArray(name), this);
    }
    orderTabChain();
    // what the sign-in let go of goes back to the system
    KivHeapTrim::instance()->trimSoon();
}

void MainWindow::orderTabChain()
{
    // Tab goes as the eye does: down the menu, along the bar, into the page;
    // from the page's end it comes round to the menu.
    const QList<QAbstractButton *> bar = {ui->btnGoback, ui->btnGoForward, ui->btnRefresh, ui->btnClearSearch,
                                          ui->btnAvatar,  ui->btnAvatarDown, ui->btnHelp,    ui->btnMin,
                                          ui->btnMax,     ui->btnClose};
    QList<QWidget *> chain;
    const QList<MainNaviItemForm *> menu = ui->widgetNavi->buttons();
    for (MainNaviItemForm *button : menu)
        chain.append(button);
    for (QAbstractButton *button : bar) {
        if (button == ui->btnClearSearch)
            chain.append(ui->editSearch);
        chain.append(button);
    }
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    EnterPress::apply(bar);
    // The window opens with the keyboard in the search field, as before the
    // menu and the bar took Tab.
    ui->editSearch->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow()
{
    Application *app = Application::instance();
    AppProvider *provider = app ? app->provider() : nullptr;
    if (provider && provider->findDelegate(jumpRoute()) == this)
        provider->removeDelegate(jumpRoute());
    if (CefJSQueryHandler *queries = queryHandler()) {
        for (const char *name : kQueryNames)
            queries->removeDelegate(QByteArray(name), this);
    }
    delete ui;
}

QString MainWindow::jumpRoute()
{
    return AppRouter::rootUrl() + QStringLiteral("/ipc/menu/jump");
}

UserInfo *MainWindow::user() const
{
    if (m_login && m_login->userInfo()->teacherId > 0)
        return m_login->userInfo();
    Application *app = Application::instance();
    return app ? app->userInfo() : nullptr;
}

void MainWindow::setTrayIcon(SystemTrayIcon *trayIcon)
{
    if (!trayIcon)
        return;
    connect(trayIcon, &SystemTrayIcon::actvivated, this, &MainWindow::onActivate, Qt::UniqueConnection);
    m_trayIcon = trayIcon;
}

void MainWindow::addCloseEvent(MainCloseEvent *closeEvent)
{
    if (closeEvent && !m_closeEvents.contains(closeEvent))
        m_closeEvents.append(closeEvent);
}

QWidget *MainWindow::createPage(const NaviModule *module)
{
    if (!module)
        return nullptr;
    if (module->id == kQuestionPage) {
        auto *desk = new QuestionDialog(this);
        connect(desk, &QuestionDialog::showSystemTrayMsg, this, &MainWindow::onShowSystemTrayMsg);
        addCloseEvent(desk);
        return desk;
    }
    auto *content = new MainContentForm(*module, this);
    connect(content, &MainContentForm::loadStateChange, this, &MainWindow::onLoadStateChange);
    return content;
}

void MainWindow::ensureMessengerPage()
{
    if (!m_pages.contains(kMessengerPage))
        addPage(kMessengerPage, createPage(ui->widgetNavi->findModule(kMessengerPage)));
}

void MainWindow::addPage(int menuId, QWidget *page)
{
    m_pages.insert(menuId, page);
    if (page)
        ui->stackedWidget->addWidget(page);
}

void MainWindow::on_btnClose_clicked()
{
    close();
}

void MainWindow::on_btnMin_clicked()
{
    showMinimized();
}

void MainWindow::on_btnMax_toggled(bool checked)
{
    if (checked)
        showMaximized();
    else
        showNormal();
}

void MainWindow::on_editSearch_textChanged(const QString &text)
{
    if (auto *clear = ui->editSearch->findChild<QPushButton *>(QStringLiteral("btnClearSearch")))
        clear->setVisible(!text.isEmpty());
    if (!m_searchForm)
        return;
    m_searchForm->setSearchText(text);
    // The popup opens on typing and closes with an empty field.
    if (text.isEmpty()) {
        m_searchForm->hide();
    } else if (m_searchForm->isHidden()) {
        placeSearchForm();
        m_searchForm->show();
    }
}

void MainWindow::onClearSearch()
{
    ui->editSearch->clear();
    QWidget *page = m_pages.value(m_currentMenuId);
    if (m_currentMenuId && page && ui->stackedWidget->currentWidget() != page)
        showMenuPage();
}

void MainWindow::showMenuPage()
{
    QWidget *page = m_pages.value(m_currentMenuId);
    if (!page)
        return;
    ui->stackedWidget->setCurrentWidget(page);
    if (auto *content = qobject_cast<MainContentForm *>(page)) {
        ui->btnGoback->setEnabled(content->canGoBack());
        ui->btnGoForward->setEnabled(content->canGoForward());
    }
}

void MainWindow::onNaviMenuSelected(const NaviModule *module)
{
    if (!module)
        return;
    QWidget *page = m_pages.value(module->id);
    if (!page) {
        page = createPage(module);
        addPage(module->id, page);
    }
    if (!page)
        return;
    ui->stackedWidget->setCurrentWidget(page);
    m_currentMenuId = module->id;

    auto *content = qobject_cast<MainContentForm *>(page);
    if (module->id == kReloadedPage) {
        if (content) {
            content->loadHome();
        } else {
            ui->btnGoback->setEnabled(false);
            ui->btnGoForward->setEnabled(false);
            return;
        }
    }
    ui->btnGoback->setEnabled(content && content->canGoBack());
    ui->btnGoForward->setEnabled(content && content->canGoForward());
}

void MainWindow::on_btnHelp_clicked()
{
    SystemBrowser::open(Deployment::helpUrl());
}

void MainWindow::on_btnAvatar_clicked()
{
    if (!m_avatarForm || m_avatarForm->isVisible())
        return;
    m_avatarForm->refresh();
    placeAvatarForm();
    m_avatarForm->show();
}

void MainWindow::placeAvatarForm()
{
    const QPoint at = ui->btnAvatar->mapToGlobal(QPoint(0, 0));
    PopupPlacement::moveNextTo(m_avatarForm,
                               QPoint(at.x() - m_avatarForm->width() / 2, at.y() + ui->btnAvatar->height() + 12),
                               ui->btnAvatar);
}

void MainWindow::placeSearchForm()
{
    const QPoint at = ui->editSearch->mapToGlobal(QPoint(0, 0));
    PopupPlacement::moveNextTo(m_searchForm, QPoint(at.x(), at.y() + ui->editSearch->height() + 7), ui->editSearch);
}

void MainWindow::onloadAvatarFinished(bool ok)
{
    if (!ok || !m_avatarForm)
        return;
    const QPixmap picture = m_avatarForm->avatarPixmap();
    if (picture.isNull())
        return;
    ui->btnAvatar->setText(QString());
    ui->btnAvatar->setIcon(QIcon(picture));
    ui->btnAvatar->setIconSize(ui->btnAvatar->size());
}

void MainWindow::on_btnRefresh_clicked()
{
    QWidget *shown = ui->stackedWidget->currentWidget();
    if (m_searchPage && shown == m_searchPage) {
        m_searchPage->reload();
        return;
    }
    if (m_currentMenuId == kQuestionPage)
        return;
    if (auto *content = qobject_cast<MainContentForm *>(shown))
        content->reload();
}

void MainWindow::onCurrentMenuPageJump()
{
    if (m_searchPage && ui->stackedWidget->currentWidget() == m_searchPage) {
        // Back (or forward) from the student page is the menu page.
        showMenuPage();
        return;
    }
    auto *content = qobject_cast<MainContentForm *>(m_pages.value(m_currentMenuId));
    if (m_currentMenuId != kQuestionPage && content && sender())
        content->historyNavigate(sender()->objectName());
}

void MainWindow::onStudentSelected(SearchItem *item)
{
    if (!m_searchPage || !item)
        return;
    if (!item->hasNumber()) {
        ToastForm::showToast(this, QStringLiteral("学员编号有误，无法打开学员页面"));
        return;
    }
    m_searchPage->showStudent(item);
    ui->stackedWidget->setCurrentWidget(m_searchPage);
    ui->btnGoback->setEnabled(true);
    ui->btnGoForward->setEnabled(false);
}

void MainWindow::onActivate(SystemTrayIcon::TrayEventType type)
{
    switch (type) {
    case SystemTrayIcon::Minimize:
        showMinimized();
        break;
    case SystemTrayIcon::Show:
        if (isMinimized())
            showNormal();
        else
            showMinimized();
        break;
    case SystemTrayIcon::Close:
        close();
        break;
    }
}

void MainWindow::onLoadStateChange(bool canGoBack, bool canGoForward)
{
    // Only the page on show drives the buttons: a page loading out of sight
    // (a module opened a moment ago, one waking from its rest) keeps its
    // history to itself until it is shown (showMenuPage()), and never turns
    // off the way back from the student page.
    if (sender() && sender() != ui->stackedWidget->currentWidget())
        return;
    ui->btnGoback->setEnabled(canGoBack);
    ui->btnGoForward->setEnabled(canGoForward);
}

void MainWindow::OnRequest(QString url, bool &handled)
{
    handled = true;
    emit requestJumpMenu(url);
}

void MainWindow::parseJump(const QString &url, int *menuId, int *subId)
{
    const QStringList parts = QUrl(url).query(QUrl::FullyDecoded).split(QLatin1Char('&'));
    *menuId = jumpValue(parts.first());
    // A query that names only the menu carries no sub id.
    *subId = parts.size() > 1 ? jumpValue(parts.last()) : -1;
}

void MainWindow::onJumpMenu(const QString &url)
{
    int menuId = 0;
    int subId = -1;
    parseJump(url, &menuId, &subId);
    if (menuId != kQuestionModule)
        return;
    ui->widgetNavi->selectMenu(kQuestionModule);
    if (auto *desk = qobject_cast<QuestionDialog *>(m_pages.value(kQuestionPage)))
        desk->setCurrentIndex(subId);
}

void MainWindow::onShowApplication()
{
    Application::bringToFront(this);
}

void MainWindow::onRunJS(int menuId, const QString &js, bool activate)
{
    if (menuId == kMessengerPage)
        ensureMessengerPage();
    QWidget *page = m_pages.value(menuId);
    if (!page)
        return;
    if (activate && ui->stackedWidget->currentWidget() != page) {
        if (menuId == m_currentMenuId)
            ui->stackedWidget->setCurrentWidget(page);
        else
            ui->widgetNavi->selectMenu(menuId);
    }
    if (auto *content = qobject_cast<MainContentForm *>(page))
        content->runJS(js);
}

void MainWindow::onShowSystemTrayMsg(const QString &title, const QString &text, int ms)
{
    if (m_trayIcon)
        m_trayIcon->showMessage(title, text, ms);
}

bool MainWindow::onQuery(EngineBrowser *browser, qint64 queryId, const QString &name, const QJsonObject &data,
                         const EngineQueryCallbackPtr &callback)
{
    Q_UNUSED(browser)
    Q_UNUSED(queryId)
    Q_UNUSED(callback)
    UserInfo *current = user();
    if (name == QLatin1String(kLoadMatrixData)) {
        if (current)
            current->matrixDataLoaded = true;
        // Scripts that waited for the messenger page run now.
        const QString search = m_searchForm ? m_searchForm->takePendingScript() : QString();
        if (!search.isEmpty())
            onRunJS(kMessengerPage, search, true);
        const QString menu = m_avatarForm ? m_avatarForm->takePendingScript() : QString();
        if (!menu.isEmpty())
            onRunJS(kMessengerPage, menu, true);
        if (m_avatarForm)
            m_avatarForm->setOperateEnabled(true);
        return true;
    }
    if (name == QLatin1String(kInformMatrixLogin)) {
        if (current)
            current->matrixLoggedIn = true;
        if (m_avatarForm)
            m_avatarForm->onMatrixLogin();
        if (m_searchForm)
            m_searchForm->setMatrixEnabled(true);
        return true;
    }
    if (name == QLatin1String(kShowMatrixQueue)) {
        showQueueState(data.value(QStringLiteral("cmd_count")).toInt(-1),
                       data.value(QStringLiteral("content")).toString());
        return true;
    }
    if (name == QLatin1String(kShowNewMessageRemind)) {
        remindNewMessage();
        return true;
    }
    if (name == QLatin1String(kShowStudentInfo)) {
        SearchItem item = SearchItem::fromJson(data);
        onStudentSelected(&item);
        return true;
    }
    return false;
}

void MainWindow::onQueryCanceled(qint64 queryId)
{
    Q_UNUSED(queryId)
}

void MainWindow::showQueueState(int cmdCount, const QString &content)
{
    if (!m_queueMovie) {
        m_queueMovie = new QMovie(QStringLiteral("://images/common/label_send_message.gif"), QByteArray(), this);
        ui->labelCmdQueue->setMovie(m_queueMovie);
    }
    if (cmdCount <= 0 && content == QStringLiteral("无")) {
        m_queueMovie->stop();
        ui->labelCmdQueue->hide();
        return;
    }
    m_queueMovie->start();
    ui->labelCmdQueue->setToolTip(
        WidgetSupport::plainToolTip(QStringLiteral("待完成消息:%1个\n当前动作:%2").arg(cmdCount).arg(content)));
    ui->labelCmdQueue->show();
}

void MainWindow::remindNewMessage()
{
    QWidget *active = QApplication::activeWindow();
    if (!active || active->isMinimized()) {
        // The taskbar entry asks for attention until the window is activated.
        QApplication::alert(this, 0);
    }
    ui->widgetNavi->setRemind(kMessengerModule);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A maximised window is not dragged: of the mouse's presses, moves and
    // releases its frame lets none through (a double click restores it).
    // Keys go on as they came: a shortcut of the window still works.
    if (watched == ui->mainFrame && isMaximized()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
            || event->type() == QEvent::MouseButtonRelease)) {
        event->accept();
        return true;
    }
    if (m_searchForm && m_searchForm->isVisible() && closesSearchForm(watched, event))
        m_searchForm->hide();
    if (m_searchForm && watched == m_searchForm) {
        // While the popup shows, a click anywhere else closes it.
        if (event->type() == QEvent::Show)
            qApp->installEventFilter(this);
        else if (event->type() == QEvent::Hide)
            qApp->removeEventFilter(this);
        else if (event->type() == QEvent::WindowActivate)
            ui->editSearch->window()->activateWindow();
    }
    if (m_avatarForm && watched == m_avatarForm && event->type() == QEvent::WindowDeactivate)
        m_avatarForm->onCardDeactivated();
    // The card closed with the keyboard in it (Escape, a menu entry): the
    // keyboard comes back to the window, to the button that opened the card.
    if (m_avatarForm && watched == m_avatarForm && event->type() == QEvent::Hide
        && QApplication::activeWindow() == m_avatarForm)
        activateWindow();
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::closesSearchForm(QObject *watched, QEvent *event) const
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
               && (watched == ui->editSearch || watched == m_searchForm);
    case QEvent::FocusOut:
        // The focus went elsewhere in this program, not into the popup.
        return watched == ui->editSearch && !m_searchForm->isActiveWindow();
    case QEvent::MouseButtonPress: {
        auto *widget = qobject_cast<QWidget *>(watched);
        return widget && widget->isVisible() && widget != ui->editSearch && !ui->editSearch->isAncestorOf(widget)
               && widget->window() != m_searchForm;
    }
    default:
        return false;
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The maximise button shows the window's real state, whoever changed it
    // (the button, a double click, the window manager).
    if (event->type() == QEvent::WindowStateChange) {
        const QSignalBlocker blocker(ui->btnMax);
        ui->btnMax->setChecked(isMaximized());
        ui->btnMax->setAccessibleName(isMaximized() ? QStringLiteral("还原") : QStringLiteral("最大化"));
    }
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    ui->btnMax->toggle();
    event->accept();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (m_searchForm)
        placeSearchForm();
    if (m_avatarForm)
        placeAvatarForm();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    qDebug() << "CLOSE";
    // A take that runs, or one not yet sent, is not lost without asking
    // (the panels' own question); "取消" keeps everything as it was.
    // Ending at the session's end (a signal) asks no one: no one is there.
    const bool ask = !EndOnSignal::isEnding();
    if (ask && !RecorderFormBase::confirmQuit(this)) {
        qDebug() << "CLOSE CANCEL";
        event->ignore();
        return;
    }
    while (ask && !m_closeEvents.isEmpty()) {
        if (!m_closeEvents.first()->tryClose()) {
            qDebug() << "CLOSE CANCEL";
            event->ignore();
            return;
        }
        m_closeEvents.removeFirst();
    }
    // running takes end here, so their files are complete before the
    // program goes (main waits for the encoders)
    RecorderFormBase::endAllTakes();
    event->accept();
    Application::closeAllWindows();
}
