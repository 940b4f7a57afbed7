/*
 * Builds the canvas and handles everything but input and painting: layer setup, cursors, style
 * changes pushed to the selected items, extra widgets, the text box, picture insertion, clearing
 * and hand-over. Layers sit in m_layers by LayerIndex, and the pen item lives in the pen layer.
 * Items join a layer through addToLayer, which also makes that layer their QObject parent.
 * Teardown and handOver make the GL context current before items and still pictures free their
 * textures; the widget is empty once m_layers is cleared.
 */
#include "OpenGLViewer.h"

#include "CanvasTextBox.h"
#include "ExtraWidget.h"
#include "GraphicsImageItem.h"
#include "GraphicsPenItem.h"
#include "GraphicsTextItem.h"
#include "GraphicsTexture2DItem.h"
#include "OpenGLLayerCache.h"
#include "OpenGLScene.h"
#include "SampleTextEdit.h"
#include "ToastForm.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QPainter>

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
    // Appended in reverse, so index 0 (BackgroundLayer) is third and index 2 (PenLayer) is first,
    // the layer that receives the pen item below.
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
        // Dropping the context's connections to this object keeps its slots from running while the
        // widget is torn down.
        disconnect(context(), nullptr, this, nullptr);
        makeCurrent();
    }
    // the text box goes first: a text item going away would hide it
    m_text->destroy();
    // The list and pen pointer are emptied before deleting, so anything reached during the
    // deletions finds no layer through layer() and no pen item.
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
    // Any index out of range, including every index once m_layers was cleared by teardown or
    // handOver, gives nullptr, which callers test.
    return index >= 0 && index < m_layers.size() ? m_layers.at(index) : nullptr;
}

QPoint OpenGLViewer::toCanvas(const QPoint &widgetPoint) const
{
    // Flips y because painting is y upwards: on a 600 pixel high canvas, widget point (10, 0)
    // becomes (10, 600).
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
    // An unchanged mode returns before modeChanged and the cursor work.
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged(mode);
    applyModeCursor();
    // Choosing a drawing tool drops the selection, so later colour or width changes reach no item
    // already on the canvas.
    if (mode == Pen || mode == Eraser) {
        for (Node *item : selectedItems())
            item->setSelected(false);
    }
}

void OpenGLViewer::applyModeCursor()
{
    if (m_mode == Pen)
        showCursor(m_penCursor);
    else if (m_mode == Eraser)
        showCursor(m_eraserCursor);
    else
        showCursor(QCursor(Qt::ArrowCursor));
}

void OpenGLViewer::showCursor(const QCursor &next)
{
    // Without WA_SetCursor no cursor was set explicitly, so the comparison is skipped and the
    // cursor is always set.
    if (testAttribute(Qt::WA_SetCursor)) {
        const QCursor shown = cursor();
        // Standard cursors match on shape alone; bitmap cursors must also share pixmap cacheKey
        // and hot spot. A null next pixmap never matches.
        if (shown.shape() == next.shape()
            && (next.shape() != Qt::BitmapCursor
                || (!next.pixmap().isNull() && shown.pixmap().cacheKey() == next.pixmap().cacheKey()
                    && shown.hotSpot() == next.hotSpot())))
            return;
    }
    setCursor(next);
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
        // A slanted pen whose tip is (3, 3), the hot spot given below, filled with the current
        // colour.
        const QPointF points[] = {{3, 3}, {9, 5}, {21, 17}, {17, 21}, {5, 9}};
        painter.drawPolygon(points, 5);
    }
    m_penCursor = QCursor(pixmap, 3, 3);
}

void OpenGLViewer::buildEraserCursor()
{
    // Ten pixels per unit of width, at least 4: width 2 gives a 20 pixel square, width 0 gives 4.
    const int side = std::max(10 * m_lineWidth, 4);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        painter.drawRect(QRect(QPoint(0, 0), QPoint(side - 3, side - 3)));
    }
    // The hot spot is the middle of the square, so erasing centres on the pointer.
    m_eraserCursor = QCursor(pixmap, side / 2, side / 2);
}

