#include "MainQuestionForm.h"
#include "ui_MainQuestionForm.h"

#include "QuestionContext.h"
#include "QuestionDetailForm.h"
#include "QuestionListForm.h"
#include "StyledMessageBox.h"

namespace {
const int kListWidth = 336;
} // namespace

MainQuestionForm::MainQuestionForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MainQuestionForm)
    , m_context(new QuestionContext(this))
{
    ui->setupUi(this);
    // The lists take a card's width, the detail the rest (one to five as the
    // window grows).
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 5);
    ui->splitter->setSizes({kListWidth, width() - kListWidth});
    m_context->setIdle(true);

    QuestionListForm *list = ui->widgetQuestionList;
    connect(list, &QuestionListForm::itemSelected, this, &MainQuestionForm::onQuestionItemSelected);
    connect(list, &QuestionListForm::itemClicked, this, &MainQuestionForm::onItemClicked);
    connect(list, &QuestionListForm::showSystemTrayMsg, this, &MainQuestionForm::showSystemTrayMsg);
    connect(list, &QuestionListForm::hasNewTips, this, &MainQuestionForm::hasNewTips);
    connect(list, &QuestionListForm::changeSelectedPage, this, &MainQuestionForm::onChangeSelectedPage);

    m_detail = new QuestionDetailForm(ui->scrollAreaWidgetContents);
    ui->verticalLayoutDetail->addWidget(m_detail);
    QuestionDetailForm *detail = m_detail;
    connect(list, &QuestionListForm::clearContent, detail, &QuestionDetailForm::onNoQuestion);
    connect(list, &QuestionListForm::showOriginalImage, detail, &QuestionDetailForm::showImageViewer);
    connect(list, &QuestionListForm::sigShowStatisticInfo, detail, &QuestionDetailForm::onShowStatisticInfo);
    connect(detail, &QuestionDetailForm::messageSent, list, &QuestionListForm::onShotNewMessage);
    connect(detail, &QuestionDetailForm::askChangeQuestion, this, &MainQuestionForm::onAskChangedQuestion);
    connect(detail, &QuestionDetailForm::questionChanged, list, &QuestionListForm::onQuestionChanged);
    connect(detail, &QuestionDetailForm::beginRecord, this, &MainQuestionForm::onBeginRecord);
    connect(detail, &QuestionDetailForm::recordFinish, this, &MainQuestionForm::onRecordFinished);
    connect(detail, &QuestionDetailForm::startFlushQuestionList, list, &QuestionListForm::onStartFlushQuestionList);
    connect(detail, &QuestionDetailForm::stopFlushQuestionList, list, &QuestionListForm::onStopFlushQuestionList);
    // The guard's two steps act on the detail's open answering tool.
    connect(this, &MainQuestionForm::pauseAnswering, detail, &QuestionDetailForm::pauseAnswering);
    connect(this, &MainQuestionForm::discardAnswering, detail, &QuestionDetailForm::discardAnswering);
}

MainQuestionForm::~MainQuestionForm()
{
    delete ui;
}

QuestionListForm *MainQuestionForm::listForm() const
{
    return ui->widgetQuestionList;
}

QWidget *MainQuestionForm::detailArea() const
{
    return ui->scrollAreaWidgetContents;
}

QuestionDetailForm *MainQuestionForm::detailForm() const
{
    return m_detail;
}

void MainQuestionForm::setCurrentIndex(int questionId)
{
    ui->widgetQuestionList->setCurrentIndex(questionId);
}

bool MainQuestionForm::confirmDiscard()
{
    emit pauseAnswering();
    const int answer = StyledMessageBox::showMessage(
        QStringLiteral("提示"), QStringLiteral("正在作答，进行此操作将丢弃未发送的作答内容(文本，音视频)，请选择"), 6,
        QStringLiteral("丢弃"), QStringLiteral("取消"), this);
    if (answer == StyledMessageBox::SecondButton)
        return false;
    emit discardAnswering();
    return true;
}

bool MainQuestionForm::confirmLeave()
{
    if (m_context->isIdle() && !m_detail->answerPanelHoldsAnswer())
        return true;
    if (!confirmDiscard())
        return false;
    m_detail->closeAnswerPanel();
    m_context->setIdle(true);
    return true;
}

void MainQuestionForm::onItemClicked(QuestionItem *question, bool &accept)
{
    if (!question)
        return;
    if (question->id == m_context->questionId()) {
        accept = m_context->isIdle();
        return;
    }
    if (!confirmLeave())
        return;
    m_context->setQuestionId(question->id);
    accept = true;
}

void MainQuestionForm::onQuestionItemSelected(QuestionItem *question)
{
    if (!question)
        return;
    m_context->setQuestionId(question->id);
    m_detail->setQuestion(*question);
    m_detail->show();
}

void MainQuestionForm::onChangeSelectedPage()
{
    if (!confirmLeave())
        return;
    ui->widgetQuestionList->switchPage();
}

void MainQuestionForm::onAskChangedQuestion(bool &ok)
{
    if (m_context->isIdle()) {
        ok = true;
        return;
    }
    ok = confirmDiscard();
    if (ok)
        m_context->setIdle(true);
}

void MainQuestionForm::onBeginRecord(bool &ok)
{
    if (!m_context->isIdle() && !confirmDiscard()) {
        ok = false;
        return;
    }
    m_context->setIdle(false);
    ok = true;
}

void MainQuestionForm::onRecordFinished()
{
    m_context->setIdle(true);
}
