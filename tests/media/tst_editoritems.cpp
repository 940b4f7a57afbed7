// The drawing canvas without a display: node geometry, the press walk,
// creating, selecting, moving, reshaping, deleting and clearing items, their
// style, and polygons. (tst_editorstrokes: pen strokes, pictures and text.)

#include "EditorItemsFixture.h"

namespace {

// a plain node that records the presses it sees and may take them
class ProbeNode : public Node
{
public:
    ProbeNode(OpenGLViewer *viewer, bool takes) : Node(viewer), m_takes(takes) {}
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        if (m_takes)
            event->accept();
    }
    void selectedChanged(bool selected) override
    {
        if (!selected) {
            ++deselections;
            if (log)
                log->append(this);
        }
    }
    int presses = 0;
    int deselections = 0;
    // where each deselection is logged, in turn
    QList<ProbeNode *> *log = nullptr;

private:
    bool m_takes;
};

} // namespace

class TestEditorItems : public EditorItemsFixture
{
    Q_OBJECT

private slots:
    void angleOf_data();
    void angleOf();
    void rotatePoint_data();
    void rotatePoint();
    void ratioCorner_data();
    void ratioCorner();
    void placeRect_data();
    void placeRect();
    void nodeBasics();
    void pressWalk();

    void createShape_data();
    void createShape();
    void creationGeometry();
    void shiftKeepsRatio();
    void flatShapeResizesFreely();
    void ellipseGripMirrors();
    void rotatedGripFollowsItsFrame();
    void gripHitSquareAndRelease();
    void gripsOnlyWhileSelected();
    void selectionAndGroupDrag();
    void selectionKeptByTheLayer();
    void deleting();
    void clearingByKind_data();
    void clearingByKind();
    void styleReachesSelectedItems();

    void polygonsFinish();
    void rubberBandOverOpenPolygon();
};

void TestEditorItems::angleOf_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<float>("angle");
    QTest::newRow("same point") << QPoint(5, 5) << 0.0f;
    QTest::newRow("above") << QPoint(5, 9) << 0.0f;
    QTest::newRow("below") << QPoint(5, 1) << 180.0f;
    QTest::newRow("right") << QPoint(9, 5) << 270.0f;
    QTest::newRow("left") << QPoint(1, 5) << 90.0f;
    QTest::newRow("up right") << QPoint(9, 9) << 315.0f;
    QTest::newRow("down left") << QPoint(1, 1) << 135.0f;
}

void TestEditorItems::angleOf()
{
    QFETCH(QPoint, p);
    QFETCH(float, angle);
    QVERIFY2(std::fabs(Node::angleOf(p, QPoint(5, 5)) - angle) < 1e-3,
             qPrintable(QString::number(Node::angleOf(p, QPoint(5, 5)))));
}

void TestEditorItems::rotatePoint_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<float>("degrees");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("no turn") << QPoint(13, 7) << 0.0f << QPoint(13, 7);
    // the angle factor is a little short of pi/180 and sums truncate toward zero
    QTest::newRow("right by 90") << QPoint(10, 0) << 90.0f << QPoint(0, -9);
    QTest::newRow("up by 90") << QPoint(0, 10) << 90.0f << QPoint(9, 0);
    QTest::newRow("back by -90") << QPoint(0, -10) << -90.0f << QPoint(9, 0);
    QTest::newRow("half turn") << QPoint(7, 3) << 180.0f << QPoint(-6, -3);
}

void TestEditorItems::rotatePoint()
{
    QFETCH(QPoint, p);
    QFETCH(float, degrees);
    QFETCH(QPoint, expected);
    QCOMPARE(Node::rotatePoint(p, QPoint(0, 0), degrees), expected);
}

