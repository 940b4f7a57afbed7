#ifndef GRAPHICSGRIPITEM_H
#define GRAPHICSGRIPITEM_H

#include "GraphicsHandgripItem.h"

// The life cycle shared by every item that carries grips: created by a press
// and a drag, then selected, moved, reshaped through its grips, hit-tested
// against its outline and rubber-band-tested by its grips. Subclasses give
// the geometry through the protected hooks.
class GraphicsGripItem : public Node
{
    Q_OBJECT
public:
    explicit GraphicsGripItem(OpenGLViewer *viewer, QObject *parent = nullptr);

    void dragTo(const QPoint &point) override;
    QList<Node *> handgrips() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void selectedChanged(bool selected) override;
    bool isInsideRect(const QPoint &p1, const QPoint &p2) override;
    bool contains(const QPoint &point) override;

    bool isCreated() const { return m_state; }
    bool isPressed() const { return m_pressed; }
    // the grips, made when first asked for (see createGrips)
    const QList<GraphicsHandgripItem *> &grips() const;
    // whether the grips are made yet
    bool hasGrips() const { return m_grips.size() >= m_gripsToMake; }
    QPainterPath hitPath() const { return m_hitPath; }
    float ratio() const { return m_ratio; }

    // the corner that keeps the ratio r for a mouse point, seen from a fixed
    // corner; the mouse point itself when r is not a usable ratio
    static QPoint ratioCorner(const QPoint &mouse, const QPoint &fixed, float r);
    static int roundHalfUp(double v);

    // one of this item's grips dragged to point (told by the grip itself:
    // a connection for each of the eight or nine grips of every item cost
    // more than the item's own making)
    void onHandgripMoved(GraphicsHandgripItem *grip, const QPoint &point);

    // What a drag of the item or of one of its grips changes: its points,
    // its turn and the ratio it keeps. The canvas takes it as a drag starts
    // and gives it back when Esc cancels the drag.
    struct Shape {
        QList<QPoint> points;
        float rotation = 0;
        float ratio = 1;
    };
    Shape shape() const;
    void restoreShape(const Shape &shape);
    // a press on the item or on one of its grips is under way no more (the
    // drag was cancelled and its release goes nowhere)
    void letGo();

protected:
    // count grips, there only while the item is selected (or asked for
    // them): made as it is selected and given up as it is let go, so that
    // a canvas holds the grips of its selection, not eight or nine nodes
    // for every item
    void createGrips(int count);
    // the grips that createGrips put off, made now and laid out
    void makeGrips() const;
    void dropGrips();
    GraphicsHandgripItem *addGrip(const QPoint &point, bool visible);
    bool shiftHeld() const;
    void relayout();
    void paintGrips();
    void rotateAbout(const QPoint &centre, float degrees) const;
    void unrotate() const;
    // while selected: the grey stick from grip 7 to the rotation grip 8
    void drawRotationStick() const;

    // geometry hooks
    virtual void startShape(const QPoint &point) = 0;      // creation press
    virtual void shapeTo(const QPoint &point) = 0;         // creation drag
    virtual void moveBy(const QPoint &delta) = 0;          // move when created
    virtual void gripMoved(int index, const QPoint &p) = 0;
    virtual void layoutGrips() = 0;                        // centre and grips
    virtual QPainterPath buildHitPath() const = 0;
    // the points that make the shape, and the shape set from them again
    virtual QList<QPoint> shapePoints() const = 0;
    virtual void setShapePoints(const QList<QPoint> &points) = 0;
    // line-like items are left unselected after they are drawn
    virtual bool leftSelectedWhenDrawn() const { return true; }
    // items that keep a ratio store it from their corners on release
    virtual void storeRatio() {}
    // grips used by the rubber band (rotating items leave the last out)
    virtual QList<GraphicsHandgripItem *> rubberGrips() const { return m_grips; }
    QString className() const;

    QList<GraphicsHandgripItem *> m_grips;
    int m_gripsToMake = 0;
    QPainterPath m_hitPath;
    bool m_pressed = false;
    QPoint m_lastPoint;
};

#endif // GRAPHICSGRIPITEM_H
