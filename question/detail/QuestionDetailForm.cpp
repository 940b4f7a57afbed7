/*
 * The panel of one question on the teacher's desk shows its chat, remark, star levels and
 * recommended answers, and carries the controls for answering, recording, rejecting and delaying.
 * It is made in parts, the answer rows and then the helpers, either at once in the constructor or
 * one part per makeNextPart call. setQuestion uses helpers from the second part, so making must be
 * finished before a question is set. setQuestion parks the draft and voice take of the question
 * left, puts back those of the new one and asks NetQuestionHelper for details.
 * onLoadQuestionDetailsFinished applies only details of currentQuestion, and shownDetailsId,
 * detailsRefresh and spinnerShown decide between extending the shown chat and rebuilding it behind
 * a spinner.
 */
#include "QuestionDetailForm.h"
#include "ui_QuestionDetailForm.h"

#include "AVPlayerForm.h"
#include "QuestionLevelStars.h"
#include "QuestionMatchedAnswer.h"
#include "QuestionMediaPlayback.h"
#include "AudioSource.h"
#include "KvLog.h"
#include "GlobalUtils.h"
#include "ImageViewer.h"
#include "QuestionPictureViewer.h"
#include "QuestionAnswerRows.h"
#include "LoadingDialog.h"
#include "LogsHelper.h"
#include "NetQuestionHelper.h"
#include "PopupPlacement.h"
#include "QuestionJson.h"
#include "OnlineTeacher.h"
#include "QuestionChatForm.h"
#include "QuestionChatTextForm.h"
#include "QuestionMessageManager.h"
#include "QuestionOnlineTeachersForm.h"
#include "QuestionRecommendChatForm.h"
#include "QuestionRecommendForm.h"
#include "QuestionRejectForm.h"
#include "QuestionShiftForm.h"
#include "StyledMessageBox.h"
#include "WaitingDialog.h"
#include "WidgetSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>

QString QuestionDetailForm::u(const char *text)
{
    return QString::fromUtf8(text);
}

// With no second button text the box is shown in its style 2, otherwise in style 6; callers
// compare the result with StyledMessageBox::FirstButton.
int QuestionDetailForm::box(const QString &title, const QString &text, const QString &first, const QString &second,
                            QWidget *parent)
{
    return StyledMessageBox::showMessage(title, text, second.isEmpty() ? 2 : 6, first, second,
                                         StyledMessageBox::LookNormal, parent);
}

// The spacer is made here and belongs to the layout only while spacerInserted is set; the
// destructor deletes it otherwise.
QuestionDetailForm::QuestionDetailForm(QWidget *parent, Making making)
    : QWidget(parent)
    , ui(new Ui::QuestionDetailForm)
    , noQuestionSpacer(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding))
{
    ui->setupUi(this);
    // The remark and the counters come from the server: shown as typed.
    WidgetSupport::showAsTyped({ui->labelAddedMsg, ui->labelTop, ui->labelBottom});
    currentQuestion.clear();
    previousQuestion.clear();
    ui->textEdit->setProperty("placeHolder", ui->textEdit->placeholderText());
    if (making == Making::AtOnce)
        finishMaking();
}

// Each call makes the part numbered partsMade and returns whether parts remain. Once every part is
// made, a call makes nothing and returns false.
bool QuestionDetailForm::makeNextPart()
{
    switch (partsMade) {
    case 0:
        makeAnswerRows();
        break;
    case 1:
        makeHelpers();
        break;
    default:
        return false;
    }
    ++partsMade;
    return partsMade < kParts;
}

void QuestionDetailForm::finishMaking()
{
    // After the parts are made, the first call returns false at once, so calling this again does
    // nothing.
    while (makeNextPart()) {
    }
}

