#include "EnterPress.h"

#include <QAbstractButton>
#include <QKeyEvent>

EnterPress::EnterPress(QAbstractButton *button)
    : QObject(button)
{
    button->installEventFilter(this);
}

void EnterPress::apply(const QList<QAbstractButton *> &buttons)
{
    for (QAbstractButton *button : buttons) {
        if (button)
            new EnterPress(button);
    }
}

bool EnterPress::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    auto *button = static_cast<QAbstractButton *>(parent());
    // Pressed at once, not after a pressed look: a key typed right after
    // Enter goes to what Enter opened.
    if (button->isEnabled() && button->isVisible())
        button->click();
    return true;
}
