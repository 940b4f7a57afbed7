#include "OpenGLViewer.h"

#include "CanvasTextBox.h"
#include "ExtraWidget.h"
#include "GraphicsArrowItem.h"
#include "GraphicsEllipse.h"
#include "GraphicsImageItem.h"
#include "GraphicsLineItem.h"
#include "GraphicsParallelogramItem.h"
#include "GraphicsPenItem.h"
#include "GraphicsPolyLineItem.h"
#include "GraphicsPolygonItem.h"
#include "GraphicsRectItem.h"
#include "GraphicsSvgItem.h"
#include "GraphicsTextItem.h"
#include "GraphicsTexture2DItem.h"
#include "GraphicsTriangle.h"
#include "OpenGLLayerCache.h"
#include "OpenGLScene.h"
#include "SampleTextEdit.h"
#include "ToastForm.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QSvgRenderer>
#include <QTabletEvent>

#include <GL/gl.h>
#include <GL/glu.h>

OpenGLViewer::OpenGLViewer(QWidget *parent)
    : QOpenGLWidget(parent)
    , m_beneath(std::make_unique<OpenGLLayerCache>(OpenGLLayerCache::Beneath))
    , m_above(std::make_unique<OpenGLLayerCache>(OpenGLLayerCache::Above))
    , m_text(std::make_unique<CanvasTextBox>(this))
{
    qRegisterMetaType<OpenGLViewer::ViewToolMode>("OpenGLViewer::ViewToolMode");
    setAccessibleName(QStringLiteral("画布"));
    auto *first = new OpenGLScene(this, this);
    auto *second = new OpenGLScene(this, this);
    auto *third = new OpenGLScene(this, this);
    m_layers << third << second << first;

    m_penItem = new GraphicsPenItem(this, first);
    m_penItem->setViewer(this);
    first->addChild(m_penItem);

    setMode(Pen);
    setAttribute(Qt::WA_TranslucentBackground);
    installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    buildPenCursor();
    buildEraserCursor();
    applyModeCursor();
}

OpenGLViewer::~OpenGLViewer()
{
    qDebug() << "~OpenGLViewer";
    // the items free their textures while the context still exists
    const bool current = context() != nullptr;
    if (current) {
        disconnect(context(), nullptr, this, nullptr);
        makeCurrent();
    }
    // the text box goes first: a text item going away would hide it
    m_text->destroy();
    const QList<OpenGLScene *> layers = m_layers;
    m_layers.clear();
    m_penItem = nullptr;
    qDeleteAll(layers);
    if (current) {
        m_beneath->release();
        m_above->release();
        doneCurrent();
    }
}

OpenGLScene *OpenGLViewer::layer(int index) const
{
    return index >= 0 && index < m_layers.size() ? m_layers.at(index) : nullptr;
}

QPoint OpenGLViewer::toCanvas(const QPoint &widgetPoint) const
{
    return QPoint(widgetPoint.x(), height() - widgetPoint.y());
}

QList<Node *> OpenGLViewer::selectedItems() const
{
    OpenGLScene *items = layer(ItemLayer);
    return items ? items->selectedItems() : QList<Node *>();
}

// ---- tool and style ----------------------------------------------------------

void OpenGLViewer::setMode(OpenGLViewer::ViewToolMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged(mode);
    applyModeCursor();
    if (mode == Pen || mode == Eraser) {
        for (Node *item : selectedItems())
            item->setSelected(false);
    }
}

