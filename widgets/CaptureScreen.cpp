/*
 * A frameless, always-on-top, full-screen widget for choosing a region of a desktop snapshot. The
 * snapshot is taken in the constructor and the window appears 100 ms later. Mouse events drive a
 * state machine: a first drag selects, a later press on one of eight handles stretches, and a
 * press inside the rectangle moves it. The corners m_begin/m_end and the drag points
 * m_moveBegin/m_moveEnd are shared between events and painting. paintEvent commits finished moves
 * and stretches through selectionRect() and copies the chosen pixels, which a double click emits;
 * a right click or Escape closes without emitting.
 */
#include "CaptureScreen.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

namespace {
const QColor kSelectionColour(0, 174, 255);
}

CaptureScreen::CaptureScreen(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
    setAttribute(Qt::WA_MouseTracking);
    // A quit capture must not linger hidden with a full-screen picture.
    setAttribute(Qt::WA_DeleteOnClose);
    // The desktop is grabbed before this widget is ever shown, so the snapshot cannot contain it.
    QTimer::singleShot(100, this, &CaptureScreen::onDelay);
    grabDesktop();
}

void CaptureScreen::grabDesktop()
{
    QDesktopWidget *desktop = QApplication::desktop();
    // Without a primary screen the background stays empty.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_background = screen->grabWindow(desktop->winId(), desktop->x(), desktop->y(),
                                          desktop->width(), desktop->height());
}

void CaptureScreen::onDelay()
{
    QDesktopWidget *desktop = QApplication::desktop();
    move(desktop->pos());
    resize(desktop->size());
    show();
}

// Accepts corners in any order and is at least 1x1: (10,20) and (4,25) give QRect(4,20,6,5).
QRect CaptureScreen::rectFromPoints(const QPoint &a, const QPoint &b)
{
    const int w = qMax(1, qAbs(a.x() - b.x()));
    const int h = qMax(1, qAbs(a.y() - b.y()));
    return QRect(qMin(a.x(), b.x()), qMin(a.y(), b.y()), w, h);
}

// Limits the drag so the moved rectangle stays inside the snapshot: a rectangle at left 5 dragged
// 20 to the left moves only 5 and ends at left 0.
QPoint CaptureScreen::moveOffset() const
{
    QPoint offset = m_moveEnd - m_moveBegin;
    const QRect r = rectFromPoints(m_begin, m_end);
    if (r.left() + offset.x() < 0)
        offset.setX(-r.left());
    if (r.top() + offset.y() < 0)
        offset.setY(-r.top());
    if (r.right() + offset.x() > m_background.width())
        offset.setX(m_background.width() - r.right());
    if (r.bottom() + offset.y() > m_background.height())
        offset.setY(m_background.height() - r.bottom());
    return offset;
}

// Handle n matches updateHandles index n-1. The edge or corner opposite the held handle stays put,
// corners follow the mouse in both axes and edge handles in one. Dragging past the far side flips
// the rectangle, since rectFromPoints reorders its corners.
QRect CaptureScreen::stretchRect()
{
    const QRect r = rectFromPoints(m_begin, m_end);
    const int l = r.left();
    const int t = r.top();
    const int rt = r.right();
    const int b = r.bottom();
    const int mx = m_moveEnd.x();
    const int my = m_moveEnd.y();
    switch (m_heldHandle) {
    case 1: return rectFromPoints(QPoint(rt, b), QPoint(mx, my));
    case 2: return rectFromPoints(QPoint(l, my), QPoint(mx, b));
    case 3: return rectFromPoints(QPoint(mx, t), QPoint(rt, my));
    case 4: return rectFromPoints(QPoint(l, t), QPoint(mx, my));
    case 5: return rectFromPoints(QPoint(mx, t), QPoint(rt, b));
    case 6: return rectFromPoints(QPoint(l, my), QPoint(rt, b));
    case 7: return rectFromPoints(QPoint(l, t), QPoint(mx, b));
    case 8: return rectFromPoints(QPoint(l, t), QPoint(rt, my));
    default: return r;
    }
}

QRect CaptureScreen::selectionRect()
{
    switch (m_state) {
    case Selecting:
    case Selected:
        return rectFromPoints(m_begin, m_end);
    case Moving: {
        const QPoint offset = moveOffset();
        return rectFromPoints(m_begin + offset, m_end + offset);
    }
    case MoveDone: {
        // Commit the move, so later paints show the same rectangle.
        const QPoint offset = moveOffset();
        m_begin += offset;
        m_end += offset;
        m_moveBegin = QPoint(0, 0);
        m_moveEnd = QPoint(0, 0);
        return rectFromPoints(m_begin, m_end);
    }
    case Stretching:
        return stretchRect();
    case StretchDone: {
        const QRect r = stretchRect();
        m_begin = r.topLeft();
        m_end = r.bottomRight();
        return r;
    }
    default:
        return QRect();
    }
}

