#ifndef GRAPHICSTEXTITEM_H
#define GRAPHICSTEXTITEM_H

#include "GraphicsBoxItem.h"

#include <QFont>

class GraphicsTexture2DItem;
class QTextDocument;
class SampleTextEdit;

// The text tool's item: its text (a document) and the picture of that text
// (a texture child). While the user types, the canvas's one floating text
// box edits the document over the item's place and hands the item its
// picture; once the box hides, the picture shows on the canvas. A
// double-click on the selected item opens the box again.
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

    // the canvas's text box (null until one is made); it edits this item
    // while boxOpen()
    SampleTextEdit *textBox() const;
    bool boxOpen() const;
    QTextDocument *document() const { return m_document; }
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
    void setShapePoints(const QList<QPoint> &points) override;

private:
    // takes the canvas's box: placed at P1 (or where it stands), shown,
    // raised and given the keyboard
    SampleTextEdit *openBox();
    void closeBox();
    // the picture of the text, drawn from the document
    QImage drawText() const;

    QTextDocument *m_document;
    GraphicsTexture2DItem *m_texture = nullptr;
    QFont m_font;
    bool m_editing = true;
};

#endif // GRAPHICSTEXTITEM_H
