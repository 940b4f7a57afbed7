#ifndef GRAPHICSTEXTITEM_H
#define GRAPHICSTEXTITEM_H

#include "GraphicsBoxItem.h"

#include <QFont>
#include <QPointer>

class GraphicsTexture2DItem;
#include "SampleTextEdit.h"

// The text tool's item. While the user types, the floating text box sits
// over the canvas at the item's place; the box's picture of its text is
// shown as a texture child once the box hides. A double-click on the
// selected item opens the box again.
class GraphicsTextItem : public GraphicsBoxItem
{
    Q_OBJECT
public:
    explicit GraphicsTextItem(OpenGLViewer *viewer, QObject *parent = nullptr);
    ~GraphicsTextItem() override;

    void paint() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void selectedChanged(bool selected) override;
    bool contains(const QPoint &point) override;
    virtual void setColor(const QColor &color);

    SampleTextEdit *textBox() const { return m_box; }
    GraphicsTexture2DItem *textureItem() const { return m_texture; }
    bool isEditing() const { return m_editing; }
    void setFont(const QFont &font) { m_font = font; }

public slots:
    void onTextChange();
    void onEditFinished();
    void onEditSizeChanged(const QPoint &size);
    void onGeoChanged(const QRect &rect);
    void onGrabChanged(const QImage &image);

protected:
    void startShape(const QPoint &point) override;
    void shapeTo(const QPoint &point) override;
    void moveBy(const QPoint &delta) override;
    void gripMoved(int index, const QPoint &p) override;

private:
    QPointer<SampleTextEdit> m_box;
    GraphicsTexture2DItem *m_texture = nullptr;
    QFont m_font;
    bool m_editing = true;
};

#endif // GRAPHICSTEXTITEM_H
