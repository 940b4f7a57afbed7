/*
 * Hides the form when any window is deactivated or the mouse is pressed outside it, by filtering
 * every application event; the filter is installed on show and removed on hide and in the
 * destructor.
 */
#include "CustomPopupForm.h"
#include "ui_CustomPopupForm.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

CustomPopupForm::CustomPopupForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::CustomPopupForm)
{
    ui->setupUi(this);
}

CustomPopupForm::~CustomPopupForm()
{
    qApp->removeEventFilter(this);
    delete ui;
}

void CustomPopupForm::showEvent(QShowEvent *event)
{
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void CustomPopupForm::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool CustomPopupForm::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    if (event->type() == QEvent::WindowDeactivate) {
        hide();
    } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        const QRect global(mapToGlobal(QPoint(0, 0)), size());
        if (!global.contains(QCursor::pos()))
            hide();
    }
    // Returning false lets every event still reach its own target after the check.
    return false;
}
