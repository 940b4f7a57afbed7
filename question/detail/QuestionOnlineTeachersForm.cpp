#include "QuestionOnlineTeachersForm.h"
#include "ui_QuestionOnlineTeachersForm.h"

#include "GlobalUtils.h"

#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTimer>

QuestionOnlineTeachersForm::QuestionOnlineTeachersForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionOnlineTeachersForm)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Popup);
    initTableHeader(ui->tableView, kOnlineTeacherColumns, 4, false);
    ui->tableView->verticalHeader()->hide();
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

void QuestionOnlineTeachersForm::mousePressEvent(QMouseEvent *event)
{
    if (!rect().contains(event->pos()))
        QTimer::singleShot(100, this, &QWidget::hide);
    event->accept();
}
