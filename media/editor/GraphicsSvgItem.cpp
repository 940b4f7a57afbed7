/*
 * Places an SVG file as a box and keeps its picture as a child texture item rendered at the box's
 * exact pixel size. Resizing through shapeTo, one of the first eight grips, or setShapePoints with
 * a new size renders the file again into a fresh texture. Moves only relocate the texture to the
 * box centre. paint draws the texture first, then the outline of the first eight grips and the
 * rotation stick, and the grips only when selected.
 */
#include "GraphicsSvgItem.h"

#include "GraphicsTexture2DItem.h"

#include <QDebug>
#include <QPainter>
#include <QSvgRenderer>

#include <GL/gl.h>

#include <cmath>

GraphicsSvgItem::GraphicsSvgItem(OpenGLViewer *viewer, QObject *parent)
    : GraphicsBoxItem(viewer, parent, true)
{
}

void GraphicsSvgItem::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

void GraphicsSvgItem::startShape(const QPoint &point)
{
    GraphicsBoxItem::startShape(point);
    // The file is read here for its default size only: height over width goes to m_ratio, left
    // unchanged when the width is 0.
    QSvgRenderer renderer(m_fileName);
    const QSize size = renderer.defaultSize();
    if (size.width() != 0)
        m_ratio = float(size.height()) / float(size.width());
}

void GraphicsSvgItem::shapeTo(const QPoint &point)
{
    GraphicsBoxItem::shapeTo(point);
    buildNewSvg();
}

void GraphicsSvgItem::gripMoved(int index, const QPoint &p)
{
    GraphicsBoxItem::gripMoved(index, p);
    // Only the first eight grips render the picture again; grip 8 onward leaves the texture as it
    // is.
    if (index < 8)
        buildNewSvg();
}

void GraphicsSvgItem::setShapePoints(const QList<QPoint> &points)
{
    const QSize before(m_x2 - m_x1, m_y2 - m_y1);
    GraphicsBoxItem::setShapePoints(points);
    // the picture is drawn again only for another size
    if (QSize(m_x2 - m_x1, m_y2 - m_y1) != before)
        buildNewSvg();
    else if (m_texture)
        m_texture->setLocation((m_x2 - m_x1) / 2 + m_x1, (m_y1 - m_y2) / 2 + m_y2);
}

void GraphicsSvgItem::moveBy(const QPoint &delta)
{
    GraphicsBoxItem::moveBy(delta);
    if (m_texture)
        m_texture->setLocation((m_x2 - m_x1) / 2 + m_x1, (m_y1 - m_y2) / 2 + m_y2);
}

void GraphicsSvgItem::buildNewSvg()
{
    qDebug() << "GraphicsSvgItem::buildNewSvg";
    // At least 1×1 whichever way the corners lie, so a box of zero width still gives a valid
    // image.
    const int w = std::max(std::abs(m_x2 - m_x1), 1);
    const int h = std::max(std::abs(m_y2 - m_y1), 1);
    if (m_texture) {
        // The old texture is detached first and deleted later, then replaced by a new child.
        removeChild(m_texture);
        m_texture->deleteLater();
        m_texture = nullptr;
    }
    QSvgRenderer renderer(m_fileName);
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        renderer.render(&painter, QRectF(0, 0, w, h));
    }
    m_texture = new GraphicsTexture2DItem(m_viewer, this);
    // Anchored at its middle, so the location set below is the picture's centre.
    m_texture->setAnchor(0.5f, 0.5f);
    m_texture->setImage(image);
    // (m_x2 − m_x1)/2 + m_x1 and (m_y1 − m_y2)/2 + m_y2 give the box centre: x 10..50 and y1 80,
    // y2 20 give (30, 50).
    m_texture->setLocation((m_x2 - m_x1) / 2 + m_x1, (m_y1 - m_y2) / 2 + m_y2);
    addChild(m_texture);
    relayout();
}

void GraphicsSvgItem::layoutGrips()
{
    GraphicsBoxItem::layoutGrips();
    if (m_texture)
        m_texture->setRotation(m_rotation);
}

void GraphicsSvgItem::paint()
{
    if (m_texture)
        m_texture->paint();
    beginOutlineState();
    rotateAbout(m_position, m_rotation);
    drawGripOutline(m_grips.mid(0, 8));
    drawRotationStick();
    unrotate();
    endOutlineState();
    if (m_selected)
        paintGrips();
}
