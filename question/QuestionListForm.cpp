/*
 * Runs the question column: two list pages in a stack, a waiting list and an answered list, each
 * switched by its own tab. A timer polls the waiting list through NetQuestionHelper, and each
 * answer is turned into QuestionItems. From those the column raises notices for a new current
 * question or a new re-ask, and asks the server for a new question when the teacher takes orders
 * and has none. A second timer polls the shown question's messages through a message loader that
 * is built lazily. Flags let only one list poll and one question pull be out at a time, and
 * changes that come during a poll are merged into one more poll.
 */
#include "QuestionListForm.h"
#include "ui_QuestionListForm.h"

#include "AppContext.h"
#include "KivNetworkErrorText.h"
#include "KvLog.h"
#include "LoadingDialog.h"
#include "LogsHelper.h"
#include "NetQuestionHelper.h"
#include "QuestionChatMsgItem.h"
#include "QuestionItemListForm.h"
#include "QuestionListFormProbe.h"
#include "QuestionMessageLoader.h"
#include "QuestionMessageManager.h"
#include "StyledMessageBox.h"
#include "ToastForm.h"
#include "UserInfo.h"

#include <QApplication>
#include <QAudioDeviceInfo>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSoundEffect>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {
const char kFormName[] = "QuestionListForm";
// In milliseconds: 40000 ms is a 40 s list period and 10000 ms a 10 s message period. The list
// period goes through QuestionListFormProbe::listInterval before the timer gets it.
const int kListInterval = 40000;
const int kMessageInterval = 10000;
const int kLoadingFrameMs = 500;
// a failed refresh says so a little longer than a passing note
const int kFailureToastMsec = 3000;
// Stored as the list timer's "isStopped" text property. It records whether polling is paused,
// apart from whether the timer happens to be running.
const char kStopped[] = "stopped";
// a question the teacher put off until tomorrow
const int kDelayedStatus = 7;
const char kStarted[] = "started";

// Counters and switches come as JSON numbers or as numeric texts.
double numberOf(const QJsonValue &value)
{
    // Going through QVariant takes both 12 and "12" as 12.0. A missing key or a non-numeric text
    // gives 0.
    return value.toVariant().toDouble();
}

int intOf(const QJsonValue &value)
{
    return value.toVariant().toInt();
}

QString takeOrderText(bool on)
{
    return on ? QStringLiteral("关闭接单") : QStringLiteral("开始接单");
}

QString countText(const QJsonValue &value)
{
    // The fraction is cut off, so 12.0 gives "12". A missing value gives "0".
    return QString::number(qint64(numberOf(value)));
}
// The tabs' strip and the column's right edge.
const QColor kLineColor(78, 103, 112);

} // namespace