void TestEditorItems::ratioCorner_data()
{
    QTest::addColumn<QPoint>("mouse");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<QPoint>("corner");
    QTest::newRow("wide drag, square") << QPoint(50, 20) << 1.0f << QPoint(50, 50);
    QTest::newRow("tall drag, square") << QPoint(20, 50) << 1.0f << QPoint(50, 50);
    QTest::newRow("down right, square") << QPoint(50, -20) << 1.0f << QPoint(50, -50);
    QTest::newRow("half as high") << QPoint(40, 40) << 0.5f << QPoint(80, 40);
    QTest::newRow("flat shape: free") << QPoint(40, 30) << 0.0f << QPoint(40, 30);
    QTest::newRow("no width: free") << QPoint(40, 30)
                                    << std::numeric_limits<float>::infinity() << QPoint(40, 30);
    QTest::newRow("not a number: free") << QPoint(40, 30)
                                        << std::numeric_limits<float>::quiet_NaN() << QPoint(40, 30);
}

void TestEditorItems::ratioCorner()
{
    QFETCH(QPoint, mouse);
    QFETCH(float, ratio);
    QFETCH(QPoint, corner);
    QCOMPARE(GraphicsGripItem::ratioCorner(mouse, QPoint(0, 0), ratio), corner);
}

void TestEditorItems::placeRect_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPointF>("scale");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("location");
    QTest::addColumn<QRect>("corners"); // x1, y1 as left/top, x2, y2 as width/height slots
    QTest::newRow("inserted at the top") << QSize(100, 50) << QPointF(1, 1) << QPointF(0, 0)
                                         << QPointF(0, 250) << QRect(100, 300, 0, 250);
    QTest::newRow("centred, half size") << QSize(100, 50) << QPointF(0.5, 0.5)
                                        << QPointF(0.5, 0.5) << QPointF(200, 100)
                                        << QRect(225, 112, 175, 87);
    QTest::newRow("top-left anchor") << QSize(30, 20) << QPointF(1, 1) << QPointF(0, 1)
                                     << QPointF(10, 290) << QRect(40, 290, 10, 270);
}

void TestEditorItems::placeRect()
{
    QFETCH(QSize, size);
    QFETCH(QPointF, scale);
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, location);
    QFETCH(QRect, corners);
    int x1, y1, x2, y2;
    GraphicsTexture2DItem::placeRect(size, scale.x(), scale.y(), anchor, location, &x1, &y1, &x2,
                                     &y2);
    QCOMPARE(QRect(x1, y1, x2, y2), corners);
}

void TestEditorItems::nodeBasics()
{
    Node orphan(nullptr);
    QTest::ignoreMessage(QtWarningMsg, "node should have a viewer!");
    orphan.update();

    QCOMPARE(orphan.nodeType(), 1);
    orphan.setProperty("nodetype", "not a number");
    QCOMPARE(orphan.nodeType(), 1);
    orphan.setProperty("nodetype", QVariant());
    QCOMPARE(orphan.nodeType(), 1);

    GraphicsRectItem rect(m_viewer.get());
    QSignalSpy selected(&rect, &Node::itemSelected);
    rect.setSelectable(false);
    rect.setSelected(true);
    QVERIFY(!rect.isSelected());
    QCOMPARE(selected.count(), 0);

    OpenGLScene *items = m_viewer->layer(OpenGLViewer::ItemLayer);
    auto *child = new GraphicsRectItem(m_viewer.get());
    m_viewer->addToLayer(child, OpenGLViewer::ItemLayer);
    QVERIFY(child->isSelected());
    child->setNodeType(Node::Kept);
    items->removeByType(Node::Background | Node::Drawing);
    QCOMPARE(items->childCount(), 1);
    items->removeByType(Node::Kept);
    QCOMPARE(items->childCount(), 0);

    // the dash style's pattern and the colours reaching every descendant
    child = new GraphicsRectItem(m_viewer.get());
    child->setDashStyle(2);
    QCOMPARE(child->dashPattern(), quint16(0xFCFC));
    child->setDashStyle(1);
    QCOMPARE(child->dashPattern(), quint16(0xFFFF));
    child->setForeColor(Qt::green);
    QCOMPARE(child->grips().first()->foreColor(), QColor(Qt::green));
    delete child;
}

