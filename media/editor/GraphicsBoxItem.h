#ifndef GRAPHICSBOXITEM_H
#define GRAPHICSBOXITEM_H

#include "GraphicsGripItem.h"

#include <QRect>

// An item spanned by two corners P1 = (x1, y1) and P2 = (x2, y2) with eight
// grips on its box and, for rotating items, a ninth rotation grip 30 units
// above the middle of the P1 edge. Rectangles, pictures, stamps and text.
class GraphicsBoxItem : public GraphicsGripItem
{
    Q_OBJECT
public:
    GraphicsBoxItem(OpenGLViewer *viewer, QObject *parent, bool rotationGrip);

    QPoint p1() const { return QPoint(m_x1, m_y1); }
    QPoint p2() const { return QPoint(m_x2, m_y2); }
    void setCorners(const QPoint &p1, const QPoint &p2);
    // the grip's position in the item's local frame, by index
    QPoint gripPoint(int index) const;

protected:
    void startShape(const QPoint &point) override;
    void shapeTo(const QPoint &point) override;
    void moveBy(const QPoint &delta) override;
    void gripMoved(int index, const QPoint &p) override;
    void layoutGrips() override;
    QPainterPath buildHitPath() const override;
    QList<QPoint> shapePoints() const override;
    void setShapePoints(const QList<QPoint> &points) override;
    void storeRatio() override;
    QList<GraphicsHandgripItem *> rubberGrips() const override;

    QPoint centre() const;
    void rotateTo(const QPoint &localPoint);

    bool m_rotationGrip;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
};

#endif // GRAPHICSBOXITEM_H
