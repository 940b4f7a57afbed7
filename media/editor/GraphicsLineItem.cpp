/*
 * Implements the segment item. The creation press sets P1, the drag sets P2 and a move shifts
 * both. Grip 0 or 1 moves its own end, and the hit path is a thin band around the segment.
 */
#include "GraphicsLineItem.h"

#include <GL/gl.h>

GraphicsLineItem::GraphicsLineItem(OpenGLViewer *viewer, QObject *parent)
    : GraphicsGripItem(viewer, parent)
{
    // Two grips, one for each end, made only when first asked for.
    createGrips(2);
}

void GraphicsLineItem::startShape(const QPoint &point)
{
    m_p1 = point;
}

void GraphicsLineItem::shapeTo(const QPoint &point)
{
    m_p2 = point;
}

void GraphicsLineItem::moveBy(const QPoint &delta)
{
    m_p1 += delta;
    m_p2 += delta;
}

void GraphicsLineItem::gripMoved(int index, const QPoint &p)
{
    (index == 0 ? m_p1 : m_p2) = p;
}

void GraphicsLineItem::setShapePoints(const QList<QPoint> &points)
{
    // A list of any other length leaves the line as it was.
    if (points.size() != 2)
        return;
    m_p1 = points.at(0);
    m_p2 = points.at(1);
}

void GraphicsLineItem::layoutGrips()
{
    // the grips are made when first needed (see GraphicsGripItem::createGrips)
    if (m_grips.size() < 2)
        return;
    m_grips.at(0)->setPoint(m_p1);
    m_grips.at(1)->setPoint(m_p2);
}

QPainterPath GraphicsLineItem::buildHitPath() const
{
    const float turn = 90.0f - angleOf(m_p1, m_p2);
    QPainterPath path;
    // Points 6 pixels either side of each end, turned about that end, make the band that a press
    // must fall in.
    path.moveTo(rotatePoint(QPoint(m_p1.x(), m_p1.y() + 6), m_p1, turn));
    path.lineTo(rotatePoint(QPoint(m_p1.x(), m_p1.y() - 6), m_p1, turn));
    path.lineTo(rotatePoint(QPoint(m_p2.x(), m_p2.y() - 6), m_p2, turn));
    path.lineTo(rotatePoint(QPoint(m_p2.x(), m_p2.y() + 6), m_p2, turn));
    path.closeSubpath();
    return path;
}

void GraphicsLineItem::paint()
{
    if (!drawable())
        return;
    beginOutlineState();
    strokeColor();
    glBegin(GL_LINES);
    glVertex2i(m_p1.x(), m_p1.y());
    glVertex2i(m_p2.x(), m_p2.y());
    glEnd();
    endOutlineState();
    paintGrips();
}
