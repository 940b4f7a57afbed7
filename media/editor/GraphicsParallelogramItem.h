#ifndef GRAPHICSPARALLELOGRAMITEM_H
#define GRAPHICSPARALLELOGRAMITEM_H

#include "GraphicsGripItem.h"

// The parallelogram tool's item: vertices V0..V3 with horizontal top and
// bottom edges; a fifth grip at the centre turns it.
class GraphicsParallelogramItem : public GraphicsGripItem
{
    Q_OBJECT
public:
    explicit GraphicsParallelogramItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    void paint() override;
    QPoint vertex(int i) const { return m_v[i]; }

protected:
    void startShape(const QPoint &point) override;
    void shapeTo(const QPoint &point) override;
    void moveBy(const QPoint &delta) override;
    void gripMoved(int index, const QPoint &p) override;
    void layoutGrips() override;
    QPainterPath buildHitPath() const override;
    QList<QPoint> shapePoints() const override;
    void setShapePoints(const QList<QPoint> &points) override;
    QList<GraphicsHandgripItem *> rubberGrips() const override { return m_grips.mid(0, 4); }

private:
    QPoint m_v[4];
};

#endif // GRAPHICSPARALLELOGRAMITEM_H
