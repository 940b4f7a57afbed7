#ifndef MAINSEARCHFORM_H
#define MAINSEARCHFORM_H

#include <QString>
#include <QWidget>

namespace Ui {
class MainSearchForm;
}

class SearchItem;
class WebView;

// The main window's student page: one browser that shows the web front
// end's page of the student chosen in the search popup or asked for by a
// page.
class MainSearchForm : public QWidget
{
    Q_OBJECT
public:
    explicit MainSearchForm(QWidget *parent = nullptr);
    ~MainSearchForm() override;

    void showStudent(const SearchItem *item);
    void reload();

    // The student page address of an item (API host + "/students?...").
    static QString studentUrl(const SearchItem &item);
    WebView *webView() const;

private:
    Ui::MainSearchForm *ui;
    // A student chosen before the browser existed, loaded once it does.
    QString m_pendingUrl;
    bool m_browserAsked = false;
};

#endif // MAINSEARCHFORM_H
