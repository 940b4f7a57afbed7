#ifndef QUESTIONONLINETEACHERSFORM_H
#define QUESTIONONLINETEACHERSFORM_H

#include "OnlineTeacher.h"

#include <QList>
#include <QWidget>

namespace Ui {
class QuestionOnlineTeachersForm;
}
class QStandardItemModel;

// Popup of the detail form: the group's online answering teachers with
// their answer counts, and the group's average. A frameless tool window
// rather than a Qt::Popup, so that it is among the application's
// accessible windows (popups are not); it closes as a popup does: on Esc
// and when another window takes the activation (a click elsewhere). The
// arrows move through its rows.
class QuestionOnlineTeachersForm : public QWidget
{
    Q_OBJECT

public:
    void setVisible(bool visible) override;
    explicit QuestionOnlineTeachersForm(QWidget *parent = nullptr);
    ~QuestionOnlineTeachersForm() override;

    void setTeachers(const QList<OnlineTeacher> &teachers, int average);
    QStandardItemModel *model() const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refill();

    Ui::QuestionOnlineTeachersForm *ui;
    QList<OnlineTeacher> m_teachers;
    int m_average = 0;
};

#endif // QUESTIONONLINETEACHERSFORM_H
