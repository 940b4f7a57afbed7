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
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setNumber(int number);
    QString numberText() const;

signals:
    void clicked();
    void removed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ThumbViewForm *ui;
    bool m_selected = false;
    QPixmap m_picture;
};

#endif // THUMBVIEWFORM_H
