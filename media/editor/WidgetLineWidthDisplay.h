#ifndef WIDGETLINEWIDTHDISPLAY_H
#define WIDGETLINEWIDTHDISPLAY_H

#include <QColor>
#include <QPushButton>

// Button showing the current line width as a bar, with a drop-down mark.
class WidgetLineWidthDisplay : public QPushButton
{
    Q_OBJECT
public:
    explicit WidgetLineWidthDisplay(QWidget *parent = nullptr);

    int lineWidth() const { return m_lineWidth; }
    QColor fgColor() const { return m_fgColor; }

public slots:
    void setFgColor(const QColor &color);
    void setLineWidthChanged(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_lineWidth = 2;
    QColor m_fgColor = Qt::green;
};

#endif // WIDGETLINEWIDTHDISPLAY_H