// m_userInfo is null when there is no AppContext, and every use below checks it first.
QuestionListForm::QuestionListForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionListForm)
    , m_listTimer(new QTimer(this))
    , m_messageTimer(new QTimer(this))
    , m_probe(new QuestionListFormProbe(this))
    , m_userInfo(AppContext::instance() ? AppContext::instance()->userInfo() : nullptr)
{
    ui->setupUi(this);
    // The column's look is set on its widgets, no style sheet to match and
    // paint through: the tabs on a dark strip, the one shown light.
    QPalette strip = ui->widget->palette();
    // All three roles get the strip colour, so the strip fills the same whichever role the style
    // paints the background with.
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
        strip.setColor(role, kLineColor);
    ui->widget->setPalette(strip);
    ui->widget->setAutoFillBackground(true);
    HeaderPushButton::Look tab;
    tab.text = QColor(236, 240, 242);
    tab.background = kLineColor;
    tab.checkedText = QColor(121, 138, 144);
    tab.checkedBackground = QColor(247, 250, 251);
    tab.focusFrame = QColor(0, 70, 180);
    for (HeaderPushButton *button : {ui->btnNeedReplyList, ui->btnMyReplyList}) {
        button->setLook(tab);
        QFont font = button->font();
        font.setFamily(QStringLiteral("微软雅黑"));
        font.setPointSize(11);
        button->setFont(font);
    }
    m_listTimer->setObjectName(QStringLiteral("listTimer"));
    m_listTimer->setInterval(QuestionListFormProbe::listInterval(kListInterval));
    // Polling counts as paused until onDelayStart, at the end of the constructor, starts it.
    m_listTimer->setProperty("isStopped", QLatin1String(kStopped));
    m_messageTimer->setObjectName(QStringLiteral("messageTimer"));
    m_messageTimer->setInterval(kMessageInterval);

    // With no user info, the button offers to start taking orders.
    ui->widgetNeedReply->setTakeOrderText(takeOrderText(m_userInfo && m_userInfo->answering_status));
    ui->widgetMyReply->setLabelText(QString());
    ui->widgetNeedReply->setMode(false);
    ui->widgetMyReply->setMode(true);
    ui->stackedWidgetQuestionList->setCurrentIndex(0);
    ui->btnNeedReplyList->setChecked(true);

    NetQuestionHelper *api = NetQuestionHelper::instance();
    // NetQuestionHelper is shared, so every answer of these kinds reaches this column, whoever
    // sent the request.
    connect(api, &NetQuestionHelper::loadMyReplyListFinished, this, &QuestionListForm::onLoadMyReplyListFinished);
    connect(api, &NetQuestionHelper::loadNeedReplyListFinished, this, &QuestionListForm::onLoadNeedReplyListFinished);
    connect(api, &NetQuestionHelper::loadQuestionMsgFinished, this, &QuestionListForm::onLoadNewMessageFinished);
    connect(api, &NetQuestionHelper::setQuestionTakeOrderFinished, this,
            &QuestionListForm::onSetQuestionTakeOrderFinished);
    connect(api, &NetQuestionHelper::getQuestionFinished, this, &QuestionListForm::onGetQuestionFinshed);
    connect(api, &NetQuestionHelper::getTakeOrderStatusFinished, this,
            &QuestionListForm::onGetTakeOrderStatusFinished);
    connect(ui->widgetMyReply, &QuestionItemListForm::moreButtonClicked, this, &QuestionListForm::onbtnMoreClicked);
    connect(ui->widgetNeedReply, &QuestionItemListForm::freshButtonClicked, this,
            &QuestionListForm::onbtnFreshClicked);
    connect(ui->widgetNeedReply, &QuestionItemListForm::takeOrderBtnClicked, this,
            &QuestionListForm::onbtnTakeOrderClicked);
    connect(m_listTimer, &QTimer::timeout, this, &QuestionListForm::onShotNeedReplyList);
    connect(m_messageTimer, &QTimer::timeout, this, &QuestionListForm::onShotNewMessage);
    // Both pages feed the same slots. onItemSelected then ignores the page that is not shown.
    for (QuestionItemListForm *view : {ui->widgetNeedReply, ui->widgetMyReply}) {
        connect(view, &QuestionItemListForm::itemSelected, this, &QuestionListForm::onItemSelected);
        connect(view, &QuestionItemListForm::itemClicked, this, &QuestionListForm::itemClicked);
        connect(view, &QuestionItemListForm::showOriginalImage, this, &QuestionListForm::showOriginalImage);
    }
    LogsHelper().bindOperationLogs(this, {ui->btnNeedReplyList, ui->btnMyReplyList}, QLatin1String(kFormName));

    // A child of the waiting tab, so it moves with the button. It stays hidden until showRedDot.
    m_redDot = new QLabel(ui->btnNeedReplyList);
    m_redDot->setObjectName(QStringLiteral("redDot"));
    m_redDot->setFixedSize(10, 10);
    m_redDot->setScaledContents(true);
    m_redDot->hide();

    // The first list request goes out from the constructor itself, not after a first timer period.
    onDelayStart();
    // The message loader (its thread, the message store) in another.
    later([this] { messageLoader(); });
}

// Only ui is deleted here; the timers, probe, loader and sound player are children of this widget.
QuestionListForm::~QuestionListForm()
{
    delete ui;
}

void QuestionListForm::paintEvent(QPaintEvent *)
{
    // A column standing alone, under its own name, has a white ground and a
    // line on its right; one the desk's form made and named stands on that
    // form's ground.
    if (objectName() != QLatin1String("QuestionListForm"))
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), kLineColor);
}

