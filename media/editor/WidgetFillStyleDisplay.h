#ifndef WIDGETFILLSTYLEDISPLAY_H
#define WIDGETFILLSTYLEDISPLAY_H

#include <QColor>
#include <QPushButton>

// Button showing the current fill as a small outlined rectangle, with a drop-down mark.
class WidgetFillStyleDisplay : public QPushButton
{
    Q_OBJECT
public:
    explicit WidgetFillStyleDisplay(QWidget *parent = nullptr);

    int fillStyle() const { return m_fillStyle; }
    int dashStyle() const { return m_dashStyle; }
    QColor fgColor() const { return m_fgColor; }
    QColor bgColor() const { return m_bgColor; }

public slots:
    void setFgColor(const QColor &color);
    void setBgColor(const QColor &color);
    void setFillStyle(int style);
    void setDashStyle(int style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_fillStyle = 0; // no fill until the panel says otherwise
    int m_dashStyle = Qt::SolidLine;
    QColor m_fgColor = Qt::green;
    QColor m_bgColor = Qt::white;
};

#endif // WIDGETFILLSTYLEDISPLAY_H