void QuestionDetailForm::makeAnswerRows()
{
    new QuestionAnswerRows(ui->btnChatTool, ui->widgetAudioSend, ui->layoutRecordRow, ui->horizontalLayout_4,
                           ui->textEdit, ui->textEdit->placeholderText());
    ui->widgetChat->setViewMode(1);
    const QList<QAbstractButton *> complex{ui->btnComplex0, ui->btnComplex1, ui->btnComplex2, ui->btnComplex3, ui->btnComplex4};
    const QList<QAbstractButton *> hard{ui->btnHard0, ui->btnHard1, ui->btnHard2, ui->btnHard3, ui->btnHard4};
    // Ids 0 to 4 follow the order of the buttons, so a group id is the index of a star.
    for (int i = 0; i < 5; ++i) {
        ui->btnGroupComplex->setId(complex.at(i), i);
        ui->btnGroupHard->setId(hard.at(i), i);
    }
    // Non-exclusive, so several stars of a row can be checked together.
    ui->btnGroupComplex->setExclusive(false);
    ui->btnGroupHard->setExclusive(false);
    ui->textEdit->installEventFilter(this);
}

void QuestionDetailForm::makeHelpers()
{
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::revokeQuestionMsgFinished, this, &QuestionDetailForm::onRevokeMsgFinished);
    connect(net, &NetQuestionHelper::loadQuestionDetailsFinished, this, &QuestionDetailForm::onLoadQuestionDetailsFinished);
    connect(net, &NetQuestionHelper::delayReplyFinished, this, &QuestionDetailForm::onDelayReplyFinished);
    levels = new QuestionLevelStars(ui->btnGroupHard, ui->btnGroupComplex, currentQuestion, this);
    playback = new QuestionMediaPlayback(ui->widgetChat, ui->widgetAudioSend, this);
    matchedAnswer = new QuestionMatchedAnswer(ui, currentQuestion, this);
    // A click on a quoted record in the chat is handled by matchedAnswer; the popups it opens are
    // then watched by playback.
    connect(ui->widgetChat, &QuestionChatForm::showReferMsg, matchedAnswer, &QuestionMatchedAnswer::onShowReferMsg);
    connect(matchedAnswer, &QuestionMatchedAnswer::messageSent, this, &QuestionDetailForm::messageSent);
    connect(matchedAnswer, &QuestionMatchedAnswer::recommendChatOpened, playback, &QuestionMediaPlayback::watchRecommendChat);
    connect(matchedAnswer, &QuestionMatchedAnswer::referChatOpened, playback, &QuestionMediaPlayback::watchReferChat);
    connect(ui->btnOnlineTeachers, &QPushButton::clicked, this, &QuestionDetailForm::onbtnOnlineTeachersClicked);
    pictures = new QuestionPictureViewer(this);
    connect(pictures, &QuestionPictureViewer::insertImageToAnswerPanel, this, &QuestionDetailForm::onInsertImageToAnswerPanel);
    connect(pictures, &QuestionPictureViewer::rotateImageToSave, this, &QuestionDetailForm::onRotateImageToSave);

    QuestionRecordForm *recorder = ui->widgetAudioSend;
    connect(recorder, &QuestionRecordForm::askStartRecord, this, &QuestionDetailForm::onBeginRecord);
    connect(recorder, &QuestionRecordForm::endRecord, this, &QuestionDetailForm::startFlushQuestionList);
    connect(recorder, &QuestionRecordForm::recordFinish, this, &QuestionDetailForm::onRecordFinished);
    connect(recorder, &QuestionRecordForm::sourceSend, this, &QuestionDetailForm::onRecordedSourceSend);
    // The microphone of both recorders opens a moment later, in a step of
    // its own (or at once when something needs it first).
    audioSource = new AudioSource(this);
    // A single-shot zero timer opens the microphone once the event loop runs again, and the timer
    // then deletes itself. microphone() and audioRecorder() open it sooner when they are called
    // first.
    auto *later = new QTimer(this);
    later->setSingleShot(true);
    connect(later, &QTimer::timeout, this, &QuestionDetailForm::openMicrophone);
    connect(later, &QTimer::timeout, later, &QObject::deleteLater);
    later->start(0);
    LogsHelper().bindOperationLogs(this, {ui->btnReject, ui->btnDelay, ui->btnDelAnswer, ui->openRecord,
                                          ui->btnTextSend, ui->confirmBtn, ui->btnReference, ui->btnOnlineTeachers},
                                   QStringLiteral("QuestionDetail"));
}

void QuestionDetailForm::openMicrophone()
{
    // The flag makes opening happen once, whichever of the timer, microphone() or audioRecorder()
    // comes first.
    if (microphoneOpened)
        return;
    microphoneOpened = true;
    // Opened on the microphone's own thread: the desk never waits for the
    // sound server. Without a device the bar's start fails with its box.
    audioSource->open();
    QuestionRecordForm *recorder = ui->widgetAudioSend;
    recorder->setRecordType(QuestionRecordForm::Audio);
    recorder->setAudioSource(audioSource, nullptr);
}

