#include "OpenGLScene.h"

#include <QDebug>

OpenGLScene::OpenGLScene(OpenGLViewer *viewer, QObject *parent)
    : Node(viewer, parent)
{
}

void OpenGLScene::paint()
{
    Node::paint();
}

QList<Node *> OpenGLScene::handgrips()
{
    QList<Node *> grips;
    for (Node *child : qAsConst(m_children)) {
        if (child->isSelected())
            grips += child->handgrips();
    }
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
    QList<Node *> items;
    for (Node *child : qAsConst(m_children)) {
        if (child->isSelected())
            items.append(child);
    }
    return items;
}

void OpenGLScene::removeByType(int mask)
{
    QList<Node *> doomed;
    for (Node *child : qAsConst(m_children)) {
        if (child->nodeType() & mask)
            doomed.append(child);
    }
    for (Node *child : qAsConst(doomed)) {
        removeChild(child);
        child->deleteLater();
    }
}
