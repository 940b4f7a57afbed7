#ifndef GRAPHICSLINEITEM_H
#define GRAPHICSLINEITEM_H

#include "GraphicsGripItem.h"

// The line tool's item: one segment P1-P2 with a grip at each end. Left
// unselected after it is drawn, so the line tool can draw the next at once.
class GraphicsLineItem : public GraphicsGripItem
{
    Q_OBJECT
public:
    explicit GraphicsLineItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    void paint() override;
    QPoint p1() const { return m_p1; }
    QPoint p2() const { return m_p2; }

protected:
    void startShape(const QPoint &point) override;
    void shapeTo(const QPoint &point) override;
    void moveBy(const QPoint &delta) override;
    void gripMoved(int index, const QPoint &p) override;
    void layoutGrips() override;
    QPainterPath buildHitPath() const override;
    QList<QPoint> shapePoints() const override { return {m_p1, m_p2}; }
    void setShapePoints(const QList<QPoint> &points) override;
    bool leftSelectedWhenDrawn() const override { return false; }
    bool drawable() const { return !m_p1.isNull() && !m_p2.isNull(); }

    QPoint m_p1, m_p2;
};

#endif // GRAPHICSLINEITEM_H
