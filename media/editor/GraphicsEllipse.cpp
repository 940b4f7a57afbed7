/*
 * Keeps an ellipse as a centre C and a point K whose offsets from C are the two radii; drawing
 * pins C at the press and drags K. Grips sit at C plus or minus those offsets, and a drag on any
 * of the eight box grips is mirrored through C onto K, so the ellipse stays centred on C. Paint
 * rotates about C, draws the optional fill and the outline as polygons, a centre dot and the
 * rotation stick, then the grips.
 */
#include "GraphicsEllipse.h"

#include <GL/gl.h>

#include <cmath>

GraphicsEllipse::GraphicsEllipse(OpenGLViewer *viewer, QObject *parent)
    : GraphicsGripItem(viewer, parent)
{
    createGrips(9);
}

QPoint GraphicsEllipse::gripPoint(int index) const
{
    // Signed offsets; b is taken as C minus K in y, so grip 4 lands exactly on K.
    const int a = m_k.x() - m_c.x();
    const int b = m_c.y() - m_k.y();
    const int x = m_c.x(), y = m_c.y();
    switch (index) {
    case 0: return QPoint(x - a, y + b);
    case 1: return QPoint(x - a, y);
    case 2: return QPoint(x - a, y - b);
    case 3: return QPoint(x, y - b);
    case 4: return QPoint(x + a, y - b);
    case 5: return QPoint(x + a, y);
    case 6: return QPoint(x + a, y + b);
    case 7: return QPoint(x, y + b);
    // Index 8, the rotation grip, lies 30 units beyond the grip-7 edge.
    default: return QPoint(x, y + b + 30);
    }
}

void GraphicsEllipse::startShape(const QPoint &point)
{
    m_c = m_k = point;
}

void GraphicsEllipse::shapeTo(const QPoint &point)
{
    m_k = shiftHeld() ? ratioCorner(point, m_c, m_ratio) : point;
}

void GraphicsEllipse::setShapePoints(const QList<QPoint> &points)
{
    if (points.size() != 2)
        return;
    m_c = points.at(0);
    m_k = points.at(1);
}

void GraphicsEllipse::moveBy(const QPoint &delta)
{
    m_c += delta;
    m_k += delta;
}

void GraphicsEllipse::gripMoved(int index, const QPoint &p)
{
    const bool shift = shiftHeld();
    const bool corner = index == 0 || index == 2 || index == 4 || index == 6;
    // with Shift a corner grip lands where the ratio puts it; K follows by mirroring
    const QPoint q = shift && corner ? ratioCorner(p, m_c, m_ratio) : p;
    const int cx = m_c.x(), cy = m_c.y();
    switch (index) {
    // C (100,100) with grip 0 dragged to (60,130) puts K at (140,70), and gripPoint(0) then
    // returns (60,130) again.
    case 0: m_k = QPoint(2 * cx - q.x(), 2 * cy - q.y()); break;
    case 1: m_k.setX(2 * cx - q.x()); break;
    case 2: m_k = QPoint(2 * cx - q.x(), q.y()); break;
    case 3: m_k.setY(q.y()); break;
    case 4: m_k = q; break;
    case 5: m_k.setX(q.x()); break;
    case 6: m_k = QPoint(q.x(), 2 * cy - q.y()); break;
    case 7: m_k.setY(2 * cy - q.y()); break;
    default:
        // Same as the box: the point is unrotated about C before its angle is taken.
        m_rotation = angleOf(rotatePoint(p, m_c, -m_rotation), m_c);
        return;
    }
    if (!shift)
        storeRatio();
}

void GraphicsEllipse::layoutGrips()
{
    m_position = m_c;
    for (int i = 0; i < m_grips.size(); ++i) {
        m_grips.at(i)->setPosition(m_c);
        m_grips.at(i)->setRotation(m_rotation);
        m_grips.at(i)->setPoint(gripPoint(i));
    }
}

// The hit area is the unrotated box through the four corner grips, not the curve itself.
QPainterPath GraphicsEllipse::buildHitPath() const
{
    QPainterPath path;
    path.moveTo(gripPoint(0));
    path.lineTo(gripPoint(2));
    path.lineTo(gripPoint(4));
    path.lineTo(gripPoint(6));
    path.closeSubpath();
    return path;
}

void GraphicsEllipse::storeRatio()
{
    // A zero horizontal radius keeps the previous ratio rather than divide by zero.
    if (m_c.x() != m_k.x())
        m_ratio = float(std::abs(m_k.y() - m_c.y())) / float(std::abs(m_k.x() - m_c.x()));
}

void GraphicsEllipse::paint()
{
    beginOutlineState();
    rotateAbout(m_c, m_rotation);
    // Only the eight box grips are outlined, not the rotation grip.
    drawGripOutline(m_grips.mid(0, 8));
    const double rx = std::abs(m_k.x() - m_c.x());
    const double ry = std::abs(m_k.y() - m_c.y());
    // Vertex count is four times the larger radius: radii 50 and 20 give 200 points; a zero-size
    // ellipse draws no curve, only the centre dot.
    const int n = 4 * std::max(std::abs(m_k.x() - m_c.x()), std::abs(m_k.y() - m_c.y()));
    if (n > 0) {
        if (hasFill()) {
            fillColor();
            glBegin(GL_POLYGON);
            for (int i = 0; i < n; ++i) {
                const double t = 2 * M_PI * i / n;
                glVertex2d(m_c.x() + std::cos(t) * rx, m_c.y() + std::sin(t) * ry);
            }
            glEnd();
        }
        strokeColor();
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < n; ++i) {
            const double t = 2 * M_PI * i / n;
            glVertex2d(m_c.x() + std::cos(t) * rx, m_c.y() + std::sin(t) * ry);
        }
        glEnd();
    }
    // The centre dot uses the foreground colour at full opacity, 6 pixels wide.
    glColor4f(m_foreColor.redF(), m_foreColor.greenF(), m_foreColor.blueF(), 1.0f);
    glPointSize(6);
    glBegin(GL_POINTS);
    glVertex2i(m_c.x(), m_c.y());
    glEnd();
    drawRotationStick();
    endOutlineState();
    // The rotation is undone before the grips paint, since layoutGrips already gave each grip the
    // item's rotation.
    unrotate();
    paintGrips();
}
