#include "NcFramelessHelper.h"

#include <QEvent>
#include <QHash>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QRect>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

const int kBorderWidth = 5;

// Where a point lies against a window's frame rectangle.
struct BorderHit
{
    bool onAny = false;
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
    bool topLeft = false;
    bool bottomLeft = false;
    bool topRight = false;
    bool bottomRight = false;

    void clear() { *this = BorderHit(); }

    // Width and height are counted inclusively, so the right border reaches
    // one column past the last column of the frame; all ends are included.
    void compute(const QPoint &global, const QRect &frame)
    {
        const int x = global.x();
        const int y = global.y();
        const int l = frame.left();
        const int t = frame.top();
        const int w = frame.width();
        const int h = frame.height();
        left = x >= l && x <= l + kBorderWidth;
        right = x >= l + w - kBorderWidth && x <= l + w;
        top = y >= t && y <= t + kBorderWidth;
        bottom = y >= t + h - kBorderWidth && y <= t + h;
        topLeft = top && left;
        bottomLeft = bottom && left;
        topRight = top && right;
        bottomRight = bottom && right;
        onAny = left || right || top || bottom;
    }
};

// Where the X server has the window's top-left corner on the screen. Qt may
// not know it: when the window manager places a window without a frame, Qt
// can be left with the place the window had inside the manager's frame
// before that frame was placed (0,0).
bool serverPlace(const QWidget *window, QPoint *place)
{
    if (!QX11Info::isPlatformX11() || !window->internalWinId())
        return false;
    xcb_connection_t *c = QX11Info::connection();
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window->internalWinId()), QX11Info::appRootWindow(), 0, 0),
        nullptr);
    if (!reply)
        return false;
    *place = QPoint(reply->dst_x, reply->dst_y);
    std::free(reply);
    return true;
}

} // namespace

class NcFramelessHelperPrivate;

struct FramelessWidgetState
{
    NcFramelessHelperPrivate *owner = nullptr;
    QWidget *widget = nullptr;
    bool leftPressed = false;
    QPoint dragOffset;
    BorderHit pressedHit;
    BorderHit hoverHit;
    bool cursorChanged = false;
    // shown and not yet told where the window manager put it
    bool placeUnsure = false;
    Qt::WindowFlags savedFlags;

    void learnPlace(const QPoint &place);

    void updateCursor(const QPoint &global);
    bool pressedOnControl(const QPoint &pos) const;
    void resizeTo(const QPoint &global);
    void handle(QEvent *event);
};

class NcFramelessHelperPrivate
{
public:
    NcFramelessHelper *helper = nullptr;
    QHash<QWidget *, FramelessWidgetState *> widgets;
    bool movable = true;
    bool resizable = true;
};

// Tells Qt (and through it popups, the accessibility tree and the drags)
// where the window really is; the window stays where it is.
void FramelessWidgetState::learnPlace(const QPoint &place)
{
    if (widget->isMaximized() || widget->isFullScreen() || widget->geometry().topLeft() == place)
        return;
    widget->move(place);
}

void FramelessWidgetState::updateCursor(const QPoint &global)
{
    if (widget->isFullScreen() || widget->isMaximized()) {
        if (cursorChanged) {
            widget->unsetCursor();
            cursorChanged = false;
        }
        return;
    }
    hoverHit.compute(global, widget->frameGeometry());
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (hoverHit.topLeft || hoverHit.bottomRight)
        shape = Qt::SizeFDiagCursor;
    else if (hoverHit.topRight || hoverHit.bottomLeft)
        shape = Qt::SizeBDiagCursor;
    else if (hoverHit.left || hoverHit.right)
        shape = Qt::SizeHorCursor;
    else if (hoverHit.top || hoverHit.bottom)
        shape = Qt::SizeVerCursor;
    if (hoverHit.onAny) {
        widget->setCursor(shape);
        cursorChanged = true;
    } else if (cursorChanged) {
        widget->unsetCursor();
        cursorChanged = false;
    }
}

// A control is a widget the user works with by mouse: one that takes the
// focus when clicked (buttons, fields, sliders, lists, canvases, pages).
// Labels, frames and other containers take no focus and leave the window
// movable.
bool FramelessWidgetState::pressedOnControl(const QPoint &pos) const
{
    for (QWidget *w = widget->childAt(pos); w && w != widget; w = w->parentWidget()) {
        if (w->focusPolicy() & Qt::ClickFocus)
            return true;
    }
    return false;
}

void FramelessWidgetState::resizeTo(const QPoint &global)
{
    const QRect start = widget->frameGeometry();
    const int gx = global.x();
    const int gy = global.y();
    int left = start.left();
    int top = start.top();
    int right = start.right();
    int bottom = start.bottom();

    if (pressedHit.topLeft) {
        left = gx;
        top = gy;
    } else if (pressedHit.bottomLeft) {
        left = gx;
        bottom = gy;
    } else if (pressedHit.topRight) {
        right = gx;
        top = gy;
    } else if (pressedHit.bottomRight) {
        right = gx;
        bottom = gy;
    } else if (pressedHit.left) {
        left = gx;
    } else if (pressedHit.right) {
        right = gx;
    } else if (pressedHit.top) {
        top = gy;
    } else if (pressedHit.bottom) {
        bottom = gy;
    }

    if (left > right || top > bottom)
        return;

    // Below the minimum size the dragged side goes back to where it started.
    if (right - left + 1 < widget->minimumWidth()) {
        if (left == start.left())
            right = start.right();
        else
            left = start.left();
    }
    if (bottom - top + 1 < widget->minimumHeight()) {
        if (top == start.top())
            bottom = start.bottom();
        else
            top = start.top();
    }
    widget->setGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
}

