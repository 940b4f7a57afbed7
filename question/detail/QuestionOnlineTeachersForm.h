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
// their answer counts, and the group's average.
class QuestionOnlineTeachersForm : public QWidget
{
    Q_OBJECT

public:
    explicit QuestionOnlineTeachersForm(QWidget *parent = nullptr);
    ~QuestionOnlineTeachersForm() override;

    void setTeachers(const QList<OnlineTeacher> &teachers, int average);
    QStandardItemModel *model() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refill();

    Ui::QuestionOnlineTeachersForm *ui;
    QList<OnlineTeacher> m_teachers;
    int m_average = 0;
};

#endif // QUESTIONONLINETEACHERSFORM_H
