// The canvas's input: the mouse, tablet and keys that make, select, drag
// and delete items and draw pen strokes.
#include "OpenGLViewer.h"

#include "GraphicsArrowItem.h"
#include "GraphicsEllipse.h"
#include "GraphicsLineItem.h"
#include "GraphicsParallelogramItem.h"
#include "GraphicsPenItem.h"
#include "GraphicsPolyLineItem.h"
#include "GraphicsPolygonItem.h"
#include "GraphicsRectItem.h"
#include "GraphicsSvgItem.h"
#include "GraphicsTextItem.h"
#include "GraphicsTriangle.h"
#include "OpenGLScene.h"
#include "SampleTextEdit.h"
#include "ToastForm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSvgRenderer>
#include <QTabletEvent>

namespace {
// Enter on the canvas: the chosen shape or text box is placed in the middle
// of the page as a short drag there places it (the keyboard has no point to
// start from). Strokes and the tools of many clicks are left to the mouse.
bool placedByKeyboard(int mode)
{
    switch (mode) {
    case OpenGLViewer::Rectangle:
    case OpenGLViewer::Triangle:
    case OpenGLViewer::Ellipse:
    case OpenGLViewer::Parallelogram:
    case OpenGLViewer::Line:
    case OpenGLViewer::Text:
    case OpenGLViewer::Arrow: return true;
    default: return false;
    }
}

void dragAcross(QWidget *canvas)
{
    const QPoint centre = canvas->rect().center();
    const QPoint from = centre - QPoint(60, 40);
    const QPoint to = centre + QPoint(60, 40);
    QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &release);
}
} // namespace

Node *OpenGLViewer::createItem(ViewToolMode mode)
{
    switch (mode) {
    case Rectangle: return new GraphicsRectItem(this, this);
    case Triangle: return new GraphicsTriangle(this, this);
    case Ellipse: return new GraphicsEllipse(this, this);
    case Parallelogram: return new GraphicsParallelogramItem(this, this);
    case Line: return new GraphicsLineItem(this, this);
    case Text: return new GraphicsTextItem(this, this);
    case Polygon: return new GraphicsPolygonItem(this, this);
    case PolyLine: return new GraphicsPolyLineItem(this, this);
    case Arrow: return new GraphicsArrowItem(this, this);
    case SvgStamp: {
        const QString path = property("svg_path").toString();
        if (!QSvgRenderer(path).isValid()) {
            qWarning() << "OpenGLViewer: unreadable stamp" << path;
            ToastForm::showToast(this, tr("无法读取图章：%1").arg(QFileInfo(path).fileName()));
            return nullptr;
        }
        auto *stamp = new GraphicsSvgItem(this, this);
        stamp->setFileName(path);
        return stamp;
    }
    default: return nullptr;
    }
}

void OpenGLViewer::styleItem(Node *item) const
{
    item->setForeColor(m_currentColor);
    item->setBackColor(m_backColor);
    item->setFillStyle(m_fillType);
    item->setLineWidth(m_lineWidth);
    item->setDashStyle(m_dashStyle);
}

void OpenGLViewer::mousePressEvent(QMouseEvent *event)
{
    // the layers use the accepted flag to tell who took the press; the canvas
    // itself takes every mouse event, so none reaches the window around it
    // (a frameless panel would be dragged along with the stroke)
    event->ignore();
    m_pressed = true;
    m_dragCancelled = false;
    m_making = nullptr;
    m_pressMode = m_mode;
    m_dragShapes.clear();
    routePress(event);
    if (!m_making && m_pressMode != Pen && m_pressMode != Eraser)
        keepDragShapes();
    event->accept();
}

void OpenGLViewer::routePress(QMouseEvent *event)
{
    if (m_mode == Pen || m_mode == Eraser) {
        showCursor(m_mode == Pen ? m_penCursor : m_eraserCursor);
        styleItem(m_penItem);
        m_penItem->setPenMode(m_mode == Pen);
        layer(PenLayer)->mousePressEvent(event);
        return;
    }
    if (m_mode != Select) {
        if (Node *item = createItem(m_mode)) {
            if (m_mode == SvgStamp) {
                addToLayer(item, ItemLayer);
                styleItem(item);
            } else {
                styleItem(item);
                addToLayer(item, ItemLayer);
            }
            m_making = item;
        }
    }
    m_pressPoint = m_lastPoint = toCanvas(event->pos());
    if (m_mode == Select) {
        const QList<Node *> selected = selectedItems();
        if (selected.size() > 1) {
            for (Node *item : selected) {
                if (item->contains(m_pressPoint))
                    return; // keep the group for the drag
            }
        }
    }
    if (m_mode != Line)
        setMode(Select);
    for (int i = m_layers.size() - 1; i >= 0; --i)
        m_layers.at(i)->mousePressEvent(event);
    if (!event->isAccepted())
        m_rubberBand = true;
    update();
}

void OpenGLViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragCancelled) {
        event->accept();
        return;
    }
    event->ignore();
    routeMove(event);
    event->accept();
}

