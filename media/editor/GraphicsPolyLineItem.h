#ifndef GRAPHICSPOLYLINEITEM_H
#define GRAPHICSPOLYLINEITEM_H

#include "GraphicsPolyItem.h"

// The polyline tool's item: an open line through its clicks, finished by a
// double-click or a right click.
class GraphicsPolyLineItem : public GraphicsPolyItem
{
    Q_OBJECT
public:
    explicit GraphicsPolyLineItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    void paint() override;
};

#endif // GRAPHICSPOLYLINEITEM_H
