#include "MainQuestionForm.h"
#include "ui_MainQuestionForm.h"

#include "QuestionContext.h"
#include "QuestionDetailForm.h"
#include "QuestionListForm.h"
#include "StyledMessageBox.h"

#include <QLayout>
#include <QTimer>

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

    // The list's requests to the detail: those that come before it is up
    // wait for it (it takes them while still hidden); the teacher's own
    // (a picture opened) has it made at once.
    connect(list, &QuestionListForm::clearContent, this, [this] {
        if (!m_detailPlaced) {
            m_questionWaiting = false;
            m_noQuestionWaiting = true;
            return;
        }
        m_detail->onNoQuestion();
    });
    connect(list, &QuestionListForm::showOriginalImage, this, [this](const QString &url) {
        detailForm()->showImageViewer(url);
    });
    connect(list, &QuestionListForm::sigShowStatisticInfo, this, [this](const QString &top, const QString &bottom) {
        if (!m_detailPlaced) {
            m_waitingStatistics = QStringList{top, bottom};
            return;
        }
        m_detail->onShowStatisticInfo(top, bottom);
    });
    // The detail is made once the list is up: the desk shows without waiting
    // for it.
    later(&MainQuestionForm::buildDetailStep);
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

void MainQuestionForm::later(void (MainQuestionForm::*step)())
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, step);
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(0);
}

void MainQuestionForm::makeDetail(bool inParts)
{
    m_detail = new QuestionDetailForm(ui->scrollAreaWidgetContents,
                                      inParts ? QuestionDetailForm::Making::InParts : QuestionDetailForm::Making::AtOnce);
    m_detail->hide();
    QuestionListForm *list = ui->widgetQuestionList;
    QuestionDetailForm *detail = m_detail;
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

void MainQuestionForm::measureDetail()
{
    m_detailMeasured = true;
    // Measured while hidden, at the area's size: placing it later only sets
    // the sizes worked out here.
    m_detail->resize(ui->scrollArea->viewport()->size());
    if (QLayout *layout = m_detail->layout())
        layout->activate();
}

void MainQuestionForm::placeDetail()
{
    if (m_detailPlaced)
        return;
    m_detail->finishMaking();
    m_detailPlaced = true;
    takeWaitingQuestion();
    ui->verticalLayoutDetail->addWidget(m_detail);
    m_detail->show();
}

bool MainQuestionForm::takeWaitingQuestion()
{
    const QStringList statistics = m_waitingStatistics;
    const bool noQuestion = m_noQuestionWaiting;
    const bool question = m_questionWaiting;
    m_waitingStatistics.clear();
    m_noQuestionWaiting = false;
    m_questionWaiting = false;
    if (!statistics.isEmpty())
        m_detail->onShowStatisticInfo(statistics.at(0), statistics.at(1));
    // (in the order they came: the list emptied, then a question chosen)
    if (noQuestion)
        m_detail->onNoQuestion();
    if (question)
        m_detail->setQuestion(m_waitingQuestion);
    return question || noQuestion || !statistics.isEmpty();
}

void MainQuestionForm::buildDetailStep()
{
    if (m_detailPlaced)
        return;
    if (ui->widgetQuestionList->isMaking()) {
        // (the list's own steps go first, each in a turn of its own)
    } else if (!m_detail) {
        makeDetail(true);
    } else if (!m_detail->isWhole()) {
        m_detail->makeNextPart();
    } else if (!m_detailMeasured) {
        measureDetail();
    } else if (!takeWaitingQuestion()) {
        // (a question chosen meanwhile is set while the detail is still
        // hidden, a turn before it shows: it shows finished)
        placeDetail();
        return;
    }
    later(&MainQuestionForm::buildDetailStep);
}

QuestionDetailForm *MainQuestionForm::detailForm()
{
    if (!m_detail)
        makeDetail(false);
    placeDetail();
    return m_detail;
}

void MainQuestionForm::setCurrentIndex(int questionId)
{
    ui->widgetQuestionList->setCurrentIndex(questionId);
}

bool MainQuestionForm::confirmDiscard(const QStringList &lost)
{
    emit pauseAnswering();
    const QString text = lost.isEmpty()
        ? QStringLiteral("正在作答，进行此操作将丢弃未发送的作答内容(文本，音视频)，请选择")
        : QStringLiteral("正在作答，进行此操作将丢弃%1，请选择").arg(lost.join(QStringLiteral("，以及")));
    if (!StyledMessageBox::confirm(QStringLiteral("提示"), text, QStringLiteral("丢弃"), QStringLiteral("取消"), this))
        return false;
    emit discardAnswering();
    return true;
}

bool MainQuestionForm::confirmDropAll(bool withDrawing)
{
    // (the detail holds nothing before it is up)
    QuestionDetailForm *detail = m_detailPlaced ? m_detail : nullptr;
    const QStringList lost = detail ? detail->answerAtRisk(withDrawing) : QStringList();
    if (lost.isEmpty() && (m_context->isIdle() || (detail && detail->isSendingTake()))) {
        // a take on its way is the school's now: the teacher is free
        m_context->setIdle(true);
        return true;
    }
    if (!confirmDiscard(lost))
        return false;
    // every take named goes, not only the one begun last
    if (detail)
        detail->discardEveryAnswer(withDrawing);
    m_context->setIdle(true);
    return true;
}

bool MainQuestionForm::confirmLeave()
{
    if (!confirmDropAll(true))
        return false;
    if (m_detailPlaced)
        m_detail->closeAnswerPanel();
    return true;
}

bool MainQuestionForm::confirmClose()
{
    const QStringList sends = m_detailPlaced ? m_detail->answersUnderWay() : QStringList();
    const QStringList requests = m_detailPlaced ? m_detail->requestsUnderWay() : QStringList();
    if (sends.isEmpty() && requests.isEmpty())
        return true;
    QStringList broken;
    if (!sends.isEmpty())
        broken << QStringLiteral("发送");
    if (!requests.isEmpty())
        broken << QStringLiteral("提交");
    const QString and_ = QStringLiteral("和");
    return StyledMessageBox::confirm(
        QStringLiteral("提示"),
        QStringLiteral("有%1，现在关闭将中断%2，是否关闭？").arg((sends + requests).join(and_), broken.join(and_)),
        QStringLiteral("关闭"), QStringLiteral("取消"), this);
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
    if (!m_detailPlaced) {
        // The detail being built takes it in a turn of its own.
        m_waitingQuestion = *question;
        m_questionWaiting = true;
        return;
    }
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
    // the panel's drawing stays with its panel: only takes are asked about
    ok = confirmDropAll(false);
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
