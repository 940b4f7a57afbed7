/*
 * Sets up the page's form, then after a short timer builds the MainQuestionForm body inside
 * frameQuestion and forwards its tray messages. A question id chosen earlier is kept and handed
 * over once the body exists.
 */
#include "QuestionDialog.h"
#include "ui_QuestionDialog.h"

#include "MainQuestionForm.h"

#include <QMouseEvent>
#include <QTimer>

namespace {
const int kBodyDelayMs = 100;
} // namespace

QuestionDialog::QuestionDialog(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionDialog)
{
    ui->setupUi(this);
    m_pendingQuestionId = -1;
    // The body is built from the event loop after kBodyDelayMs, so the page itself appears first.
    QTimer::singleShot(kBodyDelayMs, this, &QuestionDialog::onDelayStart);
}

QuestionDialog::~QuestionDialog()
{
    delete ui;
}

void QuestionDialog::onDelayStart()
{
    // Runs once, and a second call leaves the existing body alone.
    if (m_mainForm)
        return;
    m_mainForm = new MainQuestionForm(this);
    ui->frameQuestion->layout()->addWidget(m_mainForm);
    connect(m_mainForm, &MainQuestionForm::showSystemTrayMsg, this, &QuestionDialog::showSystemTrayMsg);
    connect(m_mainForm, &MainQuestionForm::hasNewTips, this, &QuestionDialog::onHasNewTips);
    if (m_pendingQuestionId != -1) {
        m_mainForm->setCurrentIndex(m_pendingQuestionId);
        m_pendingQuestionId = -1;
    }
}

bool QuestionDialog::tryClose()
{
    return !m_mainForm || m_mainForm->confirmClose();
}

void QuestionDialog::onHasNewTips()
{
}

void QuestionDialog::setCurrentIndex(int questionId)
{
    m_requestedQuestionId = questionId;
    if (!m_mainForm) {
        m_pendingQuestionId = questionId;
        return;
    }
    // Once the body exists, -1 is ignored rather than passed on.
    if (questionId != -1)
        m_mainForm->setCurrentIndex(questionId);
}

void QuestionDialog::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}
