#ifndef GRAPHICSPENITEM_H
#define GRAPHICSPENITEM_H

#include "Node.h"

#include <QImage>
#include <QPen>
#include <QRect>

#include <memory>

class QPainter;

// All freehand drawing of one canvas. Pen and eraser strokes are painted
// into one canvas-sized image, shown as one texture; the strokes are kept as
// data so that undo, redo and a new image replay them. Only the part of the
// image that a segment touched is uploaded again.
class GraphicsPenItem : public Node
{
    Q_OBJECT
public:
    struct StrokePoint
    {
        double x = 0;
        double y = 0;
        float width = 0;
    };
    struct Stroke
    {
        QList<StrokePoint> points;
        QColor color = QColor(0, 0, 0, 255);
        bool isPen = true;
        bool ended = false;
    };

    explicit GraphicsPenItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    ~GraphicsPenItem() override;

    // the program-wide pressure switch: tablet pressure draws instead of the mouse
    static void setPressureEnabled(bool enabled);
    static bool isPressureEnabled();

    void setPenMode(bool pen);
    bool penMode() const { return m_penMode; }
    void undo();
    void redo();
    void clear();
    // the stroke being drawn goes as if never begun
    void cancelStroke();

    const QList<Stroke> &doneStrokes() const { return m_done; }
    const QList<Stroke> &undoneStrokes() const { return m_undone; }
    const Stroke &currentStroke() const { return m_current; }
    const QImage *strokeImage() const { return m_image.get(); }
    qreal eraserWidth() const { return m_eraserPen.widthF(); }

    void paint() override;
    // forgets the GL texture (deleting it when the context is current); the
    // stroke image is uploaded again at the next paint
    void releaseTexture(bool contextCurrent);
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;

public slots:
    void onWidgetShow(bool shown);

private:
    bool toolActive() const;
    void createImage();
    void render();
    void drawSegment(const QPointF &a, const QPointF &b);
    void markDirty(const QPointF &a, const QPointF &b);
    void startStroke(const QPointF &pos, float width, bool isPen);
    void endStroke();
    void uploadDirty();

    QPointF m_last;
    QList<float> m_pressures;
    QList<QPointF> m_positions;
    std::unique_ptr<QImage> m_image;
    std::unique_ptr<QPainter> m_painter;
    QPen m_pen;
    QPen m_eraserPen;
    unsigned int m_texture = 0;
    QSize m_textureSize;
    QRect m_dirty;
    bool m_penMode = true;
    QList<Stroke> m_done;
    QList<Stroke> m_undone;
    Stroke m_current;
};

#endif // GRAPHICSPENITEM_H
