#ifndef THUMBVIEWFORM_H
#define THUMBVIEWFORM_H

#include <QPixmap>
#include <QWidget>

namespace Ui {
class ThumbViewForm;
}

// One page thumbnail: the page's picture in a frame with its page number.
class ThumbViewForm : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbViewForm(QWidget *parent = nullptr);
    ~ThumbViewForm() override;

    void setImage(const QPixmap &picture);
    QPixmap image() const { return m_picture; }
    // The chosen page is the list's Tab stop; a click gives it the keyboard
    // without the keyboard's mark.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // the keyboard's mark, for a page reached by the arrows
    void showKeyboardMark();
    void setNumber(int number);
    QString numberText() const;

signals:
    void clicked();
    void removed();
    // an arrow key asks for the page before (-1) or after (+1)
    void stepped(int step);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ThumbViewForm *ui;
    bool m_selected = false;
    bool m_keyboardMark = false;
    QPixmap m_picture;
};

#endif // THUMBVIEWFORM_H
