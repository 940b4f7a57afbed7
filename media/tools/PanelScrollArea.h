#ifndef PANELSCROLLAREA_H
#define PANELSCROLLAREA_H

#include <QPointer>
#include <QScrollArea>

class QDialog;

// The part of a recording panel that gives way on a small screen: it takes
// the panel's editor (its tools, the canvas of the recorded size and the
// page list) in place, asks for the editor's whole size, and as the panel
// shows, the panel is made no larger than the screen's free area and is
// moved whole onto it. What does not fit then scrolls, while the panel's
// title bar (its close button) and its recorder bar stay on the screen; a
// control reached by Tab is scrolled into view.
class PanelScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    // Puts itself where the editor was in its parent's layout.
    PanelScrollArea(QDialog *panel, QWidget *editor);

    // the editor's whole size: on a screen with room, nothing scrolls
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The panel at its whole size, at most the free area of its screen,
    // and moved onto that area if it stood partly off it.
    void fitPanel();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QDialog> m_panel;
};

#endif // PANELSCROLLAREA_H
