#ifndef GRAPHICSIMAGEITEM_H
#define GRAPHICSIMAGEITEM_H

#include "GraphicsBoxItem.h"

#include <QPointer>

class GraphicsTexture2DItem;
class QMovie;

// An inserted picture: a texture child kept in step with the item's box,
// resized by its grips and turned by its rotation grip.
class GraphicsImageItem : public GraphicsBoxItem
{
    Q_OBJECT
public:
    explicit GraphicsImageItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    ~GraphicsImageItem() override;

    void setImage(const QImage &image);
    // the encoded file of the image set last (see GraphicsTexture2DItem)
    void setSource(const QByteArray &encoded);
    void setLocation(float x, float y);
    void setScale(float x, float y);
    void setMovie(QMovie *movie);
    QSize naturalSize() const { return m_naturalSize; }
    GraphicsTexture2DItem *textureItem() const { return m_texture; }

    void paint() override;
    void mousePressEvent(QMouseEvent *event) override;
    void selectedChanged(bool selected) override;

public slots:
    void onGifFrame(int frame);

protected:
    void layoutGrips() override;
    void shapeTo(const QPoint &point) override;

private:
    void placeFromImage();

    QSize m_naturalSize;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    GraphicsTexture2DItem *m_texture = nullptr;
    QPointer<QMovie> m_movie;
};

#endif // GRAPHICSIMAGEITEM_H
