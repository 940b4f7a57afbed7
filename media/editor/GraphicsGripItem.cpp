#include "GraphicsGripItem.h"

#include "OpenGLViewer.h"

#include <QMouseEvent>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <vector>

GraphicsGripItem::GraphicsGripItem(OpenGLViewer *viewer, QObject *parent)
    : Node(viewer, parent)
{
}

QString GraphicsGripItem::className() const
{
    return QString::fromLatin1(metaObject()->className());
}

int GraphicsGripItem::roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

QPoint GraphicsGripItem::ratioCorner(const QPoint &mouse, const QPoint &fixed, float r)
{
    // a flat or empty shape has no ratio to keep: resize freely
    if (!std::isfinite(r) || r <= 0.0f)
        return mouse;
    const double dx = mouse.x() - fixed.x();
    const double dy = mouse.y() - fixed.y();
    const double s = dx * dy < 1 ? -1.0 : 1.0;
    const double w = std::trunc(s * dy / r);
    const double h = std::trunc(s * dx * r);
    if (!std::isfinite(w) || !std::isfinite(h) || std::fabs(w) > 1e7 || std::fabs(h) > 1e7)
        return mouse;
    if (std::fabs(w) <= std::fabs(dx))
        return QPoint(mouse.x(), fixed.y() + int(h));
    return QPoint(fixed.x() + int(w), mouse.y());
}

void GraphicsGripItem::createGrips(int count)
{
    m_gripsToMake = count;
}

void GraphicsGripItem::makeGrips() const
{
    if (hasGrips())
        return;
    auto *self = const_cast<GraphicsGripItem *>(this);
    // made quietly: hidden grips change nothing drawn (the item's own
    // selection shows them and draws it again), so neither the making nor
    // the adding asks the canvas to renew its pictures of the items
    while (self->m_grips.size() < m_gripsToMake) {
        auto *grip = new GraphicsHandgripItem(nullptr, self, false);
        grip->setForeColor(m_foreColor);
        self->addChildQuietly(grip); // a grip moved tells this item (its parent) directly, see onHandgripMoved
        grip->setViewer(m_viewer);
        self->m_grips.append(grip);
    }
    self->layoutGrips();
}

void GraphicsGripItem::dropGrips()
{
    if (m_gripsToMake == 0)
        return; // grips made one by one as the item is drawn (polygons) stay
    const QList<GraphicsHandgripItem *> grips = m_grips;
    m_grips.clear();
    // a grip leaves its item's children as it goes (Node's destructor);
    // none of them is on the stack here: a grip's own handlers never let
    // go of its item
    qDeleteAll(grips);
}

// Grips to lay out an item's rubber-band test on while it has none of its
// own: the same points, made once for every item
static const QList<GraphicsHandgripItem *> &scratchGrips(int count)
{
    static std::vector<std::unique_ptr<GraphicsHandgripItem>> made;
    static QList<GraphicsHandgripItem *> list;
    while (int(made.size()) < count) {
        made.push_back(std::make_unique<GraphicsHandgripItem>(nullptr, nullptr, false));
        list.append(made.back().get());
    }
    for (GraphicsHandgripItem *grip : qAsConst(list)) {
        // as a grip just made: the items that lay out points only leave
        // the rest as it is
        grip->setPoint(QPoint());
        grip->setPosition(QPoint());
        grip->setRotation(0);
    }
    return list;
}

const QList<GraphicsHandgripItem *> &GraphicsGripItem::grips() const
{
    makeGrips();
    return m_grips;
}

GraphicsHandgripItem *GraphicsGripItem::addGrip(const QPoint &point, bool visible)
{
    auto *grip = new GraphicsHandgripItem(m_viewer, this);
    grip->setPoint(point);
    grip->setVisible(visible);
    addChild(grip); // a grip moved tells this item (its parent) directly, see onHandgripMoved
    m_grips.append(grip);
    return grip;
}

bool GraphicsGripItem::shiftHeld() const
{
    return m_viewer && (m_viewer->keyboardModifiers() & Qt::ShiftModifier);
}

void GraphicsGripItem::relayout()
{
    layoutGrips();
    m_hitPath = buildHitPath();
    update();
}

void GraphicsGripItem::paintGrips()
{
    for (GraphicsHandgripItem *grip : qAsConst(m_grips)) {
        if (grip->isVisible())
            grip->paint();
    }
}

