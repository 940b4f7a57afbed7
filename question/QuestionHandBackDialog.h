#ifndef QUESTIONHANDBACKDIALOG_H
#define QUESTIONHANDBACKDIALOG_H

#include "StyledMessageDialog.h"

class QAbstractButton;

// The frame of the small dialogs with which a teacher hands a question back
// (reject, shift): frameless, movable by mouse, translucent around the
// picture frame where the screen blends, 450 x 300.
class QuestionHandBackDialog : public StyledMessageDialog
{
    Q_OBJECT

public:
    explicit QuestionHandBackDialog(QWidget *parent = nullptr);

    // Escape, ×, 取消 and the window's close: the dialog goes, unless the
    // hand-back is under way (the school acts on it all the same): then it
    // waits for the school's answer.
    void reject() override;

protected:
    // The hand-back went to the school (the dialog stays until it answers),
    // or the school answered.
    void setSubmitting(bool submitting) { m_submitting = submitting; }
    bool isSubmitting() const { return m_submitting; }
    // The school refused the hand-back: the dialog stays for another try as
    // it stands, with confirm pressable again; the teacher reads why (text),
    // then the keyboard is on confirm.
    void refused(QAbstractButton *confirm, const QString &text);

    // Call after the subclass built its form, which sets the window's size.
    void fixFrame();

private:
    bool m_submitting = false;
};

#endif // QUESTIONHANDBACKDIALOG_H
