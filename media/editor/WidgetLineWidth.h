#ifndef WIDGETLINEWIDTH_H
#define WIDGETLINEWIDTH_H

#include "WidgetBase.h"

// Picker of the line width in pixels: 1, 2, 3, 5 or 6.
class WidgetLineWidth : public WidgetBase
{
    Q_OBJECT
public:
    explicit WidgetLineWidth(QWidget *parent = nullptr, const QString &name = QString());

    int lineWidth() const;
    // The widths offered, in row order.
    static QVector<int> widths();

public slots:
    bool setSelected(int row, int col) override;
    // Selects the row of the width; a width not offered changes nothing.
    void setCurrentLineWidth(int width);

signals:
    void lineWidthChanged(int width);

protected:
    void buildOptions() override;
    void announceValue() override;
};

#endif // WIDGETLINEWIDTH_H
