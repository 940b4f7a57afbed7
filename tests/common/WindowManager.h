#pragma once

// For the tests that look at windows as a teacher sees them: they run on a
// display of their own with a window manager (kiv_add_test WINDOW_MANAGER,
// cmake/own-display --window-manager) and write screenshots into the
// build folder's "screenshots" folder for a person to look at.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QX11Info>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace WindowManager {

inline xcb_atom_t atom(const char *name)
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// True once a window manager has announced itself on the root window.
inline bool isRunning()
{
    if (!QX11Info::isPlatformX11())
        return false;
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return false;
    xcb_connection_t *c = QX11Info::connection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, QX11Info::appRootWindow(), check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool ok = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return ok;
}

inline bool waitUntilRunning(int ms = 30000)
{
    return QTest::qWaitFor(isRunning, ms);
}

// The id of the window the window manager calls active (0 when none).
inline quint32 activeWindow()
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, QX11Info::appRootWindow(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    quint32 id = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        id = *static_cast<quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return id;
}

// The managed windows from bottom to top, as the window manager stacks them.
inline QList<quint32> stacking()
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, QX11Info::appRootWindow(), atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0,
                            1024),
        nullptr);
    QList<quint32> ids;
    if (reply) {
        const int n = xcb_get_property_value_length(reply) / 4;
        const auto *values = static_cast<quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < n; ++i)
            ids << values[i];
    }
    std::free(reply);
    return ids;
}

// True when the window manager stacks the upper window above the lower one.
inline bool isAbove(const QWidget *upper, const QWidget *lower)
{
    const QList<quint32> ids = stacking();
    const int u = ids.indexOf(quint32(upper->winId()));
    const int l = ids.indexOf(quint32(lower->winId()));
    return u >= 0 && l >= 0 && u > l;
}

// The colour on screen at a point of a widget.
inline QColor screenColour(const QWidget *widget, const QPoint &pos)
{
    const QPoint global = widget->mapToGlobal(pos);
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

// Writes the whole screen to <build>/screenshots/<name>.png; returns the path.
inline QString screenshot(const QString &name)
{
    const QString dir = QDir::cleanPath(QStringLiteral(KIV_APP_DIR "/../screenshots"));
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    return path;
}

} // namespace WindowManager
