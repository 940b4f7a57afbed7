#ifndef GRAPHICSRECTITEM_H
#define GRAPHICSRECTITEM_H

#include "GraphicsBoxItem.h"

// The rectangle tool's item: a filled and outlined box that rotates about its centre.
class GraphicsRectItem : public GraphicsBoxItem
{
    Q_OBJECT
public:
    explicit GraphicsRectItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    void paint() override;
};

#endif // GRAPHICSRECTITEM_H
