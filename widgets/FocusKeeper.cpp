#include "FocusKeeper.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// True when the window manager names a window of another program as the
// active one: the teacher went there, and it keeps the keyboard.
bool anotherProgramIsActive()
{
    if (!QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *c = QX11Info::connection();
    const char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return false;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, QX11Info::appRootWindow(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::free(atom);
    quint32 active = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        active = *static_cast<quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    if (active == 0)
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow *window : windows) {
        if (window->handle() && quint32(window->winId()) == active)
            return false;
    }
    return true;
}

} // namespace

void FocusKeeper::remember(const QWidget *indicator, QWidget *fallback)
{
    if (m_holding)
        return;
    m_indicator = indicator;
    QWidget *active = QApplication::activeWindow();
    if (active == indicator)
        active = nullptr;
    if (!active && fallback)
        active = fallback->window();
    m_window = active;
    QWidget *focus = QApplication::focusWidget();
    m_focus = focus && active && focus->window() == active ? focus : (active ? active->focusWidget() : nullptr);
    m_holding = m_window != nullptr;
}

void FocusKeeper::restore()
{
    if (!m_holding)
        return;
    m_holding = false;
    QWidget *window = m_window;
    QWidget *focus = m_focus;
    if (!window || !window->isVisible() || window->isMinimized())
        return;
    // The teacher chose another window meanwhile, of this program or of
    // another one: it keeps the keyboard.
    QWidget *active = QApplication::activeWindow();
    if (active && active != window && active != m_indicator && active->isVisible())
        return;
    if (anotherProgramIsActive())
        return;
    window->activateWindow();
    if (focus && focus->window() == window && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
}
