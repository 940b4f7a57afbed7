#include "FocusKeeper.h"

#include <QApplication>
#include <QWidget>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// The window that the window manager calls active (0 when it says none or
// there is no window manager to ask).
quint32 windowManagerActive()
{
    if (!QX11Info::isPlatformX11())
        return 0;
    xcb_connection_t *c = QX11Info::connection();
    const char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return 0;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, QX11Info::appRootWindow(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::free(atom);
    quint32 active = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        active = *static_cast<quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return active;
}

quint32 nativeId(const QWidget *widget)
{
    return widget ? quint32(widget->internalWinId()) : 0;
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
    // The program's own idea of the active window is right unless the
    // indicator took the display's focus: then it names the indicator or
    // nothing.
    QWidget *active = QApplication::activeWindow();
    if (active && active != m_indicator && active->isVisible())
        return;
    // The window manager knows which window the teacher is at: one of ours
    // gets the keyboard back, another program's keeps it. Without an answer
    // the window noted when the indicator showed gets it.
    QWidget *window = m_window;
    const quint32 managerActive = windowManagerActive();
    if (managerActive != 0 && managerActive != nativeId(m_indicator) && managerActive != nativeId(window)) {
        window = nullptr;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (w->isVisible() && nativeId(w) == managerActive)
                window = w;
        }
    }
    if (!window || !window->isVisible() || window->isMinimized())
        return;
    window->activateWindow();
    QWidget *focus = window == m_window ? m_focus.data() : window->focusWidget();
    if (focus && focus->window() == window && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
}
