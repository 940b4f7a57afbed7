#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "AppProvider.h"
#include "CefJSQueryHandler.h"
#include "NaviModule.h"
#include "SystemTrayIcon.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>

class AvatarForm;
class Login;
class MainCloseEvent;
class MainSearchForm;
class QMovie;
class SearchForm;
class SearchItem;
class UserInfo;

namespace Ui {
class MainWindow;
}

// The window the signed-in teacher works in: the navigation bar, one page
// per menu id (web modules and the question desk), the top bar with search,
// user card, help and window buttons, and the pages' native entry points
// (the menu-jump route and five page messages).
class MainWindow : public QMainWindow, public AppProvider::Delegate, public CefJSQueryHandler::JSQueryDelegate
{
    Q_OBJECT

public:
    // The module list comes from login; without one, from the signed-in
    // user that the application keeps.
    explicit MainWindow(Login *login = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Clicks and menu choices of the icon reach the window; the question
    // desk's balloons go to it. Null is ignored.
    void setTrayIcon(SystemTrayIcon *trayIcon);

    // Asked in order, each until it agrees, before the window closes.
    void addCloseEvent(MainCloseEvent *closeEvent);

    // The page kept for a menu id, null when none.
    QWidget *page(int menuId) const { return m_pages.value(menuId); }
    int currentMenuId() const { return m_currentMenuId; }
    MainSearchForm *studentPage() const { return m_searchPage; }
    SearchForm *searchForm() const { return m_searchForm; }
    AvatarForm *avatarForm() const { return m_avatarForm; }

    // AppProvider::Delegate: runs on the resource server's thread.
    void OnRequest(QString url, bool &handled) override;

    // CefJSQueryHandler::JSQueryDelegate
    bool onQuery(EngineBrowser *browser, qint64 queryId, const QString &name, const QJsonObject &data,
                 const EngineQueryCallbackPtr &callback) override;
    void onQueryCanceled(qint64 queryId) override;

    // Menu and sub id of a menu-jump address; the sub id is -1 when the
    // query names only the menu.
    static void parseJump(const QString &url, int *menuId, int *subId);

signals:
    void requestJumpMenu(QString url);

public slots:
    void on_btnClose_clicked();
    void on_btnMin_clicked();
    void on_btnMax_toggled(bool checked);
    void on_editSearch_textChanged(const QString &text);
    void onNaviMenuSelected(const NaviModule *module);
    void onClearSearch();
    void on_btnHelp_clicked();
    void on_btnAvatar_clicked();
    void on_btnRefresh_clicked();
    void onCurrentMenuPageJump();
    void onLoadStateChange(bool canGoBack, bool canGoForward);
    void onStudentSelected(SearchItem *item);
    void onActivate(SystemTrayIcon::TrayEventType type);
    void onJumpMenu(const QString &url);
    void onShowApplication();
    void onloadAvatarFinished(bool ok);
    void onRunJS(int menuId, const QString &js, bool activate);
    void onShowSystemTrayMsg(const QString &title, const QString &text, int ms);

private:
    // True for an event that closes the search popup: Escape in the field or
    // the popup, the field's focus going elsewhere, a click outside both.
    bool closesSearchForm(QObject *watched, QEvent *event) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *createPage(const NaviModule *module);
    void addPage(int menuId, QWidget *page);
    void orderTabChain();
    void ensureMessengerPage();
    void showMenuPage();
    void placeSearchForm();
    void placeAvatarForm();
    void showQueueState(int cmdCount, const QString &content);
    void remindNewMessage();
    UserInfo *user() const;
    static QString jumpRoute();

    Ui::MainWindow *ui;
    AvatarForm *m_avatarForm = nullptr;
    SearchForm *m_searchForm = nullptr;
    QList<NaviModule> m_modules;
    QList<MainCloseEvent *> m_closeEvents;
    QMap<int, QWidget *> m_pages;
    MainSearchForm *m_searchPage = nullptr;
    int m_currentMenuId = 0;
    Login *m_login;
    QPointer<SystemTrayIcon> m_trayIcon;
    QMovie *m_queueMovie = nullptr;
};

#endif // MAINWINDOW_H
