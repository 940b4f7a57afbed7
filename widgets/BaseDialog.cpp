/*
 * Logs each display of the dialog before the usual show handling.
 */
#include "BaseDialog.h"

#include "WidgetSupport.h"

BaseDialog::BaseDialog(QWidget *parent)
    : QDialog(parent)
{
}

void BaseDialog::showEvent(QShowEvent *event)
{
    WidgetSupport::logDisplay(this);
    QWidget::showEvent(event);
}
