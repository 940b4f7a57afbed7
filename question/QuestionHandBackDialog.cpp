#include "QuestionHandBackDialog.h"

#include "NcFramelessHelper.h"

QuestionHandBackDialog::QuestionHandBackDialog(QWidget *parent)
    : StyledMessageDialog(parent)
{
    NcFramelessHelper::attachMovable(this);
}

void QuestionHandBackDialog::fixFrame()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(450, 300);
}
