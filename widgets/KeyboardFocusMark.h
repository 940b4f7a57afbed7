#ifndef KEYBOARDFOCUSMARK_H
#define KEYBOARDFOCUSMARK_H

#include <QColor>
#include <QWidget>

// A frame drawn over a widget that paints itself (a canvas, a picture) while
// it has the keyboard reached by Tab or Shift+Tab: style sheets give such a
// widget no focus look. A click hides it, so the mouse sees nothing new.
class KeyboardFocusMark : public QWidget
{
public:
    // The mark lives as the target's child and goes with it.
    static KeyboardFocusMark *attach(QWidget *target, const QColor &color);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    KeyboardFocusMark(QWidget *target, const QColor &color);

    QColor m_color;
};

#endif // KEYBOARDFOCUSMARK_H
