#ifndef SEARCHFORM_H
#define SEARCHFORM_H

#include "SearchItem.h"

#include <QList>
#include <QPointer>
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
//
// The keyboard stays in the search field: there Down and Up move a highlight
// through the hits (and the 查看更多 buttons), Enter opens the highlighted
// one, Esc closes the popup and keeps the text, Ctrl+Tab and Ctrl+Shift+Tab
// choose the next and the previous section (全部, 班级, 微信). Down, Up and
// Enter typed while a search for the text is on its way act, in their
// order, once its hits have arrived; a change of the text, of the section
// or the popup closing drops them, so they never act on an older word's hits.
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

    // Takes the keys above from the search field while the popup shows.
    void watchKeys(QWidget *field);
    // Moves the highlight that many hits down (up when negative), stopping
    // at the first and the last; from none, down starts at the first and up
    // at the last. False without hits.
    bool moveHighlight(int step);
    // The highlighted hit or 查看更多 button, null when none.
    QWidget *highlighted() const { return m_highlight; }
    // Opens the highlighted hit (presses the highlighted button); false
    // when none is highlighted.
    bool openHighlighted();
    // Checks the section button that many places on (back when negative),
    // coming round at the ends.
    void switchSection(int step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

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
    // A search scheduled or on its way whose hits are not shown yet.
    bool searchPending() const;
    // Down, Up or Enter as pressed in the field; false when it is left to the field.
    bool actOnKey(int key);
    // Plays the keys typed ahead once the hits they were typed for are in.
    void replayTypedKeys();
    void addItems(int type, const QList<SearchItem> &list, QLayout *layout);
    void addMoreButton(int type, QLayout *layout);
    static void clearLayout(QLayout *layout);
    // The hits and buttons of the sections on show, top to bottom.
    QList<QWidget *> choices() const;
    void setHighlight(QWidget *choice);
    // Scrolls the highlight into view unless the teacher scrolled since the
    // keys moved it.
    void showHighlight();

    Ui::SearchForm *ui;
    QString m_text;
    QTimer *m_timer;
    SearchHelper *m_helper;
    QString m_pendingScript;
    QList<SearchItem> m_results;
    QPointer<QWidget> m_field;
    QPointer<QWidget> m_highlight;
    bool m_showHighlight = false;
    QList<int> m_typedKeys;
};

#endif // SEARCHFORM_H
