#ifndef GRAPHICSHANDGRIPITEM_H
#define GRAPHICSHANDGRIPITEM_H

#include "Node.h"

// The small square on an item's outline that the user drags to reshape or
// rotate the item. Its point is in the item's unrotated frame; its position
// and rotation are the item's centre and angle.
class GraphicsHandgripItem : public Node
{
    Q_OBJECT
public:
    explicit GraphicsHandgripItem(OpenGLViewer *viewer, QObject *parent = nullptr, bool visible = true);

    void setPoint(const QPoint &point);
    QPoint point() const { return m_point; }
    bool isPressed() const { return m_pressed; }
    void letGo() { m_pressed = false; }

    void paint() override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool contains(const QPoint &point) override;

private:
    QPoint toLocal(QMouseEvent *event) const;
    // the 20 x 20 square around the point, made when asked: every item
    // carries eight or nine grips, most of them never hit-tested
    QPainterPath hitPath() const;

    QPoint m_point;
    bool m_pressed = false;
};

#endif // GRAPHICSHANDGRIPITEM_H
