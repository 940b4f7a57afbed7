/*
 * Implements the drag handle. A grip draws a square at its point, turned about its item's centre.
 * It hit-tests a 20-pixel square around that point. While pressed, it reports each mouse move
 * straight to its parent item through onHandgripMoved, which reshapes the item.
 */
#include "GraphicsHandgripItem.h"

#include "GraphicsGripItem.h"

#include <QDebug>
#include <QMouseEvent>

#include <GL/gl.h>

GraphicsHandgripItem::GraphicsHandgripItem(OpenGLViewer *viewer, QObject *parent, bool visible)
    : Node(viewer, parent)
{
    m_visible = visible;
}

void GraphicsHandgripItem::setPoint(const QPoint &point)
{
    m_point = point;
}

QPainterPath GraphicsHandgripItem::hitPath() const
{
    QPainterPath path;
    path.addRect(QRectF(m_point.x() - 10, m_point.y() - 10, 20, 20));
    return path;
}

void GraphicsHandgripItem::paint()
{
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    // The translate, rotate, translate-back sequence turns the square by m_rotation about
    // m_position, so the grip follows an item that is drawn turned about its centre.
    glPushMatrix();
    glTranslatef(m_position.x(), m_position.y(), 0);
    glRotatef(m_rotation, 0, 0, 1);
    glTranslatef(-m_position.x(), -m_position.y(), 0);
    const float x = m_point.x(), y = m_point.y();
    glColor3f(1, 1, 1);
    glRectf(x - 5, y - 5, x + 5, y + 5);
    glColor3f(1, 0, 0);
    glLineWidth(1);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x - 5, y - 5);
    glVertex2f(x + 5, y - 5);
    glVertex2f(x + 5, y + 5);
    glVertex2f(x - 5, y + 5);
    glEnd();
    glPopMatrix();
}

QPoint GraphicsHandgripItem::toLocal(QMouseEvent *event) const
{
    // Press, move and contains all pass the point through rotatePoint with the same position and
    // rotation, so the press test and the reported point use one frame.
    return rotatePoint(mapToCanvas(event->pos()), m_position, m_rotation);
}

void GraphicsHandgripItem::mousePressEvent(QMouseEvent *event)
{
    if (!m_visible)
        return;
    if (hitPath().contains(QPointF(toLocal(event)))) {
        event->accept();
        m_pressed = true;
        qDebug() << "HandgripItem::mousePressEvent";
    } else {
        m_pressed = false;
    }
}

void GraphicsHandgripItem::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_visible)
        return;
    if (!m_pressed)
        return;
    event->accept();
    // the item that made the grip is its parent
    if (auto *owner = qobject_cast<GraphicsGripItem *>(parent()))
        owner->onHandgripMoved(this, toLocal(event));
}

void GraphicsHandgripItem::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_pressed = false;
}

bool GraphicsHandgripItem::contains(const QPoint &point)
{
    return containsRotated(hitPath(), point);
}
