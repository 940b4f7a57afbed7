#ifndef GRAPHICSPOLYITEM_H
#define GRAPHICSPOLYITEM_H

#include "GraphicsGripItem.h"

#include <QTimer>

// A shape drawn click by click: every left click adds a vertex with its own
// grip, a live edge follows the cursor until the shape is finished.
// Polygons (closed, filled) and polylines (open) differ in how they finish.
class GraphicsPolyItem : public GraphicsGripItem
{
    Q_OBJECT
public:
    GraphicsPolyItem(OpenGLViewer *viewer, QObject *parent, bool closedShape);

    void dragTo(const QPoint &point) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void selectedChanged(bool selected) override;

    bool isFinished() const { return m_state; }
    const QList<QPoint> &vertices() const { return m_vertices; }

public slots:
    void onTimer();

protected:
    // ends the shape; a polygon of fewer than 3 vertices removes itself
    virtual void finish();
    void addVertex(const QPoint &point);
    QList<QPoint> outlinePoints() const;

    void startShape(const QPoint &) override {}
    void shapeTo(const QPoint &) override {}
    void moveBy(const QPoint &delta) override;
    void gripMoved(int index, const QPoint &p) override;
    void layoutGrips() override;
    QPainterPath buildHitPath() const override;
    QList<QPoint> shapePoints() const override { return m_vertices; }
    void setShapePoints(const QList<QPoint> &points) override;

    bool m_closedShape;
    QPoint m_click;
    QList<QPoint> m_vertices;
    QTimer m_timer;
};

#endif // GRAPHICSPOLYITEM_H
