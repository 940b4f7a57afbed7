#ifndef GRAPHICSSVGITEM_H
#define GRAPHICSSVGITEM_H

#include "GraphicsBoxItem.h"

class GraphicsTexture2DItem;

// The stamp tool's item: an SVG drawing rendered afresh at its box size on
// every resize, so it stays sharp.
class GraphicsSvgItem : public GraphicsBoxItem
{
    Q_OBJECT
public:
    explicit GraphicsSvgItem(OpenGLViewer *viewer, QObject *parent = nullptr);

    void setFileName(const QString &fileName);
    QString fileName() const { return m_fileName; }
    void buildNewSvg();
    GraphicsTexture2DItem *textureItem() const { return m_texture; }

    void paint() override;

protected:
    void startShape(const QPoint &point) override;
    void shapeTo(const QPoint &point) override;
    void moveBy(const QPoint &delta) override;
    void gripMoved(int index, const QPoint &p) override;
    void setShapePoints(const QList<QPoint> &points) override;
    void layoutGrips() override;

private:
    QString m_fileName;
    GraphicsTexture2DItem *m_texture = nullptr;
};

#endif // GRAPHICSSVGITEM_H
