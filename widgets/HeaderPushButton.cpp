#include "HeaderPushButton.h"

#include <QEvent>

HeaderPushButton::HeaderPushButton(QWidget *parent)
    : QPushButton(nullptr)
{
    if (!parent)
        return;
    m_joining = true;
    setParent(parent);
    m_joining = false;
}

bool HeaderPushButton::event(QEvent *event)
{
    // Not polished yet: the polish that comes before it shows reads the
    // style sheet and lays the button out under it.
    if (m_joining && event->type() == QEvent::StyleChange && !testAttribute(Qt::WA_WState_Polished))
        return true;
    return QPushButton::event(event);
}