// Built on first use, through a const_cast so that const callers can reach it too. Both the loaded
// and failed signals report to the probe; a failure counts as 0 messages.
QuestionMessageLoader *QuestionListForm::messageLoader() const
{
    if (m_messageLoader)
        return m_messageLoader;
    auto *self = const_cast<QuestionListForm *>(this);
    m_messageLoader = new QuestionMessageLoader(self);
    connect(m_messageLoader, &QuestionMessageLoader::loaded, self,
            [self](int, const QList<int> &, int count) { self->m_probe->answered(QuestionListFormProbe::MessagePoll, count); });
    connect(m_messageLoader, &QuestionMessageLoader::failed, self,
            [self] { self->m_probe->answered(QuestionListFormProbe::MessagePoll, 0); });
    // The poll's messages of a question forget its re-ask mark.
    connect(m_messageLoader, &QuestionMessageLoader::loaded, self, [self](int, const QList<int> &questionIds) {
        // With the mark gone, the next list poll that still shows this question as re-asked marks
        // it again and rings again.
        for (int id : questionIds) {
            if (self->m_reAskMarks.remove(id) > 0)
                qDebug() << "remove from map:" << id;
        }
    });
    return m_messageLoader;
}

// Steps wait in a queue and run one per turn of the event loop, in the order they were added. Only
// the first step added to an empty queue posts a timer.
void QuestionListForm::later(const std::function<void()> &step)
{
    m_steps.append(step);
    if (m_steps.size() == 1)
        postNextStep();
}

void QuestionListForm::postNextStep()
{
    // A 0 ms single-shot timer that deletes itself after it fires.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QuestionListForm::runNextStep);
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(0);
}

void QuestionListForm::runNextStep()
{
    if (m_steps.isEmpty())
        return;
    m_steps.first()();
    // The head is removed only after it has run. A later() call made from inside a step therefore
    // finds the queue already holding two items and posts no second timer.
    m_steps.removeFirst();
    if (!m_steps.isEmpty())
        postNextStep();
}

// Lazily made; giveNotice asks for it only when an output device exists.
QSoundEffect *QuestionListForm::soundPlayer() const
{
    // Made for the first notice, not with the column.
    if (!m_soundPlayer) {
        m_soundPlayer = new QSoundEffect(const_cast<QuestionListForm *>(this));
        m_soundPlayer->setObjectName(QStringLiteral("soundPlayer"));
    }
    return m_soundPlayer;
}

QuestionItemListForm *QuestionListForm::needReplyList() const
{
    return ui->widgetNeedReply;
}

QuestionItemListForm *QuestionListForm::myReplyList() const
{
    return ui->widgetMyReply;
}

// 0 is the waiting list and 1 the answered list.
int QuestionListForm::currentPage() const
{
    return ui->stackedWidgetQuestionList->currentIndex();
}

QuestionItemListForm *QuestionListForm::currentView() const
{
    return currentPage() == 0 ? ui->widgetNeedReply : ui->widgetMyReply;
}

void QuestionListForm::onDelayStart()
{
    m_listTimer->start();
    m_listTimer->setProperty("isStopped", QLatin1String(kStarted));
    KV_TRACE("First come Flush NeedReply List...");
    refreshNeedReplyList();
}

void QuestionListForm::refreshNeedReplyList()
{
    // One poll at a time: while the school holds one, the timer's next shot
    // and 立即刷新 are skipped (the held one ends, at the latest, with the
    // network's timeout).
    if (m_listPollWaiting)
        return;
    m_listPollWaiting = true;
    m_refreshing = true;
    // Only before 02:00 local time is the take-order state checked as well. Its answer can turn
    // taking orders off, never on.
    if (QTime::currentTime().hour() < 2)
        NetQuestionHelper::instance()->getTakeOrderStatus();
    // The next poll comes a whole interval later, unless polling is paused.
    if (m_listTimer->property("isStopped").toString() != QLatin1String(kStopped))
        m_listTimer->start();
    ui->widgetNeedReply->setRefreshing(true);
    m_probe->sent(QuestionListFormProbe::ListPoll);
    NetQuestionHelper::instance()->loadNeedReplyList();
}