void OpenGLViewer::setCurrentColorQuiet(const QColor &color)
{
    // Like setCurrentColor but the pen cursor, whose fallback drawing uses this colour, is not
    // rebuilt.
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
    // Rebuilt because the drawn fallback pen is filled with m_currentColor.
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
        showCursor(m_penCursor);
    } else if (m_mode == Eraser) {
        showCursor(m_eraserCursor);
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
    // Walks a copy because removeAll changes m_extraWidgets; widgets without a true candelete
    // property, and null entries, stay.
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

void OpenGLViewer::refocusTextBoxSoon(GraphicsTextItem *item)
{
    m_text->refocusSoon(item);
}

GraphicsTextItem *OpenGLViewer::textBoxItem() const
{
    return m_text->item();
}

// ---- content -----------------------------------------------------------------

bool OpenGLViewer::insertImage(const QString &path, float scaleX, float scaleY, bool background)
{
    return insertPicture(CanvasPicture::decode(path, QSize()), scaleX, scaleY, background);
}

bool OpenGLViewer::insertFittedImage(const QString &path, bool background)
{
    // read whole and shown smaller: the pictures the hosts hand over are
    // read here at once (a picture the teacher chooses is read on a worker
    // and comes shrunk, CanvasPictureLoad)
    const CanvasPicture::Result picture = CanvasPicture::decode(path, QSize());
    // One scale for both axes keeps the aspect ratio of the picture.
    const float scale = fitScale(picture.image.size(), size());
    return insertPicture(picture, scale, scale, background);
}

bool OpenGLViewer::insertDecoded(const CanvasPicture::Result &picture, bool background)
{
    return insertPicture(picture, 1.0f, 1.0f, background);
}

bool OpenGLViewer::insertPicture(const CanvasPicture::Result &picture, float scaleX, float scaleY, bool background)
{
    // A stopped read returns false without a toast, unlike a failed one.
    if (picture.stopped)
        return false;
    if (!picture.problem.isEmpty() || picture.image.isNull()) {
        const QString problem = picture.problem.isEmpty() ? tr("无法读取图片") : picture.problem;
        qWarning() << "OpenGLViewer::insertImage" << problem;
        ToastForm::showToast(this, problem);
        return false;
    }
    const QImage &image = picture.image;
    for (Node *item : selectedItems())
        item->setSelected(false);
    auto *item = new GraphicsImageItem(this, this);
    item->setScale(scaleX, scaleY);
    // With y upwards, height minus the scaled height puts the picture's top at the canvas top: a
    // 200 pixel tall picture at scale 0.5 on a 600 pixel canvas sits at y 500.
    item->setLocation(0, height() - image.height() * scaleY);
    item->setImage(image);
    item->setSource(picture.source);
    // Node type 2 for a background picture, 1 otherwise; clearItems and removeByType test these
    // bits against Node::Kinds.
    item->setNodeType(background ? 2 : 1);
    addToLayer(item, ItemLayer);
    return true;
}

void OpenGLViewer::clearItems(Node::Kinds kinds)
{
    if (OpenGLScene *items = layer(ItemLayer))
        items->removeByType(kinds);
    // The box is closed without reporting, since its item is among those removed above.
    if (textBoxItem() && (textBoxItem()->nodeType() & int(kinds)))
        closeTextBox(textBoxItem(), false);
    m_text->releaseIdle();
    // Pen strokes are cleared whatever kinds were asked for.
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
        // Kept items survive deletion while still selected.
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
    // The background layer is not counted, so a canvas holding only background layer children
    // reports no content.
    return (layer(PenLayer) && layer(PenLayer)->childCount() > 0)
           || (layer(ItemLayer) && layer(ItemLayer)->childCount() > 0);
}

void OpenGLViewer::addToLayer(Node *node, int index)
{
    OpenGLScene *target = layer(index);
    if (!target || !node)
        return;
    // Reparenting makes the layer own the node, so deleting the layer deletes it.
    node->setParent(target);
    target->addChild(node);
}

void OpenGLViewer::removeFromLayer(Node *node, int index)
{
    if (OpenGLScene *target = layer(index))
        target->removeChild(node);
}

// ---- hand-over of a page out of sight ----------------------------------------

OpenGLViewer *OpenGLViewer::handOver(QWidget *parent)
{
    // Order matters: the text box is closed and released, then textures freed with the context
    // current, before the layers move to the new widget.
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

    // The new widget builds its own three layers and pen item; they are deleted at once and
    // replaced by this widget's.
    auto *next = new OpenGLViewer(parent);
    // its own empty layers give way to ours
    const QList<OpenGLScene *> fresh = next->m_layers;
    next->m_layers.clear();
    next->m_penItem = nullptr;
    qDeleteAll(fresh);
    next->m_layers = m_layers;
    next->m_penItem = m_penItem;
    // Emptied here so this widget's destructor deletes none of the moved layers or the pen item.
    m_layers.clear();
    m_penItem = nullptr;
    // Every descendant node, not only direct children, is pointed at the new viewer.
    for (OpenGLScene *layer : qAsConst(next->m_layers)) {
        layer->setParent(next);
        layer->setViewer(next);
        for (Node *node : layer->findChildren<Node *>())
            node->setViewer(next);
    }
    // The pen item stops hearing this widget and now follows the new widget's widgetShow.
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
    // Dynamic properties carry over too, among them svg_path, which createItem reads for stamps.
    for (const QByteArray &name : dynamicPropertyNames())
        next->setProperty(name.constData(), property(name.constData()));
    // Cursors are rebuilt from the copied width and colour, then the copied mode chooses which
    // shows.
    next->buildPenCursor();
    next->buildEraserCursor();
    next->applyModeCursor();
    // Same size as this widget, so fitScale and toCanvas give the same results before it is shown.
    next->resize(size());
    return next;
}

// ---- the widget's life -------------------------------------------------------

bool OpenGLViewer::holdsGraphics() const
{
    return context() != nullptr;
}

void OpenGLViewer::showEvent(QShowEvent *event)
{
    // widgetShow reaches the pen item's onWidgetShow through the connection made in handOver.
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
