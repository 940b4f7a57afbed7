#ifndef GRAPHICSPOLYGONITEM_H
#define GRAPHICSPOLYGONITEM_H

#include "GraphicsPolyItem.h"

// The polygon tool's item: a filled closed shape, finished by a double-click,
// a right click or Escape; fewer than 3 vertices and it removes itself.
class GraphicsPolygonItem : public GraphicsPolyItem
{
    Q_OBJECT
public:
    explicit GraphicsPolygonItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    void paint() override;
    void keyPressEvent(QKeyEvent *event) override;
};

#endif // GRAPHICSPOLYGONITEM_H
