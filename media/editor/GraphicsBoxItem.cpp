/*
 * Keeps a box item as two corners that need not be ordered and derives the rest from them: grip
 * points, the centre used as position and rotation pivot, and the unrotated hit rectangle. Drawing
 * fixes P1 at the press and drags P2; grip drags move one corner or edge, with Shift keeping the
 * stored height-to-width ratio against the opposite corner. The ninth grip, present only for
 * rotating items, turns the box instead.
 */
#include "GraphicsBoxItem.h"

#include <GL/gl.h>

#include <cmath>

GraphicsBoxItem::GraphicsBoxItem(OpenGLViewer *viewer, QObject *parent, bool rotationGrip)
    : GraphicsGripItem(viewer, parent)
    , m_rotationGrip(rotationGrip)
{
    // The ninth grip exists only when the item rotates; rubberGrips leaves it out.
    createGrips(rotationGrip ? 9 : 8);
}

void GraphicsBoxItem::setCorners(const QPoint &p1, const QPoint &p2)
{
    m_x1 = p1.x();
    m_y1 = p1.y();
    m_x2 = p2.x();
    m_y2 = p2.y();
    relayout();
}

QPoint GraphicsBoxItem::centre() const
{
    return QPoint(roundHalfUp((m_x1 + m_x2) / 2.0), roundHalfUp((m_y1 + m_y2) / 2.0));
}

QPoint GraphicsBoxItem::gripPoint(int index) const
{
    // Midpoints use integer division of signed spans: x1 10, x2 15 give 12, but x1 15, x2 10 give
    // 13; my is taken from y2, so y1 0, y2 5 give 3.
    const int mx = (m_x2 - m_x1) / 2 + m_x1;
    const int my = (m_y1 - m_y2) / 2 + m_y2;
    switch (index) {
    case 0: return QPoint(m_x1, m_y1);
    case 1: return QPoint(m_x1, my);
    case 2: return QPoint(m_x1, m_y2);
    case 3: return QPoint(mx, m_y2);
    case 4: return QPoint(m_x2, m_y2);
    case 5: return QPoint(m_x2, my);
    case 6: return QPoint(m_x2, m_y1);
    case 7: return QPoint(mx, m_y1);
    // Index 8, the rotation grip, sits 30 units along y past the P1 edge's middle.
    default: return QPoint(mx, m_y1 + 30);
    }
}

void GraphicsBoxItem::startShape(const QPoint &point)
{
    m_x1 = m_x2 = point.x();
    m_y1 = m_y2 = point.y();
}

void GraphicsBoxItem::shapeTo(const QPoint &point)
{
    // With Shift the dragged corner is placed by the stored ratio against P1.
    const QPoint p = shiftHeld() ? ratioCorner(point, p1(), m_ratio) : point;
    m_x2 = p.x();
    m_y2 = p.y();
}

void GraphicsBoxItem::moveBy(const QPoint &delta)
{
    m_x1 += delta.x();
    m_x2 += delta.x();
    m_y1 += delta.y();
    m_y2 += delta.y();
}

void GraphicsBoxItem::rotateTo(const QPoint &localPoint)
{
    const QPoint c = centre();
    // The point is first turned back by the current rotation about the centre, so its angle is
    // measured in the unrotated frame.
    m_rotation = angleOf(rotatePoint(localPoint, c, -m_rotation), c);
}

void GraphicsBoxItem::gripMoved(int index, const QPoint &p)
{
    const bool shift = shiftHeld();
    QPoint q = p;
    // Corner grips move both coordinates of their corner, with Shift pinned against the opposite
    // corner; edge grips 1, 3, 5 and 7 move a single coordinate.
    switch (index) {
    case 0:
        if (shift)
            q = ratioCorner(p, p2(), m_ratio);
        m_x1 = q.x();
        m_y1 = q.y();
        break;
    case 1: m_x1 = p.x(); break;
    case 2:
        if (shift)
            q = ratioCorner(p, QPoint(m_x2, m_y1), m_ratio);
        m_x1 = q.x();
        m_y2 = q.y();
        break;
    case 3: m_y2 = p.y(); break;
    case 4:
        if (shift)
            q = ratioCorner(p, p1(), m_ratio);
        m_x2 = q.x();
        m_y2 = q.y();
        break;
    case 5: m_x2 = p.x(); break;
    case 6:
        if (shift)
            q = ratioCorner(p, QPoint(m_x1, m_y2), m_ratio);
        m_x2 = q.x();
        m_y1 = q.y();
        break;
    case 7: m_y1 = p.y(); break;
    default:
        rotateTo(p);
        return;
    }
    // A free drag records the new ratio so a later Shift drag keeps this shape.
    if (!shift)
        storeRatio();
}

void GraphicsBoxItem::layoutGrips()
{
    // All grips share the centre and the item's rotation, so each grip point is placed in the same
    // rotated frame as the box.
    m_position = centre();
    for (int i = 0; i < m_grips.size(); ++i) {
        GraphicsHandgripItem *grip = m_grips.at(i);
        grip->setPosition(m_position);
        grip->setRotation(m_rotation);
        grip->setPoint(gripPoint(i));
    }
}

QPainterPath GraphicsBoxItem::buildHitPath() const
{
    QPainterPath path;
    path.moveTo(m_x1, m_y1);
    path.lineTo(m_x1, m_y2);
    path.lineTo(m_x2, m_y2);
    path.lineTo(m_x2, m_y1);
    path.closeSubpath();
    return path;
}

QList<QPoint> GraphicsBoxItem::shapePoints() const
{
    return {p1(), p2()};
}

void GraphicsBoxItem::setShapePoints(const QList<QPoint> &points)
{
    // Any list without exactly two points leaves the corners as they are.
    if (points.size() != 2)
        return;
    m_x1 = points.at(0).x();
    m_y1 = points.at(0).y();
    m_x2 = points.at(1).x();
    m_y2 = points.at(1).y();
}

void GraphicsBoxItem::storeRatio()
{
    // A zero-width box keeps the previous ratio rather than divide by zero; a 40 by 20 box stores
    // 0.5.
    if (m_x1 != m_x2)
        m_ratio = float(std::abs(m_y2 - m_y1)) / float(std::abs(m_x2 - m_x1));
}

QList<GraphicsHandgripItem *> GraphicsBoxItem::rubberGrips() const
{
    return m_rotationGrip ? m_grips.mid(0, 8) : m_grips;
}
