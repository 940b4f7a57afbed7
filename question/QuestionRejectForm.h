#ifndef QUESTIONREJECTFORM_H
#define QUESTIONREJECTFORM_H

#include "QuestionItem.h"
#include "QuestionHandBackDialog.h"

#include <QJsonValue>

namespace Ui {
class QuestionRejectForm;
}

// Gives a question back to the student with one of the canned reasons (or,
// where the list allows, a reason of the teacher's own of at most 50
// characters). Accepted once the server took the rejection.
class QuestionRejectForm : public QuestionHandBackDialog
{
    Q_OBJECT

public:
    explicit QuestionRejectForm(QWidget *parent = nullptr);
    ~QuestionRejectForm() override;

    void setQuestion(const QuestionItem &question);
    // The reason text sent for a list index; empty for index 0.
    static QString reasonText(int index);
    static const int maxReasonLength = 50;

public slots:
    void on_btnCancel_clicked();
    void on_btnConfirm_clicked();
    void on_btnClose_clicked();
    void on_editOtherReason_textChanged();
    void on_comBoxReason_currentIndexChanged(int index);
    void onRejectQuestionFinished(bool ok, const QJsonValue &data, const QString &error);

private:
    Ui::QuestionRejectForm *ui;
    QuestionItem m_question;
    // what the count below the reason said before the rejection went
    QString m_countText;
};

#endif // QUESTIONREJECTFORM_H
