#ifndef GRAPHICSTRIANGLE_H
#define GRAPHICSTRIANGLE_H

#include "GraphicsGripItem.h"

// The triangle tool's item: drawn as an isosceles triangle with apex A and a
// horizontal base; each vertex has its own grip.
class GraphicsTriangle : public GraphicsGripItem
{
    Q_OBJECT
public:
    explicit GraphicsTriangle(OpenGLViewer *viewer, QObject *parent = nullptr);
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

private:
    QPoint m_v[3];
};

#endif // GRAPHICSTRIANGLE_H
