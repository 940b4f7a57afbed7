/*
 * Implements the picture item. The image goes into a texture child, and its natural size and
 * height-to-width ratio are kept. placeRect turns size, scale, anchor and location into the box
 * corners that GraphicsBoxItem lays grips on. Each paint copies the box and angle onto the texture
 * before drawing it.
 */
#include "GraphicsImageItem.h"

#include "GraphicsTexture2DItem.h"

#include <QMouseEvent>
#include <QMovie>

GraphicsImageItem::GraphicsImageItem(OpenGLViewer *viewer, QObject *parent)
    : GraphicsBoxItem(viewer, parent, true)
{
    m_texture = new GraphicsTexture2DItem(viewer, this);
    m_texture->setAnchor(0, 0);
    addChild(m_texture);
}

GraphicsImageItem::~GraphicsImageItem()
{
    if (m_movie)
        m_movie->deleteLater();
}

void GraphicsImageItem::setImage(const QImage &image)
{
    m_texture->setImage(image);
    if (image.isNull())
        return;
    m_naturalSize = image.size();
    // The ratio is height over width, so a 200 x 100 image keeps 0.5; a null image returns above
    // and leaves size and ratio as they were.
    if (image.width() != 0)
        m_ratio = float(image.height()) / float(image.width());
    placeFromImage();
}

void GraphicsImageItem::setSource(const QByteArray &encoded)
{
    m_texture->setSource(encoded);
}

void GraphicsImageItem::placeFromImage()
{
    if (m_naturalSize.isEmpty())
        return;
    GraphicsTexture2DItem::placeRect(m_naturalSize, m_scaleX, m_scaleY, anchor(), location(),
                                     &m_x1, &m_y1, &m_x2, &m_y2);
    // Marked created so that a later press moves the image instead of starting a new shape.
    m_state = true;
    relayout();
}

void GraphicsImageItem::setLocation(float x, float y)
{
    m_texture->setLocation(x, y);
    Node::setLocation(x, y);
    placeFromImage();
}

void GraphicsImageItem::setScale(float x, float y)
{
    m_texture->setScale(x, y);
    m_scaleX = x;
    // Only the texture and the stored scale change here; the box is placed again on the next
    // setLocation or setImage.
    m_scaleY = y;
}

void GraphicsImageItem::setMovie(QMovie *movie)
{
    m_movie = movie;
}

void GraphicsImageItem::onGifFrame(int)
{
    if (m_movie && m_texture)
        m_texture->setImage(m_movie->currentImage());
}

void GraphicsImageItem::shapeTo(const QPoint &point)
{
    m_x2 = point.x();
    m_y2 = point.y();
}

void GraphicsImageItem::layoutGrips()
{
    GraphicsBoxItem::layoutGrips();
    m_texture->setRotation(m_rotation);
}

void GraphicsImageItem::mousePressEvent(QMouseEvent *event)
{
    if (!m_selectable)
        return;
    GraphicsBoxItem::mousePressEvent(event);
}

void GraphicsImageItem::selectedChanged(bool selected)
{
    GraphicsBoxItem::selectedChanged(selected);
}

void GraphicsImageItem::paint()
{
    m_texture->setRect(p1(), p2());
    m_texture->setRotation(m_rotation);
    m_texture->paint();
    if (m_selected) {
        beginOutlineState();
        rotateAbout(m_position, m_rotation);
        drawRotationStick();
        unrotate();
        endOutlineState();
        paintGrips();
    }
}