void QuestionListForm::onShotNeedReplyList()
{
    refreshNeedReplyList();
}

void QuestionListForm::onQuestionChanged(bool changed)
{
    // The flag is ignored: every change leads to a poll.
    Q_UNUSED(changed)
    KV_TRACE("QuestionChanged Flush NeedReply List...");
    refreshAfterChange();
}

void QuestionListForm::refreshAfterChange()
{
    // The answer of a poll under way may have been made before the change:
    // one more poll goes out once it has ended (one for all the changes
    // that came meanwhile).
    if (m_listPollWaiting)
        m_listPollAgain = true;
    else
        refreshNeedReplyList();
}

void QuestionListForm::onLoadNeedReplyListFinished(bool ok, const QJsonValue &data, const QString &error)
{
    // The flags are cleared before the answer is read, so a pull started from takeNeedReplyList
    // can ask for a poll again. A change noted during this poll then sends exactly one more poll.
    m_listPollWaiting = false;
    m_refreshing = false;
    takeNeedReplyList(ok, data, error);
    if (std::exchange(m_listPollAgain, false))
        refreshNeedReplyList();
}

void QuestionListForm::takeNeedReplyList(bool ok, const QJsonValue &data, const QString &error)
{
    // On failure the refreshing state is ended and a toast is shown.
    if (!ok) {
        // the list stays as it was; the next poll or 立即刷新 asks again
        ui->widgetNeedReply->setRefreshing(false);
        sayRefreshFailed(error);
        m_probe->answered(QuestionListFormProbe::ListPoll, 0);
        return;
    }
    const QJsonObject object = data.toObject();
    const QJsonArray replyList = object.value(QStringLiteral("replyQuestionList")).toArray();
    const QJsonArray reAskList = object.value(QStringLiteral("continueAskQuestionList")).toArray();
    const QJsonArray delayList = object.value(QStringLiteral("delayQuestionList")).toArray();
    const QJsonValue notAdopted = object.value(QStringLiteral("theNumberOfNotAdoptQuestion"));

    // Counts are formatted through countText, so "12" and 12 show alike. The reject and delay
    // counts go through intOf instead.
    const QString first = QStringLiteral("学生提交题目总量：%1   组内共答：%2   剩余可答：%3   组总驳回：%4   组总延时：%5   ")
                              .arg(countText(object.value(QStringLiteral("theNumberOfQuestion"))),
                                   countText(object.value(QStringLiteral("theNumberOfDailyFinishQuestion"))),
                                   countText(notAdopted),
                                   QString::number(intOf(object.value(QStringLiteral("theNumberOfRejectQuestion")))),
                                   QString::number(intOf(object.value(QStringLiteral("theNumberOfDelayQuestion")))));
    const QString second = QStringLiteral("今日我答：%1   组内遗留：%2   ")
                               .arg(countText(object.value(QStringLiteral("theNumberOfFinishQuestionByTeacher"))),
                                    countText(object.value(QStringLiteral("theNumberOfOldQuestion"))));
    emit sigShowStatisticInfo(first, second);

    // Both flags feed the pull decision in startGetQuestion and onSetQuestionTakeOrderFinished.
    m_hasQuestionsLeft = numberOf(notAdopted) > 0;
    m_replyListEmpty = replyList.isEmpty();

    // The same lists as the last ones (the network layer hands on an
    // unchanged answer as it was; a busy school's figures change while its
    // lists stay) are read once; their re-asks are checked every time.
    if (!(replyList == m_lastLists[0] && reAskList == m_lastLists[1] && delayList == m_lastLists[2])) {
        m_lastQuestions.clear();
        m_lastQuestions.reserve(replyList.size() + reAskList.size() + delayList.size());
        readQuestions(replyList, &m_lastQuestions);
        // Only the first m_lastReplyCount entries come from the reply list. For example, with 3
        // reply, 2 re-ask and 1 delayed questions, only entries 0 to 2 are searched for the
        // current question.
        m_lastReplyCount = m_lastQuestions.size();
        readQuestions(reAskList, &m_lastQuestions);
        readQuestions(delayList, &m_lastQuestions);
        m_lastLists[0] = replyList;
        m_lastLists[1] = reAskList;
        m_lastLists[2] = delayList;
    }
    const QList<QuestionItem> questions = m_lastQuestions;
    // The current question is the first reply-list entry with status 2, or -1 if there is none.
    int currentId = -1;
    for (int i = 0; i < m_lastReplyCount; ++i) {
        if (questions.at(i).status == 2) {
            currentId = questions.at(i).id;
            break;
        }
    }
    // Re-asks are checked on every poll, even when the lists were cached.
    for (const QuestionItem &question : questions)
        checkReAsk(question);

    // A poll rings once, however many new re-asks it found.
    if (m_reAskPending) {
        m_reAskPending = false;
        giveNotice(QStringLiteral("newreasktips.wav"), QStringLiteral("老师，有同学追问啦!"));
    }
    // When there is no current question, m_currentQuestionId is left unchanged. The same id coming
    // back later therefore does not ring.
    if (currentId > 0 && currentId != m_currentQuestionId) {
        m_currentQuestionId = currentId;
        if (!m_suppressNewNotice)
            giveNotice(QStringLiteral("questiontips.wav"), QStringLiteral("您有一道新的问题需要回答!"));
    }
    // The suppression holds for one answer only, whether or not a notice was due.
    m_suppressNewNotice = false;

    if (questions.isEmpty() && currentPage() == 0)
        emit clearContent();
    // An id asked for through setCurrentIndex while this poll was out wins over nextToShow.
    const int selectId = m_pendingSelectId != -1 ? m_pendingSelectId : nextToShow(questions, currentId);
    ui->widgetNeedReply->setQuestionList(questions, selectId);
    m_pendingSelectId = -1;
    ui->widgetNeedReply->setRefreshing(false);
    startGetQuestion();
    // with no question being pulled, none is waited for
    if (m_pullAllowed)
        m_nextAwaited = false;
    m_probe->answered(QuestionListFormProbe::ListPoll, questions.size());
}

