/*
 * Turns canvas points into events sent synchronously to the viewer, so their effects are in place
 * when each call returns. The y axis is flipped against the viewer's current height. The buttons
 * pressed and not yet released are kept in m_buttons, so every mouse event carries the held set
 * the way Qt's own events do.
 */
#ifndef CANVASINPUT_H
#define CANVASINPUT_H

// Sends mouse, key and tablet events straight to a drawing canvas, in canvas
// coordinates (y upwards from the bottom edge), so a test reads like the
// geometry it checks.

#include "OpenGLViewer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>

class CanvasInput
{
public:
    explicit CanvasInput(OpenGLViewer *viewer) : m_viewer(viewer) {}

    QPoint widgetPoint(const QPoint &canvas) const
    {
        // y is measured from the widget's bottom edge. In a 300-high viewer, canvas (10, 0)
        // becomes widget (10, 300) and canvas (10, 300) becomes (10, 0).
        return QPoint(canvas.x(), m_viewer->height() - canvas.y());
    }

    void press(const QPoint &canvas, Qt::MouseButton button = Qt::LeftButton)
    {
        m_buttons |= button;
        send(QEvent::MouseButtonPress, canvas, button);
    }
    // The event's own button is NoButton, but the held set still goes with it, so a move between
    // press and release is a drag with the left button down.
    void move(const QPoint &canvas) { send(QEvent::MouseMove, canvas, Qt::NoButton); }
    void release(const QPoint &canvas, Qt::MouseButton button = Qt::LeftButton)
    {
        m_buttons &= ~button;
        send(QEvent::MouseButtonRelease, canvas, button);
    }
    void doubleClick(const QPoint &canvas)
    {
        m_buttons |= Qt::LeftButton;
        // Only the double-click event and a release are sent, not a press before them. The left
        // button is marked held first so the double-click reports it down.
        send(QEvent::MouseButtonDblClick, canvas, Qt::LeftButton);
        release(canvas);
    }
    // press, moves in steps of at most 5 units, release
    void drag(const QPoint &from, const QPoint &to, int steps = 8)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps);
        release(to);
    }
    void click(const QPoint &canvas, Qt::MouseButton button = Qt::LeftButton)
    {
        press(canvas, button);
        release(canvas, button);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(m_viewer, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(m_viewer, &up);
    }
    // as the platform reports it: the state before the key, which the
    // event turns into the state after it
    void holdShift(bool held)
    {
        QKeyEvent event(held ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                        held ? Qt::NoModifier : Qt::ShiftModifier);
        // Sends a single event, so Shift stays held across whatever mouse steps the test sends
        // before releasing it.
        QApplication::sendEvent(m_viewer, &event);
    }
    // Tablet events go through the same y flip. Every event except the release carries the left
    // button. The result is false only when the viewer ignored the event.
    bool tablet(QEvent::Type type, const QPoint &canvas, qreal pressure)
    {
        const QPointF pos(widgetPoint(canvas));
        QTabletEvent event(type, pos, m_viewer->mapToGlobal(pos.toPoint()), QTabletEvent::Stylus,
                           QTabletEvent::Pen, pressure, 0, 0, 0, 0, 0, Qt::NoModifier, 1,
                           type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton,
                           type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(m_viewer, &event);
        return event.isAccepted();
    }

private:
    void send(QEvent::Type type, const QPoint &canvas, Qt::MouseButton button)
    {
        const QPointF pos(widgetPoint(canvas));
        // A press adds its button to m_buttons before sending and a release removes it first, so
        // the held set is the state after the change, as Qt reports it.
        QMouseEvent event(type, pos, m_viewer->mapToGlobal(pos.toPoint()), button, m_buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(m_viewer, &event);
    }

    OpenGLViewer *m_viewer;
    Qt::MouseButtons m_buttons = Qt::NoButton;
};

#endif // CANVASINPUT_H
