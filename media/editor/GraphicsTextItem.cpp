/*
 * Ties a text box item on the canvas to the viewer's single floating text editor. Creating the
 * item opens the editor for it. While the editor edits this item, it hands back the text area's
 * canvas rectangle (onGeoChanged) and a picture of the text (onGrabChanged), which becomes a
 * texture child pinned at P1. Grip moves, drags and setShapePoints keep that texture, and the
 * editor when it is on this item, in step with the box. Deselecting, a press off the grips of a
 * finished item, or destruction closes the editor; a double-click on the selected item reopens it.
 */
#include "GraphicsTextItem.h"

#include "GraphicsTexture2DItem.h"
#include "OpenGLViewer.h"
#include "SampleTextEdit.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include <GL/gl.h>

#include <cmath>

// The document is a QObject child of the item, so it is deleted with it.
GraphicsTextItem::GraphicsTextItem(OpenGLViewer *viewer, QObject *parent)
    : GraphicsBoxItem(viewer, parent, false)
    , m_document(new QTextDocument(this))
{
    SampleTextEdit *box = openBox();
    // Without a viewer or an editor the item simply has none and is not refocused.
    if (!box)
        return;
    // once more when the press that placed the item is over: the box then
    // has the keyboard whatever took it meanwhile
    m_viewer->refocusTextBoxSoon(this);
}

GraphicsTextItem::~GraphicsTextItem()
{
    if (m_viewer)
        m_viewer->closeTextBox(this, false);
}

SampleTextEdit *GraphicsTextItem::textBox() const
{
    return m_viewer ? m_viewer->textBox() : nullptr;
}

bool GraphicsTextItem::boxOpen() const
{
    // True only while the viewer's editor exists, belongs to this item and is visible.
    return m_viewer && m_viewer->textBoxItem() == this && m_viewer->textBox()
           && !m_viewer->textBox()->isHidden();
}

SampleTextEdit *GraphicsTextItem::openBox()
{
    if (!m_viewer)
        return nullptr;
    SampleTextEdit *box = m_viewer->openTextBox(this);
    if (!box)
        return nullptr;
    box->show();
    box->raise();
    box->setFocus(Qt::OtherFocusReason);
    return box;
}

void GraphicsTextItem::closeBox()
{
    if (m_viewer)
        m_viewer->closeTextBox(this);
}

void GraphicsTextItem::setColor(const QColor &color)
{
    setForeColor(color);
}

void GraphicsTextItem::onTextChange()
{
    // Each text change applies the item's font to the editor again, but only while the editor is
    // this item's.
    if (m_viewer && m_viewer->textBoxItem() == this && m_viewer->textBox())
        m_viewer->textBox()->setFont(m_font);
}

void GraphicsTextItem::onEditFinished()
{
    // Ends editing: the editor loses focus and m_editing turns false, but the editor is not hidden
    // here.
    if (m_viewer && m_viewer->textBoxItem() == this && m_viewer->textBox())
        m_viewer->textBox()->clearFocus();
    m_editing = false;
    update();
}

void GraphicsTextItem::onEditSizeChanged(const QPoint &) {}

void GraphicsTextItem::onGeoChanged(const QRect &rect)
{
    // The editor's rectangle is in widget coordinates; its top-left and bottom-right, mapped to
    // the canvas, become P1 and P2.
    const QPoint p1 = mapToCanvas(rect.topLeft());
    const QPoint p2 = mapToCanvas(rect.bottomRight());
    m_x1 = p1.x();
    m_y1 = p1.y();
    m_x2 = p2.x();
    m_y2 = p2.y();
    relayout();
}

void GraphicsTextItem::onGrabChanged(const QImage &image)
{
    if (!m_texture) {
        m_texture = new GraphicsTexture2DItem(m_viewer, this);
        // the text is kept as its document: its picture is drawn again from
        // it when needed, not kept beside the texture
        m_texture->setRedraw([this]() { return drawText(); });
        addChild(m_texture);
    }
    // With y growing upward in the texture's placement, anchor (0, 1) makes P1 the picture's
    // top-left: a 40×20 picture at P1 (10, 100) covers x 10..50, y 80..100.
    m_texture->setAnchor(0, 1.0f);
    m_texture->setLocation(m_x1, m_y1);
    m_texture->setImage(image);
    relayout();
}

QImage GraphicsTextItem::drawText() const
{
    // as the text box shows it: the document from the text area's top-left
    // corner, on a clear ground
    const QSize area(std::abs(m_x1 - m_x2) + 1, std::abs(m_y1 - m_y2) + 1);
    // The area counts both corners: x from 10 to 50 gives 41 pixels.
    QImage image(area, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_document->drawContents(&painter, QRectF(QPointF(0, 0), QSizeF(area)));
    }
    // The trimmed picture may differ in size from the last grab; the texture item's upload places
    // it again when it does.
    return SampleTextEdit::trimmed(image);
}

void GraphicsTextItem::startShape(const QPoint &point)
{
    GraphicsBoxItem::startShape(point);
    // m_position takes the press point, and an editor already on this item moves its text there.
    m_position = point;
    if (m_viewer && m_viewer->textBoxItem() == this && m_viewer->textBox())
        m_viewer->textBox()->moveTextTo(mapToWidget(point));
}