// Returns the id to select, or -1 to leave the choice to setQuestionList. For example, if shown
// question 12 turns delayed and the current question is 15, this returns 15. With no current
// question and a list of [12, 20], it returns 20 and waits. A later poll with current question 31,
// while 20 is still shown, then returns 31.
int QuestionListForm::nextToShow(const QList<QuestionItem> &questions, int currentId)
{
    QuestionItem shown;
    if (ui->widgetNeedReply->currentQuestion(shown) < 0)
        return -1;
    bool left = true;
    for (const QuestionItem &question : questions) {
        if (question.id == shown.id) {
            // The question counts as left only when it moved into the delayed status. A question
            // already delayed counts as staying.
            left = shown.status != kDelayedStatus && question.status == kDelayedStatus;
            break;
        }
    }
    if (left) {
        // Answered, rejected or shifted (gone from the list) or delayed (moved
        // to its end): the question the teacher now holds is shown, else the
        // first one, and a question pulled next is shown when it comes.
        m_nextAwaited = currentId <= 0;
        m_shownAfterLeaving = shown.id;
        if (currentId > 0)
            return currentId;
        for (const QuestionItem &question : questions) {
            if (question.id != shown.id) {
                m_shownAfterLeaving = question.id;
                return question.id;
            }
        }
        return -1;
    }
    if (m_nextAwaited && currentId > 0 && shown.id == m_shownAfterLeaving) {
        m_nextAwaited = false;
        return currentId;
    }
    // the teacher has chosen another question meanwhile
    if (shown.id != m_shownAfterLeaving)
        m_nextAwaited = false;
    return -1;
}

// Only the questions appended by this call are checked for re-asks.
void QuestionListForm::parseQuestions(const QJsonArray &array, QList<QuestionItem> *out)
{
    const int from = out->size();
    readQuestions(array, out);
    for (int i = from; i < out->size(); ++i)
        checkReAsk(out->at(i));
}

void QuestionListForm::readQuestions(const QJsonArray &array, QList<QuestionItem> *out)
{
    for (const QJsonValue &value : array) {
        // Each item is appended first and filled in place. A value that is not an object is read
        // as an empty object.
        out->append(QuestionItem());
        out->last().fromJson(value.toObject());
    }
}

