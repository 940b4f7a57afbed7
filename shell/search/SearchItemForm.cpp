#include "SearchItemForm.h"
#include "ui_SearchItemForm.h"

#include "WidgetSupport.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainterPath>

namespace {
const char kFailedAvatar[] = "://images/common/widget_failed_avatar.png";

// The student's name and number on a line of the given width: whole when
// they fit; else the number takes no more than half the line (its middle
// digits giving way to "…") and the name the rest, cut with "…".
QString nameAndNumber(const QFontMetrics &metrics, const QString &name, int number, int width)
{
    const QString digits = QString::number(number);
    const QString whole = QStringLiteral("%1(%2)").arg(name, digits);
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const int numberRoom = qMax(width / 2, width - metrics.horizontalAdvance(name));
    const QString id = QStringLiteral("(%1)").arg(
        metrics.elidedText(digits, Qt::ElideMiddle, numberRoom - metrics.horizontalAdvance(QStringLiteral("()"))));
    return metrics.elidedText(name, Qt::ElideRight, width - metrics.horizontalAdvance(id)) + id;
}
} // namespace

SearchItemForm::SearchItemForm(int type, QWidget *parent)
    : QWidget(parent), ui(new Ui::SearchItemForm), m_type(type)
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelInfo});
    QPainterPath round;
    round.addEllipse(QRectF(ui->widgetAvatar->rect()));
    ui->widgetAvatar->setClipPath(round);
    connect(ui->widgetAvatar, &ImageViewForm::loadImageFinished, this, &SearchItemForm::onLoadImageFinished);
}

SearchItemForm::~SearchItemForm()
{
    delete ui;
}

void SearchItemForm::setItem(const SearchItem &item)
{
    m_item = item;
    // each line inside the row, measured in the font the style sheets give
    // the row (a new row has not been polished yet)
    ui->labelInfo->ensurePolished();
    const QFontMetrics metrics(ui->labelInfo->font());
    const int width = ui->labelInfo->contentsRect().width();
    if (m_type == Student) {
        ui->widgetAvatar->setText(m_item.stu_name.right(2));
        ui->widgetAvatar->setLabelVisible(true);
        const bool numbered = m_item.hasNumber();
        const QString id = numbered ? QStringLiteral("(%1)").arg(m_item.stu_id) : QString();
        const QString name = m_item.stu_name + id;
        const QString text = QStringLiteral("%1\n班级ID: %2\n班级: %3")
                                 .arg(name, QString::number(m_item.class_id), m_item.class_name);
        ui->labelInfo->setText(
            QStringLiteral("%1\n%2\n%3")
                .arg(numbered ? nameAndNumber(metrics, m_item.stu_name, m_item.stu_id, width)
                              : metrics.elidedText(m_item.stu_name, Qt::ElideRight, width),
                     metrics.elidedText(QStringLiteral("班级ID: %1").arg(m_item.class_id), Qt::ElideRight, width),
                     metrics.elidedText(QStringLiteral("班级: %1").arg(m_item.class_name), Qt::ElideRight, width)));
        showWhole(text);
        setAccessibleName(QStringLiteral("%1 %2").arg(name, m_item.class_name));
        return;
    }
    if (!ui->widgetAvatar->loadUrl(m_item.head_img_url))
        showFailedAvatar();
    ui->labelInfo->setText(metrics.elidedText(m_item.nickname, Qt::ElideMiddle, width));
    showWhole(m_item.nickname);
    setAccessibleName(m_item.display_name.isEmpty() ? m_item.nickname
                                                    : QStringLiteral("%1 %2").arg(m_item.nickname, m_item.display_name));
    if (!m_item.display_name.isEmpty()) {
        const QString remark = QStringLiteral("备注: ");
        ui->labelInfo->setText(
            QStringLiteral("%1\n%2%3")
                .arg(metrics.elidedText(m_item.nickname, Qt::ElideMiddle, width), remark,
                     metrics.elidedText(m_item.display_name, Qt::ElideMiddle, width - metrics.horizontalAdvance(remark))));
        showWhole(QStringLiteral("%1\n备注: %2").arg(m_item.nickname, m_item.display_name));
    }
}

void SearchItemForm::showWhole(const QString &text)
{
    // what the lines cut off is in the tool tip, and a screen reader that
    // reads the text itself hears it whole
    ui->frameContent->setToolTip(WidgetSupport::plainToolTip(text));
    ui->labelInfo->setAccessibleName(text);
}

QString SearchItemForm::text() const
{
    return ui->labelInfo->text();
}

void SearchItemForm::onLoadImageFinished(bool ok)
{
    if (!ok)
        showFailedAvatar();
}

void SearchItemForm::showFailedAvatar()
{
    ui->widgetAvatar->loadFile(QString::fromLatin1(kFailedAvatar));
}

void SearchItemForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit itemFormClick(m_type, &m_item);
    event->ignore();
}