void TestEditorItems::pressWalk()
{
    OpenGLScene scene(m_viewer.get());
    auto *bottom = new ProbeNode(m_viewer.get(), false);
    auto *hidden = new ProbeNode(m_viewer.get(), true);
    auto *top = new ProbeNode(m_viewer.get(), false);
    for (Node *n : {static_cast<Node *>(bottom), static_cast<Node *>(hidden), static_cast<Node *>(top)})
        scene.addChild(n);
    hidden->setVisible(false);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    press.ignore();
    scene.mousePressEvent(&press);
    // nobody took it: every visible child saw it, only the hidden one lost its selection
    QCOMPARE(top->presses, 1);
    QCOMPARE(bottom->presses, 1);
    QCOMPARE(hidden->presses, 0);
    QVERIFY(top->isSelected() && bottom->isSelected());
    QVERIFY(!hidden->isSelected());

    auto *taker = new ProbeNode(m_viewer.get(), true);
    scene.addChild(taker);
    press.ignore();
    scene.mousePressEvent(&press);
    QCOMPARE(taker->presses, 1);
    QCOMPARE(top->presses, 1);
    QVERIFY(taker->isSelected());
    QVERIFY(!top->isSelected() && !bottom->isSelected());
    QCOMPARE(top->deselections, 1);

    // the next press passes the items already given up: a press costs the
    // selected items, not every item of the canvas
    press.ignore();
    scene.mousePressEvent(&press);
    QCOMPARE(taker->presses, 2);
    QCOMPARE(top->deselections, 1);
    QCOMPARE(bottom->deselections, 1);
    QCOMPARE(hidden->deselections, 1);
    qDeleteAll(QList<Node *>{bottom, hidden, top, taker});
}

void TestEditorItems::createShape_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("leftSelected");
    QTest::addColumn<int>("modeAfter");
    QTest::newRow("rectangle") << 2 << "GraphicsRectItem" << true << 0;
    QTest::newRow("triangle") << 3 << "GraphicsTriangle" << true << 0;
    QTest::newRow("ellipse") << 4 << "GraphicsEllipse" << true << 0;
    QTest::newRow("parallelogram") << 5 << "GraphicsParallelogramItem" << true << 0;
    QTest::newRow("line") << 6 << "GraphicsLineItem" << false << 6;
    QTest::newRow("arrow") << 11 << "GraphicsArrowItem" << false << 0;
}

void TestEditorItems::createShape()
{
    QFETCH(int, mode);
    QFETCH(QString, className);
    QFETCH(bool, leftSelected);
    QFETCH(int, modeAfter);
    m_viewer->setMode(OpenGLViewer::ViewToolMode(mode));
    QSignalSpy modes(m_viewer.get(), &OpenGLViewer::modeChanged);
    m_in->drag(QPoint(100, 200), QPoint(300, 100));
    QCOMPARE(itemCount(), 1);
    auto *item = qobject_cast<GraphicsGripItem *>(m_viewer->layer(1)->children().first());
    QVERIFY(item);
    QCOMPARE(QString(item->metaObject()->className()), className);
    QVERIFY(item->isCreated());
    QCOMPARE(item->isSelected(), leftSelected);
    for (GraphicsHandgripItem *grip : item->grips())
        QCOMPARE(grip->isVisible(), leftSelected);
    QCOMPARE(int(m_viewer->mode()), modeAfter);
    QCOMPARE(modes.count(), modeAfter == mode ? 0 : 1);
    QVERIFY(!m_viewer->rubberBandActive());

    // a later press outside the shape deselects it and starts a rubber band
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->press(QPoint(395, 295));
    QVERIFY(!item->isSelected());
    QVERIFY(m_viewer->rubberBandActive());
    m_in->release(QPoint(395, 295));
}

