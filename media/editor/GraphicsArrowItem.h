#ifndef GRAPHICSARROWITEM_H
#define GRAPHICSARROWITEM_H

#include "GraphicsLineItem.h"

// The arrow tool's item: a line from its tail P1 to its tip P2 with a head.
class GraphicsArrowItem : public GraphicsLineItem
{
    Q_OBJECT
public:
    explicit GraphicsArrowItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    void paint() override;
};

#endif // GRAPHICSARROWITEM_H
