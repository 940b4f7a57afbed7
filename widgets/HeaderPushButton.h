#ifndef HEADERPUSHBUTTON_H
#define HEADERPUSHBUTTON_H

#include <QColor>
#include <QPushButton>

// A flat push button of a header row that paints itself: a fill, its text
// centred in its colour, and a 2 px frame while it has the keyboard. Its
// size is its text's. It needs no style sheet: under one, every button's
// polish and paint went through the sheet's rules.
//
// It is made without a parent and then put in its parent's care: a push
// button made as a child of a widget under a style sheet (the program's own
// sheet is set on the application) works out the sheet's rules while it is
// being made, and again when it is polished before it first shows; the
// style change that comes with the parent is left to that polish.
class HeaderPushButton : public QPushButton
{
    Q_OBJECT

public:
    struct Look
    {
        QColor text;
        QColor background = Qt::transparent;
        QColor checkedText;
        QColor checkedBackground;
        QColor pressedText;
        QColor disabledText;
        QColor focusFrame;
    };

    explicit HeaderPushButton(QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    // The size of the text last measured, and that text.
    mutable QSize m_hint;
    mutable QString m_hintText;
    // Being put in its parent's care (within the constructor).
    bool m_joining = false;
};

#endif // HEADERPUSHBUTTON_H