// Each handle is a 6x6 square around its point, in the order top-left, top-right, bottom-left,
// bottom-right, then left, top, right and bottom middles.
void CaptureScreen::updateHandles(const QRect &r)
{
    const int cx = (r.left() + r.right()) / 2;
    const int cy = (r.top() + r.bottom()) / 2;
    const QPoint points[8] = {
        r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(),
        QPoint(r.left(), cy), QPoint(cx, r.top()), QPoint(r.right(), cy), QPoint(cx, r.bottom()),
    };
    for (int i = 0; i < 8; ++i)
        m_handles[i] = QRect(points[i] - QPoint(3, 3), points[i] + QPoint(2, 2));
}

int CaptureScreen::handleAt(const QPoint &pos) const
{
    // On a tiny selection the squares overlap, and the first handle in this order wins. Null
    // squares (not yet painted) never match.
    static const int order[8] = {1, 6, 2, 7, 4, 8, 3, 5};
    for (int handle : order) {
        if (!m_handles[handle - 1].isNull() && m_handles[handle - 1].contains(pos))
            return handle;
    }
    return 0;
}

Qt::CursorShape CaptureScreen::handleCursor(int handle)
{
    switch (handle) {
    case 1:
    case 4:
        return Qt::SizeFDiagCursor;
    case 2:
    case 3:
        return Qt::SizeBDiagCursor;
    case 5:
    case 7:
        return Qt::SizeHorCursor;
    case 6:
    case 8:
        return Qt::SizeVerCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void CaptureScreen::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    // Looked up for any button; in Init no handles are painted yet, so it is 0.
    m_heldHandle = handleAt(pos);
    if (event->button() == Qt::LeftButton) {
        // A press that starts no selection, stretch or move changes nothing.
        if (m_state == Init) {
            m_state = Selecting;
            m_begin = pos;
            m_end = pos;
        } else if (m_heldHandle != 0) {
            m_state = Stretching;
            setCursor(handleCursor(m_heldHandle));
            m_moveBegin = pos;
            m_moveEnd = pos;
        } else if (rectFromPoints(m_begin, m_end).contains(pos)) {
            m_state = Moving;
            m_moveBegin = pos;
            m_moveEnd = pos;
        }
    } else if (event->button() == Qt::RightButton) {
        close();
    }
}

void CaptureScreen::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    // Each drag ends in its done state; the next paint commits it through selectionRect().
    if (m_state == Selecting) {
        m_state = Selected;
        m_end = pos;
    } else if (m_state == Moving) {
        m_state = MoveDone;
        m_moveEnd = pos;
    } else if (m_state == Stretching) {
        m_state = StretchDone;
        m_moveEnd = pos;
    } else {
        return;
    }
    update();
}

void CaptureScreen::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    const bool choosing = m_state == Init || m_state == Selecting;
    QToolTip::showText(event->globalPos(),
                       choosing ? QStringLiteral("按住鼠标左键选择截图区域\n鼠标右键或ESC退出截屏")
                                : QStringLiteral("双击可快速完成截图"),
                       this, QRect(), 1500);
    if (m_state == Selecting) {
        m_end = pos;
        update();
    } else if (m_state == Moving || m_state == Stretching) {
        m_moveEnd = pos;
        update();
    }
    // While stretching, the cursor chosen at the press stays.
    if (m_state == Stretching)
        return;
    const int handle = handleAt(pos);
    if (handle != 0)
        setCursor(handleCursor(handle));
    else if (rectFromPoints(m_begin, m_end).contains(pos))
        setCursor(Qt::SizeAllCursor);
    else if (m_state != Moving)
        setCursor(Qt::ArrowCursor);
}

void CaptureScreen::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    // Emits the picture copied at the latest paint, which matches what is on screen.
    emit captureScreenFinished(m_selectionPicture);
    close();
}

void CaptureScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}

void CaptureScreen::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
    // Dims the whole snapshot; the selection is then drawn again undimmed on top.
    p.fillRect(m_background.rect(), QColor(0, 0, 0, 120));
    if (m_state >= Selecting && m_state <= StretchDone) {
        // selectionRect() may commit a finished move or stretch here, so painting also updates
        // m_begin and m_end.
        m_selection = selectionRect();
        m_selectionPicture = m_background.copy(m_selection);
        p.drawPixmap(m_selection.topLeft(), m_selectionPicture);
        p.setPen(QPen(kSelectionColour, 1, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(m_selection);
        updateHandles(m_selection);
        for (const QRect &h : m_handles)
            p.fillRect(h, kSelectionColour);
    }
}