void GraphicsGripItem::rotateAbout(const QPoint &centre, float degrees) const
{
    glPushMatrix();
    glTranslatef(centre.x(), centre.y(), 0);
    glRotatef(degrees, 0, 0, 1);
    glTranslatef(-centre.x(), -centre.y(), 0);
}

void GraphicsGripItem::unrotate() const
{
    glPopMatrix();
}

void GraphicsGripItem::drawRotationStick() const
{
    if (!m_selected || m_grips.size() < 9)
        return;
    glDisable(GL_LINE_STIPPLE);
    glColor3f(0.56f, 0.56f, 0.56f);
    glLineWidth(1);
    glBegin(GL_LINES);
    glVertex2i(m_grips.at(7)->point().x(), m_grips.at(7)->point().y());
    glVertex2i(m_grips.at(8)->point().x(), m_grips.at(8)->point().y());
    glEnd();
}

void GraphicsGripItem::dragTo(const QPoint &point)
{
    if (!m_state) {
        shapeTo(point);
    } else {
        const QPoint last = m_viewer ? m_viewer->lastPoint() : m_lastPoint;
        moveBy(point - last);
        m_lastPoint = point;
    }
    relayout();
}

QList<Node *> GraphicsGripItem::handgrips()
{
    QList<Node *> list;
    for (GraphicsHandgripItem *grip : qAsConst(m_grips)) {
        if (grip->isPressed())
            list.append(grip);
    }
    return list;
}

void GraphicsGripItem::mousePressEvent(QMouseEvent *event)
{
    Node::mousePressEvent(event);
    if (event->isAccepted())
        return;
    const QPoint p = mapToCanvas(event->pos());
    if (!m_state) {
        startShape(p);
        m_pressed = true;
        event->accept();
        setSelected(true);
        relayout();
        return;
    }
    if (containsRotated(m_hitPath, p)) {
        event->accept();
        m_pressed = true;
        m_lastPoint = p;
        setSelected(true);
    } else if (m_selected) {
        setSelected(false);
    } else {
        // neither hit nor selected: nothing to give up and nothing to draw
        // again (a press beside the items passes over every one of them)
        return;
    }
    update();
}

void GraphicsGripItem::mouseReleaseEvent(QMouseEvent *)
{
    if (leftSelectedWhenDrawn()) {
        if (!m_state || m_pressed)
            setSelected(true);
    } else {
        if (m_pressed)
            setSelected(true);
        if (!m_state)
            setSelected(false);
    }
    m_state = true;
    m_pressed = false;
    storeRatio();
    update();
}

void GraphicsGripItem::selectedChanged(bool selected)
{
    if (selected) {
        makeGrips();
        for (GraphicsHandgripItem *grip : qAsConst(m_grips))
            grip->setVisible(true);
    } else if (m_gripsToMake > 0) {
        dropGrips();
    } else {
        for (GraphicsHandgripItem *grip : qAsConst(m_grips))
            grip->setVisible(false);
    }
    emit itemSelected(selected);
}

bool GraphicsGripItem::isInsideRect(const QPoint &p1, const QPoint &p2)
{
    if (hasGrips())
        return gripsInsideRect(rubberGrips(), p1, p2);
    // an item let go has no grips: its grips' points are laid out on
    // scratch ones (a rubber band passes every item at every move)
    m_grips = scratchGrips(m_gripsToMake).mid(0, m_gripsToMake);
    layoutGrips();
    const bool inside = gripsInsideRect(rubberGrips(), p1, p2);
    m_grips.clear();
    return inside;
}

bool GraphicsGripItem::contains(const QPoint &point)
{
    for (GraphicsHandgripItem *grip : qAsConst(m_grips)) {
        if (grip->isVisible() && grip->contains(point))
            return false;
    }
    return containsRotated(m_hitPath, point);
}

GraphicsGripItem::Shape GraphicsGripItem::shape() const
{
    Shape shape;
    shape.points = shapePoints();
    shape.rotation = m_rotation;
    shape.ratio = m_ratio;
    return shape;
}

void GraphicsGripItem::restoreShape(const Shape &shape)
{
    m_rotation = shape.rotation;
    m_ratio = shape.ratio;
    setShapePoints(shape.points);
    relayout();
}

void GraphicsGripItem::letGo()
{
    m_pressed = false;
    for (GraphicsHandgripItem *grip : qAsConst(m_grips))
        grip->letGo();
}

void GraphicsGripItem::onHandgripMoved(GraphicsHandgripItem *grip, const QPoint &point)
{
    const int index = m_grips.indexOf(grip);
    if (index < 0)
        return;
    gripMoved(index, point);
    relayout();
}
