#ifndef QUESTIONSHIFTFORM_H
#define QUESTIONSHIFTFORM_H

#include "QuestionItem.h"
#include "QuestionHandBackDialog.h"

#include <QJsonValue>
#include <QButtonGroup>
#include <QPointer>

namespace Ui {
class QuestionShiftForm;
}

class QGridLayout;

// Moves a question to another subject, chosen from the subjects that the
// server offers (three a row; the question's own subject cannot be chosen).
class QuestionShiftForm : public QuestionHandBackDialog
{
    Q_OBJECT

public:
    explicit QuestionShiftForm(QWidget *parent = nullptr);
    ~QuestionShiftForm() override;

    // Takes the first question given and loads the subjects for it.
    void setQuestion(const QuestionItem &question);
    QButtonGroup *subjectGroup() const { return m_subjectGroup; }

public slots:
    void on_btnClose_clicked();
    void on_btnCancel_clicked();
    void on_btnConfirm_clicked();
    void on_btnRetry_clicked();
    void onClicked();
    void onLoadSubjectFinished(bool ok, const QJsonValue &data, const QString &error);
    void onShiftQuestionFinished(bool ok, const QJsonValue &data, const QString &error);

private:
    void loadSubjects();

    Ui::QuestionShiftForm *ui;
    QuestionItem m_question;
    QPointer<QButtonGroup> m_subjectGroup;
};

#endif // QUESTIONSHIFTFORM_H
