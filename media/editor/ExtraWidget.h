#ifndef EXTRAWIDGET_H
#define EXTRAWIDGET_H

#include <QWidget>

// A widget laid over a canvas. The canvas deletes those whose dynamic
// property "candelete" is true when it is cleared.
class ExtraWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExtraWidget(QWidget *parent = nullptr);
};

#endif // EXTRAWIDGET_H
