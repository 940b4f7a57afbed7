#ifndef OPENGLVIEWER_H
#define OPENGLVIEWER_H

#include <QCursor>
#include <QList>
#include <QOpenGLWidget>

#include <memory>

class ExtraWidget;
class GraphicsPenItem;
class Node;
class OpenGLLayerCache;
class OpenGLScene;

// One page of the drawing editor: an OpenGL canvas with three layers
// (background, items, pen strokes), the current tool and drawing style, and
// the mouse, key and tablet input that creates, selects, drags and deletes
// items. Painting is immediate-mode OpenGL in pixels, y upwards.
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
    void clearAll();
    void clearDrawing();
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

    // a node asks for a repaint; a change beneath the selection also renews
    // the picture of the still part of the canvas
    void nodeChanged(Node *node);
    // how many items the last frame took from that picture (0: none)
    int cachedItemCount() const;
    // fewest still items worth keeping as one picture
    static const int MinCachedItems = 16;

    // largest picture side the canvas accepts
    static const int MaxImageSide = 8192;

signals:
    void modeChanged(OpenGLViewer::ViewToolMode mode);
    void widgetShow(bool shown);
    void willBeDelete();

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
    Node *createItem(ViewToolMode mode);
    void styleItem(Node *item) const;
    QList<Node *> selectedItems() const;
    void buildPenCursor();
    void buildEraserCursor();
    void applyModeCursor();
    void removeDeletableExtraWidgets();
    QPoint toCanvas(const QPoint &widgetPoint) const;

    int firstSelectedIndex() const;

    QList<OpenGLScene *> m_layers;
    std::unique_ptr<OpenGLLayerCache> m_cache;
    int m_cachedItems = 0;
    GraphicsPenItem *m_penItem = nullptr;
    float m_pressure = 1.0f;
    QList<float> m_pressureSamples;
    QPoint m_pressPoint;
    QPoint m_lastPoint;
    Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;
    bool m_rubberBand = false;
    QColor m_currentColor = QColor(255, 0, 0, 255);
    QColor m_backColor = QColor(0, 0, 255, 255);
    int m_fillType = 0;
    int m_lineWidth = 2;
    int m_dashStyle = 1;
    QCursor m_eraserCursor;
    QCursor m_penCursor;
    QList<ExtraWidget *> m_extraWidgets;
    ViewToolMode m_mode = Select;
};

#endif // OPENGLVIEWER_H
