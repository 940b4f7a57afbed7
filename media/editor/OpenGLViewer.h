#ifndef OPENGLVIEWER_H
#define OPENGLVIEWER_H

#include "GraphicsGripItem.h"
#include "Node.h"
#include "CanvasPicture.h"

#include <QCursor>
#include <QList>
#include <QOpenGLWidget>
#include <QPointer>
#include <QVector>

#include <memory>

class CanvasTextBox;
class ExtraWidget;
class GraphicsPenItem;
class GraphicsTextItem;
class SampleTextEdit;
class OpenGLLayerCache;
class OpenGLScene;

// One page of the drawing editor: an OpenGL canvas with three layers
// (background, items, pen strokes), the current tool and drawing style, and
// the mouse, key and tablet input that creates, selects, drags and deletes
// items. Painting is immediate-mode OpenGL in pixels, y upwards.
// The input lives in OpenGLViewerInput.cpp, the GL context's life and the
// painting in OpenGLViewerPainting.cpp.
class OpenGLViewer : public QOpenGLWidget
{
    Q_OBJECT
public:
    enum ViewToolMode {
        Select = 0,
        Pen = 1,
        Rectangle = 2,
        Triangle = 3,
        Ellipse = 4,
        Parallelogram = 5,
        Line = 6,
        Text = 7,
        Polygon = 8,
        PolyLine = 9,
        Eraser = 10,
        Arrow = 11,
        SvgStamp = 12,
    };
    Q_ENUM(ViewToolMode)

    enum LayerIndex { BackgroundLayer = 0, ItemLayer = 1, PenLayer = 2 };

    explicit OpenGLViewer(QWidget *parent = nullptr);
    ~OpenGLViewer() override;

    void setCurrentColorQuiet(const QColor &color);
    // inserts a picture file; a file that cannot be read, or is too large,
    // adds nothing, shows a toast and returns false
    bool insertImage(const QString &path, float scaleX, float scaleY, bool background);
    // the same, a picture larger than the canvas shown shrunk to fit it
    // whole (its pixels kept as read)
    bool insertFittedImage(const QString &path, bool background);
    // inserts a picture read already (on a worker, CanvasPictureLoad) at scale 1:
    // its problem, when it has one, shows as a toast and adds nothing
    bool insertDecoded(const CanvasPicture::Result &picture, bool background);
    // the scale that fits a picture inside a canvas keeping its aspect; 1.0
    // for a picture that fits already (or a size unknown)
    static float fitScale(const QSize &picture, const QSize &canvas)
    {
        return CanvasPicture::fitScale(picture, canvas);
    }
    // removes the items of the given kinds (closing the text box of one of
    // them), every pen stroke with its history and the deletable extra widgets
    void clearItems(Node::Kinds kinds);
    // every item
    void clearAll() { clearItems(Node::AllKinds); }
    // what the teacher drew: background pictures and kept items stay
    void clearDrawing() { clearItems(Node::Drawing); }
    void deleteSelected();
    void undo();
    void redo();
    bool hasContent() const;
    void addToLayer(Node *node, int index);
    void removeFromLayer(Node *node, int index);

    ViewToolMode mode() const { return m_mode; }
    QColor currentColor() const { return m_currentColor; }
    QColor backColor() const { return m_backColor; }
    int fillType() const { return m_fillType; }
    int lineWidth() const { return m_lineWidth; }
    int dashStyle() const { return m_dashStyle; }
    float pressure() const { return m_pressure; }
    Qt::KeyboardModifiers keyboardModifiers() const { return m_modifiers; }
    QPoint pressPoint() const { return m_pressPoint; }
    QPoint lastPoint() const { return m_lastPoint; }
    bool rubberBandActive() const { return m_rubberBand; }
    OpenGLScene *layer(int index) const;
    GraphicsPenItem *penItem() const { return m_penItem; }
    QCursor penCursor() const { return m_penCursor; }
    QCursor eraserCursor() const { return m_eraserCursor; }

    // a node asks for a repaint; a change beneath or above the selection
    // also renews the picture of that still part of the canvas
    void nodeChanged(Node *node);
    // a child was appended to this node: an item on top of the item layer
    // leaves the pictures of the still items as they are
    void nodeAppended(Node *node);
    // how many items the last frame took from those pictures (0: none)
    int cachedItemCount() const;
    // how many times those pictures were drawn anew
    int stillPictureRenders() const;
    // fewest still items worth keeping as one picture
    static const int MinCachedItems = 16;

    // largest picture side the canvas accepts
    static const int MaxImageSide = CanvasPicture::MaxSide;
    // largest picture file whose bytes a page keeps
    static const qint64 MaxImageFileBytes = CanvasPicture::MaxFileBytes;

