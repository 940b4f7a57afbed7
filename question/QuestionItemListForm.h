#ifndef QUESTIONITEMLISTFORM_H
#define QUESTIONITEMLISTFORM_H

#include "QuestionCardDelegate.h"
#include "QuestionItem.h"

#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QRect>
#include <QWidget>

namespace Ui {
class QuestionItemListForm;
}

class QLabel;
class QKeyEvent;
class QMouseEvent;
class HeaderPushButton;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QListView;
class WindowedRows;

// One list page of the question column: a header row with its buttons over
// a list of question cards. A click on a card only asks to
// select it; the page decides; a double-click on its picture, or Enter on
// the current card, asks for the original.
//
// Every question is one row of the model (its id, the name screen readers
// read and what its card shows); the cards are painted by a
// QuestionCardDelegate, with no widget of their own: a long list costs what
// the rows in view cost. A new list changes only the rows whose question
// came, went or changed; an unchanged list changes nothing.
//
// The page's widgets are made when it is first shown or used (the answered
// list's page, hidden behind the waiting one, costs nothing until then).
class QuestionItemListForm : public QWidget
{
    Q_OBJECT

public:
    enum Role { IdRole = QuestionCardDelegate::IdRole };

    explicit QuestionItemListForm(QWidget *parent = nullptr);
    ~QuestionItemListForm() override;

    // true: the answered list (label and more button); false: the waiting
    // list (take-order and refresh buttons).
    void setMode(bool answeredList);
    // Takes the new list; selects selectId, else the question selected
    // before, else the first row.
    void setQuestionList(const QList<QuestionItem> &questions, int selectId);
    // The current row's question copied to out; -1 without one, else the row.
    int currentQuestion(QuestionItem &out) const;
    void selectQuestionById(int id);
    void setRefreshing(bool refreshing);
    void setTakeOrderText(const QString &text);
    void setLabelText(const QString &text);
    void showMoreButton();
    QList<QuestionItem> questionList() const { return m_questions; }

    QListView *listView() const;
    QuestionCardDelegate *cardDelegate() const;
    // The row's index in the view's model (invalid for no such row).
    QModelIndex rowIndex(int row) const;
    // Where the row's card stands in the view's viewport.
    QRect cardRect(int row) const;
    // The state mark the row's card shows (a resource path, empty for none).
    QString cardMark(int row) const;
    // Whether the row's card shows its picture.
    bool hasPicture(int row) const;
    // "问题 <id> <student>": what a screen reader reads for a row.
    static QString accessibleName(const QuestionItem &question);

signals:
    void freshButtonClicked();
    void moreButtonClicked();
    void takeOrderBtnClicked();
    void OnlineTeachersBtnClicked();
    void itemSelected();
    void itemClicked(QuestionItem *question, bool &accept);
    void showOriginalImage(QString url);

public slots:
    void onQuestionItemSelected(const QModelIndex &current, const QModelIndex &previous);
    void on_btnFresh_clicked();
    void on_btnTakeOrder_clicked();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureBuilt();
    void applyMode();
    void makeMoreButton();
    void placeInFocusChain();
    void selectRow(int row);
    void clickRow(int row);
    // The keys moved the current row: the row and the scrolling are put
    // back at once, then the page may ask first, as for a click; false when
    // the teacher stays (the row the keys chose was never shown as chosen).
    bool keysMayMoveTo(int row, const QModelIndex &previous);
    void logClick(const QuestionItem &question, const QString &type);
    bool viewportMouse(QMouseEvent *event);
    bool openPictureByKey(QKeyEvent *event);
    // the card's picture asked for, as a double-click on it does
    void openPicture(const QuestionItem &question);
    void syncRows(const QList<QuestionItem> &questions);
    void insertQuestions(int row, const QList<QuestionItem> &questions);
    void removeQuestions(int row, int count);
    void updateRow(int row, const QuestionItem &question);
    int rowOfId(int id) const;
    void fetchPicturesNear();
    QStringList picturesOf(QPair<int, int> rows) const;

    Ui::QuestionItemListForm *ui;
    QStandardItemModel *m_model;
    WindowedRows *m_window = nullptr;
    QuestionCardDelegate *m_delegate = nullptr;
    QList<QuestionItem> m_questions;
    bool m_filling = false;
    // the current row is being set by the list itself, not by the keys
    bool m_selecting = false;
    // a move by the keys that the page did not allow is being taken back
    bool m_takingBack = false;
    // where the view stood when the last key came
    int m_scrollAtKey = 0;
    bool m_built = false;
    bool m_answeredMode = false;
    // The view painted since it showed: rows near it may fetch their pictures.
    bool m_painted = false;
    // Rows came or went since the view last painted: their pictures are
    // asked for once it has painted them (the cards first, the pictures
    // after), in one go however often the rows were fitted meanwhile.
    bool m_rowsPainted = false;
    bool m_fetchAfterPaint = false;
    bool m_fetchPosted = false;
    bool m_handCursor = false;
    QString m_labelText;
    // The answered list's label, made with that list's mode.
    QLabel *m_labelTop = nullptr;
    // The answered list's 加载更多, made with that list's mode.
    HeaderPushButton *m_btnMore = nullptr;
};

#endif // QUESTIONITEMLISTFORM_H
