/*
 * Shows a half-opaque, frameless tool window at the covered widget's geometry when the watched
 * widget shows, and hides it when the watched widget hides. The covered widget's geometry is read
 * only when the Show event arrives.
 */
#include "MaskForm.h"
#include "ui_MaskForm.h"

#include <QEvent>

MaskForm::MaskForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::MaskForm)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setWindowOpacity(0.5);
}

MaskForm::~MaskForm()
{
    delete ui;
}

void MaskForm::setWatchedWidget(QWidget *widget)
{
    // Takes the filter off the previous watched widget so its Show and Hide no longer move this
    // mask.
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = widget;
    if (m_watched)
        m_watched->installEventFilter(this);
}

void MaskForm::setCoveredWidget(QWidget *widget)
{
    m_covered = widget;
}

bool MaskForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && m_watched) {
        if (event->type() == QEvent::Show) {
            // Without a covered widget the mask has nothing to lie over.
            if (m_covered) {
                setGeometry(m_covered->geometry());
                show();
            }
        } else if (event->type() == QEvent::Hide) {
            hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}
