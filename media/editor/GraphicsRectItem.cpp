/*
 * Draws the box as a fill and a five-point line strip closed back on its first corner, rotated
 * about m_position, with the rotation stick inside the same transform and the grips after
 * unrotate.
 */
#include "GraphicsRectItem.h"

#include <GL/gl.h>

GraphicsRectItem::GraphicsRectItem(OpenGLViewer *viewer, QObject *parent)
    : GraphicsBoxItem(viewer, parent, true)
{
}

void GraphicsRectItem::paint()
{
    // A corner at (0,0) counts as unset, so nothing is drawn until both are placed elsewhere.
    if (p1().isNull() || p2().isNull())
        return;
    beginOutlineState();
    rotateAbout(m_position, m_rotation);
    const int pts[5][2] = {{m_x1, m_y1}, {m_x1, m_y2}, {m_x2, m_y2}, {m_x2, m_y1}, {m_x1, m_y1}};
    if (hasFill()) {
        fillColor();
        glBegin(GL_POLYGON);
        for (const auto &p : pts)
            glVertex2i(p[0], p[1]);
        glEnd();
    }
    strokeColor();
    glBegin(GL_LINE_STRIP);
    for (const auto &p : pts)
        glVertex2i(p[0], p[1]);
    glEnd();
    drawRotationStick();
    endOutlineState();
    unrotate();
    paintGrips();
}