void TestEditorItems::creationGeometry()
{
    m_viewer->setMode(OpenGLViewer::Parallelogram);
    m_in->drag(QPoint(100, 200), QPoint(300, 100));
    auto *par = itemsOf<GraphicsParallelogramItem>().first();
    QCOMPARE(par->vertex(1), QPoint(0, 100));
    QCOMPARE(par->vertex(2), QPoint(300, 100));
    QCOMPARE(par->vertex(3), QPoint(400, 200));
    QCOMPARE(par->position(), QPoint(200, 150));

    m_viewer->setMode(OpenGLViewer::Triangle);
    m_in->drag(QPoint(100, 200), QPoint(150, 100));
    auto *tri = itemsOf<GraphicsTriangle>().first();
    QCOMPARE(tri->vertex(1), QPoint(50, 100));
    QCOMPARE(tri->vertex(2), QPoint(150, 100));

    // a press without a drag leaves a line with no end: not drawable, P2 at the origin
    m_viewer->setMode(OpenGLViewer::Line);
    m_in->click(QPoint(40, 40));
    auto *line = itemsOf<GraphicsLineItem>().last();
    QCOMPARE(line->p1(), QPoint(40, 40));
    QCOMPARE(line->p2(), QPoint(0, 0));

    // the line's hit band is 6 units each side
    m_in->drag(QPoint(50, 250), QPoint(150, 250));
    line = itemsOf<GraphicsLineItem>().last();
    QVERIFY(line->contains(QPoint(100, 255)));
    QVERIFY(!line->contains(QPoint(100, 258)));
}

void TestEditorItems::shiftKeepsRatio()
{
    m_viewer->setMode(OpenGLViewer::Rectangle);
    m_in->holdShift(true);
    m_in->drag(QPoint(10, 10), QPoint(60, 30));
    m_in->holdShift(false);
    auto *rect = itemsOf<GraphicsRectItem>().last();
    QCOMPARE(rect->p2(), QPoint(60, 60));

    // the stored ratio (2:1 after a free reshape) holds while Shift is held
    rect = drawRect(QPoint(100, 100), QPoint(140, 180));
    QCOMPARE(rect->ratio(), 2.0f);
    m_in->holdShift(true);
    m_in->drag(QPoint(140, 180), QPoint(200, 185)); // grip 4 at P2
    m_in->holdShift(false);
    QCOMPARE(rect->p2(), QPoint(200, 300));
    QCOMPARE(rect->ratio(), 2.0f);

    m_viewer->setMode(OpenGLViewer::Ellipse);
    m_in->holdShift(true);
    m_in->drag(QPoint(300, 150), QPoint(340, 160));
    m_in->holdShift(false);
    auto *circle = itemsOf<GraphicsEllipse>().last();
    QCOMPARE(circle->corner(), QPoint(340, 190));
}

void TestEditorItems::flatShapeResizesFreely()
{
    // a rectangle with no height has ratio 0: Shift must not pin it flat or crash
    auto *rect = drawRect(QPoint(100, 100), QPoint(200, 100));
    QCOMPARE(rect->ratio(), 0.0f);
    m_in->holdShift(true);
    m_in->drag(QPoint(200, 100), QPoint(220, 150)); // the top-right grip is on top
    m_in->holdShift(false);
    QCOMPARE(rect->p1(), QPoint(100, 150));
    QCOMPARE(rect->p2(), QPoint(220, 100));
}

void TestEditorItems::ellipseGripMirrors()
{
    m_viewer->setMode(OpenGLViewer::Ellipse);
    m_in->drag(QPoint(200, 150), QPoint(250, 120));
    auto *ellipse = itemsOf<GraphicsEllipse>().first();
    QCOMPARE(ellipse->corner(), QPoint(250, 120));
    QCOMPARE(ellipse->gripPoint(1), QPoint(150, 150));
    // dragging the left-middle grip across the centre mirrors the width
    m_in->drag(QPoint(150, 150), QPoint(230, 150));
    QCOMPARE(ellipse->centrePoint(), QPoint(200, 150));
    QCOMPARE(ellipse->corner().x(), 170);
    QCOMPARE(std::abs(ellipse->corner().x() - 200) * 2, 60);
}

void TestEditorItems::rotatedGripFollowsItsFrame()
{
    auto *rect = drawRect(QPoint(100, 150), QPoint(200, 100));
    QCOMPARE(rect->position(), QPoint(150, 125));
    QCOMPARE(rect->gripPoint(8), QPoint(150, 180));
    // turn it by its rotation grip to the left of the centre: 90 degrees
    m_in->drag(QPoint(150, 180), QPoint(80, 125));
    QCOMPARE(rect->rotation(), 90.0f);
    QCOMPARE(rect->grips().at(5)->rotation(), 90.0f);
    // the right-middle grip now shows above the centre; pulling it up widens the
    // item in its own frame, which is its height on screen
    m_in->drag(QPoint(150, 175), QPoint(150, 195), 1);
    QCOMPARE(rect->p2().x(), 219);
    QCOMPARE(rect->p1().y() - rect->p2().y(), 50);
}