void OpenGLViewer::applyModeCursor()
{
    if (m_mode == Pen)
        setCursor(m_penCursor);
    else if (m_mode == Eraser)
        setCursor(m_eraserCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void OpenGLViewer::buildPenCursor()
{
    QPixmap pixmap(QStringLiteral(":/homework/homework/pen.png"));
    if (pixmap.isNull()) {
        // a drawn pen point when the picture is not bundled
        pixmap = QPixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(m_currentColor);
        const QPointF points[] = {{3, 3}, {9, 5}, {21, 17}, {17, 21}, {5, 9}};
        painter.drawPolygon(points, 5);
    }
    m_penCursor = QCursor(pixmap, 3, 3);
}

void OpenGLViewer::buildEraserCursor()
{
    const int side = std::max(10 * m_lineWidth, 4);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        painter.drawRect(QRect(QPoint(0, 0), QPoint(side - 3, side - 3)));
    }
    m_eraserCursor = QCursor(pixmap, side / 2, side / 2);
}

void OpenGLViewer::setCurrentColorQuiet(const QColor &color)
{
    m_currentColor = color;
    for (Node *item : selectedItems())
        item->setForeColor(color);
    update();
}

void OpenGLViewer::setCurrentColor(const QColor &color)
{
    m_currentColor = color;
    for (Node *item : selectedItems())
        item->setForeColor(color);
    buildPenCursor();
    if (m_mode == Pen || m_mode == Eraser)
        applyModeCursor();
    update();
}

void OpenGLViewer::setBackColor(const QColor &color)
{
    m_backColor = color;
    for (Node *item : selectedItems())
        item->setBackColor(color);
    update();
}

void OpenGLViewer::setFillType(int type)
{
    m_fillType = type;
    for (Node *item : selectedItems())
        item->setFillStyle(type);
    update();
}

void OpenGLViewer::setDashStyle(int style)
{
    m_dashStyle = style;
    for (Node *item : selectedItems())
        item->setDashStyle(style);
    update();
}

void OpenGLViewer::setLineWidth(int width)
{
    m_lineWidth = width;
    if (m_penItem)
        m_penItem->setLineWidth(width);
    buildPenCursor();
    buildEraserCursor();
    if (m_mode == Pen) {
        setCursor(m_penCursor);
    } else if (m_mode == Eraser) {
        setCursor(m_eraserCursor);
        return; // the eraser's width is not the items'
    }
    for (Node *item : selectedItems())
        item->setLineWidth(width);
    update();
}

// ---- extra widgets -----------------------------------------------------------

void OpenGLViewer::addExtraWidget(ExtraWidget *widget)
{
    m_extraWidgets.append(widget);
}

void OpenGLViewer::removeExtraWidget(ExtraWidget *widget)
{
    m_extraWidgets.removeAll(widget);
}

QList<ExtraWidget *> OpenGLViewer::getExtraWidgets()
{
    return m_extraWidgets;
}

void OpenGLViewer::removeDeletableExtraWidgets()
{
    const QList<ExtraWidget *> widgets = m_extraWidgets;
    for (ExtraWidget *widget : widgets) {
        if (widget && widget->property("candelete").toBool()) {
            m_extraWidgets.removeAll(widget);
            widget->deleteLater();
        }
    }
}

// ---- text box ----------------------------------------------------------------

SampleTextEdit *OpenGLViewer::openTextBox(GraphicsTextItem *item)
{
    return m_text->open(item);
}

void OpenGLViewer::closeTextBox(GraphicsTextItem *item, bool report)
{
    m_text->close(item, report);
}

SampleTextEdit *OpenGLViewer::textBox() const
{
    return m_text->box();
}

GraphicsTextItem *OpenGLViewer::textBoxItem() const
{
    return m_text->item();
}

// ---- content -----------------------------------------------------------------

bool OpenGLViewer::insertImage(const QString &path, float scaleX, float scaleY, bool background)
{
    // the file as it is stays with the picture: a page out of sight keeps
    // only that and reads it again when shown
    QByteArray encoded;
    QFile file(path);
    const bool tooLarge = file.size() > MaxImageFileBytes;
    if (!tooLarge && file.open(QIODevice::ReadOnly))
        encoded = file.readAll();
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    QString problem;
    QImage image;
    if (tooLarge) {
        problem = tr("图片文件太大（%1 MB），无法插入").arg(file.size() / (1024 * 1024));
    } else if (size.isValid() && (size.width() > MaxImageSide || size.height() > MaxImageSide)) {
        problem = tr("图片太大（%1×%2），无法插入").arg(size.width()).arg(size.height());
    } else if (!reader.read(&image) || image.isNull()) {
        problem = tr("无法读取图片：%1").arg(QFileInfo(path).fileName());
    } else if (image.width() > MaxImageSide || image.height() > MaxImageSide) {
        problem = tr("图片太大（%1×%2），无法插入").arg(image.width()).arg(image.height());
    }
    if (!problem.isEmpty()) {
        qWarning() << "OpenGLViewer::insertImage" << path << problem;
        ToastForm::showToast(this, problem);
        return false;
    }
    for (Node *item : selectedItems())
        item->setSelected(false);
    auto *item = new GraphicsImageItem(this, this);
    item->setScale(scaleX, scaleY);
    item->setLocation(0, height() - image.height() * scaleY);
    item->setImage(image);
    item->setSource(encoded);
    item->setNodeType(background ? 2 : 1);
    addToLayer(item, ItemLayer);
    return true;
}

void OpenGLViewer::clearItems(Node::Kinds kinds)
{
    if (OpenGLScene *items = layer(ItemLayer))
        items->removeByType(kinds);
    if (textBoxItem() && (textBoxItem()->nodeType() & int(kinds)))
        closeTextBox(textBoxItem(), false);
    m_text->releaseIdle();
    if (m_penItem)
        m_penItem->clear();
    removeDeletableExtraWidgets();
    update();
}

void OpenGLViewer::deleteSelected()
{
    OpenGLScene *items = layer(ItemLayer);
    if (!items)
        return;
    for (Node *item : items->selectedItems()) {
        if (item->nodeType() == Node::Kept)
            continue;
        items->removeChild(item);
        delete item;
    }
    update();
}

void OpenGLViewer::undo()
{
    if (!m_penItem)
        return;
    m_penItem->undo();
    emit historyChanged();
}

void OpenGLViewer::redo()
{
    if (!m_penItem)
        return;
    m_penItem->redo();
    emit historyChanged();
}

bool OpenGLViewer::hasContent() const
{
    return (layer(PenLayer) && layer(PenLayer)->childCount() > 0)
           || (layer(ItemLayer) && layer(ItemLayer)->childCount() > 0);
}

void OpenGLViewer::addToLayer(Node *node, int index)
{
    OpenGLScene *target = layer(index);
    if (!target || !node)
        return;
    node->setParent(target);
    target->addChild(node);
}

void OpenGLViewer::removeFromLayer(Node *node, int index)
{
    if (OpenGLScene *target = layer(index))
        target->removeChild(node);
}

// ---- OpenGL ------------------------------------------------------------------

void OpenGLViewer::initializeGL()
{
    // a new top-level window gives the canvas a new context: the textures go
    // with the old one and come back from the kept images
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &OpenGLViewer::onContextAboutToBeDestroyed, Qt::UniqueConnection);
    glClearColor(1, 1, 1, 1);
    glShadeModel(GL_FLAT);
    glEnable(GL_MULTISAMPLE);
}

