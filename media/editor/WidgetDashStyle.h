#ifndef WIDGETDASHSTYLE_H
#define WIDGETDASHSTYLE_H

#include "WidgetBase.h"

// Picker of the line's dash: solid or dashed.
class WidgetDashStyle : public WidgetBase
{
    Q_OBJECT
public:
    explicit WidgetDashStyle(QWidget *parent = nullptr, const QString &name = QString());

    // The pen style of the selected option (Qt::SolidLine or Qt::DashLine).
    int dashStyle() const;
    // Selects the option of the pen style; false for a style not offered.
    bool setDashStyle(int style);

public slots:
    bool setSelected(int row, int col) override;

signals:
    void lineDashStyleChanged(int style);

protected:
    void buildOptions() override;
    void announceValue() override;
};

#endif // WIDGETDASHSTYLE_H