void GraphicsTextItem::shapeTo(const QPoint &point)
{
    // Dragging out a text box only records the far corner here; unlike startShape, the base class
    // is not called.
    m_x2 = point.x();
    m_y2 = point.y();
}

void GraphicsTextItem::moveBy(const QPoint &delta)
{
    GraphicsBoxItem::moveBy(delta);
    // The texture follows P1 after a move; the editor is not moved here.
    if (m_texture)
        m_texture->setLocation(m_x1, m_y1);
}

void GraphicsTextItem::setShapePoints(const QList<QPoint> &points)
{
    GraphicsBoxItem::setShapePoints(points);
    if (m_texture)
        m_texture->setLocation(m_x1, m_y1);
    if (m_viewer && m_viewer->textBoxItem() == this && m_viewer->textBox()) {
        SampleTextEdit *box = m_viewer->textBox();
        // The editor goes to P1 and takes the same size as drawText, counting both corners.
        box->moveTextTo(mapToWidget(p1()));
        box->setEditSize(std::abs(m_x1 - m_x2) + 1, std::abs(m_y1 - m_y2) + 1);
    }
}

void GraphicsTextItem::mousePressEvent(QMouseEvent *event)
{
    if (m_state) {
        Node::mousePressEvent(event); // the grips first
        if (event->isAccepted())
            return;
        // A press that no grip of the finished item took closes the editor before the base class
        // handles selection.
        closeBox();
    }
    GraphicsBoxItem::mousePressEvent(event);
}

void GraphicsTextItem::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = mapToCanvas(event->pos());
    // Only a double-click inside the selected item's hit path reopens editing; anything else is
    // ignored and passed on.
    if (m_selected && m_hitPath.contains(QPointF(p))) {
        m_editing = true;
        if (SampleTextEdit *box = openBox())
            box->moveTextTo(mapToWidget(p1()));
        event->accept();
        update();
        return;
    }
    event->ignore();
}

void GraphicsTextItem::gripMoved(int index, const QPoint &p)
{
    // With y1 the larger y, grips go round from the top-left: 0 top-left, 2 bottom-left, 4
    // bottom-right, 6 top-right, the odd ones the side midpoints between them; any other index
    // changes nothing.
    switch (index) {
    case 0: m_x1 = p.x(); m_y1 = p.y(); break;
    case 1: m_x1 = p.x(); break;
    case 2: m_x1 = p.x(); m_y2 = p.y(); break;
    case 3: m_y2 = p.y(); break;
    case 4: m_x2 = p.x(); m_y2 = p.y(); break;
    case 5: m_x2 = p.x(); break;
    case 6: m_x2 = p.x(); m_y1 = p.y(); break;
    case 7: m_y1 = p.y(); break;
    default: return;
    }
    // the box keeps at least 10 x 10: the coordinate just set stops at the limit
    const bool setX1 = index <= 2, setX2 = index >= 4 && index <= 6;
    const bool setY1 = index == 0 || index == 1 || index == 6 || index == 7;
    const bool setY2 = index >= 2 && index <= 4;
    // Example: grip 0 dragged to x 95 with m_x2 at 100 stops m_x1 at 90; grip 7 dragged to y 15
    // with m_y2 at 20 stops m_y1 at 30.
    if (setX1 && m_x1 > m_x2 - 10)
        m_x1 = m_x2 - 10;
    if (setX2 && m_x2 < m_x1 + 10)
        m_x2 = m_x1 + 10;
    if (setY1 && m_y1 < m_y2 + 10)
        m_y1 = m_y2 + 10;
    if (setY2 && m_y2 > m_y1 - 10)
        m_y2 = m_y1 - 10;
    if (m_viewer && m_viewer->textBoxItem() == this && m_viewer->textBox()) {
        SampleTextEdit *box = m_viewer->textBox();
        box->moveTextTo(mapToWidget(p1()));
        box->setEditSize(std::abs(m_x1 - m_x2) + 1, std::abs(m_y1 - m_y2) + 1);
    }
}

void GraphicsTextItem::selectedChanged(bool selected)
{
    // Deselecting closes the editor before the base class updates the selection.
    if (!selected)
        closeBox();
    GraphicsBoxItem::selectedChanged(selected);
}

bool GraphicsTextItem::contains(const QPoint &point)
{
    return containsRotated(m_hitPath, point);
}

void GraphicsTextItem::paint()
{
    // The outline and optional fill are drawn only once both corners are off (0,0); Node::paint
    // runs either way.
    if (!p1().isNull() && !p2().isNull()) {
        drawGripOutline(m_grips);
        beginOutlineState();
        if (hasFill()) {
            fillColor();
            glBegin(GL_POLYGON);
            glVertex2i(m_x1, m_y1);
            glVertex2i(m_x1, m_y2);
            glVertex2i(m_x2, m_y2);
            glVertex2i(m_x2, m_y1);
            glVertex2i(m_x1, m_y1);
            glEnd();
        }
        endOutlineState();
    }
    Node::paint();
}
