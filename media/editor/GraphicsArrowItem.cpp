/*
 * Draws the arrow as a 3-pixel shaft from P1 to P2, two 30-unit barbs at P2, then the line item's
 * grips.
 */
#include "GraphicsArrowItem.h"

#include <GL/gl.h>

#include <cmath>

GraphicsArrowItem::GraphicsArrowItem(OpenGLViewer *viewer, QObject *parent)
    : GraphicsLineItem(viewer, parent)
{
}

void GraphicsArrowItem::paint()
{
    if (!drawable())
        return;
    beginOutlineState();
    strokeColor();
    glLineWidth(3.0f);
    glBegin(GL_LINES);
    glVertex2i(m_p1.x(), m_p1.y());
    glVertex2i(m_p2.x(), m_p2.y());
    glEnd();
    // Back is the angle pointing from the tip toward the tail; with P1 (0,0) and P2 (100,0) it is
    // pi, so the barbs end near (71, 7.8) and (71, -7.8).
    const double back = std::atan2(m_p1.y() - m_p2.y(), m_p1.x() - m_p2.x());
    const double turn = 15.0 * M_PI / 180.0;
    glBegin(GL_LINE_STRIP);
    glVertex2d(m_p2.x() + 30 * std::cos(back + turn), m_p2.y() + 30 * std::sin(back + turn));
    glVertex2i(m_p2.x(), m_p2.y());
    glVertex2d(m_p2.x() + 30 * std::cos(back - turn), m_p2.y() + 30 * std::sin(back - turn));
    glEnd();
    endOutlineState();
    paintGrips();
}
