/*
 * Holds the triangle item's three vertices. A drag sets vertex 0 and mirrors the pointer into a
 * horizontal base, grips then move single vertices, and paint draws an optional fill, a closed
 * outline and the grips.
 */
#include "GraphicsTriangle.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>

GraphicsTriangle::GraphicsTriangle(OpenGLViewer *viewer, QObject *parent)
    : GraphicsGripItem(viewer, parent)
{
    createGrips(3);
}

void GraphicsTriangle::startShape(const QPoint &point)
{
    for (QPoint &v : m_v)
        v = point;
}

void GraphicsTriangle::shapeTo(const QPoint &p)
{
    m_v[2] = p;
    // The apex stays at vertex 0 and the base is mirrored across its x: apex (10,50) dragged to
    // (30,0) gives base corners (30,0) and (-10,0).
    m_v[1] = QPoint(2 * m_v[0].x() - p.x(), p.y());
}

QList<QPoint> GraphicsTriangle::shapePoints() const
{
    return {std::begin(m_v), std::end(m_v)};
}

void GraphicsTriangle::setShapePoints(const QList<QPoint> &points)
{
    // A list of any other length is ignored and the vertices stay as they were.
    if (points.size() != int(std::size(m_v)))
        return;
    std::copy(points.begin(), points.end(), std::begin(m_v));
}

void GraphicsTriangle::moveBy(const QPoint &delta)
{
    for (QPoint &v : m_v)
        v += delta;
}

void GraphicsTriangle::gripMoved(int index, const QPoint &p)
{
    m_v[index] = p;
}

void GraphicsTriangle::layoutGrips()
{
    // the grips are made when first needed (see GraphicsGripItem::createGrips)
    for (int i = 0; i < 3 && i < m_grips.size(); ++i)
        m_grips.at(i)->setPoint(m_v[i]);
}

QPainterPath GraphicsTriangle::buildHitPath() const
{
    QPainterPath path;
    path.moveTo(m_v[0]);
    path.lineTo(m_v[1]);
    path.lineTo(m_v[2]);
    path.closeSubpath();
    return path;
}

void GraphicsTriangle::paint()
{
    beginOutlineState();
    if (hasFill()) {
        fillColor();
        glBegin(GL_POLYGON);
        // Counting to 3 repeats vertex 0 at the end, which closes the line strip below; for the
        // polygon the repeat adds nothing.
        for (int i = 0; i <= 3; ++i)
            glVertex2i(m_v[i % 3].x(), m_v[i % 3].y());
        glEnd();
    }
    strokeColor();
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= 3; ++i)
        glVertex2i(m_v[i % 3].x(), m_v[i % 3].y());
    glEnd();
    endOutlineState();
    paintGrips();
}
