#ifndef OPENGLSCENE_H
#define OPENGLSCENE_H

#include "Node.h"

// One layer of the canvas: a root node whose children are the items.
class OpenGLScene : public Node
{
    Q_OBJECT
public:
    explicit OpenGLScene(OpenGLViewer *viewer, QObject *parent = nullptr);

    void paint() override;
    QList<Node *> handgrips() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;

    virtual void selectInRect(const QPoint &p1, const QPoint &p2);

    // the selected items, bottom first
    QList<Node *> selectedItems() const;
    // paints the visible children [from, to); the GL pipeline is flushed
    // every few items, since a software GL keeps every draw of a frame (tens
    // of kilobytes each) until the frame is flushed
    void paintRange(int from, int to);
    static const int ItemsPerFlush = 32;
    int childCount() const { return m_children.size(); }
    // removes and deletes (later) every child whose node type shares a bit with kinds
    void removeByType(Node::Kinds kinds);
};

#endif // OPENGLSCENE_H
