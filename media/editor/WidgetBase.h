#ifndef WIDGETBASE_H
#define WIDGETBASE_H

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QVector>

// A framed grid of option pictures, each with a tooltip, one of which is
// selected. The style pickers derive from it and say which options exist,
// how their pictures look and what a selection means.
class WidgetBase : public QFrame
{
    Q_OBJECT
public:
    explicit WidgetBase(QWidget *parent = nullptr, const QString &name = QString());

    void addOption(const QPixmap &picture, const QString &tooltip);
    void newRow();
    void clearOptions();
    // Lays the options out for the present size and restores a selection:
    // the current one, else (row, col), else (0, 0).
    void finishConstruction(int row, int col);

    int selectedRow() const { return m_row; }
    int selectedColumn() const { return m_col; }
    int rowCount() const { return m_pictures.size(); }
    int columnCount(int row) const;
    QRect optionRect(int row, int col) const;
    QPixmap optionPicture(int row, int col) const;
    QString optionTooltip(int row, int col) const;

    // Start offsets of the sizes spread over total, one pixel of margin at
    // each end and the remainder pixels given to the middle gaps.
    static QVector<int> spread(const QVector<int> &sizes, int total);

    // Opened from the keyboard: the picker takes it from that widget. Arrows
    // move the highlight, Enter or Space picks, Esc hides keeping the choice
    // made before; either way the keyboard goes back to that widget.
    void takeKeyboard(QWidget *from);

public slots:
    virtual bool setSelected(int row, int col);
    bool selectPreviousOption();
    bool selectNextOption();
    void setBaseColorDeprecated(const QColor &color);
    void setFgColor(const QColor &color);
    void setBgColor(const QColor &color);
    QColor getFgColor() const { return m_fgColor; }

signals:
    void optionSelected(int row, int col);

protected:
    virtual void buildOptions() {}
    // What a picker does with a choice: select it, announce the picker's
    // value (also for the option already selected) and hide.
    bool pickOption(int row, int col);
    virtual void announceValue() {}

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // The first cell holding the point, or (-1, -1).
    QPoint cellAt(const QPoint &pos) const;
    void layoutOptions();

    QColor m_baseColor = Qt::black;
    QColor m_fgColor = Qt::black;
    QColor m_bgColor = Qt::black;
    QVector<QVector<QPixmap>> m_pictures;
    QVector<QVector<QString>> m_tooltips;
    QVector<QVector<QRect>> m_rects;
    int m_row = -1;
    int m_col = -1;

private:
    void sayOption();

    QPointer<QWidget> m_keyboardFrom;
    QPoint m_keptChoice{-1, -1};
};

#endif // WIDGETBASE_H