AudioSource *QuestionDetailForm::microphone()
{
    openMicrophone();
    return audioSource;
}

QuestionDetailForm::~QuestionDetailForm()
{
    if (answerArea)
        answerArea->deleteLater();
    if (playback)
        delete playback->player();
    // A spacer added to the layout is owned and deleted by the layout; removeItem hands it back,
    // and only then is it deleted here.
    if (!spacerInserted)
        delete noQuestionSpacer;
    delete ui;
}

QuestionChatForm *QuestionDetailForm::chat() const
{
    return ui->widgetChat;
}

QuestionRecommendChatForm *QuestionDetailForm::recommendChatPopup() const
{
    return matchedAnswer->recommendChat();
}

QuestionRecommendChatForm *QuestionDetailForm::referChatPopup() const
{
    return matchedAnswer->referChat();
}

AVPlayerForm *QuestionDetailForm::playerForm() const
{
    return playback->player();
}

int QuestionDetailForm::playingState() const
{
    return playback->state();
}

bool QuestionDetailForm::isBrowsableUrl(const QString &url)
{
    return QuestionMatchedAnswer::isBrowsableUrl(url);
}

void QuestionDetailForm::onStopResource()
{
    playback->onStopResource();
}

QuestionRecommendForm *QuestionDetailForm::recommend() const
{
    return ui->widgetRecommend;
}

QuestionRecordForm *QuestionDetailForm::audioRecorder()
{
    openMicrophone();
    return ui->widgetAudioSend;
}

bool QuestionDetailForm::setQuestion(const QuestionItem &q)
{
    ui->btnChatTool->show();
    ui->widgetAnswerChat->show();
    ui->widgetHard->show();
    applyStatusControls();
    ui->line_2->show();
    // The spacer that filled an empty panel comes out of the layout, which gives its ownership
    // back to the panel.
    if (spacerInserted) {
        layout()->removeItem(noQuestionSpacer);
        spacerInserted = false;
    }
    previousQuestion = currentQuestion;
    currentQuestion = q;
    if (q.id != previousQuestion.id)
        matchedAnswer->hidePopups();
    // Same question, unchanged since it was last handed over: no details are loaded. The
    // recommended answer is rebuilt only when the previous copy had none.
    if (q.id == previousQuestion.id && q.modify_time == previousQuestion.modify_time) {
        if (!previousQuestion.recommend_answer.isEmpty())
            return true;
        matchedAnswer->rebuildRecommendedAnswer();
        matchedAnswer->reloadRecommendations();
        return true;
    }
    // A panel of another question never switches under the teacher's hands.
    if (answerArea) {
        if (panelBelongsTo(q.id))
            answerArea->setQuestion(q);
        else
            releaseAnswerPanel();
    }
    // The edit and the voice take stay when the same question comes back with its status unchanged
    // or changed to 4, 6 or 7. In every other case, text typed for the question left is parked in
    // drafts under its id.
    const bool keep = q.id == previousQuestion.id
        && (q.status == previousQuestion.status || q.status == 4 || q.status == 6 || q.status == 7);
    if (!keep) {
        // what the teacher typed and did not send waits for its question
        if (previousQuestion.id > 0 && !ui->textEdit->toPlainText().trimmed().isEmpty())
            drafts.insert(previousQuestion.id, ui->textEdit->toPlainText());
        ui->textEdit->clear();
        keepVoiceTake(previousQuestion.id);
        // texts for this question that failed while the teacher was away,
        // before what was typed for it
        const QString back = unsentTexts.take(q.id) + drafts.take(q.id);
        if (!back.isEmpty()) {
            // restoringText is set while setPlainText runs, marking the text as put back rather
            // than typed.
            restoringText = true;
            ui->textEdit->setPlainText(back);
            restoringText = false;
            ui->textEdit->moveCursor(QTextCursor::End);
        }
        // and a voice take of it whose send failed meanwhile
        const KeptTake take = unsentTakes.take(q.id);
        // A kept take is given back only if its file still exists.
        if (!take.path.isEmpty() && QFile::exists(take.path))
            ui->widgetAudioSend->takeBack(take.path, take.seconds);
    }
    // The question already shown, handed over again (the list's poll does
    // so whenever it changed, as every new message does): its details come
    // in the background and the chat keeps the teacher's place.
    // Another question's chat is built anew, even when the teacher comes
    // back to the one shown before its details arrived.
    if (q.id != shownDetailsId)
        shownDetailsId = -1;
    detailsRefresh = q.id == shownDetailsId && !spinnerShown;
    if (!detailsRefresh) {
        LoadingDialog::showLoading(500, nullptr);
        spinnerShown = true;
    }
    NetQuestionHelper::instance()->loadQuestionDetails(q.id);
    return true;
}

