#include "GraphicsTexture2DItem.h"

#include "EditorGL.h"
#include "OpenGLViewer.h"

#include <QDebug>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

GraphicsTexture2DItem::GraphicsTexture2DItem(OpenGLViewer *viewer, QObject *parent)
    : Node(viewer, parent)
{
}

GraphicsTexture2DItem::~GraphicsTexture2DItem()
{
    if (m_texture && makeViewerCurrent()) {
        if (glIsTexture(m_texture))
            glDeleteTextures(1, &m_texture);
        doneViewerCurrent();
    }
}

void GraphicsTexture2DItem::releaseTexture(bool contextCurrent)
{
    if (m_texture && contextCurrent)
        glDeleteTextures(1, &m_texture);
    m_texture = 0;
    m_textureSize = QSize();
    m_dirty = !m_image.isNull() || canReadAgain();
}

void GraphicsTexture2DItem::placeRect(const QSize &size, float scaleX, float scaleY,
                                      const QPointF &anchor, const QPointF &location, int *x1,
                                      int *y1, int *x2, int *y2)
{
    const double w = size.width() * double(scaleX);
    const double h = size.height() * double(scaleY);
    const double left = location.x() - anchor.x() * w;
    const double bottom = location.y() - anchor.y() * h;
    *x1 = int(std::trunc(left + w));
    *y1 = int(std::trunc(bottom + h));
    *x2 = int(std::trunc(left));
    *y2 = int(std::trunc(bottom));
}

QImage GraphicsTexture2DItem::uploadable(const QImage &image)
{
    // one upload format for every picture: rows of 4 bytes never need padding
    return image.format() == QImage::Format_RGBA8888 ? image
                                                       : image.convertToFormat(QImage::Format_RGBA8888);
}

namespace {
// The colour of a pixel as QImage::pixelColor gives it, for the 32-bit
// formats with alpha, read straight from the line.
struct ArgbLine
{
    bool premultiplied;
    QColor operator()(QRgb pixel) const
    {
        const QRgba64 c = QRgba64::fromArgb32(pixel);
        return QColor::fromRgba64(premultiplied ? c.unpremultiplied() : c);
    }
};

// A seen pixel against the picture's colour: the faint edge of a glyph has
// its colour only roughly.
bool sameColour(const QColor &c, const QColor &reference)
{
    const int tolerance = 2 + 510 / c.alpha();
    return std::abs(c.red() - reference.red()) <= tolerance && std::abs(c.green() - reference.green()) <= tolerance
           && std::abs(c.blue() - reference.blue()) <= tolerance;
}
} // namespace

bool GraphicsTexture2DItem::oneColour(const QImage &image, QColor *colour)
{
    // only small pictures: for them a texture of its own costs most
    if (image.width() * image.height() > 256 * 256 || !image.hasAlphaChannel())
        return false;
    const bool argb = image.format() == QImage::Format_ARGB32
                      || image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!argb)
        return oneColourAnyFormat(image, colour);
    // as below, the pixels read from their lines: a text's picture is
    // mostly clear, and a clear pixel is passed over on its alpha alone
    const ArgbLine colourOf{image.format() == QImage::Format_ARGB32_Premultiplied};
    // the size read once: QImage's getters are calls into the library
    const int width = image.width(), height = image.height();
    QRgb strongest = 0;
    for (int y = 0; y < height && qAlpha(strongest) < 255; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) > qAlpha(strongest))
                strongest = line[x];
        }
    }
    QColor reference = qAlpha(strongest) ? colourOf(strongest) : QColor(0, 0, 0, 0);
    // A text's picture holds few distinct pixels (its strokes one value,
    // its edges a few dozen): each value is looked at once, the answer
    // kept in a small table by value.
    struct Seen
    {
        QRgb pixel = 0; // 0 (clear) is never looked up
    };
    Seen seen[256];
    // the value just passed: a fill or a stroke is a run of one value, and
    // the run after its first pixel costs a comparison each
    QRgb passed = 0;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            if (pixel == passed || qAlpha(pixel) == 0)
                continue;
            passed = pixel;
            Seen &slot = seen[(pixel ^ (pixel >> 8) ^ (pixel >> 16) ^ (pixel >> 24)) & 0xff];
            if (slot.pixel == pixel)
                continue; // looked at already: it matched
            if (!sameColour(colourOf(pixel), reference))
                return false;
            slot.pixel = pixel;
        }
    }
    reference.setAlpha(255);
    *colour = reference;
    return true;
}

bool GraphicsTexture2DItem::oneColourAnyFormat(const QImage &image, QColor *colour)
{
    QColor reference(0, 0, 0, 0);
    for (int y = 0; y < image.height() && reference.alpha() < 255; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > reference.alpha())
                reference = c;
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            if (!sameColour(c, reference))
                return false;
        }
    }
    reference.setAlpha(255);
    *colour = reference;
    return true;
}

void GraphicsTexture2DItem::setImage(const QImage &image)
{
    if (image.isNull())
        return;
    keep(image);
    m_source.clear();
    m_imageSize = m_image.size();
    m_dirty = true;
    place();
    m_state = true;
    update();
}