void TestEditorItems::gripHitSquareAndRelease()
{
    auto *rect = drawRect(QPoint(100, 200), QPoint(200, 100));
    // 8 units off the corner: outside the drawn square, inside the hit square
    QVERIFY(!rect->contains(QPoint(208, 92)));
    m_in->press(QPoint(208, 92));
    QVERIFY(rect->grips().at(4)->isPressed());
    QCOMPARE(m_viewer->layer(1)->handgrips().size(), 1);
    m_in->move(QPoint(250, 80));
    QCOMPARE(rect->p2(), QPoint(250, 80));
    // a release far away still ends the grip drag
    m_in->release(QPoint(390, 290));
    QVERIFY(!rect->grips().at(4)->isPressed());
    QVERIFY(m_viewer->layer(1)->handgrips().isEmpty());
}

void TestEditorItems::gripsOnlyWhileSelected()
{
    // an item holds its grips only while it is selected: a canvas of many
    // items holds the grips of its selection, not eight or nine of each
    auto gripNodes = [](Node *item) {
        int count = 0;
        for (Node *child : item->children())
            count += qobject_cast<GraphicsHandgripItem *>(child) ? 1 : 0;
        return count;
    };
    auto *rect = drawRect(QPoint(100, 200), QPoint(200, 100));
    QVERIFY(rect->isSelected());
    QCOMPARE(gripNodes(rect), 9);
    rect->setSelected(false);
    QVERIFY(!rect->hasGrips());
    QCOMPARE(gripNodes(rect), 0);
    auto *other = drawRect(QPoint(300, 200), QPoint(350, 150));
    QVERIFY(!rect->hasGrips());

    // moved while let go, then selected by a press: its grips come back
    // shown, where it is now, and still resize it
    rect->setCorners(QPoint(120, 220), QPoint(220, 120));
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->click(QPoint(170, 170));
    QVERIFY(rect->isSelected());
    QVERIFY(!other->isSelected());
    QVERIFY(!other->hasGrips());
    QCOMPARE(gripNodes(rect), 9);
    for (int i = 0; i < 9; ++i) {
        QVERIFY(rect->grips().at(i)->isVisible());
        QCOMPARE(rect->grips().at(i)->point(), rect->gripPoint(i));
    }
    m_in->drag(QPoint(220, 120), QPoint(260, 90), 2);
    QCOMPARE(rect->p2(), QPoint(260, 90));
    QCOMPARE(rect->grips().at(4)->point(), QPoint(260, 90));

    // a rubber band tests an item without grips by the points its grips
    // would have, turned with it: a quarter turn makes 100 x 50 stand up
    auto *turned = drawRect(QPoint(100, 150), QPoint(200, 100));
    m_in->drag(QPoint(150, 180), QPoint(80, 125));
    QCOMPARE(turned->rotation(), 90.0f);
    for (Node *item : m_viewer->layer(OpenGLViewer::ItemLayer)->children())
        item->setSelected(false);
    QVERIFY(!turned->hasGrips());
    m_viewer->setMode(OpenGLViewer::Select);
    // around its turned outline (x 125-175, y 75-175): selected
    m_viewer->layer(OpenGLViewer::ItemLayer)->selectInRect(QPoint(120, 180), QPoint(180, 70));
    QVERIFY(turned->isSelected());
    QCOMPARE(gripNodes(turned), 9);
    // around where it would be unturned (x 100-200, y 100-150): not
    m_viewer->layer(OpenGLViewer::ItemLayer)->selectInRect(QPoint(95, 155), QPoint(205, 95));
    QVERIFY(!turned->isSelected());
    QVERIFY(!turned->hasGrips());
    QVERIFY(!rect->isSelected());
    // the grips of a line, a triangle and an ellipse alike
    for (OpenGLViewer::ViewToolMode tool : {OpenGLViewer::Line, OpenGLViewer::Triangle, OpenGLViewer::Ellipse}) {
        m_viewer->setMode(tool);
        m_in->drag(QPoint(420, 280), QPoint(480, 220));
        auto *item = qobject_cast<GraphicsGripItem *>(m_viewer->layer(OpenGLViewer::ItemLayer)->children().last());
        QVERIFY(item);
        item->setSelected(false);
        QVERIFY(!item->hasGrips());
        m_viewer->layer(OpenGLViewer::ItemLayer)->selectInRect(QPoint(340, 360), QPoint(500, 200)); // a triangle and an ellipse reach out both ways
        QVERIFY2(item->isSelected(), item->metaObject()->className());
        QVERIFY(!item->grips().isEmpty());
        QVERIFY(item->grips().first()->isVisible());
        m_viewer->layer(OpenGLViewer::ItemLayer)->selectInRect(QPoint(0, 0), QPoint(10, 10));
        QVERIFY(!item->isSelected());
        QVERIFY(!item->hasGrips());
    }
}

