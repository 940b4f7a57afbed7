/*
 * Implements the freehand layer for pen and eraser. Each stroke is kept as points with widths and
 * drawn at once into a QImage through a QPainter. The changed area is gathered in a dirty
 * rectangle that paint uploads to a GL texture drawn over the canvas. Undo, redo, cancel and a
 * resize replay every stored stroke into a cleared image. The mouse drives the eraser, and also
 * the pen unless pressure is enabled, in which case tablet events drive the pen. The image and
 * painter exist only while the viewer widget is shown; the strokes outlive them.
 */
#include "GraphicsPenItem.h"

#include "EditorGL.h"
#include "OpenGLViewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>

#include <GL/gl.h>

#include <cmath>

namespace {
// One setting for every pen item, changed through the static setPressureEnabled.
bool g_pressureEnabled = false;
// (-1,-1) marks that no previous point exists, so the next pen move draws no segment.
const QPointF NoPoint(-1, -1);

bool isNoPoint(const QPointF &p)
{
    return std::fabs(p.x() + 1) < 1e-12 && std::fabs(p.y() + 1) < 1e-12;
}
} // namespace

GraphicsPenItem::GraphicsPenItem(OpenGLViewer *viewer, QObject *parent)
    : Node(viewer, parent)
{
    m_eraserPen.setWidthF(20);
    if (viewer)
        connect(viewer, &OpenGLViewer::widgetShow, this, &GraphicsPenItem::onWidgetShow);
}

GraphicsPenItem::~GraphicsPenItem()
{
    // The texture name belongs to the viewer's GL context, so it is deleted only once that context
    // is made current.
    if (m_texture && makeViewerCurrent()) {
        if (glIsTexture(m_texture))
            glDeleteTextures(1, &m_texture);
        doneViewerCurrent();
    }
    // The painter goes before the image it paints on.
    m_painter.reset();
    m_image.reset();
}

void GraphicsPenItem::releaseTexture(bool contextCurrent)
{
    if (m_texture && contextCurrent)
        glDeleteTextures(1, &m_texture);
    m_texture = 0;
    m_textureSize = QSize();
}

void GraphicsPenItem::setPressureEnabled(bool enabled)
{
    g_pressureEnabled = enabled;
}

bool GraphicsPenItem::isPressureEnabled()
{
    return g_pressureEnabled;
}

void GraphicsPenItem::setPenMode(bool pen)
{
    m_penMode = pen;
}

void GraphicsPenItem::onWidgetShow(bool shown)
{
    if (shown) {
        createImage();
        render();
    } else {
        // When hidden, the image and painter go, but the strokes stay for the replay when the
        // widget is shown again.
        m_painter.reset();
        m_image.reset();
    }
}

