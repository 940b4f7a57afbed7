/*
 * Declares a button that keeps a line width, a dash style and a foreground colour, and draws the
 * style as a line.
 */
#ifndef WIDGETDASHSTYLEDISPLAY_H
#define WIDGETDASHSTYLEDISPLAY_H

#include <QColor>
#include <QPushButton>

// Button showing the current dash style as a line, with a drop-down mark.
class WidgetDashStyleDisplay : public QPushButton
{
    Q_OBJECT
public:
    explicit WidgetDashStyleDisplay(QWidget *parent = nullptr);

    int dashStyle() const { return m_dashStyle; }
    int lineWidth() const { return m_lineWidth; }
    QColor fgColor() const { return m_fgColor; }

public slots:
    void setFgColor(const QColor &color);
    void setDashStyle(int style);
    void setLineWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_lineWidth = 2;
    // Kept as an int and cast to Qt::PenStyle when painted.
    int m_dashStyle = Qt::SolidLine;
    QColor m_fgColor = Qt::green;
};

#endif // WIDGETDASHSTYLEDISPLAY_H