void QuestionListForm::checkReAsk(const QuestionItem &question)
{
    const bool reAskState = question.status == 4 || question.status == 6 || question.status == 7;
    if (!reAskState || question.last_msg_status != 0 || question.last_talk_type != 2)
        return;
    const auto mark = m_reAskMarks.constFind(question.id);
    // The mark holds the highest last_increase_id seen. For a mark of 100, an item at 100 changes
    // nothing, while one at 105 updates the mark and rings.
    if (mark == m_reAskMarks.constEnd() || mark.value() < question.last_increase_id) {
        m_reAskMarks.insert(question.id, question.last_increase_id);
        m_reAskPending = true;
    }
    // The dot shows for every qualifying question while the waiting tab is not checked, even one
    // already marked.
    if (!ui->btnNeedReplyList->isChecked())
        showRedDot();
}

void QuestionListForm::showRedDot()
{
    // (its picture read when it first shows, not with the column)
    if (m_redDot->pixmap(Qt::ReturnByValue).isNull())
        m_redDot->setPixmap(QPixmap(QStringLiteral(":/question/question/redDot.png")));
    // Top-right corner of the tab: on a 120 px wide button a 10 px dot goes to (110, 5).
    m_redDot->move(ui->btnNeedReplyList->width() - m_redDot->width(), m_redDot->height() / 2);
    m_redDot->show();
    m_redDot->raise();
}

void QuestionListForm::giveNotice(const QString &sound, const QString &text)
{
    AppContext *app = AppContext::instance();
    // AppContext::appDir is used when there is an AppContext; otherwise the application directory
    // with a trailing '/' is used.
    const QString dir = app ? app->appDir() : QCoreApplication::applicationDirPath() + QLatin1Char('/');
    m_lastSound = dir + QStringLiteral("mediaresource/") + sound;
    // Without an output device the notice stays silent.
    if (!QAudioDeviceInfo::defaultOutputDevice().isNull()) {
        soundPlayer()->setSource(QUrl::fromLocalFile(m_lastSound));
        soundPlayer()->play();
    }
    KV_TRACE("notice: %s", qPrintable(text));
    emit showSystemTrayMsg(QStringLiteral("提示"), text, -1);
    // Many desktops have no tray area for the message: the window's taskbar
    // entry also asks for attention until the teacher comes back to it.
    QWidget *top = window();
    if (top->isVisible() && !top->isActiveWindow())
        QApplication::alert(top, 0);
    emit hasNewTips();
}

void QuestionListForm::startGetQuestion()
{
    const bool taking = m_userInfo && m_userInfo->answering_status != 0;
    qDebug() << "answering_status:" << taking << "replyListEmpty:" << m_replyListEmpty
             << "hasQuestionsLeft:" << m_hasQuestionsLeft;
    // A question is pulled only when the teacher takes orders, the reply list is empty and the
    // group still has questions left.
    if (taking && m_replyListEmpty && m_hasQuestionsLeft) {
        qDebug() << "自动刷新满足拉题条件，开始拉题！。。。";
        pullQuestion();
    }
}

void QuestionListForm::pullQuestion()
{
    // Blocks a second getQuestion until the first one's answer reopens the gate, whether it
    // succeeded or failed.
    if (!m_pullAllowed)
        return;
    m_pullAllowed = false;
    NetQuestionHelper::instance()->getQuestion();
}

void QuestionListForm::onGetQuestionFinshed(bool ok, const QJsonValue &data, const QString &error)
{
    Q_UNUSED(data)
    Q_UNUSED(error)
    if (!ok)
        KV_TRACE("GetQuestion failed...");
    m_pullAllowed = true;
    if (ok) {
        KV_TRACE("GetQuestion Finished Flush NeedReply List...");
        // Goes through refreshAfterChange, so a poll already out is followed by one more poll
        // instead of a second parallel poll.
        refreshAfterChange();
    }
}

void QuestionListForm::onbtnTakeOrderClicked()
{
    askTakeOrder();
}

