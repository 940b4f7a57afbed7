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

protected:
    // Call after the subclass built its form, which sets the window's size.
    void fixFrame();
};

#endif // QUESTIONHANDBACKDIALOG_H