void OpenGLViewer::routeMove(QMouseEvent *event)
{
    update();
    if (m_mode == Pen || m_mode == Eraser) {
        layer(PenLayer)->mouseMoveEvent(event);
        return;
    }
    const QList<Node *> grips = layer(ItemLayer)->handgrips();
    if (!grips.isEmpty()) {
        grips.first()->mouseMoveEvent(event);
        if (event->isAccepted())
            return;
    }
    const QPoint p = toCanvas(event->pos());
    for (Node *item : selectedItems())
        item->dragTo(p);
    m_lastPoint = p;
}

void OpenGLViewer::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    m_making = nullptr;
    m_dragShapes.clear();
    if (m_dragCancelled) {
        m_dragCancelled = false;
        event->accept();
        return;
    }
    if (m_rubberBand) {
        for (OpenGLScene *scene : qAsConst(m_layers))
            scene->selectInRect(m_pressPoint, m_lastPoint);
        m_rubberBand = false;
        update();
    }
    event->ignore();
    routeRelease(event);
    event->accept();
}

void OpenGLViewer::routeRelease(QMouseEvent *event)
{
    if (m_mode == Pen || m_mode == Eraser) {
        layer(PenLayer)->mouseReleaseEvent(event);
        return;
    }
    const QList<Node *> grips = layer(ItemLayer)->handgrips();
    if (!grips.isEmpty()) {
        grips.first()->mouseReleaseEvent(event);
        if (event->isAccepted())
            return;
    }
    for (Node *item : selectedItems())
        item->mouseReleaseEvent(event);
}

bool OpenGLViewer::cancelDrag()
{
    if (!m_pressed || m_dragCancelled)
        return false;
    m_dragCancelled = true;
    m_rubberBand = false;
    if (m_pressMode == Pen || m_pressMode == Eraser) {
        m_penItem->cancelStroke();
        emit historyChanged();
    } else if (Node *item = m_making.data()) {
        // the shape goes, and its tool stays chosen for the next one
        m_making = nullptr;
        if (textBoxItem() && textBoxItem() == item)
            closeTextBox(textBoxItem(), false);
        layer(ItemLayer)->removeChild(item);
        item->deleteLater();
        setMode(m_pressMode);
    } else {
        // the items moved, reshaped or turned go back as they were, still
        // selected; the press on them (or on a grip) is over
        for (const DragShape &start : qAsConst(m_dragShapes)) {
            if (start.item) {
                start.item->letGo();
                start.item->restoreShape(start.shape);
            }
        }
    }
    m_dragShapes.clear();
    update();
    return true;
}

void OpenGLViewer::keepDragShapes()
{
    for (Node *node : selectedItems()) {
        if (auto *item = qobject_cast<GraphicsGripItem *>(node))
            m_dragShapes.append({item, item->shape()});
    }
}

void OpenGLViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    for (int i = m_layers.size() - 1; i >= 0; --i)
        m_layers.at(i)->mouseDoubleClickEvent(event);
    event->accept();
}

void OpenGLViewer::tabletEvent(QTabletEvent *event)
{
    m_pressureSamples.append(float(event->pressure()));
    while (m_pressureSamples.size() > 4)
        m_pressureSamples.removeFirst();
    float sum = 0;
    for (float p : qAsConst(m_pressureSamples))
        sum += p;
    m_pressure = sum / m_pressureSamples.size();
    if (m_penItem)
        m_penItem->tabletEvent(event);
    QOpenGLWidget::tabletEvent(event);
}

bool OpenGLViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Esc in the middle of a drag cancels what the drag makes, and only
        // that: it does not go on to the panel (which would ask to close)
        if (key->key() == Qt::Key_Escape && cancelDrag())
            return true;
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && textBoxItem() && textBox()
            && textBox()->isVisible()) {
            // Esc from the text box (which leaves it to us) ends the text's
            // editing keeping what was typed, as a click beside it does, and
            // the canvas takes the keyboard back; it does not go on to the
            // panel, where it would ask to close the answer
            closeTextBox(textBoxItem());
            setFocus(Qt::OtherFocusReason);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && placedByKeyboard(m_mode)) {
            dragAcross(this);
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            OpenGLScene *items = layer(ItemLayer);
            for (Node *item : items->selectedItems()) {
                items->removeChild(item);
                item->deleteLater();
            }
        }
        m_modifiers = key->modifiers();
        if (m_modifiers & Qt::ControlModifier) {
            if (key->key() == Qt::Key_Z)
                undo();
            else if (key->key() == Qt::Key_Y)
                redo();
        }
        for (Node *item : selectedItems())
            item->keyPressEvent(key);
    } else if (watched == this && event->type() == QEvent::KeyRelease) {
        // every key the text box leaves comes here: nothing is written out
        // for it (a debug line formats its modifiers even when not shown)
        m_modifiers = static_cast<QKeyEvent *>(event)->modifiers();
    }
    return QOpenGLWidget::eventFilter(watched, event);
}
