#include "Node.h"

#include "GraphicsHandgripItem.h"
#include "OpenGLViewer.h"

#include <QDebug>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QVariant>

#include <GL/gl.h>

#include <cmath>

Node::Node(OpenGLViewer *viewer, QObject *parent)
    : QObject(parent)
    , m_viewer(viewer)
{
    // a node without the "nodetype" property is a drawing (nodeType()):
    // the property is set only for other kinds, not on every node and grip
    // made (a dynamic property costs each of them a block of its own)
}

Node::~Node()
{
    // the children outlive this node's part of them (QObject deletes them
    // after): they no longer report their selection here
    for (Node *child : qAsConst(m_children)) {
        if (child->m_container == this)
            child->m_container = nullptr;
    }
    m_children.clear();
    // a child deleted while its node still holds it leaves no trace there
    if (m_container) {
        m_container->m_children.removeAll(this);
        m_container->m_selectedChildren.removeAll(this);
    }
}

void Node::paint()
{
    for (Node *child : qAsConst(m_children)) {
        if (child->isVisible())
            child->paint();
    }
}

void Node::setSelected(bool selected)
{
    if (!m_selectable)
        return;
    const bool changed = m_selected != selected;
    m_selected = selected;
    if (changed && m_container)
        m_container->childSelectionChanged(this, selected);
    selectedChanged(selected);
    // a still item is drawn from a picture: one that was selected, changed
    // and let go before the next frame must renew it
    if (changed)
        touch();
}

void Node::dragTo(const QPoint &) {}

QList<Node *> Node::handgrips()
{
    return {};
}

bool Node::isBusy()
{
    return false;
}

// Input walks run over a snapshot: a child may remove itself while handling.
// Topmost visible child first, until one accepts.
template<class Event>
static void dispatchToChildren(const QList<Node *> &children, Event *event,
                               void (Node::*handler)(Event *))
{
    const QList<Node *> list = children;
    for (int i = list.size() - 1; i >= 0; --i) {
        if (!list.at(i)->isVisible())
            continue;
        (list.at(i)->*handler)(event);
        if (event->isAccepted())
            return;
    }
}

void Node::mouseDoubleClickEvent(QMouseEvent *event)
{
    dispatchToChildren(m_children, event, &Node::mouseDoubleClickEvent);
}

void Node::mouseMoveEvent(QMouseEvent *event)
{
    dispatchToChildren(m_children, event, &Node::mouseMoveEvent);
}

void Node::mousePressEvent(QMouseEvent *event)
{
    const QList<Node *> list = m_children;
    int i = list.size() - 1;
    for (; i >= 0; --i) {
        Node *child = list.at(i);
        if (child->isVisible()) {
            child->mousePressEvent(event);
            if (event->isAccepted())
                break;
        } else if (child->isSelected()) {
            child->setSelected(false);
        }
    }
    if (i <= 0)
        return;
    // beneath the child that took the press only a selected child has
    // anything to give up, topmost first: those are found among the
    // selected ones, not by passing every child
    const quint64 below = list.at(i)->m_place;
    const QList<Node *> selected = m_selectedChildren;
    for (int k = selected.size() - 1; k >= 0; --k) {
        Node *child = selected.at(k);
        if (child->m_place < below && child->isSelected())
            child->setSelected(false);
    }
}

void Node::mouseReleaseEvent(QMouseEvent *event)
{
    dispatchToChildren(m_children, event, &Node::mouseReleaseEvent);
}

void Node::keyPressEvent(QKeyEvent *) {}

void Node::tabletEvent(QTabletEvent *event)
{
    dispatchToChildren(m_children, event, &Node::tabletEvent);
}

void Node::selectedChanged(bool) {}

float Node::rotation() const
{
    return m_rotation;
}

QPoint Node::position() const
{
    return m_position;
}

bool Node::isInsideRect(const QPoint &, const QPoint &)
{
    return false;
}

bool Node::contains(const QPoint &)
{
    return false;
}

void Node::addChild(Node *child)
{
    if (!child)
        return;
    addChildQuietly(child);
    if (m_viewer)
        m_viewer->nodeAppended(this);
    else
        update();
}

void Node::addChildQuietly(Node *child)
{
    if (!child)
        return;
    if (child->m_container && child->m_container != this)
        child->m_container->m_selectedChildren.removeAll(child);
    m_children.append(child);
    child->m_container = this;
    child->m_place = m_nextPlace++;
    m_selectedChildren.removeAll(child);
    if (child->isSelected())
        m_selectedChildren.append(child); // the topmost now
    child->setSelected(true);
}

void Node::removeChild(Node *child)
{
    m_children.removeAll(child);
    m_selectedChildren.removeAll(child);
    if (child && child->m_container == this)
        child->m_container = nullptr;
    update();
}

void Node::childSelectionChanged(Node *child, bool selected)
{
    m_selectedChildren.removeAll(child);
    if (!selected)
        return;
    // in the children's order: mostly the topmost, so searched from the top
    int at = m_selectedChildren.size();
    while (at > 0 && m_selectedChildren.at(at - 1)->m_place > child->m_place)
        --at;
    m_selectedChildren.insert(at, child);
}

void Node::update()
{
    if (!m_viewer) {
        qWarning() << "node should have a viewer!";
        return;
    }
    m_viewer->nodeChanged(this);
}

void Node::touch()
{
    if (m_viewer)
        m_viewer->nodeChanged(this);
}

