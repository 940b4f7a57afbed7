/*
 * Builds a polygon or polyline one click at a time, then lets the finished shape be selected,
 * dragged as a whole or reshaped by its grips. While m_state is false the shape is still being
 * drawn. Each left press appends a vertex and its grip, a 10 ms timer repaints so the live edge
 * from outlinePoints follows the cursor, and a right press or double-click calls finish. Once
 * finished, presses are tested against buildHitPath. Grip moves, drags and setShapePoints all
 * write into m_vertices, which layoutGrips copies back onto the grips.
 */
#include "GraphicsPolyItem.h"

#include "OpenGLViewer.h"

#include <QCursor>
#include <QMouseEvent>

GraphicsPolyItem::GraphicsPolyItem(OpenGLViewer *viewer, QObject *parent, bool closedShape)
    : GraphicsGripItem(viewer, parent)
    , m_closedShape(closedShape)
{
    // The timer only drives repaints while drawing; onTimer stops it at its first tick after the
    // shape is finished.
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &GraphicsPolyItem::onTimer);
}

void GraphicsPolyItem::addVertex(const QPoint &point)
{
    m_click = point;
    m_position = point;
    m_pressed = true;
    addGrip(point, true);
    // Grip and vertex are appended together, so grip i stands at vertex i, which gripMoved and
    // layoutGrips rely on.
    m_vertices.append(point);
}

void GraphicsPolyItem::mousePressEvent(QMouseEvent *event)
{
    Node::mousePressEvent(event); // the grips first
    if (event->isAccepted())
        return;
    const QPoint p = mapToCanvas(event->pos());
    // While drawing, a right press ends the shape without adding a vertex; any other button adds
    // one.
    if (!m_state) {
        if (event->button() == Qt::RightButton) {
            finish();
            return;
        }
        addVertex(p);
        event->accept();
        setSelected(true);
        m_timer.start();
        // The hit path is rebuilt after each new vertex, so a later press is tested against the
        // shape as drawn so far.
        m_hitPath = buildHitPath();
        return;
    }
    // After finishing, a press inside the rotated hit path selects the shape; a press outside only
    // deselects a selected shape.
    if (containsRotated(m_hitPath, p)) {
        event->accept();
        m_pressed = true;
        setSelected(true);
    } else if (m_selected) {
        setSelected(false);
    } else {
        return; // neither hit nor selected: nothing changes
    }
    update();
}

void GraphicsPolyItem::mouseReleaseEvent(QMouseEvent *)
{
    // While drawing, every release reselects the shape; once finished, only a release that follows
    // a press on it does.
    if (!m_state || m_pressed)
        setSelected(true);
    m_pressed = false;
    update();
}

void GraphicsPolyItem::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_state)
        finish();
}

void GraphicsPolyItem::selectedChanged(bool selected)
{
    // Losing selection while still drawing finishes the shape; a polygon that removed itself in
    // finish must not reach the base class.
    if (!selected && !m_state) {
        finish();
        if (m_closedShape && m_vertices.size() < 3)
            return; // removed itself
    }
    GraphicsGripItem::selectedChanged(selected);
}

void GraphicsPolyItem::finish()
{
    m_state = true;
    m_timer.stop();
    // A polygon needs 3 grips; with fewer it leaves layer 1 and is deleted later by the event
    // loop, so the current event can still finish with it.
    if (m_closedShape && m_grips.size() < 3) {
        if (m_viewer)
            m_viewer->removeFromLayer(this, 1);
        deleteLater();
        return;
    }
    update();
}

void GraphicsPolyItem::onTimer()
{
    if (m_state)
        m_timer.stop();
    update();
}

void GraphicsPolyItem::dragTo(const QPoint &point)
{
    // Only a finished shape follows the drag, moved by point minus the viewer's lastPoint();
    // relayout runs in both cases.
    if (m_state && m_viewer)
        moveBy(point - m_viewer->lastPoint());
    relayout();
}

void GraphicsPolyItem::moveBy(const QPoint &delta)
{
    for (QPoint &v : m_vertices)
        v += delta;
}

void GraphicsPolyItem::setShapePoints(const QList<QPoint> &points)
{
    // a drag moves the vertices it has, it adds none
    if (points.size() == m_vertices.size())
        m_vertices = points;
}

void GraphicsPolyItem::gripMoved(int index, const QPoint &p)
{
    m_vertices[index] = p;
}

void GraphicsPolyItem::layoutGrips()
{
    // Stops at the shorter of the two lists, so neither is indexed past its end.
    for (int i = 0; i < m_grips.size() && i < m_vertices.size(); ++i)
        m_grips.at(i)->setPoint(m_vertices.at(i));
}

QPainterPath GraphicsPolyItem::buildHitPath() const
{
    QPainterPath path;
    if (m_vertices.isEmpty())
        return path;
    // A polygon's hit area is its own outline, closed back to the first vertex.
    if (m_closedShape) {
        path.moveTo(m_vertices.first());
        for (int i = 1; i < m_vertices.size(); ++i)
            path.lineTo(m_vertices.at(i));
        path.closeSubpath();
        return path;
    }
    // A polyline has no area, so its hit path is a band 24 units tall: out along the vertices at y
    // − 12 and back at y + 12. For vertices (0,0) and (100,0) it is the rectangle from (0,−12) to
    // (100,12).
    const QPoint w0 = m_vertices.first();
    const int n = m_vertices.size();
    path.moveTo(w0.x(), w0.y() + 12);
    path.lineTo(w0.x(), w0.y() - 12);
    for (int i = 1; i < n; ++i)
        path.lineTo(m_vertices.at(i).x(), m_vertices.at(i).y() - 12);
    for (int i = n - 1; i >= 1; --i)
        path.lineTo(m_vertices.at(i).x(), m_vertices.at(i).y() + 12);
    path.closeSubpath();
    return path;
}

QList<QPoint> GraphicsPolyItem::outlinePoints() const
{
    QList<QPoint> points = m_vertices;
    // While drawing, the cursor's position is added as a last, provisional point, giving the live
    // edge; it is never stored in m_vertices.
    if (!m_state && m_viewer)
        points.append(mapToCanvas(m_viewer->mapFromGlobal(QCursor::pos())));
    return points;
}