void QuestionDetailForm::onLoadQuestionDetailsFinished(bool ok, QJsonValue data, QString error)
{
    if (ok) {
        // Details asked for by other forms of the desk arrive here as well.
        const QuestionItem detail = questionFromJson(data.toObject());
        // Details of any other question are dropped, including late replies for a question the
        // teacher has already left.
        if (detail.id != currentQuestion.id)
            return;
        // refresh is taken before detailsRefresh is cleared below.
        const bool refresh = detailsRefresh && detail.id == shownDetailsId;
        if (spinnerShown) {
            LoadingDialog::hideLoading();
            spinnerShown = false;
        }
        detailsRefresh = false;
        currentQuestion = detail;
        shownDetailsId = detail.id;
        applyStatusControls();
        ui->widgetChat->setQuestion(currentQuestion);
        // New messages are only appended when the chat still shows this question; otherwise the
        // whole chat is built again.
        if (refresh && ui->widgetChat->shownQuestionId() == currentQuestion.id)
            ui->widgetChat->showNewMessages();
        else
            ui->widgetChat->showChat();
        ui->labelAddedMsg->setText(WidgetSupport::breakableText(currentQuestion.text_remark));
        ui->labelAddedMsg->setAccessibleName(currentQuestion.text_remark);
        ui->frameMessage->setVisible(!currentQuestion.text_remark.isEmpty());
        levels->showLevels(currentQuestion.hard_level, currentQuestion.complex_level);
        // An is_ref of 1 folds the recommendations away and 0 shows them; any other value leaves
        // the fold as it was.
        if (currentQuestion.is_ref == 1) {
            ui->widgetRecommend->hide();
            ui->btnFold->setChecked(false);
        } else if (currentQuestion.is_ref == 0) {
            ui->widgetRecommend->show();
            ui->btnFold->setChecked(true);
        }
        // Recommendations are reloaded for another question, or for this one when its previous
        // copy had no recommended answer.
        if (currentQuestion.id != previousQuestion.id || previousQuestion.recommend_answer.isEmpty()) {
            matchedAnswer->rebuildRecommendedAnswer();
            matchedAnswer->reloadRecommendations();
        }
        return;
    }
    if (detailsRefresh) {
        // a background refresh that failed: what is shown stays, the next
        // poll tries again
        detailsRefresh = false;
        qDebug() << "question details not refreshed:" << error;
        return;
    }
    // A failed first load closes the spinner and offers a retry, which shows the spinner again and
    // reloads currentQuestion.id.
    LoadingDialog::hideLoading();
    spinnerShown = false;
    if (box(u("错误"), u("请求问题详情失败  ") + error, u("重试"), u("取消"), this) == StyledMessageBox::FirstButton) {
        LoadingDialog::showLoading(500, nullptr);
        spinnerShown = true;
        NetQuestionHelper::instance()->loadQuestionDetails(currentQuestion.id);
    }
}

void QuestionDetailForm::applyStatusControls()
{
    // Worked case: status 0 shows reject, delay and confirm and hides the answer tools; status 1
    // shows the tools and hides reject, delay and confirm.
    const int s = currentQuestion.status;
    const bool tools = s != 0 && s != 5;
    ui->btnReject->setVisible(s == 0 || s == 2);
    ui->openRecord->setVisible(tools);
    ui->btnChatTool->setVisible(tools);
    ui->widgetHard->setVisible(tools);
    ui->confirmBtn->setVisible(s != 1 && s != 3);
    ui->btnDelay->setVisible(s == 0 || s == 2);
    ui->btnDelay->setText(s == 7 ? u("已延时") : u("延时作答"));
    ui->btnDelay->setEnabled(s != 7);
    // The shift button stays hidden for every status.
    ui->btnShift->hide();
}

