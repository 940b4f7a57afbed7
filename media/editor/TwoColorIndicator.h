#ifndef TWOCOLORINDICATOR_H
#define TWOCOLORINDICATOR_H

#include <QColor>
#include <QWidget>

namespace Ui {
class TwoColorIndicator;
}

// Two colour swatches: the foreground (stroke) and background (fill)
// colours of the editor. A click opens the colour dialog.
class TwoColorIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit TwoColorIndicator(QWidget *parent = nullptr);
    ~TwoColorIndicator() override;

    QColor fgColor() const { return m_fgColor; }
    QColor bgColor() const { return m_bgColor; }

signals:
    void fgChanged(const QColor &color);
    void bgChanged(const QColor &color);

public slots:
    // Store and show the colour; emit nothing.
    void setFgColor(const QColor &color);
    void setBgColor(const QColor &color);
    void onFgClicked();
    void onBgClicked();

private:
    // the colour dialog; an invalid colour when cancelled
    static QColor askColor(const QColor &current);

    Ui::TwoColorIndicator *ui;
    QColor m_fgColor = QColor(255, 0, 0, 255);
    QColor m_bgColor = QColor(0, 0, 0, 255);
};

#endif // TWOCOLORINDICATOR_H