void GraphicsTexture2DItem::keep(const QImage &image)
{
    // a picture in colour is kept as it came and made uploadable as it
    // goes to the graphics system: a second copy of every picture made as
    // it is inserted would cost as much as its decoding
    m_mask = oneColour(image, &m_maskColour);
    m_image = m_mask ? image.convertToFormat(QImage::Format_Alpha8) : image;
}

void GraphicsTexture2DItem::setRedraw(const std::function<QImage()> &redraw)
{
    m_redraw = redraw;
}

void GraphicsTexture2DItem::setSource(const QByteArray &encoded)
{
    m_source = encoded;
}

void GraphicsTexture2DItem::compact()
{
    if (m_source.isEmpty() || m_texture)
        return;
    m_image = QImage();
    m_dirty = true;
}

QImage GraphicsTexture2DItem::image() const
{
    if (m_image.isNull() && !m_source.isEmpty())
        return uploadable(QImage::fromData(m_source));
    if (m_image.isNull() && m_redraw)
        return uploadable(m_redraw());
    if (m_mask && !m_image.isNull()) {
        QImage rgba(m_image.size(), QImage::Format_RGBA8888);
        for (int y = 0; y < m_image.height(); ++y) {
            const uchar *alpha = m_image.constScanLine(y);
            for (int x = 0; x < m_image.width(); ++x) {
                QColor c = m_maskColour;
                c.setAlpha(alpha[x]);
                rgba.setPixelColor(x, y, c);
            }
        }
        return rgba;
    }
    return uploadable(m_image);
}

void GraphicsTexture2DItem::setAnchor(float x, float y)
{
    Node::setAnchor(x, y);
    place();
}

void GraphicsTexture2DItem::setLocation(float x, float y)
{
    Node::setLocation(x, y);
    place();
}

void GraphicsTexture2DItem::setScale(float x, float y)
{
    m_scaleX = x;
    m_scaleY = y;
}

void GraphicsTexture2DItem::setRect(const QPoint &p1, const QPoint &p2)
{
    m_x1 = p1.x();
    m_y1 = p1.y();
    m_x2 = p2.x();
    m_y2 = p2.y();
    m_position = QPoint(int(std::floor((m_x1 + m_x2) / 2.0 + 0.5)),
                        int(std::floor((m_y1 + m_y2) / 2.0 + 0.5)));
}

void GraphicsTexture2DItem::place()
{
    placeRect(m_imageSize, m_scaleX, m_scaleY, anchor(), location(), &m_x1, &m_y1, &m_x2, &m_y2);
    setRect(QPoint(m_x1, m_y1), QPoint(m_x2, m_y2));
}

void GraphicsTexture2DItem::upload()
{
    // called while the viewer's context is current (inside paint)
    if (m_image.isNull()) {
        keep(image());
        // a picture drawn again may come out a little different in size
        if (m_redraw && !m_image.isNull() && m_image.size() != m_imageSize) {
            m_imageSize = m_image.size();
            place();
        }
    }
    if (m_image.isNull() || m_image.size() != m_imageSize) {
        // the source no longer reads as it did: nothing to show
        qWarning() << "GraphicsTexture2DItem: the picture's source cannot be read again";
        m_source.clear();
        m_image = QImage();
        m_dirty = false;
        return;
    }
    if (m_texture && (m_textureSize != m_imageSize || m_textureMask != m_mask)) {
        glDeleteTextures(1, &m_texture);
        m_texture = 0;
    }
    const QImage pixels = m_mask ? m_image : uploadable(m_image);
    // rows of both uploaded formats are padded to 4 bytes
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (m_texture) {
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width(), pixels.height(),
                        m_mask ? GL_ALPHA : GL_RGBA, GL_UNSIGNED_BYTE, pixels.constBits());
    } else {
        m_texture = m_mask ? EditorGL::createAlphaTexture(m_imageSize, pixels.constBits())
                           : EditorGL::createTexture(m_imageSize, pixels.constBits());
        m_textureSize = m_imageSize;
        m_textureMask = m_mask;
        ++m_creations;
    }
    m_dirty = false;
    if (m_redraw)
        m_image = QImage();
}

void GraphicsTexture2DItem::paint()
{
    if (m_dirty && (!m_image.isNull() || canReadAgain()))
        upload();
    if (!m_texture)
        return;
    glPushMatrix();
    glTranslatef(m_position.x(), m_position.y(), 0);
    glRotatef(m_rotation, 0, 0, 1);
    glTranslatef(-m_position.x(), -m_position.y(), 0);
    // x2 is the left edge and y1 the top: image row 0 at the top
    if (m_textureMask)
        EditorGL::drawMask(m_texture, m_maskColour, m_x2, m_y1, m_x1, m_y2);
    else
        EditorGL::drawTexture(m_texture, m_x2, m_y1, m_x1, m_y2);
    glPopMatrix();
    Node::paint();
}