void Node::setVisible(bool visible)
{
    // a press deselects every item beneath the one it reaches: their hidden
    // grips stay hidden without a repaint each
    if (visible == m_visible)
        return;
    m_visible = visible;
    update();
}

void Node::setForeColor(const QColor &color)
{
    m_foreColor = color;
    touch();
    for (Node *child : qAsConst(m_children))
        child->setForeColor(color);
}

void Node::setBackColor(const QColor &color)
{
    m_backColor = color;
    touch();
}

void Node::setDashStyle(int style)
{
    m_dashPattern = style == 2 ? 0xFCFC : 0xFFFF;
    touch();
}

void Node::setFillStyle(int style)
{
    m_fillStyle = style;
    touch();
}

void Node::setLineWidth(int width)
{
    m_lineWidth = width;
    touch();
}

void Node::setAnchor(float x, float y)
{
    m_anchorX = x;
    m_anchorY = y;
}

void Node::setLocation(float x, float y)
{
    m_locationX = x;
    m_locationY = y;
}

void Node::setRotation(float degrees)
{
    m_rotation = degrees;
}

void Node::setPosition(const QPoint &point)
{
    m_position = point;
}

void Node::setNodeType(int type)
{
    setProperty("nodetype", type);
}

int Node::nodeType() const
{
    bool ok = false;
    const int type = property("nodetype").toInt(&ok);
    return ok ? type : int(Drawing);
}

QPoint Node::mapToCanvas(const QPoint &widgetPoint) const
{
    const int h = m_viewer ? m_viewer->height() : 0;
    return QPoint(widgetPoint.x(), h - widgetPoint.y());
}

QPoint Node::mapToWidget(const QPoint &canvasPoint) const
{
    return mapToCanvas(canvasPoint); // the mapping is its own inverse
}

QPoint Node::rotatePoint(const QPoint &p, const QPoint &centre, float degrees)
{
    const double a = double(degrees) * 0.017453292;
    const double dx = p.x() - centre.x();
    const double dy = p.y() - centre.y();
    const double s = std::sin(a), c = std::cos(a);
    return QPoint(centre.x() + int(std::trunc(dy * s + dx * c)),
                  centre.y() + int(std::trunc(dy * c - dx * s)));
}

float Node::angleOf(const QPoint &p, const QPoint &centre)
{
    const int dx = p.x() - centre.x();
    const int dy = p.y() - centre.y();
    if (dy == 0)
        return dx > 0 ? 270.0f : (dx < 0 ? 90.0f : 0.0f);
    if (dx == 0)
        return dy > 0 ? 0.0f : 180.0f;
    const float q = float(dx) / float(dy);
    double a = (360.0 - std::atan(q) * 57.29577951308232) + 360.0;
    if (dy < 0)
        a += 180.0;
    while (a >= 360.0)
        a -= 360.0;
    return float(a);
}

bool Node::containsRotated(const QPainterPath &path, const QPoint &point) const
{
    return path.contains(QPointF(rotatePoint(point, position(), rotation())));
}

bool Node::gripsInsideRect(const QList<GraphicsHandgripItem *> &grips, const QPoint &p1,
                           const QPoint &p2)
{
    QPainterPath rect;
    rect.moveTo(p1);
    rect.lineTo(p1.x(), p2.y());
    rect.lineTo(p2);
    rect.lineTo(p2.x(), p1.y());
    rect.closeSubpath();
    for (GraphicsHandgripItem *grip : grips) {
        // every grip set is symmetric about its centre, so either turn
        // direction gives the same extent
        const QPoint turned = rotatePoint(grip->point(), grip->position(), grip->rotation());
        if (!rect.contains(QPointF(turned)))
            return false;
    }
    return true;
}

void Node::drawGripOutline(const QList<GraphicsHandgripItem *> &grips)
{
    glColor3f(0.56f, 0.56f, 0.56f);
    glLineWidth(1);
    glBegin(GL_LINE_LOOP);
    for (GraphicsHandgripItem *grip : grips) {
        if (grip->isVisible())
            glVertex2i(grip->point().x(), grip->point().y());
    }
    glEnd();
}

float Node::fillAlpha() const
{
    return m_fillStyle == 0 ? 0.0f : (m_fillStyle == 1 ? 0.5f : 1.0f);
}

void Node::beginOutlineState() const
{
    // the blend function is the canvas's, set for the frame: the picture of
    // the items above the selection blends with one of its own
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
}

void Node::endOutlineState() const
{
    // smoothing and blending stay on for the whole frame (the canvas sets and
    // clears them): switching them per item costs more than the drawing
    glDisable(GL_LINE_STIPPLE);
}

bool Node::hasFill() const
{
    // a fill of alpha 0 leaves every pixel as it was
    return fillAlpha() > 0.0f;
}

void Node::fillColor() const
{
    glColor4f(m_backColor.redF(), m_backColor.greenF(), m_backColor.blueF(), fillAlpha());
}

void Node::strokeColor() const
{
    glColor4f(m_foreColor.redF(), m_foreColor.greenF(), m_foreColor.blueF(), 1.0f);
    glLineWidth(m_lineWidth);
    // a solid pattern needs no stipple stage
    if (m_dashPattern != 0xFFFF) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, m_dashPattern);
    }
}

bool Node::makeViewerCurrent() const
{
    if (!m_viewer || !m_viewer->context())
        return false;
    m_viewer->makeCurrent();
    return true;
}

void Node::doneViewerCurrent() const
{
    if (m_viewer)
        m_viewer->doneCurrent();
}
