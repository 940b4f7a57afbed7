#ifndef QUESTIONHANDBACKDIALOG_H
#define QUESTIONHANDBACKDIALOG_H

#include "StyledMessageDialog.h"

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

    // Call after the subclass built its form, which sets the window's size.
    void fixFrame();

private:
    bool m_submitting = false;
};

#endif // QUESTIONHANDBACKDIALOG_H
