#include "QuestionShiftForm.h"
#include "ui_QuestionShiftForm.h"

#include "NetQuestionHelper.h"
#include "WidgetSupport.h"

#include <QButtonGroup>
#include <QJsonArray>
#include <QJsonObject>
#include <QRadioButton>

namespace {
const int kSubjectsPerRow = 3;
} // namespace

QuestionShiftForm::QuestionShiftForm(QWidget *parent)
    : QuestionHandBackDialog(parent)
    , ui(new Ui::QuestionShiftForm)
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelInfo});
    fixFrame();
    m_question.clear();
    ui->warning->hide();
    // Enter submits the subject chosen.
    ui->btnConfirm->setDefault(true);
}

QuestionShiftForm::~QuestionShiftForm()
{
    delete ui;
}

void QuestionShiftForm::setQuestion(const QuestionItem &question)
{
    if (m_question.id != -1)
        return;
    m_question = question;
    ui->btnRetry->hide();
    ui->btnConfirm->setEnabled(false);
    loadSubjects();
}

void QuestionShiftForm::loadSubjects()
{
    NetQuestionHelper *api = NetQuestionHelper::instance();
    connect(api, &NetQuestionHelper::getQuestionSubjectsFinished, this, &QuestionShiftForm::onLoadSubjectFinished,
            Qt::UniqueConnection);
    api->getQuestionSubjects();
}

void QuestionShiftForm::on_btnClose_clicked()
{
    reject();
}

void QuestionShiftForm::on_btnCancel_clicked()
{
    reject();
}

void QuestionShiftForm::on_btnRetry_clicked()
{
    loadSubjects();
}

void QuestionShiftForm::onClicked()
{
    ui->warning->hide();
}

void QuestionShiftForm::onLoadSubjectFinished(bool ok, const QJsonValue &data, const QString &error)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::getQuestionSubjectsFinished, this,
               &QuestionShiftForm::onLoadSubjectFinished);
    if (!ok) {
        ui->labelInfo->setText(QStringLiteral("拉取学科信息失败") + error);
        ui->labelInfo->show();
        ui->btnRetry->show();
        return;
    }
    ui->labelInfo->hide();
    ui->btnRetry->hide();
    ui->btnConfirm->setEnabled(true);
    if (m_subjectGroup) {
        // Buttons of an earlier load go with their group.
        for (QAbstractButton *old : m_subjectGroup->buttons())
            old->deleteLater();
        m_subjectGroup->deleteLater();
    }
    m_subjectGroup = new QButtonGroup(this);
    m_subjectGroup->setExclusive(true);
    const QJsonArray subjects = data.toObject().value(QStringLiteral("data")).toArray();
    for (int i = 0; i < subjects.size(); ++i) {
        const QJsonObject subject = subjects.at(i).toObject();
        const int id = subject.value(QStringLiteral("id")).toVariant().toInt();
        const QString name = subject.value(QStringLiteral("name")).toString();
        auto *button = new QRadioButton(name, ui->widget);
        button->setProperty("id", id);
        button->setProperty("name", name);
        button->setEnabled(id != m_question.subject_id);
        connect(button, &QRadioButton::clicked, this, &QuestionShiftForm::onClicked);
        m_subjectGroup->addButton(button);
        ui->gridLayout->addWidget(button, i / kSubjectsPerRow, i % kSubjectsPerRow);
    }
    // The keyboard goes to the subjects rather than staying on the ×.
    const QWidget *focused = focusWidget();
    if (!focused || focused == ui->btnClose) {
        for (QAbstractButton *button : m_subjectGroup->buttons()) {
            if (button->isEnabled()) {
                button->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void QuestionShiftForm::on_btnConfirm_clicked()
{
    QAbstractButton *checked = m_subjectGroup ? m_subjectGroup->checkedButton() : nullptr;
    if (!checked || m_question.id == -1) {
        ui->warning->show();
        return;
    }
    ui->btnConfirm->setEnabled(false);
    const int id = checked->property("id").toInt();
    const QString name = checked->property("name").toString();
    if (name.isEmpty())
        return;
    NetQuestionHelper *api = NetQuestionHelper::instance();
    setSubmitting(true);
    api->shiftQuestion(m_question, id, name);
    connect(api, &NetQuestionHelper::shiftQuestionFinished, this, &QuestionShiftForm::onShiftQuestionFinished,
            Qt::UniqueConnection);
}

void QuestionShiftForm::onShiftQuestionFinished(bool ok, const QJsonValue &data, const QString &error)
{
    Q_UNUSED(data)
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::shiftQuestionFinished, this,
               &QuestionShiftForm::onShiftQuestionFinished);
    if (ok) {
        setSubmitting(false);
        accept();
        return;
    }
    // The question stays the teacher's: the dialog stays for another try.
    refused(ui->btnConfirm, QStringLiteral("转移失败:") + error);
}