    // The one floating text box of the canvas, made when a text item is
    // first edited and handed from item to item: it now edits the item's
    // text (sized to the item, or at its own size for a new item). The caller
    // places, shows and focuses it.
    SampleTextEdit *openTextBox(GraphicsTextItem *item);
    // The item's editing ends: the box hides, giving the item the last
    // picture of its text unless told not to (an item going away).
    void closeTextBox(GraphicsTextItem *item, bool report = true);
    SampleTextEdit *textBox() const;
    GraphicsTextItem *textBoxItem() const;
    // the box takes the keyboard again in a while if it still edits the item
    void refocusTextBoxSoon(GraphicsTextItem *item);

    // A page out of sight gives back what it holds in the graphics system
    // (a QOpenGLWidget keeps its GL context and framebuffer as long as it
    // lives): this canvas hands its drawing (items, strokes with their
    // history, tool, style) to a new canvas that holds none yet and makes
    // them when first shown; pictures read from a file keep only the file
    // meanwhile. This canvas is left empty for the caller to delete.
    OpenGLViewer *handOver(QWidget *parent);
    // whether the page holds a GL context now
    bool holdsGraphics() const;

signals:
    void modeChanged(OpenGLViewer::ViewToolMode mode);
    void widgetShow(bool shown);
    void willBeDelete();
    // the drawing went back or forth in its history (undo, redo)
    void historyChanged();

public slots:
    void addExtraWidget(ExtraWidget *widget);
    void removeExtraWidget(ExtraWidget *widget);
    QList<ExtraWidget *> getExtraWidgets();
    void setMode(OpenGLViewer::ViewToolMode mode);
    void setFillType(int type);
    void setLineWidth(int width);
    void setCurrentColor(const QColor &color);
    void setBackColor(const QColor &color);
    void setDashStyle(int style);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onContextAboutToBeDestroyed();

private:
    // a picture read and checked, added at a scale
    bool insertPicture(const CanvasPicture::Result &picture, float scaleX, float scaleY, bool background);
    // the input walks: each hands the event to the layers and
    // items, which mark it accepted when they take it
    void routePress(QMouseEvent *event);
    void routeMove(QMouseEvent *event);
    void routeRelease(QMouseEvent *event);
    // Esc with the mouse button down: the press's work goes (the shape being
    // made, the stroke being drawn, the rubber band) and the rest of the drag
    // does nothing; false when no drag is under way
    bool cancelDrag();
    // the shapes of the items a press may drag (the selection, or the item
    // whose grip it took), to put back when Esc cancels the drag
    void keepDragShapes();
    Node *createItem(ViewToolMode mode);
    void styleItem(Node *item) const;
    QList<Node *> selectedItems() const;
    void buildPenCursor();
    void buildEraserCursor();
    void applyModeCursor();
    // sets the canvas's cursor unless it shows that one already (each
    // setting is a request to the window system)
    void showCursor(const QCursor &cursor);
    void removeDeletableExtraWidgets();
    // frees the items' textures and the still pictures; the context is current
    void releaseTextures();
    QPoint toCanvas(const QPoint &widgetPoint) const;

    void paintLayers();

    QList<OpenGLScene *> m_layers;
    std::unique_ptr<OpenGLLayerCache> m_beneath;
    std::unique_ptr<OpenGLLayerCache> m_above;
    int m_cachedItems = 0;
    GraphicsPenItem *m_penItem = nullptr;
    float m_pressure = 1.0f;
    QList<float> m_pressureSamples;
    QPoint m_pressPoint;
    QPoint m_lastPoint;
    Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;
    bool m_rubberBand = false;
    // the drag under way: the item its press made (and the tool then), and
    // whether Esc cancelled it
    bool m_pressed = false;
    bool m_dragCancelled = false;
    QPointer<Node> m_making;
    struct DragShape {
        QPointer<GraphicsGripItem> item;
        GraphicsGripItem::Shape shape;
    };
    QVector<DragShape> m_dragShapes;
    ViewToolMode m_pressMode = Select;
    QColor m_currentColor = QColor(255, 0, 0, 255);
    QColor m_backColor = QColor(0, 0, 255, 255);
    int m_fillType = 0;
    int m_lineWidth = 2;
    int m_dashStyle = 1;
    QCursor m_eraserCursor;
    QCursor m_penCursor;
    QList<ExtraWidget *> m_extraWidgets;
    ViewToolMode m_mode = Select;
    std::unique_ptr<CanvasTextBox> m_text;
};

#endif // OPENGLVIEWER_H