void QuestionListForm::askTakeOrder()
{
    LoadingDialog::showLoading(kLoadingFrameMs, this);
    // The request carries no target state; the answer's answer_status sets the button.
    NetQuestionHelper::instance()->setQuestionTakeOrder();
}

void QuestionListForm::setTakeOrderState(bool on)
{
    if (m_userInfo)
        m_userInfo->answering_status = on ? 1 : 0;
    ui->widgetNeedReply->setTakeOrderText(takeOrderText(on));
}

void QuestionListForm::onSetQuestionTakeOrderFinished(bool ok, const QJsonValue &data, const QString &error)
{
    LoadingDialog::hideLoading();
    if (ok) {
        const bool on = intOf(data.toObject().value(QStringLiteral("answer_status"))) != 0;
        setTakeOrderState(on);
        if (on && m_replyListEmpty && m_hasQuestionsLeft) {
            qDebug() << "开启接单成功，开始拉题！。。。";
            pullQuestion();
        }
        return;
    }
    // Retry sends the request again, with the loading dialog shown again.
    if (StyledMessageBox::confirm(QStringLiteral("提示"), QStringLiteral("操作失败：") + error, QStringLiteral("重试"),
                                  QStringLiteral("取消"), this))
        askTakeOrder();
}

void QuestionListForm::onGetTakeOrderStatusFinished(bool ok, const QJsonValue &data, const QString &error)
{
    Q_UNUSED(error)
    if (!ok)
        return;
    // Only a 0 is acted on here, turning taking orders off.
    if (intOf(data.toObject().value(QStringLiteral("answering_status"))) == 0)
        setTakeOrderState(false);
}

void QuestionListForm::loadMyReplyList()
{
    const int count = ui->widgetMyReply->questionList().size();
    // Always asks for page 1, at least 10 items, 3 more than shown. With 0 shown it asks for 10;
    // with 20 shown it asks for 23.
    NetQuestionHelper::instance()->loadMyReplyList(1, qMax(10, count + 3));
}

void QuestionListForm::onbtnMoreClicked()
{
    // onbtnFreshClicked calls this directly within the waiting page's signal, so sender() still
    // tells the two buttons apart.
    if (sender() == ui->widgetMyReply) {
        loadMyReplyList();
        return;
    }
    KV_TRACE("Manual Flush NeedReply List...");
    refreshNeedReplyList();
    // If a poll was out, refreshNeedReplyList returned early without restarting the timer; this
    // restart covers that case.
    if (m_listTimer->property("isStopped").toString() == QLatin1String(kStarted))
        m_listTimer->start();
}

void QuestionListForm::onbtnFreshClicked()
{
    onbtnMoreClicked();
}

void QuestionListForm::onShotMyReplyList()
{
    loadMyReplyList();
}

void QuestionListForm::sayRefreshFailed(const QString &error)
{
    KV_WARN("list not refreshed: %s", qUtf8Printable(error));
    // An empty error text is replaced by the network-unreachable text.
    ToastForm::showToast(this, QStringLiteral("刷新失败：%1").arg(error.isEmpty() ? KivNetworkErrorText::unreachable()
                                                                                 : error),
                         kFailureToastMsec);
}

void QuestionListForm::onLoadMyReplyListFinished(bool ok, const QJsonValue &data, const QString &error)
{
    if (!ok) {
        sayRefreshFailed(error);
        return;
    }
    QList<QuestionItem> questions;
    parseQuestions(data.toObject().value(QStringLiteral("questionList")).toArray(), &questions);
    // -1: the answered page keeps its previous selection, else selects the first row.
    ui->widgetMyReply->setQuestionList(questions, -1);
    ui->widgetMyReply->setLabelText(
        QStringLiteral("我已回答完 <span style=\"color:#ff0000;\">%1</span> 道题").arg(questions.size()));
    if (questions.isEmpty()) {
        if (currentPage() == 1)
            emit clearContent();
        else
            ui->widgetMyReply->showMoreButton();
    }
}

