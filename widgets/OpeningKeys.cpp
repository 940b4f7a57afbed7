/*
 * Passes keys to a popup that is shown but not active. follow takes the active window as the
 * opener, gives the popup's first Tab stop the focus if nothing there has it, and starts one
 * OpeningKeys child per popup as an application-wide event filter. The filter resends each key
 * press or release aimed at the opener to the popup's focus widget, and it stops when the popup
 * activates or hides, or when a mouse press lands outside it.
 */
#include "OpeningKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

OpeningKeys::OpeningKeys(QWidget *popup)
    : QObject(popup), m_popup(popup)
{
    // follow and isFollowing find the existing child by this name, so repeated follow calls reuse
    // a single filter.
    setObjectName(QStringLiteral("openingKeys"));
}

void OpeningKeys::follow(QWidget *popup)
{
    // Keys already reach an active popup, and a hidden one needs none.
    if (!popup || !popup->isVisible() || popup->isActiveWindow())
        return;
    QWidget *opener = QApplication::activeWindow();
    // With no other window to take keys from, there is nothing to follow.
    if (!opener || opener == popup->window())
        return;
    if (!popup->focusWidget()) {
        // the control its activation would give the keyboard to: the first
        // Tab stop
        for (QWidget *w = popup->nextInFocusChain(); w && w != popup; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(popup) && w->isEnabled()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    auto *keys = popup->findChild<OpeningKeys *>(QStringLiteral("openingKeys"), Qt::FindDirectChildrenOnly);
    if (!keys)
        keys = new OpeningKeys(popup);
    keys->start(opener);
}

bool OpeningKeys::isFollowing(const QWidget *popup)
{
    const auto *keys =
        popup ? popup->findChild<OpeningKeys *>(QStringLiteral("openingKeys"), Qt::FindDirectChildrenOnly) : nullptr;
    return keys && keys->m_following;
}

void OpeningKeys::start(QWidget *opener)
{
    m_opener = opener;
    // A second start only changes the opener, so the filter is installed once.
    if (m_following)
        return;
    m_following = true;
    qApp->installEventFilter(this);
}

void OpeningKeys::stop()
{
    if (!m_following)
        return;
    m_following = false;
    m_opener.clear();
    qApp->removeEventFilter(this);
}

bool OpeningKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_popup) {
        if (type == QEvent::WindowActivate || type == QEvent::Hide)
            stop();
        // The popup's own events always pass unchanged.
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (type == QEvent::MouseButtonPress && widget->window() != m_popup) {
        // the teacher went elsewhere with the mouse
        stop();
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !m_opener || widget->window() != m_opener)
        return false;
    // Without a focus widget, the popup itself takes the key.
    QWidget *target = m_popup->focusWidget() ? m_popup->focusWidget() : m_popup;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Builds a fresh event that carries every field of the original key.
    QKeyEvent copy(type, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
    QCoreApplication::sendEvent(target, &copy);
    // Consumes the original key, so the opener never sees it.
    return true;
}