void TestEditorItems::selectionAndGroupDrag()
{
    auto *a = drawRect(QPoint(20, 120), QPoint(80, 60));
    auto *b = drawRect(QPoint(120, 120), QPoint(180, 60));
    auto *outside = drawRect(QPoint(300, 120), QPoint(390, 60));
    m_viewer->setMode(OpenGLViewer::Select);
    // rubber band around a and b only
    m_in->drag(QPoint(5, 150), QPoint(200, 40));
    QVERIFY(a->isSelected());
    QVERIFY(b->isSelected());
    QVERIFY(!outside->isSelected());
    // pressing inside one selected item drags the whole group
    m_in->drag(QPoint(50, 90), QPoint(60, 100), 2);
    QCOMPARE(a->p1(), QPoint(30, 130));
    QCOMPARE(b->p1(), QPoint(130, 130));
    QCOMPARE(outside->p1(), QPoint(300, 120));
    QVERIFY(a->isSelected() && b->isSelected());
}

void TestEditorItems::selectionKeptByTheLayer()
{
    // the layer keeps its selected items as they are selected (a press, the
    // tools and the grips look only at those): always the items a walk over
    // every item finds selected, in the items' order
    OpenGLScene *items = m_viewer->layer(OpenGLViewer::ItemLayer);
    auto walked = [items]() {
        QList<Node *> selected;
        for (Node *item : items->children()) {
            if (item->isSelected())
                selected << item;
        }
        return selected;
    };
    QList<GraphicsRectItem *> rects;
    for (int i = 0; i < 5; ++i)
        rects << drawRect(QPoint(10 + i * 70, 120), QPoint(60 + i * 70, 60));
    QCOMPARE(items->selectedItems(), walked());
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->drag(QPoint(5, 150), QPoint(215, 40)); // the first three
    QCOMPARE(items->selectedItems(), walked());
    QCOMPARE(items->selectedItems(), (QList<Node *>{rects[0], rects[1], rects[2]}));
    rects[4]->setSelected(true);
    rects[1]->setSelected(false);
    QCOMPARE(items->selectedItems(), (QList<Node *>{rects[0], rects[2], rects[4]}));
    // a press on an item outside the selection: the others give up theirs
    m_in->click(QPoint(245, 90));
    QCOMPARE(items->selectedItems(), (QList<Node *>{rects[3]}));
    QCOMPARE(items->selectedItems(), walked());
    // gone items leave it: deleted, removed, deleted outright
    rects[3]->setSelected(false);
    rects[0]->setSelected(true);
    rects[2]->setSelected(true);
    m_viewer->deleteSelected();
    QCOMPARE(items->childCount(), 3);
    QVERIFY(items->selectedItems().isEmpty());
    rects[1]->setSelected(true);
    rects[3]->setSelected(true);
    m_viewer->removeFromLayer(rects[1], OpenGLViewer::ItemLayer);
    QCOMPARE(items->selectedItems(), (QList<Node *>{rects[3]}));
    m_viewer->addToLayer(rects[1], OpenGLViewer::ItemLayer); // back, on top
    QCOMPARE(items->selectedItems(), (QList<Node *>{rects[3], rects[1]}));
    QCOMPARE(items->selectedItems(), walked());
    delete rects[3];
    QCOMPARE(items->children(), (QList<Node *>{rects[4], rects[1]}));
    QCOMPARE(items->selectedItems(), (QList<Node *>{rects[1]}));

    // beneath the item that takes a press the selected ones give up their
    // selection topmost first, as a walk down the items would
    OpenGLScene scene(m_viewer.get());
    QList<ProbeNode *> log;
    QList<ProbeNode *> probes;
    for (int i = 0; i < 5; ++i) {
        probes << new ProbeNode(m_viewer.get(), i == 4);
        probes.last()->log = &log;
        scene.addChild(probes.last());
    }
    probes[2]->setSelected(false);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    press.ignore();
    log.clear();
    scene.mousePressEvent(&press);
    QCOMPARE(log, (QList<ProbeNode *>{probes[3], probes[1], probes[0]}));
    QCOMPARE(scene.selectedItems(), (QList<Node *>{probes[4]}));
    qDeleteAll(probes);
    QCOMPARE(scene.childCount(), 0);
}

