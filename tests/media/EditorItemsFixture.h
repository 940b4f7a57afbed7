/*
 * Every case gets a new 400 x 300 viewer that is never shown, and a CanvasInput bound to it;
 * cleanup destroys both. The helpers look only at the item layer's children, in their order,
 * filtered by kind.
 */
#ifndef EDITORITEMSFIXTURE_H
#define EDITORITEMSFIXTURE_H

// Shared set-up of the drawing canvas's item tests: a fresh canvas without a
// display for every case, driven through CanvasInput, and its items found
// by kind.

#include "CanvasInput.h"
#include "GraphicsArrowItem.h"
#include "GraphicsEllipse.h"
#include "GraphicsHandgripItem.h"
#include "GraphicsImageItem.h"
#include "GraphicsLineItem.h"
#include "GraphicsParallelogramItem.h"
#include "GraphicsPenItem.h"
#include "GraphicsPolyLineItem.h"
#include "GraphicsPolygonItem.h"
#include "GraphicsRectItem.h"
#include "GraphicsTextItem.h"
#include "SampleTextEdit.h"
#include "GraphicsTexture2DItem.h"
#include "GraphicsTriangle.h"
#include "OpenGLScene.h"
#include "OpenGLViewer.h"
#include "ToastForm.h"

#include <QPainter>
#include <QSignalSpy>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

class EditorItemsFixture : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A static switch, turned off before every case, so a case that turns it on does not carry
        // it into the next.
        GraphicsPenItem::setPressureEnabled(false);
        m_viewer = std::make_unique<OpenGLViewer>();
        // This height is the one CanvasInput flips y against: canvas y 0 is widget row 300.
        m_viewer->resize(400, 300);
        m_in = std::make_unique<CanvasInput>(m_viewer.get());
    }

    void cleanup()
    {
        // The input goes first because it holds a raw pointer to the viewer.
        m_in.reset();
        m_viewer.reset();
    }

protected:
    template<class T> QList<T *> itemsOf() const
    {
        // Keeps the children's order and skips items of other kinds.
        QList<T *> list;
        for (Node *node : m_viewer->layer(OpenGLViewer::ItemLayer)->children()) {
            if (auto *item = qobject_cast<T *>(node))
                list.append(item);
        }
        return list;
    }
    int itemCount() const { return m_viewer->layer(OpenGLViewer::ItemLayer)->childCount(); }
    GraphicsRectItem *drawRect(const QPoint &from, const QPoint &to)
    {
        m_viewer->setMode(OpenGLViewer::Rectangle);
        m_in->drag(from, to);
        // The drag, eight steps, must have added at least one rectangle; calling last() on an
        // empty list is not allowed.
        return itemsOf<GraphicsRectItem>().last();
    }

    std::unique_ptr<OpenGLViewer> m_viewer;
    std::unique_ptr<CanvasInput> m_in;
};

#endif // EDITORITEMSFIXTURE_H
