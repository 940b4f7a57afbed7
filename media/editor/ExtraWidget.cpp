/*
 * Constructor only passes the parent on; QWidget does the rest.
 */
#include "ExtraWidget.h"

ExtraWidget::ExtraWidget(QWidget *parent)
    : QWidget(parent)
{
}
