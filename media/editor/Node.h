#ifndef NODE_H
#define NODE_H

#include <QColor>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>

class OpenGLViewer;
class GraphicsHandgripItem;
class QKeyEvent;
class QMouseEvent;
class QTabletEvent;

// Base of everything drawn on the canvas: shape items, pictures, grips and
// the layer roots. Coordinates are canvas pixels with y growing upwards and
// the origin at the bottom-left pixel of the viewer.
class Node : public QObject
{
    Q_OBJECT
public:
    // What a node is to the canvas's clearing and deleting, one bit each;
    // the node type (the "nodetype" property) holds them.
    enum Kind {
        // what the teacher drew or inserted: every node unless told otherwise
        Drawing = 1,
        // a picture inserted as the page's background
        Background = 2,
        // spared by deleting the selection and by clearing the drawing
        Kept = 4,
        // every kind, with the one bit still unused
        AllKinds = 0xF,
    };
    Q_DECLARE_FLAGS(Kinds, Kind)
    Q_FLAG(Kinds)

    explicit Node(OpenGLViewer *viewer, QObject *parent = nullptr);
    ~Node() override;

    virtual void paint();
    virtual void setSelected(bool selected);
    virtual void dragTo(const QPoint &point);
    virtual QList<Node *> handgrips();
    virtual bool isBusy();
    virtual void mouseDoubleClickEvent(QMouseEvent *event);
    virtual void mouseMoveEvent(QMouseEvent *event);
    virtual void mousePressEvent(QMouseEvent *event);
    virtual void mouseReleaseEvent(QMouseEvent *event);
    virtual void keyPressEvent(QKeyEvent *event);
    virtual void tabletEvent(QTabletEvent *event);
    virtual void selectedChanged(bool selected);
    virtual float rotation() const;
    virtual QPoint position() const;
    virtual bool isInsideRect(const QPoint &p1, const QPoint &p2);
    virtual bool contains(const QPoint &point);

    void addChild(Node *child);
    void removeChild(Node *child);
    const QList<Node *> &children() const { return m_children; }
    // the children selected now, in the children's order (topmost last):
    // kept as they are selected, so that finding them costs the selection,
    // not every child
    const QList<Node *> &selectedChildren() const { return m_selectedChildren; }
    void update();

    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    bool isSelected() const { return m_selected; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isSelectable() const { return m_selectable; }

    void setForeColor(const QColor &color);
    QColor foreColor() const { return m_foreColor; }
    void setBackColor(const QColor &color);
    QColor backColor() const { return m_backColor; }
    void setDashStyle(int style);
    quint16 dashPattern() const { return m_dashPattern; }
    void setFillStyle(int style);
    int fillStyle() const { return m_fillStyle; }
    void setLineWidth(int width);
    int lineWidth() const { return m_lineWidth; }
    void setAnchor(float x, float y);
    QPointF anchor() const { return QPointF(m_anchorX, m_anchorY); }
    void setLocation(float x, float y);
    QPointF location() const { return QPointF(m_locationX, m_locationY); }
    void setRotation(float degrees);
    void setPosition(const QPoint &point);
    // the node's kind (Kind, as a number); a missing or unreadable type is Drawing
    void setNodeType(int type);
    int nodeType() const;

    OpenGLViewer *viewer() const { return m_viewer; }
    void setViewer(OpenGLViewer *viewer) { m_viewer = viewer; }

    // shared geometry
    QPoint mapToCanvas(const QPoint &widgetPoint) const;
    QPoint mapToWidget(const QPoint &canvasPoint) const;
    static QPoint rotatePoint(const QPoint &p, const QPoint &centre, float degrees);
    static float angleOf(const QPoint &p, const QPoint &centre);
    bool containsRotated(const QPainterPath &path, const QPoint &point) const;
    static bool gripsInsideRect(const QList<GraphicsHandgripItem *> &grips, const QPoint &p1,
                                const QPoint &p2);
    static void drawGripOutline(const QList<GraphicsHandgripItem *> &grips);

signals:
    void itemSelected(bool selected);

protected:
    // as addChild, without telling the canvas: for a child that changes
    // nothing drawn (a hidden grip)
    void addChildQuietly(Node *child);
    // alpha of the fill for the node's fill style: 0, 0.5 or 1
    float fillAlpha() const;
    bool hasFill() const;
    // the drawing state shared by the outline items
    void beginOutlineState() const;
    void endOutlineState() const;
    void fillColor() const;
    void strokeColor() const;
    // makes the viewer's GL context current when it has one
    bool makeViewerCurrent() const;
    // a change of the look: repaint, quietly without a viewer
    void touch();
    void doneViewerCurrent() const;

    float m_anchorX = 0;
    float m_anchorY = 0;
    float m_locationX = 0;
    float m_locationY = 0;
    OpenGLViewer *m_viewer = nullptr;
    QList<Node *> m_children;
    bool m_visible = true;
    bool m_state = false;  // items: created / finished
    bool m_selected = false;
    float m_rotation = 0;
    QPoint m_position;
    QColor m_foreColor = QColor(0, 0, 255, 255);
    QColor m_backColor = QColor(0, 0, 0, 0);
    int m_itemInt = -1;
    bool m_selectable = true;
    float m_ratio = 1.0f;
    int m_itemInt2 = 0;
    int m_fillStyle = 0;
    int m_lineWidth = 2;
    quint16 m_dashPattern = 0xFFFF;

private:
    void childSelectionChanged(Node *child, bool selected);

    // the node whose children hold this one (set by addChild), and the
    // place it was added at there: children are only ever added on top, so
    // the places rise with the children's order
    Node *m_container = nullptr;
    quint64 m_place = 0;
    quint64 m_nextPlace = 0;
    QList<Node *> m_selectedChildren;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Node::Kinds)

#endif // NODE_H
