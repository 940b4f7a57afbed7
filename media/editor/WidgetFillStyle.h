#ifndef WIDGETFILLSTYLE_H
#define WIDGETFILLSTYLE_H

#include "WidgetBase.h"

// Picker of the fill: none, background colour half transparent, background colour.
class WidgetFillStyle : public WidgetBase
{
    Q_OBJECT
public:
    explicit WidgetFillStyle(QWidget *parent = nullptr, const QString &name = QString());

    int fillStyle() const { return selectedRow(); }
    bool setFillStyle(int style) { return setSelected(style, 0); }

public slots:
    bool setSelected(int row, int col) override;

signals:
    void fillStyleChanged(int style);

protected:
    void buildOptions() override;
    void announceValue() override;
};

#endif // WIDGETFILLSTYLE_H