void FramelessWidgetState::handle(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return;
        // the pointer's place on the screen less its place in the window:
        // where the window is, whatever Qt was told
        learnPlace(e->globalPos() - e->pos());
        const QRect frame = widget->frameGeometry();
        pressedHit.compute(e->globalPos(), frame);
        // A press that a control under the pointer left unused (a canvas,
        // a slider without range, a page) must not carry the window away:
        // only the title bar and the parts that take no input move it.
        if (!(owner->resizable && pressedHit.onAny) && pressedOnControl(e->pos())) {
            pressedHit.clear();
            return;
        }
        leftPressed = true;
        dragOffset = e->globalPos() - frame.topLeft();
        return;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return;
        leftPressed = false;
        pressedHit.clear();
        return;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (leftPressed) {
            if (owner->resizable && pressedHit.onAny)
                resizeTo(e->globalPos());
            else if (owner->movable)
                widget->move(e->globalPos() - dragOffset);
        } else if (owner->resizable) {
            updateCursor(e->globalPos());
        }
        return;
    }
    case QEvent::HoverMove: {
        auto *e = static_cast<QHoverEvent *>(event);
        if (owner->resizable)
            updateCursor(widget->mapToGlobal(e->pos()));
        return;
    }
    case QEvent::Leave:
        if (!leftPressed)
            widget->unsetCursor();
        return;
    case QEvent::Show:
        placeUnsure = true;
        if (QWindow *window = widget->windowHandle())
            window->installEventFilter(owner->helper);
        return;
    case QEvent::Expose:
        // the window manager has placed and mapped the window
        if (placeUnsure && widget->windowHandle() && widget->windowHandle()->isExposed()) {
            placeUnsure = false;
            QPoint place;
            if (serverPlace(widget, &place))
                learnPlace(place);
        }
        return;
    default:
        return;
    }
}

NcFramelessHelper::NcFramelessHelper(QObject *parent)
    : QObject(parent), d(new NcFramelessHelperPrivate)
{
    d->helper = this;
}

NcFramelessHelper::~NcFramelessHelper()
{
    const auto states = d->widgets;
    d->widgets.clear();
    for (FramelessWidgetState *state : states) {
        QWidget *w = state->widget;
        w->removeEventFilter(this);
        if (QWindow *window = w->windowHandle())
            window->removeEventFilter(this);
        w->setAttribute(Qt::WA_MouseTracking, false);
        w->setWindowFlags(state->savedFlags);
        w->setAttribute(Qt::WA_Hover, false);
        w->setVisible(false);
        delete state;
    }
    delete d;
}

NcFramelessHelper *NcFramelessHelper::attachMovable(QWidget *window)
{
    auto *helper = new NcFramelessHelper(window);
    helper->attachWidget(window);
    helper->setMovable(true);
    helper->setResizable(false);
    return helper;
}

void NcFramelessHelper::attachWidget(QWidget *widget)
{
    if (!widget || d->widgets.contains(widget))
        return;
    auto *state = new FramelessWidgetState;
    state->owner = d;
    state->widget = widget;
    state->savedFlags = widget->windowFlags();
    const bool visible = widget->isVisible();

    widget->setAttribute(Qt::WA_MouseTracking, true);
    widget->setWindowFlags(state->savedFlags | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint);
    widget->setAttribute(Qt::WA_Hover, true);
    widget->setVisible(visible);

    d->widgets.insert(widget, state);
    widget->installEventFilter(this);
    // A window destroyed before this helper must not leave a dangling entry.
    connect(widget, &QObject::destroyed, this, &NcFramelessHelper::forgetWidget);
}

void NcFramelessHelper::forgetWidget(QObject *widget)
{
    delete d->widgets.take(static_cast<QWidget *>(widget));
}

void NcFramelessHelper::setMovable(bool movable)
{
    d->movable = movable;
}

void NcFramelessHelper::setResizable(bool resizable)
{
    d->resizable = resizable;
}

bool NcFramelessHelper::isMovable() const
{
    return d->movable;
}

bool NcFramelessHelper::isResizable() const
{
    return d->resizable;
}

bool NcFramelessHelper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Leave:
    case QEvent::Show:
        if (watched->isWidgetType()) {
            if (FramelessWidgetState *state = d->widgets.value(static_cast<QWidget *>(watched)))
                state->handle(event);
        }
        break;
    case QEvent::Expose:
        for (FramelessWidgetState *state : qAsConst(d->widgets)) {
            if (state->widget->windowHandle() == watched)
                state->handle(event);
        }
        break;
    default:
        break;
    }
    return false;
}
