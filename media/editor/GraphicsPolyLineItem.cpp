/*
 * Draws the polyline as one open GL line strip through its vertices, plus the cursor point while
 * drawing, then its grips.
 */
#include "GraphicsPolyLineItem.h"

#include <GL/gl.h>

GraphicsPolyLineItem::GraphicsPolyLineItem(OpenGLViewer *viewer, QObject *parent)
    : GraphicsPolyItem(viewer, parent, false)
{
}

void GraphicsPolyLineItem::paint()
{
    const QList<QPoint> points = outlinePoints();
    beginOutlineState();
    strokeColor();
    glBegin(GL_LINE_STRIP);
    for (const QPoint &p : points)
        glVertex2i(p.x(), p.y());
    glEnd();
    endOutlineState();
    paintGrips();
}
