#ifndef QUESTIONITEMLISTFORM_H
#define QUESTIONITEMLISTFORM_H

#include "QuestionItem.h"

#include <QList>
#include <QModelIndex>
#include <QWidget>

namespace Ui {
class QuestionItemListForm;
}

class QStandardItemModel;
class QTableView;
class QuestionItemForm;

// One list page of the question column: a header row with its buttons over
// a one-column table of question cards. A click on a card only asks to
// select it; the page decides.
class QuestionItemListForm : public QWidget
{
    Q_OBJECT

public:
    explicit QuestionItemListForm(QWidget *parent = nullptr);
    ~QuestionItemListForm() override;

    // true: the answered list (label and more button); false: the waiting
    // list (take-order and refresh buttons).
    void setMode(bool answeredList);
    // Rebuilds the rows; selects selectId, else the question selected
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

    QTableView *tableView() const;
    QuestionItemForm *card(int row) const;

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
    void onQuestionItemClicked();
    void on_btnFresh_clicked();
    void on_btnMore_clicked();
    void on_btnTakeOrder_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void selectRow(int row);
    void applySelectedMark(int row);

    Ui::QuestionItemListForm *ui;
    QStandardItemModel *m_model;
    QList<QuestionItem> m_questions;
    bool m_filling = false;
};

#endif // QUESTIONITEMLISTFORM_H
