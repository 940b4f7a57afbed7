#ifndef NCFRAMELESSHELPER_H
#define NCFRAMELESSHELPER_H

#include <QObject>

class QWidget;
class NcFramelessHelperPrivate;

// Lets the user move and resize windows that have no system frame: a window
// attaches itself, and from then on this object (its event filter) drags the
// window by the left button, resizes it from its 5-pixel borders and corners,
// and shows the matching resize cursor while the mouse hovers over a border.
class NcFramelessHelper : public QObject
{
public:
    explicit NcFramelessHelper(QObject *parent = nullptr);
    ~NcFramelessHelper() override;

    // A helper owned by the window that lets it be dragged about but not
    // resized: how the program's own fixed-size dialogs are set up.
    static NcFramelessHelper *attachMovable(QWidget *window);

    void attachWidget(QWidget *widget);
    void setMovable(bool movable);
    void setResizable(bool resizable);
    bool isMovable() const;
    bool isResizable() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void forgetWidget(QObject *widget);

    NcFramelessHelperPrivate *d;
};

#endif // NCFRAMELESSHELPER_H
