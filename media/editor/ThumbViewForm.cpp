/*
 * Draws one page thumbnail: the picture stretched to the widget, a thick frame that turns blue
 * when selected, and a dashed inner mark when the page holds focus reached by keyboard. Clicks,
 * arrow keys and Delete become the clicked, stepped and removed signals for the list to act on.
 */
#include "ThumbViewForm.h"
#include "ui_ThumbViewForm.h"

#include <QKeyEvent>
#include <QPainter>

ThumbViewForm::ThumbViewForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ThumbViewForm)
{
    ui->setupUi(this);
    // The page is reached by click only, until setSelected makes it a Tab stop.
    setFocusPolicy(Qt::ClickFocus);
}

ThumbViewForm::~ThumbViewForm()
{
    delete ui;
}

void ThumbViewForm::setImage(const QPixmap &picture)
{
    // Scaled once to the widget's current size, so the size must be set first. A null picture
    // keeps the previous one.
    if (!picture.isNull())
        m_picture = picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    update();
}

void ThumbViewForm::setSelected(bool selected)
{
    m_selected = selected;
    setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
    if (selected)
        setFocus();
    update();
}

void ThumbViewForm::setNumber(int number)
{
    ui->label->setText(QString::number(number));
    setAccessibleName(QStringLiteral("第%1页").arg(number));
}

QString ThumbViewForm::numberText() const
{
    return ui->label->text();
}

void ThumbViewForm::mousePressEvent(QMouseEvent *event)
{
    m_keyboardMark = false;
    setFocus();
    emit clicked();
    QWidget::mousePressEvent(event);
    // the click was used: it does not go on to move the window around
    event->accept();
}

void ThumbViewForm::focusInEvent(QFocusEvent *event)
{
    // Only Tab and Backtab turn the mark on. Focus gained by click or by code leaves it as it was.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_keyboardMark = true;
    QWidget::focusInEvent(event);
}

void ThumbViewForm::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        emit stepped(-1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        emit stepped(1);
        break;
    default:
        // Other keys go to the base class unaccepted, so they can reach the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ThumbViewForm::showKeyboardMark()
{
    m_keyboardMark = true;
    update();
}

void ThumbViewForm::keyReleaseEvent(QKeyEvent *event)
{
    // Delete is acted on at key release.
    if (event->matches(QKeySequence::Delete))
        emit removed();
    QWidget::keyReleaseEvent(event);
}

void ThumbViewForm::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The pixmap already has the widget's size, so the texture brush fills the rect once without
    // tiling.
    painter.setBrush(QBrush(m_picture));
    painter.setPen(QPen(m_selected ? QColor(0, 170, 216) : QColor(216, 216, 216), 5));
    painter.drawRect(rect());
    // The mark sits just inside the 5-pixel border.
    if (hasFocus() && m_keyboardMark) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 206, 85), 2, Qt::DashLine));
        painter.drawRect(rect().adjusted(5, 5, -6, -6));
    }
    event->accept();
}