void GraphicsPenItem::createImage()
{
    if (!m_viewer)
        return;
    m_painter.reset();
    // RGBA8888 keeps the bytes in the order that uploadDirty gives GL as GL_RGBA with unsigned
    // bytes.
    m_image = std::make_unique<QImage>(m_viewer->size(), QImage::Format_RGBA8888);
    m_image->fill(Qt::transparent);
    m_painter = std::make_unique<QPainter>(m_image.get());
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_pen = QPen(QColor(48, 108, 0, 255), 2.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    m_painter->setPen(m_pen);
}

void GraphicsPenItem::render()
{
    if (!m_image || !m_painter)
        return;
    m_image->fill(Qt::transparent);
    // Each segment a-b uses b's width, so a stroke of one point draws nothing; eraser strokes
    // clear pixels instead of painting.
    auto replay = [this](const Stroke &stroke) {
        for (int i = 1; i < stroke.points.size(); ++i) {
            const StrokePoint &a = stroke.points.at(i - 1);
            const StrokePoint &b = stroke.points.at(i);
            if (stroke.isPen) {
                m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                m_pen.setColor(stroke.color);
                m_pen.setWidthF(b.width);
                m_painter->setPen(m_pen);
            } else {
                m_painter->setCompositionMode(QPainter::CompositionMode_Clear);
                m_eraserPen.setWidthF(std::trunc(b.width));
                m_painter->setPen(m_eraserPen);
            }
            m_painter->drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
        }
    };
    for (const Stroke &stroke : qAsConst(m_done))
        replay(stroke);
    if (!m_current.ended)
        replay(m_current);
    // The whole image changed, so the next paint uploads all of it.
    m_dirty = m_image->rect();
}

void GraphicsPenItem::undo()
{
    if (m_done.isEmpty())
        return;
    // Whole strokes move between the done and undone lists, and everything is drawn again.
    m_undone.append(m_done.takeLast());
    render();
    update();
}

void GraphicsPenItem::redo()
{
    if (m_undone.isEmpty())
        return;
    m_done.append(m_undone.takeLast());
    render();
    update();
}

void GraphicsPenItem::cancelStroke()
{
    if (m_current.ended)
        return;
    m_current = Stroke();
    m_current.ended = true;
    m_last = NoPoint;
    render(); // what the stroke drew (or erased) so far goes too
    update();
}

void GraphicsPenItem::clear()
{
    // the strokes go even when the canvas was never shown
    m_done.clear();
    m_undone.clear();
    m_current = Stroke();
    m_current.ended = true;
    if (m_image) {
        m_image->fill(Qt::transparent);
        m_dirty = m_image->rect();
    }
    update();
}

bool GraphicsPenItem::toolActive() const
{
    if (!m_viewer)
        return false;
    const int mode = m_viewer->mode();
    return mode == OpenGLViewer::Pen || mode == OpenGLViewer::Eraser;
}

void GraphicsPenItem::drawSegment(const QPointF &a, const QPointF &b)
{
    if (m_painter)
        m_painter->drawLine(a, b);
    markDirty(a, b);
}

void GraphicsPenItem::markDirty(const QPointF &a, const QPointF &b)
{
    if (!m_image)
        return;
    // A margin of 30 pixels covers the pen width: a=(100,50), b=(140,20) gives x0=70, y0 clamped
    // to 0, w=100, h=90, then the rectangle is cut to the image.
    int x0 = int(std::trunc(std::min(a.x(), b.x()) - 30));
    int y0 = int(std::trunc(std::min(a.y(), b.y()) - 30));
    if (x0 < 1)
        x0 = 0;
    if (y0 < 1)
        y0 = 0;
    const int w = int(std::trunc(std::fabs(b.x() - a.x()) + 60));
    const int h = int(std::trunc(std::fabs(b.y() - a.y()) + 60));
    const QRect rect = QRect(x0, y0, w, h).intersected(m_image->rect());
    // Dirty areas add up until uploadDirty sends them and resets the rectangle.
    m_dirty = m_dirty.united(rect);
}

void GraphicsPenItem::startStroke(const QPointF &pos, float width, bool isPen)
{
    m_current = Stroke();
    // The colour is fixed when the stroke starts.
    m_current.color = m_viewer ? m_viewer->currentColor() : QColor(Qt::black);
    m_current.isPen = isPen;
    m_current.points.append({pos.x(), pos.y(), width});
    m_current.ended = false;
    // A new stroke empties the redo list.
    m_undone.clear();
}

void GraphicsPenItem::endStroke()
{
    // Only a running stroke with points is stored; ending it twice stores nothing more.
    if (!m_current.ended && !m_current.points.isEmpty())
        m_done.append(m_current);
    m_current.ended = true;
    m_undone.clear();
}

void GraphicsPenItem::mousePressEvent(QMouseEvent *event)
{
    if (!toolActive())
        return;
    // With pressure on, the pen follows tablet events only.
    if (m_penMode && g_pressureEnabled)
        return;
    m_last = event->localPos();
    const float width = m_penMode ? m_lineWidth * 1.25f : float(m_eraserPen.widthF());
    startStroke(m_last, width, m_penMode);
}

void GraphicsPenItem::mouseMoveEvent(QMouseEvent *event)
{
    if (!toolActive())
        return;
    const QPointF pos = event->localPos();
    if (!m_penMode) {
        // The eraser is ten times the line width, so a line width of 2 erases 20 pixels wide.
        m_eraserPen.setWidthF(m_lineWidth * 10);
        if (m_painter) {
            m_painter->setPen(m_eraserPen);
            m_painter->setCompositionMode(QPainter::CompositionMode_Clear);
        }
        drawSegment(m_last, pos);
        m_current.points.append({pos.x(), pos.y(), float(m_eraserPen.widthF())});
    } else {
        if (g_pressureEnabled)
            return;
        m_pen.setWidthF(m_lineWidth * 1.25);
        // m_viewer is non-null here because toolActive returned true.
        m_pen.setColor(m_viewer->currentColor());
        if (m_painter) {
            m_painter->setPen(m_pen);
            m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        if (!isNoPoint(m_last))
            drawSegment(m_last, pos);
        m_current.points.append({pos.x(), pos.y(), float(m_pen.widthF())});
    }
    update();
    m_last = pos;
}

void GraphicsPenItem::mouseReleaseEvent(QMouseEvent *)
{
    if (!toolActive())
        return;
    if (m_penMode && g_pressureEnabled)
        return;
    if (!m_penMode)
        m_last = NoPoint;
    endStroke();
}

void GraphicsPenItem::tabletEvent(QTabletEvent *event)
{
    if (!toolActive() || !m_penMode || !g_pressureEnabled)
        return;
    event->accept();
    const QPointF pos = event->posF();
    // The width is the mean of the last four pressures times 2.25 times the line width: pressures
    // 0.2, 0.4, 0.6, 0.8 with line width 2 give 0.5 x 2 x 2.25 = 2.25.
    auto widthFromPressure = [this, event]() {
        m_pressures.append(float(event->pressure()));
        while (m_pressures.size() > 4)
            m_pressures.removeFirst();
        float sum = 0;
        for (float p : qAsConst(m_pressures))
            sum += p;
        return sum / m_pressures.size() * m_lineWidth * 2.25f;
    };
    switch (event->type()) {
    case QEvent::TabletPress: {
        m_last = pos;
        m_positions.append(pos);
        // The press pressure goes in here and again inside widthFromPressure, so it counts twice
        // at the stroke's start.
        m_pressures.append(float(event->pressure()));
        const float width = widthFromPressure();
        startStroke(pos, width, true);
        break;
    }
    case QEvent::TabletMove: {
        const float width = widthFromPressure();
        m_pen.setWidthF(width);
        m_pen.setColor(m_viewer->currentColor());
        if (m_painter) {
            m_painter->setPen(m_pen);
            m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        m_positions.append(pos);
        // Each drawn point is the mean of the last two positions: (10,10) and (14,18) give
        // (12,14).
        while (m_positions.size() > 2)
            m_positions.removeFirst();
        QPointF smooth;
        for (const QPointF &p : qAsConst(m_positions))
            smooth += p;
        smooth /= m_positions.size();
        if (!isNoPoint(m_last))
            drawSegment(m_last, smooth);
        m_current.points.append({smooth.x(), smooth.y(), width});
        update();
        m_last = smooth;
        break;
    }
    case QEvent::TabletRelease:
        endStroke();
        // Both histories are emptied so the next stroke starts unsmoothed.
        m_pressures.clear();
        m_positions.clear();
        break;
    default:
        break;
    }
}

void GraphicsPenItem::uploadDirty()
{
    if (!m_image || m_dirty.isEmpty())
        return;
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Setting the row length to the image width makes the skip values index the full image, so
    // only the dirty rectangle is sent.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, m_image->width());
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, m_dirty.x());
    glPixelStorei(GL_UNPACK_SKIP_ROWS, m_dirty.y());
    glTexSubImage2D(GL_TEXTURE_2D, 0, m_dirty.x(), m_dirty.y(), m_dirty.width(), m_dirty.height(),
                    GL_RGBA, GL_UNSIGNED_BYTE, m_image->constBits());
    // The unpack settings go back to their defaults so that later texture uploads read whole
    // images.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    m_dirty = QRect();
}

void GraphicsPenItem::paint()
{
    if (!m_viewer)
        return;
    const QSize size = m_viewer->size();
    if (size.isEmpty())
        return;
    // a canvas of a new size gets a new image with every stroke replayed
    if (m_image && m_image->size() != size) {
        createImage();
        render();
    }
    // A texture of the old size is replaced by one of the new size.
    if (m_texture && m_textureSize != size) {
        glDeleteTextures(1, &m_texture);
        m_texture = 0;
    }
    if (!m_texture) {
        QImage blank;
        if (!m_image) {
            blank = QImage(size, QImage::Format_RGBA8888);
            blank.fill(Qt::transparent);
        }
        m_texture = EditorGL::createTexture(size, (m_image ? *m_image : blank).constBits());
        m_textureSize = size;
        // A new texture starts from the whole image (or a transparent one), so no dirty area is
        // pending.
        m_dirty = QRect();
    }
    uploadDirty();
    EditorGL::drawTexture(m_texture, 0, size.height(), size.width(), 0);
}
