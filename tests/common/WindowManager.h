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
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QTimer>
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

// Where the X server has the window's top-left corner on the root window
// (what the teacher sees, whatever Qt was told).
inline QPoint serverPlace(const QWidget *window)
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), QX11Info::appRootWindow(), 0, 0), nullptr);
    const QPoint p = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    std::free(reply);
    return p;
}

// The window's rectangle as the X server has it.
inline QRect serverGeometry(const QWidget *window)
{
    return QRect(serverPlace(window), window->size());
}

// A point of a widget on the screen, by where the X server has its window.
inline QPoint onScreen(const QWidget *widget, const QPoint &pos)
{
    const QWidget *window = widget->window();
    return serverPlace(window) + widget->mapTo(window, pos);
}

// Waits until the window manager has stopped placing the window (its place
// on the server holds for a while).
inline bool waitUntilPlaced(QWidget *window, int ms = 20000)
{
    if (!QTest::qWaitForWindowExposed(window, ms))
        return false;
    QPoint last = serverPlace(window);
    return QTest::qWaitFor(
        [&]() {
            QTest::qWait(150);
            const QPoint now = serverPlace(window);
            const bool same = now == last;
            last = now;
            return same;
        },
        ms);
}

// Runs xdotool (real X input) with the arguments and waits for it with the
// event loop running, so the program sees the input as it comes.
inline bool xdotool(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xdotool"), args);
    if (!process.waitForStarted(10000))
        return false;
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// A press of the left button at `from`, moves in steps to `to` and a
// release, in global pixels, through the X server.
inline bool drag(const QPoint &from, const QPoint &to, int steps = 20)
{
    QStringList args{QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                     QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        args << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y());
    }
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    return xdotool(args);
}

// Asks the window to close as a window manager does on Alt+F4 or its ×:
// the WM_DELETE_WINDOW message of the window's protocols, through the X
// server (so the program gets it as from the window system, with or
// without a window manager on the display).
inline void closeAsWindowManager(const QWidget *window)
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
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
