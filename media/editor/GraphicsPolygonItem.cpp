/*
 * Draws the polygon, filled when a fill is set, with a closed outline through its vertices and the
 * live cursor point, then its grips.
 */
#include "GraphicsPolygonItem.h"

#include <QKeyEvent>

#include <GL/gl.h>

GraphicsPolygonItem::GraphicsPolygonItem(OpenGLViewer *viewer, QObject *parent)
    : GraphicsPolyItem(viewer, parent, true)
{
}

void GraphicsPolygonItem::keyPressEvent(QKeyEvent *event)
{
    // Escape ends drawing as a right click does; once the shape is finished it does nothing.
    if (event->key() == Qt::Key_Escape && !m_state)
        finish();
}

void GraphicsPolygonItem::paint()
{
    const QList<QPoint> points = outlinePoints();
    beginOutlineState();
    if (hasFill()) {
        fillColor();
        glBegin(GL_POLYGON);
        for (const QPoint &p : points)
            glVertex2i(p.x(), p.y());
        glEnd();
    }
    strokeColor();
    glBegin(GL_LINE_LOOP);
    for (const QPoint &p : points)
        glVertex2i(p.x(), p.y());
    glEnd();
    endOutlineState();
    paintGrips();
}
