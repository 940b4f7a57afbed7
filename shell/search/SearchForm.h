#ifndef SEARCHFORM_H
#define SEARCHFORM_H

#include "SearchItem.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace Ui {
class SearchForm;
}

class QAbstractButton;
class QLayout;
class QTimer;
class SearchHelper;

// The popup under the main window's search field: searches the teacher's
// students (section 班级) and, while the messenger is signed in, the
// messenger contacts (section 微信) one second after the last change of the
// text, and lists the hits. A student hit asks for the student page; a
// contact hit asks the messenger page to open the contact.
class SearchForm : public QWidget
{
    Q_OBJECT
public:
    static const int MessengerMenuId = 20001;
    static const int DebounceMsec = 1000;

    explicit SearchForm(QWidget *parent = nullptr);
    ~SearchForm() override;

    // 0 when a search is scheduled, -1 for an empty text (the sections are
    // cleared at once).
    int setSearchText(const QString &text);
    void setMatrixEnabled(bool on);
    // The contact script kept while the messenger page had not loaded its
    // data; empty when none. Taking it clears it.
    QString takePendingScript();

    SearchHelper *helper() const { return m_helper; }

signals:
    void studentSelected(SearchItem *item);
    void runJS(int menuId, QString js, bool activate = true);

public slots:
    void onSearch();
    void onSearchStudentFinished(bool ok, QString error, QList<SearchItem> *list);
    void onSearchContactsFinished(bool ok, QString error, QList<SearchItem> *list);
    void onBtnMoreClicked();
    void onBtnGroupClicked(QAbstractButton *button, bool checked);
    void onItemFormClick(int type, SearchItem *item);
    void onSliderMoved(int value);

private:
    void startStudentSearch();
    void startContactSearch();
    void clearResults();
    void addItems(int type, const QList<SearchItem> &list, QLayout *layout);
    void addMoreButton(int type, QLayout *layout);
    static void clearLayout(QLayout *layout);

    Ui::SearchForm *ui;
    QString m_text;
    QTimer *m_timer;
    SearchHelper *m_helper;
    QString m_pendingScript;
    QList<SearchItem> m_results;
};

#endif // SEARCHFORM_H
