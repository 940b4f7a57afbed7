/*
 * Header of the ellipse item: it stores its shape as two points, the centre C and one box corner
 * K, fills in the creation, move, grip, hit-path and ratio hooks of GraphicsGripItem, and hands
 * the rubber band only the first eight of its grips.
 */
#ifndef GRAPHICSELLIPSE_H
#define GRAPHICSELLIPSE_H

#include "GraphicsGripItem.h"

// The ellipse tool's item, spanned by its centre C and a corner K of its box.
class GraphicsEllipse : public GraphicsGripItem
{
    Q_OBJECT
public:
    explicit GraphicsEllipse(OpenGLViewer *viewer, QObject *parent = nullptr);
    void paint() override;

    QPoint centrePoint() const { return m_c; }
    QPoint corner() const { return m_k; }
    QPoint gripPoint(int index) const;

protected:
    void startShape(const QPoint &point) override;
    void shapeTo(const QPoint &point) override;
    void moveBy(const QPoint &delta) override;
    void gripMoved(int index, const QPoint &p) override;
    void layoutGrips() override;
    QPainterPath buildHitPath() const override;
    QList<QPoint> shapePoints() const override { return {m_c, m_k}; }
    void setShapePoints(const QList<QPoint> &points) override;
    void storeRatio() override;
    QList<GraphicsHandgripItem *> rubberGrips() const override { return m_grips.mid(0, 8); }

private:
    QPoint m_c, m_k;
};

#endif // GRAPHICSELLIPSE_H