OpenGLViewer *OpenGLViewer::handOver(QWidget *parent)
{
    if (textBoxItem())
        closeTextBox(textBoxItem());
    m_text->releaseIdle();
    // our textures live in our context, which goes with this widget
    if (context()) {
        makeCurrent();
        releaseTextures();
        doneCurrent();
    }
    for (GraphicsTexture2DItem *texture : findChildren<GraphicsTexture2DItem *>())
        texture->compact();

    auto *next = new OpenGLViewer(parent);
    // its own empty layers give way to ours
    const QList<OpenGLScene *> fresh = next->m_layers;
    next->m_layers.clear();
    next->m_penItem = nullptr;
    qDeleteAll(fresh);
    next->m_layers = m_layers;
    next->m_penItem = m_penItem;
    m_layers.clear();
    m_penItem = nullptr;
    for (OpenGLScene *layer : qAsConst(next->m_layers)) {
        layer->setParent(next);
        layer->setViewer(next);
        for (Node *node : layer->findChildren<Node *>())
            node->setViewer(next);
    }
    if (GraphicsPenItem *pen = next->m_penItem) {
        disconnect(this, nullptr, pen, nullptr);
        connect(next, &OpenGLViewer::widgetShow, pen, &GraphicsPenItem::onWidgetShow);
    }
    // the tool and the style
    next->m_mode = m_mode;
    next->m_currentColor = m_currentColor;
    next->m_backColor = m_backColor;
    next->m_fillType = m_fillType;
    next->m_lineWidth = m_lineWidth;
    next->m_dashStyle = m_dashStyle;
    next->m_pressure = m_pressure;
    next->m_pressureSamples = m_pressureSamples;
    next->m_modifiers = m_modifiers;
    next->m_pressPoint = m_pressPoint;
    next->m_lastPoint = m_lastPoint;
    next->m_extraWidgets = m_extraWidgets;
    m_extraWidgets.clear();
    for (const QByteArray &name : dynamicPropertyNames())
        next->setProperty(name.constData(), property(name.constData()));
    next->buildPenCursor();
    next->buildEraserCursor();
    next->applyModeCursor();
    next->resize(size());
    return next;
}

bool OpenGLViewer::holdsGraphics() const
{
    return context() != nullptr;
}

void OpenGLViewer::onContextAboutToBeDestroyed()
{
    makeCurrent();
    releaseTextures();
    doneCurrent();
}

void OpenGLViewer::releaseTextures()
{
    for (GraphicsTexture2DItem *texture : findChildren<GraphicsTexture2DItem *>())
        texture->releaseTexture(true);
    if (m_penItem)
        m_penItem->releaseTexture(true);
    m_beneath->release();
    m_above->release();
}

