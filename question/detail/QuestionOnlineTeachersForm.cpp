#include "QuestionOnlineTeachersForm.h"
#include "ui_QuestionOnlineTeachersForm.h"

#include "GlobalUtils.h"
#include "WidgetSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStandardItemModel>

QuestionOnlineTeachersForm::QuestionOnlineTeachersForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionOnlineTeachersForm)
{
    // A screen reader sees the list as a window of its own (a plain widget
    // would be read as a client area).
    WidgetSupport::readAs("QuestionOnlineTeachersForm", QAccessible::Window);
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("在线老师"));
    initTableHeader(ui->tableView, kOnlineTeacherColumns, 4, false);
    ui->tableView->verticalHeader()->hide();
    ui->tableView->setAccessibleName(QStringLiteral("在线答疑老师"));
    ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView->setSelectionMode(QAbstractItemView::SingleSelection);
}

QuestionOnlineTeachersForm::~QuestionOnlineTeachersForm()
{
    delete ui;
}

QStandardItemModel *QuestionOnlineTeachersForm::model() const
{
    return qobject_cast<QStandardItemModel *>(ui->tableView->model());
}

void QuestionOnlineTeachersForm::setTeachers(const QList<OnlineTeacher> &teachers, int average)
{
    m_teachers = teachers;
    m_average = average;
    refill();
}

void QuestionOnlineTeachersForm::refill()
{
    QStandardItemModel *m = model();
    if (!m)
        return;
    m->removeRows(0, m->rowCount());
    ui->labelAverage->setText(QStringLiteral("组内平均答疑量：<span style=\"color:#ff0000;\">%1</span>").arg(m_average));
    ui->label->setText(QStringLiteral("当前组内在线答疑老师<span style=\"color:#ff0000;\">%1</span>位").arg(m_teachers.size()));
    for (int i = 0; i < m_teachers.size(); ++i) {
        const OnlineTeacher &t = m_teachers.at(i);
        const QStringList cells{QString::number(i + 1), t.uid, t.name_chinese, QString::number(t.answerNum)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QStandardItem(cells.at(c));
            item->setTextAlignment(Qt::AlignCenter);
            m->setItem(i, c, item);
        }
        ui->tableView->setMinimumWidth(200);
    }
}

bool QuestionOnlineTeachersForm::event(QEvent *event)
{
    // another window took the activation (a click outside): close, as a popup does
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        hide();
    return QWidget::event(event);
}

void QuestionOnlineTeachersForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    raise();
    activateWindow();
    ui->tableView->setFocus(Qt::PopupFocusReason);
    QAbstractItemModel *m = ui->tableView->model();
    if (m && m->rowCount() > 0 && !ui->tableView->currentIndex().isValid())
        ui->tableView->selectionModel()->setCurrentIndex(m->index(0, 0), QItemSelectionModel::NoUpdate);
}

void QuestionOnlineTeachersForm::setVisible(bool visible)
{
    const bool hadKeyboard = !visible && isVisible() && QApplication::activeWindow() == this;
    QWidget::setVisible(visible);
    // Closed while it had the keyboard (Esc, or by the program): the keyboard
    // goes back to the window it was opened from at once, not only when the
    // window manager gets round to it, so the teacher's next key lands there.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (hadKeyboard && owner && owner->isVisible()) {
        owner->activateWindow();
        QApplication::setActiveWindow(owner);
    }
}

void QuestionOnlineTeachersForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