void QuestionListForm::on_btnMyReplyList_clicked()
{
    // Nothing changes if the answered page is already shown. Otherwise the check goes back onto
    // the waiting tab, because the page changes, and the tab check with it, only in switchPage.
    if (currentPage() == 1)
        return;
    ui->btnNeedReplyList->setChecked(true);
    emit changeSelectedPage();
}

void QuestionListForm::on_btnNeedReplyList_clicked()
{
    if (currentPage() == 0)
        return;
    ui->btnMyReplyList->setChecked(true);
    emit changeSelectedPage();
}

void QuestionListForm::switchPage()
{
    // Going back to the waiting page hides the red dot. Going to the answered page reloads that
    // list.
    if (currentPage() == 1) {
        ui->stackedWidgetQuestionList->setCurrentIndex(0);
        selectPage(ui->widgetNeedReply);
        ui->btnNeedReplyList->setChecked(true);
        m_redDot->hide();
    } else {
        ui->stackedWidgetQuestionList->setCurrentIndex(1);
        selectPage(ui->widgetMyReply);
        ui->btnMyReplyList->setChecked(true);
        loadMyReplyList();
    }
}

void QuestionListForm::onItemSelected()
{
    selectPage(qobject_cast<QuestionItemListForm *>(sender()));
}

void QuestionListForm::selectPage(QuestionItemListForm *view)
{
    // Null or hidden pages are ignored, so only the shown page drives the content.
    if (!view || view != currentView())
        return;
    QuestionItem question;
    const bool has = view->currentQuestion(question) >= 0;
    // Messages are polled at once, which also restarts the message timer.
    onShotNewMessage();
    if (has)
        emit itemSelected(&question);
    else
        emit clearContent();
}

void QuestionListForm::setCurrentIndex(int questionId)
{
    // While a poll is out, the id is held and applied by that poll's answer. When the answered
    // page is shown, a page change is asked for first.
    if (currentPage() == 0 && !m_refreshing) {
        m_pendingSelectId = -1;
        ui->widgetNeedReply->selectQuestionById(questionId);
        return;
    }
    if (currentPage() == 1) {
        ui->btnMyReplyList->setChecked(true);
        emit changeSelectedPage();
    }
    m_pendingSelectId = questionId;
}

void QuestionListForm::onShotNewMessage()
{
    QuestionItem question;
    if (currentView()->currentQuestion(question) < 0)
        return;
    // The next message poll comes 10 s after this one.
    m_messageTimer->start();
    m_probe->sent(QuestionListFormProbe::MessagePoll);
    // read and stored off the GUI thread; one request per question at a time
    messageLoader()->load(question.id);
}

void QuestionListForm::onLoadNewMessageFinished(bool ok, const QJsonValue &data, const QString &error,
                                                bool isListMsg)
{
    Q_UNUSED(error)
    if (!ok || !isListMsg)
        return;
    QList<QuestionChatMsgItem> messages;
    for (const QJsonValue &value : data.toObject().value(QStringLiteral("data")).toArray()) {
        QuestionChatMsgItem message;
        message.fromJson(value.toObject());
        if (m_reAskMarks.remove(message.question_id) > 0)
            qDebug() << "remove from map:" << message.question_id;
        messages.append(message);
    }
    // Ordered by msg_increase_id; for example 7, 3, 5 become 3, 5, 7. Equal ids keep their arrival
    // order.
    std::stable_sort(messages.begin(), messages.end(), [](const QuestionChatMsgItem &a, const QuestionChatMsgItem &b) {
        return a.msg_increase_id < b.msg_increase_id;
    });
    QuestionMessageManager::instance()->saveMessages(&messages);
}

void QuestionListForm::onStopFlushQuestionList()
{
    if (m_listTimer->property("isStopped").toString() == QLatin1String(kStopped))
        return;
    m_listTimer->stop();
    m_listTimer->setProperty("isStopped", QLatin1String(kStopped));
}

void QuestionListForm::onStartFlushQuestionList()
{
    // The refresh already restarts the timer unless it is paused. The timer is only started here
    // when it was paused.
    refreshNeedReplyList();
    if (m_listTimer->property("isStopped").toString() == QLatin1String(kStarted))
        return;
    m_listTimer->start();
    m_listTimer->setProperty("isStopped", QLatin1String(kStarted));
}