void QuestionDetailForm::onNoQuestion()
{
    shownDetailsId = -1;
    if (answerArea) {
        // The question is reset only while an answer panel exists, before that panel is released.
        currentQuestion = QuestionItem();
        currentQuestion.clear();
        // the panel belongs to the question that left the list
        releaseAnswerPanel();
    }
    for (QWidget *w : {static_cast<QWidget *>(ui->btnChatTool), static_cast<QWidget *>(ui->widgetAnswerChat),
                       static_cast<QWidget *>(ui->widgetHard), static_cast<QWidget *>(ui->btnDelay),
                       static_cast<QWidget *>(ui->btnShift), static_cast<QWidget *>(ui->btnReject),
                       static_cast<QWidget *>(ui->line_2)})
        w->hide();
    // The spacer takes up the room of the hidden controls; it is added once, and the layout owns
    // it from then on.
    if (!spacerInserted) {
        layout()->addItem(noQuestionSpacer);
        spacerInserted = true;
    }
}

void QuestionDetailForm::onShowStatisticInfo(QString top, QString bottom)
{
    ui->labelTop->setText(top);
    ui->labelBottom->setText(bottom);
}

// ---- finishing, rejecting, shifting -------------------------------------

void QuestionDetailForm::showImageViewer(QString url)
{
    // pictures->open makes the viewer on its first use. The question signals are connected to it
    // that once, so each signal reaches the viewer a single time.
    const bool first = !pictures->viewer();
    currentQuestion.pic_url = url;
    pictures->open(url);
    if (first) {
        ImageViewer *viewer = pictures->viewer();
        connect(this, &QuestionDetailForm::changeQuestion, viewer, &ImageViewer::onChangeQuestion);
        connect(this, &QuestionDetailForm::questionChanged, viewer, &ImageViewer::onChangeQuestion);
    }
}

void QuestionDetailForm::on_btnFold_clicked()
{
    // The checked state of the fold button decides whether the recommendations are shown.
    ui->widgetRecommend->setVisible(ui->btnFold->isChecked());
    ui->btnFold->setEnabled(true);
}

// ---- online teachers --------------------------------------------------------

void QuestionDetailForm::onbtnOnlineTeachersClicked()
{
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    // UniqueConnection keeps repeated clicks from connecting the handler twice. The handler
    // disconnects itself, so list replies are only heard while a request of this panel is pending.
    connect(net, &NetQuestionHelper::loadOnlineTeacherListFinished, this,
            &QuestionDetailForm::onLoadOnlineTeacherListFinished, Qt::UniqueConnection);
    net->loadOnlineTeacherList();
}

void QuestionDetailForm::onLoadOnlineTeacherListFinished(bool ok, QJsonValue data, QString error)
{
    LoadingDialog::hideLoading();
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::loadOnlineTeacherListFinished, this,
               &QuestionDetailForm::onLoadOnlineTeacherListFinished);
    if (!ok) {
        // Retry runs the click again, with its spinner and its new connection.
        if (box(u("提示"), u("操作失败: ") + error, u("重试"), u("取消"), this) == StyledMessageBox::FirstButton)
            onbtnOnlineTeachersClicked();
        return;
    }
    const QJsonObject reply = data.toObject();
    QList<OnlineTeacher> teachers;
    // A count of 0 leaves the list empty whatever data holds.
    if (reply.value(QStringLiteral("count")).toInt() != 0) {
        for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
            teachers.append(OnlineTeacher::fromJson(v.toObject()));
    }
    // The popup is made on the first reply and reused after that.
    if (!onlineTeachers)
        onlineTeachers = new QuestionOnlineTeachersForm(this);
    onlineTeachers->setTeachers(teachers, reply.value(QStringLiteral("average")).toInt());
    // under its button (above it without room there), on the button's screen
    const QPoint below = ui->btnOnlineTeachers->mapToGlobal(QPoint(0, ui->btnOnlineTeachers->height() + 10));
    PopupPlacement::moveNextTo(onlineTeachers, below, ui->btnOnlineTeachers);
    onlineTeachers->show();
}