void TestEditorItems::deleting()
{
    auto *kept = drawRect(QPoint(20, 120), QPoint(80, 60));
    auto *plain = drawRect(QPoint(120, 120), QPoint(180, 60));
    kept->setNodeType(Node::Kept);
    kept->setSelected(true);
    plain->setSelected(true);
    m_viewer->deleteSelected();
    QCOMPARE(itemCount(), 1);
    QCOMPARE(itemsOf<GraphicsRectItem>().first(), kept);

    QPointer<GraphicsRectItem> guard(kept);
    kept->setSelected(true);
    m_in->key(Qt::Key_Delete);
    QCOMPARE(itemCount(), 0);
    QTRY_VERIFY(guard.isNull());
}

void TestEditorItems::styleReachesSelectedItems()
{
    auto *rect = drawRect(QPoint(20, 120), QPoint(80, 60));
    m_viewer->setCurrentColor(QColor(1, 2, 3));
    m_viewer->setBackColor(QColor(4, 5, 6));
    m_viewer->setFillType(2);
    m_viewer->setDashStyle(2);
    m_viewer->setLineWidth(5);
    QCOMPARE(rect->foreColor(), QColor(1, 2, 3));
    QCOMPARE(rect->backColor(), QColor(4, 5, 6));
    QCOMPARE(rect->fillStyle(), 2);
    QCOMPARE(rect->dashPattern(), quint16(0xFCFC));
    QCOMPARE(rect->lineWidth(), 5);

    // in the eraser tool a width change sizes the eraser, not the items
    m_viewer->setMode(OpenGLViewer::Eraser);
    rect->setSelected(true);
    m_viewer->setLineWidth(7);
    QCOMPARE(rect->lineWidth(), 5);
    QCOMPARE(m_viewer->penItem()->lineWidth(), 7);
    QCOMPARE(m_viewer->eraserCursor().pixmap().width(), 70);
    QCOMPARE(m_viewer->eraserCursor().hotSpot(), QPoint(35, 35));
}

