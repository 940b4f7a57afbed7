#include "QuestionHandBackDialog.h"

#include "NcFramelessHelper.h"
#include "WidgetSupport.h"

QuestionHandBackDialog::QuestionHandBackDialog(QWidget *parent)
    : StyledMessageDialog(parent)
{
    NcFramelessHelper::attachMovable(this);
}

void QuestionHandBackDialog::reject()
{
    if (m_submitting)
        return;
    StyledMessageDialog::reject();
}

void QuestionHandBackDialog::fixFrame()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The frame's shadow needs a screen that blends; without one the dialog
    // stands alone (StyledMessageDialog paints it plain).
    if (WidgetSupport::screenBlends())
        setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(450, 300);
}
