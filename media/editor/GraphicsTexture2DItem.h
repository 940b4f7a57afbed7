#ifndef GRAPHICSTEXTURE2DITEM_H
#define GRAPHICSTEXTURE2DITEM_H

#include "Node.h"

#include <QImage>
#include <QRect>

#include <functional>

// A picture drawn as one textured quad. The image is kept and uploaded at
// the next paint, so a picture given before the canvas has a GL context is
// not lost.
class GraphicsTexture2DItem : public Node
{
    Q_OBJECT
public:
    explicit GraphicsTexture2DItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    ~GraphicsTexture2DItem() override;

    void setImage(const QImage &image);
    // The encoded file the image was read from (kept as it is): a page out of
    // sight keeps the picture as this and reads it again when shown. A new
    // image given with setImage forgets it.
    void setSource(const QByteArray &encoded);
    bool hasSource() const { return !m_source.isEmpty(); }
    // Gives back the pixels of a picture that has a source and no texture;
    // they are read again from the source at the next upload.
    void compact();
    bool isCompact() const { return m_image.isNull() && !m_source.isEmpty(); }
    // How to draw the picture again (a text from its document): with it the
    // item keeps no pixels once they are uploaded.
    void setRedraw(const std::function<QImage()> &redraw);
    void setAnchor(float x, float y);
    void setLocation(float x, float y);
    void setScale(float x, float y);
    void setRect(const QPoint &p1, const QPoint &p2);

    QSize imageSize() const { return m_imageSize; }
    QImage image() const;
    // whether the picture is kept as coverage in one colour (small pictures
    // of one colour, as most text is)
    bool isMask() const { return m_mask; }
    unsigned int texture() const { return m_texture; }
    int textureCreations() const { return m_creations; }
    // x1, y1 is the top-right corner, x2, y2 the bottom-left one
    int x1() const { return m_x1; }
    int y1() const { return m_y1; }
    int x2() const { return m_x2; }
    int y2() const { return m_y2; }

    // the rectangle (x1, y1, x2, y2) of a picture of a size, scaled and
    // placed by anchor and location
    static void placeRect(const QSize &size, float scaleX, float scaleY, const QPointF &anchor,
                          const QPointF &location, int *x1, int *y1, int *x2, int *y2);

    void paint() override;
    // forgets the GL texture (deleting it when the context is current); the
    // kept image is uploaded again at the next paint
    void releaseTexture(bool contextCurrent);

private:
    void place();
    void upload();
    static QImage uploadable(const QImage &image);
    // the one colour of a small picture whose visible pixels all have it
    static bool oneColour(const QImage &image, QColor *colour);
    static bool oneColourAnyFormat(const QImage &image, QColor *colour);
    bool canReadAgain() const { return !m_source.isEmpty() || bool(m_redraw); }
    void keep(const QImage &image);

    unsigned int m_texture = 0;
    QSize m_imageSize;
    QSize m_textureSize;
    QImage m_image;
    QByteArray m_source;
    std::function<QImage()> m_redraw;
    bool m_mask = false;
    bool m_textureMask = false;
    QColor m_maskColour;
    bool m_dirty = false;
    int m_creations = 0;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
};

#endif // GRAPHICSTEXTURE2DITEM_H