void TestEditorItems::polygonsFinish()
{
    // two clicks and a double-click: too few vertices, the polygon goes
    m_viewer->setMode(OpenGLViewer::Polygon);
    m_in->click(QPoint(50, 50));
    QPointer<GraphicsPolygonItem> two = itemsOf<GraphicsPolygonItem>().first();
    QCOMPARE(int(m_viewer->mode()), 0);
    m_in->click(QPoint(100, 50));
    m_in->doubleClick(QPoint(100, 50));
    QCOMPARE(itemCount(), 0);
    QTRY_VERIFY(two.isNull());

    // three clicks and a right click: closed without a fourth vertex
    m_viewer->setMode(OpenGLViewer::Polygon);
    m_in->click(QPoint(50, 50));
    m_in->click(QPoint(150, 50));
    m_in->click(QPoint(100, 150));
    auto *tri = itemsOf<GraphicsPolygonItem>().first();
    QVERIFY(!tri->isFinished());
    m_in->click(QPoint(300, 250), Qt::RightButton);
    QVERIFY(tri->isFinished());
    QCOMPARE(tri->vertices().size(), 3);
    // moving the closed polygon carries its vertex grips along
    tri->setSelected(true);
    m_in->drag(QPoint(100, 80), QPoint(110, 90), 2);
    QCOMPARE(tri->vertices().first(), QPoint(60, 60));
    QCOMPARE(tri->grips().first()->point(), QPoint(60, 60));
    tri->setSelected(false);

    // Escape closes an open polygon but not a polyline
    m_viewer->setMode(OpenGLViewer::PolyLine);
    m_in->click(QPoint(20, 280));
    auto *open = itemsOf<GraphicsPolyLineItem>().first();
    m_in->key(Qt::Key_Escape);
    QVERIFY(!open->isFinished());
    m_in->click(QPoint(200, 150), Qt::RightButton);
    QVERIFY(open->isFinished());
    QCOMPARE(open->vertices().size(), 1);
    QCOMPARE(itemsOf<GraphicsPolyLineItem>().size(), 1);

    m_viewer->setMode(OpenGLViewer::Polygon);
    m_in->click(QPoint(200, 200));
    m_in->click(QPoint(250, 200));
    m_in->click(QPoint(250, 250));
    auto *esc = itemsOf<GraphicsPolygonItem>().last();
    m_in->key(Qt::Key_Escape);
    QVERIFY(esc->isFinished());

    // a rubber band selects a polyline only around every vertex
    m_viewer->setMode(OpenGLViewer::PolyLine);
    m_in->click(QPoint(300, 20));
    m_in->click(QPoint(380, 20));
    auto *line = itemsOf<GraphicsPolyLineItem>().last();
    m_in->click(QPoint(200, 150), Qt::RightButton);
    QVERIFY(line->isFinished());
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->drag(QPoint(290, 40), QPoint(370, 5));
    QVERIFY(!line->isSelected());
    m_in->drag(QPoint(290, 40), QPoint(395, 5));
    QVERIFY(line->isSelected());
}

void TestEditorItems::rubberBandOverOpenPolygon()
{
    // deselecting an open two-vertex polygon removes it in the middle of the walk
    auto *rect = drawRect(QPoint(20, 120), QPoint(80, 60));
    m_viewer->setMode(OpenGLViewer::Polygon);
    m_in->click(QPoint(200, 200));
    m_in->click(QPoint(250, 200));
    auto *poly = itemsOf<GraphicsPolygonItem>().first();
    m_viewer->layer(1)->selectInRect(QPoint(0, 300), QPoint(100, 0));
    QVERIFY(rect->isSelected());
    QCOMPARE(itemsOf<GraphicsPolygonItem>().size(), 0);
    Q_UNUSED(poly);
}

void TestEditorItems::clearingByKind_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QList<int>>("left");
    QTest::newRow("drawing") << false << QList<int>{Node::Background, Node::Kept};
    QTest::newRow("all") << true << QList<int>();
}

void TestEditorItems::clearingByKind()
{
    QFETCH(bool, all);
    QFETCH(QList<int>, left);
    drawRect(QPoint(20, 120), QPoint(80, 60));
    drawRect(QPoint(120, 120), QPoint(180, 60))->setNodeType(Node::Background);
    drawRect(QPoint(220, 120), QPoint(280, 60))->setNodeType(Node::Kept);
    m_viewer->setMode(OpenGLViewer::Pen);
    m_in->drag(QPoint(100, 250), QPoint(200, 250), 4);
    QCOMPARE(m_viewer->penItem()->doneStrokes().size(), 1);
    if (all)
        m_viewer->clearAll();
    else
        m_viewer->clearDrawing();
    QList<int> kinds;
    for (Node *node : m_viewer->layer(OpenGLViewer::ItemLayer)->children())
        kinds.append(node->nodeType());
    std::sort(kinds.begin(), kinds.end());
    QCOMPARE(kinds, left);
    QVERIFY(m_viewer->penItem()->doneStrokes().isEmpty());
}

QTEST_MAIN(TestEditorItems)
#include "tst_editoritems.moc"
