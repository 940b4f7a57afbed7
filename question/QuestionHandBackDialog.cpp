/*
 * Implements the hand-back dialog frame: a movable frameless window that ignores reject while a
 * submission is pending and enables confirm again when refused.
 */
#include "QuestionHandBackDialog.h"

#include "NcFramelessHelper.h"
#include "StyledMessageBox.h"
#include "WidgetSupport.h"

#include <QAbstractButton>

QuestionHandBackDialog::QuestionHandBackDialog(QWidget *parent)
    : StyledMessageDialog(parent)
{
    NcFramelessHelper::attachMovable(this);
}

void QuestionHandBackDialog::reject()
{
    // While submitting, closing is swallowed so the dialog waits for the school's answer.
    if (m_submitting)
        return;
    StyledMessageDialog::reject();
}

void QuestionHandBackDialog::refused(QAbstractButton *confirm, const QString &text)
{
    // Clears the submitting flag first so the dialog can be closed again.
    m_submitting = false;
    confirm->setEnabled(true);
    StyledMessageBox::showMessage(QStringLiteral("提示"), text, 2, QStringLiteral("确定"), QString(), this);
    confirm->setFocus(Qt::OtherFocusReason);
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
