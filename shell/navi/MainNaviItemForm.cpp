/*
 * A navigation button that draws its name, badge and mark through child labels instead of its own
 * text. Every change of hover, checked, enabled or remind state goes through updateStatus.
 * updateStatus rewrites each label's status property, re-polishes the label, and refreshes the
 * accessible description from the badge count and the mark.
 */
#include "MainNaviItemForm.h"
#include "ui_MainNaviItemForm.h"

#include "WidgetSupport.h"

#include <QEvent>
#include <QStyle>

MainNaviItemForm::MainNaviItemForm(const QString &name, QWidget *parent)
    : QPushButton(parent)
    , ui(new Ui::MainNaviItemForm)
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelText});
    // The button text stays empty, so only the labels show the name; a screen reader still gets
    // the name as the accessible name.
    setText(QString());
    ui->labelText->setText(name);
    setAccessibleName(name);
    ui->labelTask->hide();
    connect(this, &QAbstractButton::toggled, this, &MainNaviItemForm::onToogled);
    // Gives the labels their first status before the button is shown.
    updateStatus();
}

MainNaviItemForm::~MainNaviItemForm()
{
    delete ui;
}

void MainNaviItemForm::setRemind()
{
    m_remind = true;
    updateStatus();
}

void MainNaviItemForm::setTaskNum(int n)
{
    // For example, 150 shows "99+" with the tool tip 150, while -3 stores 0 and hides the badge.
    m_taskNum = qMax(0, n);
    describe();
    if (n < 1) {
        ui->labelTask->hide();
        return;
    }
    if (n > 99) {
        ui->labelTask->setText(QStringLiteral("99+"));
        ui->labelTask->setToolTip(QString::number(n));
    } else {
        ui->labelTask->setText(QString::number(n));
        ui->labelTask->setToolTip(QString());
    }
    ui->labelTask->show();
}

QString MainNaviItemForm::statusText() const
{
    // Disabled replaces hover and checked; for example, a hovered, unchecked, reminded button
    // gives "status-hover-unchecked-remind".
    QString status = QStringLiteral("status");
    if (isEnabled()) {
        if (m_hover)
            status += QStringLiteral("-hover");
        status += isChecked() ? QStringLiteral("-checked") : QStringLiteral("-unchecked");
    } else {
        status += QStringLiteral("-disabled");
    }
    if (m_remind)
        status += QStringLiteral("-remind");
    return status;
}

void MainNaviItemForm::updateStatus()
{
    // Checking clears the mark before the status is built, so a checked button never carries
    // -remind.
    if (isChecked())
        m_remind = false;
    describe();
    const QString status = statusText();
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->property("status").toString() == status)
            continue;
        label->setProperty("status", status);
        // A property change alone does not re-apply the style sheet's selectors, so unpolish and
        // polish force it; labels already at this status are skipped.
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
}

void MainNaviItemForm::describe()
{
    // What the badge and the mark show, for a screen reader: the button's
    // name stays the module's name.
    QStringList parts;
    if (m_taskNum > 0)
        parts << QStringLiteral("%1 项待处理").arg(m_taskNum);
    if (m_remind)
        parts << QStringLiteral("有新消息");
    const QString description = parts.join(QStringLiteral("，"));
    // Set only on change; an empty list clears the description.
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}

void MainNaviItemForm::onToogled(bool checked)
{
    Q_UNUSED(checked)
    updateStatus();
}

void MainNaviItemForm::focusInEvent(QFocusEvent *event)
{
    // QAbstractButton's own handler would take the Tab stops of the other
    // buttons of the group away.
    QWidget::focusInEvent(event);
}

void MainNaviItemForm::enterEvent(QEvent *event)
{
    m_hover = true;
    QPushButton::enterEvent(event);
    updateStatus();
}

void MainNaviItemForm::leaveEvent(QEvent *event)
{
    m_hover = false;
    QPushButton::leaveEvent(event);
    updateStatus();
}

void MainNaviItemForm::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The disabled look is a status of its own.
    if (event->type() == QEvent::EnabledChange)
        updateStatus();
}
