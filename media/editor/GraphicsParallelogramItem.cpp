/*
 * Implements the parallelogram item. The four vertices are the shape, and the centre is their
 * rounded mean. Grips 0 to 3 sit on the vertices, and grip 4 at the centre sets the turn. Drawing
 * happens turned about that centre.
 */
#include "GraphicsParallelogramItem.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>

GraphicsParallelogramItem::GraphicsParallelogramItem(OpenGLViewer *viewer, QObject *parent)
    : GraphicsGripItem(viewer, parent)
{
    createGrips(5);
}

void GraphicsParallelogramItem::startShape(const QPoint &point)
{
    for (QPoint &v : m_v)
        v = point;
}

void GraphicsParallelogramItem::shapeTo(const QPoint &p)
{
    // Press at (200,100) and drag to (300,250): V2=(300,250), V1=(100,250), V3=(400,100), so both
    // horizontal edges are 200 wide.
    m_v[2] = p;
    m_v[1] = QPoint(m_v[0].x() - 100, p.y());
    m_v[3] = QPoint(p.x() + 100, m_v[0].y());
}

QList<QPoint> GraphicsParallelogramItem::shapePoints() const
{
    return {std::begin(m_v), std::end(m_v)};
}

void GraphicsParallelogramItem::setShapePoints(const QList<QPoint> &points)
{
    if (points.size() != int(std::size(m_v)))
        return;
    std::copy(points.begin(), points.end(), std::begin(m_v));
}

void GraphicsParallelogramItem::moveBy(const QPoint &delta)
{
    for (QPoint &v : m_v)
        v += delta;
}

void GraphicsParallelogramItem::gripMoved(int index, const QPoint &p)
{
    switch (index) {
    case 0:
        m_v[0].setX(p.x());
        // V2 moves opposite to V0 so both edges stay equally wide: with the example, V0.x=150
        // gives V2.x=100+400-150=350, and both widths are 250.
        m_v[2].setX(m_v[1].x() + m_v[3].x() - p.x());
        break;
    case 1:
    case 2:
        // Either bottom grip moves the whole bottom edge up or down only.
        m_v[1].setY(p.y());
        m_v[2].setY(p.y());
        break;
    case 3:
        m_v[3].setX(p.x());
        m_v[0].setX(m_v[1].x() - m_v[2].x() + p.x());
        break;
    default:
        m_rotation = angleOf(rotatePoint(p, m_position, -m_rotation), m_position);
        break;
    }
}

void GraphicsParallelogramItem::layoutGrips()
{
    QPoint sum;
    for (const QPoint &v : m_v)
        sum += v;
    // The example vertices sum to (1000,700), so the centre is (250,175).
    m_position = QPoint(roundHalfUp(sum.x() / 4.0), roundHalfUp(sum.y() / 4.0));
    for (int i = 0; i < m_grips.size(); ++i) {
        m_grips.at(i)->setPosition(m_position);
        m_grips.at(i)->setRotation(m_rotation);
        m_grips.at(i)->setPoint(i < 4 ? m_v[i] : m_position);
    }
}

QPainterPath GraphicsParallelogramItem::buildHitPath() const
{
    QPainterPath path;
    path.moveTo(m_v[0]);
    for (int i = 1; i < 4; ++i)
        path.lineTo(m_v[i]);
    path.closeSubpath();
    return path;
}

void GraphicsParallelogramItem::paint()
{
    beginOutlineState();
    rotateAbout(m_position, m_rotation);
    if (hasFill()) {
        fillColor();
        glBegin(GL_POLYGON);
        for (int i = 0; i <= 4; ++i)
            glVertex2i(m_v[i % 4].x(), m_v[i % 4].y());
        glEnd();
    }
    strokeColor();
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= 4; ++i)
        glVertex2i(m_v[i % 4].x(), m_v[i % 4].y());
    glEnd();
    endOutlineState();
    // Grips are painted after unrotate because each grip applies the rotation itself.
    unrotate();
    paintGrips();
}
