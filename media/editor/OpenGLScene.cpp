/*
 * One layer of the canvas as a Node whose children are its items, painted in list order so the
 * last child lands on top. Grips and selection come only from the selected children. The mouse and
 * tablet handlers pass straight on to Node.
 */
#include "OpenGLScene.h"

#include <QDebug>

#include <GL/gl.h>

#include <algorithm>

OpenGLScene::OpenGLScene(OpenGLViewer *viewer, QObject *parent)
    : Node(viewer, parent)
{
}

void OpenGLScene::paint()
{
    paintRange(0, m_children.size());
}

void OpenGLScene::paintRange(int from, int to)
{
    int drawn = 0;
    // A negative from starts at 0 and a too-large to stops at the last child, so paintRange(-5,
    // 100) on 10 children paints all 10. Only visible children count towards the flush, so it
    // follows the 32nd, 64th and later painted item.
    for (int i = std::max(from, 0); i < to && i < m_children.size(); ++i) {
        Node *child = m_children.at(i);
        if (!child->isVisible())
            continue;
        child->paint();
        if (++drawn % ItemsPerFlush == 0)
            glFlush();
    }
}

QList<Node *> OpenGLScene::handgrips()
{
    // only a selected item shows grips to press
    QList<Node *> grips;
    for (Node *child : selectedChildren())
        grips += child->handgrips();
    return grips;
}

void OpenGLScene::mouseDoubleClickEvent(QMouseEvent *event)
{
    qDebug() << "OpenGLScene::mouseDoubleClickEvent";
    Node::mouseDoubleClickEvent(event);
}

void OpenGLScene::mouseMoveEvent(QMouseEvent *event)
{
    Node::mouseMoveEvent(event);
}

void OpenGLScene::mousePressEvent(QMouseEvent *event)
{
    Node::mousePressEvent(event);
}

void OpenGLScene::mouseReleaseEvent(QMouseEvent *event)
{
    Node::mouseReleaseEvent(event);
}

void OpenGLScene::tabletEvent(QTabletEvent *event)
{
    Node::tabletEvent(event);
}

void OpenGLScene::selectInRect(const QPoint &p1, const QPoint &p2)
{
    // snapshot: deselecting an open polygon may remove it from the layer
    const QList<Node *> list = m_children;
    for (Node *child : list)
        child->setSelected(child->isInsideRect(p1, p2));
}

QList<Node *> OpenGLScene::selectedItems() const
{
    return selectedChildren();
}

void OpenGLScene::removeByType(Node::Kinds kinds)
{
    // The matches are collected first, so removeChild never changes m_children while it is being
    // walked.
    QList<Node *> doomed;
    for (Node *child : qAsConst(m_children)) {
        if (child->nodeType() & int(kinds))
            doomed.append(child);
    }
    for (Node *child : qAsConst(doomed)) {
        removeChild(child);
        child->deleteLater();
    }
}
