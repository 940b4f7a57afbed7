#include "ThumbViewForm.h"
#include "ui_ThumbViewForm.h"

#include <QKeyEvent>
#include <QPainter>

ThumbViewForm::ThumbViewForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ThumbViewForm)
{
    ui->setupUi(this);
    setFocusPolicy(Qt::ClickFocus);
}

ThumbViewForm::~ThumbViewForm()
{
    delete ui;
}

void ThumbViewForm::setImage(const QPixmap &picture)
{
    if (!picture.isNull())
        m_picture = picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    update();
}

void ThumbViewForm::setSelected(bool selected)
{
    m_selected = selected;
    if (selected)
        setFocus();
    update();
}

void ThumbViewForm::setNumber(int number)
{
    ui->label->setText(QString::number(number));
}

QString ThumbViewForm::numberText() const
{
    return ui->label->text();
}

void ThumbViewForm::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    emit clicked();
    QWidget::mousePressEvent(event);
    // the click was used: it does not go on to move the window around
    event->accept();
}

void ThumbViewForm::keyReleaseEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Delete))
        emit removed();
    QWidget::keyReleaseEvent(event);
}

void ThumbViewForm::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setBrush(QBrush(m_picture));
    painter.setPen(QPen(m_selected ? QColor(0, 170, 216) : QColor(216, 216, 216), 5));
    painter.drawRect(rect());
    event->accept();
}
