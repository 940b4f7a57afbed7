#ifndef MAINCONTENTFORM_H
#define MAINCONTENTFORM_H

#include "NaviModule.h"

#include <QWidget>

class WebView;

namespace Ui {
class MainContentForm;
}

// The page of one web module in the main window: one browser on the
// module's address, which is given the teacher's role ids before it loads.
class MainContentForm : public QWidget
{
    Q_OBJECT

public:
    MainContentForm(const NaviModule &module, QWidget *parent = nullptr);
    ~MainContentForm() override;

    // "btnGoback" goes back in the page history, any other name forward.
    void historyNavigate(const QString &buttonName);
    void reload();
    // Loads the module's address again.
    void loadHome();
    void runJS(const QString &script);
    // Gives the keyboard to the page, which puts it where it last had it
    // (the field the teacher was typing in).
    void takeKeyboard();

    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    const NaviModule &module() const { return m_module; }
    WebView *webView() const { return m_webView; }
    // The API host's origin followed by the module's address.
    QString pageUrl() const;

signals:
    void loadStateChange(bool canGoBack, bool canGoForward);

public slots:
    void onLoadStateChange(bool canGoBack, bool canGoForward);

private:
    Ui::MainContentForm *ui;
    WebView *m_webView = nullptr;
    NaviModule m_module;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
};

#endif // MAINCONTENTFORM_H