void OpenGLViewer::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, w, 0, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void OpenGLViewer::paintGL()
{
    glColor3f(0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // the drawing state every item shares, set once for the frame
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_cachedItems = 0;
    if (m_layers.size() == 3)
        paintLayers();
    if (m_rubberBand) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(5, 0xAAAA);
        glLineWidth(1);
        glColor3f(0, 0, 1);
        glBegin(GL_LINE_LOOP);
        glVertex2i(m_pressPoint.x(), m_pressPoint.y());
        glVertex2i(m_pressPoint.x(), m_lastPoint.y());
        glVertex2i(m_lastPoint.x(), m_lastPoint.y());
        glVertex2i(m_lastPoint.x(), m_pressPoint.y());
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glFlush();
}

// While items are selected, those beneath and those above them stay still:
// each still part comes from a picture once it holds enough items, so a
// frame of a drag costs the selected items, whatever lies under or over them.
void OpenGLViewer::paintLayers()
{
    OpenGLScene *background = m_layers.at(BackgroundLayer);
    OpenGLScene *items = m_layers.at(ItemLayer);
    const QList<Node *> &children = items->children();
    int first = children.size();
    int last = -1;
    for (int i = 0; i < children.size(); ++i) {
        if (children.at(i)->isSelected()) {
            first = std::min(first, i);
            last = i;
        }
    }
    // nothing selected: the whole layer is still
    const int aboveFrom = last < 0 ? children.size() : last + 1;
    const GLuint target = defaultFramebufferObject();
    int from = 0;
    if (first >= MinCachedItems
        && m_beneath->draw(background, items, 0, first, size(), target)) {
        m_cachedItems += first;
        from = first;
    } else {
        background->paint();
    }
    const bool above = children.size() - aboveFrom >= MinCachedItems && items->isVisible();
    const int to = above ? aboveFrom : children.size();
    if (items->isVisible())
        items->paintRange(from, to);
    if (above && m_above->draw(background, items, aboveFrom, children.size(), size(), target))
        m_cachedItems += children.size() - aboveFrom;
    else if (above)
        items->paintRange(aboveFrom, children.size());
    if (m_layers.at(PenLayer)->isVisible())
        m_layers.at(PenLayer)->paint();
}

int OpenGLViewer::cachedItemCount() const
{
    return m_cachedItems;
}

void OpenGLViewer::nodeChanged(Node *node)
{
    if (m_layers.size() == 3 && (m_beneath->count() > 0 || m_above->count() > 0)) {
        OpenGLScene *background = m_layers.at(BackgroundLayer);
        OpenGLScene *items = m_layers.at(ItemLayer);
        if (node == background || node == items) {
            m_beneath->invalidate();
            m_above->invalidate();
        } else {
            // the item (or layer) this node belongs to
            QObject *child = node;
            QObject *parent = node->parent();
            while (parent && parent != background && parent != items && parent != this) {
                child = parent;
                parent = parent->parent();
            }
            if (parent == background) {
                m_beneath->invalidate();
            } else if (parent == items) {
                const int index = items->children().indexOf(static_cast<Node *>(child));
                if (m_beneath->holds(index))
                    m_beneath->invalidate();
                if (m_above->holds(index))
                    m_above->invalidate();
            }
        }
    }
    update();
}

// ---- input -------------------------------------------------------------------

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
    routePress(event);
    event->accept();
}

void OpenGLViewer::routePress(QMouseEvent *event)
{
    if (m_mode == Pen || m_mode == Eraser) {
        setCursor(m_mode == Pen ? m_penCursor : m_eraserCursor);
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

void OpenGLViewer::showEvent(QShowEvent *event)
{
    emit widgetShow(true);
    QOpenGLWidget::showEvent(event);
}

void OpenGLViewer::hideEvent(QHideEvent *event)
{
    emit widgetShow(false);
    QOpenGLWidget::hideEvent(event);
}

void OpenGLViewer::resizeEvent(QResizeEvent *event)
{
    QOpenGLWidget::resizeEvent(event);
}

bool OpenGLViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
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
        qDebug() << "OpenGLViewer key press, modifiers" << m_modifiers;
    } else if (watched == this && event->type() == QEvent::KeyRelease) {
        m_modifiers = static_cast<QKeyEvent *>(event)->modifiers();
        qDebug() << "OpenGLViewer key release, modifiers" << m_modifiers;
    }
    return QOpenGLWidget::eventFilter(watched, event);
}
