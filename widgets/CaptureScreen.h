#ifndef CAPTURESCREEN_H
#define CAPTURESCREEN_H

#include <QPixmap>
#include <QRect>
#include <QWidget>

// Cuts a region out of the whole desktop. The desktop is photographed when
// the capture is created; 100 ms later it covers the desktop with that
// picture, darkened. The user drags out a rectangle, may move it or pull one
// of its eight handles, and finishes with a double-click, which emits the
// region's picture. The right button or Escape quits without a result.
// The window deletes itself when it closes.
class CaptureScreen : public QWidget
{
    Q_OBJECT

public:
    enum CaptureState {
        Init = 0,
        Selecting = 1,
        Selected = 2,
        Moving = 3,
        MoveDone = 4,
        Stretching = 5,
        StretchDone = 6
    };

    explicit CaptureScreen(QWidget *parent = nullptr);

    int state() const { return m_state; }
    QRect selection() const { return m_selection; }
    QPixmap background() const { return m_background; }
    // The handle (1 to 8) whose square contains the point, else 0.
    int handleAt(const QPoint &pos) const;

    static QRect rectFromPoints(const QPoint &a, const QPoint &b);

signals:
    void captureScreenFinished(const QPixmap &picture);

private slots:
    void onDelay();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void grabDesktop();
    QRect selectionRect();
    QPoint moveOffset() const;
    QRect stretchRect();
    void updateHandles(const QRect &r);
    static Qt::CursorShape handleCursor(int handle);

    QPixmap m_background;
    QPixmap m_selectionPicture;
    QPoint m_begin;
    QPoint m_end;
    QPoint m_moveBegin;
    QPoint m_moveEnd;
    QRect m_selection;
    QRect m_handles[8];
    int m_state = Init;
    int m_heldHandle = 0;
};

#endif // CAPTURESCREEN_H
