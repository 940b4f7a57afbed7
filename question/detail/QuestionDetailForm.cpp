#include "QuestionDetailForm.h"
#include "ui_QuestionDetailForm.h"

#include "AVPlayerForm.h"
#include "QuestionLevelStars.h"
#include "QuestionMatchedAnswer.h"
#include "QuestionMediaPlayback.h"
#include "AudioSource.h"
#include "FileCache.h"
#include "FileDownloader.h"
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

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

int box(const QString &title, const QString &text, const QString &first, const QString &second = QString(),
        QWidget *parent = nullptr)
{
    return StyledMessageBox::showMessage(title, text, second.isEmpty() ? 2 : 6, first, second,
                                         StyledMessageBox::LookNormal, parent);
}

} // namespace

QuestionDetailForm::QuestionDetailForm(QWidget *parent)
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
    new QuestionAnswerRows(ui->btnChatTool, ui->widgetAudioSend, ui->layoutRecordRow, ui->horizontalLayout_4,
                           ui->textEdit, ui->textEdit->placeholderText());
    ui->widgetChat->setViewMode(1);
    const QList<QAbstractButton *> complex{ui->btnComplex0, ui->btnComplex1, ui->btnComplex2, ui->btnComplex3, ui->btnComplex4};
    const QList<QAbstractButton *> hard{ui->btnHard0, ui->btnHard1, ui->btnHard2, ui->btnHard3, ui->btnHard4};
    for (int i = 0; i < 5; ++i) {
        ui->btnGroupComplex->setId(complex.at(i), i);
        ui->btnGroupHard->setId(hard.at(i), i);
    }
    ui->btnGroupComplex->setExclusive(false);
    ui->btnGroupHard->setExclusive(false);

    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::revokeQuestionMsgFinished, this, &QuestionDetailForm::onRevokeMsgFinished);
    connect(net, &NetQuestionHelper::loadQuestionDetailsFinished, this, &QuestionDetailForm::onLoadQuestionDetailsFinished);
    connect(net, &NetQuestionHelper::delayReplyFinished, this, &QuestionDetailForm::onDelayReplyFinished);
    ui->textEdit->installEventFilter(this);
    levels = new QuestionLevelStars(ui->btnGroupHard, ui->btnGroupComplex, currentQuestion, this);
    playback = new QuestionMediaPlayback(ui->widgetChat, ui->widgetAudioSend, this);
    matchedAnswer = new QuestionMatchedAnswer(ui, currentQuestion, this);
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
    // the microphone of both recorders
    audioSource = new AudioSource(this);
    if (AudioFormatParams *format = audioSource->format()) {
        const AudioFormatParams params = *format;
        audioSource->setFormat(params);
        audioSource->start();
        recorder->setRecordType(QuestionRecordForm::Audio);
        recorder->setAudioSource(audioSource, nullptr);
    }

    LogsHelper().bindOperationLogs(this, {ui->btnReject, ui->btnDelay, ui->btnDelAnswer, ui->openRecord,
                                          ui->btnTextSend, ui->confirmBtn, ui->btnReference, ui->btnOnlineTeachers},
                                   QStringLiteral("QuestionDetail"));
}

QuestionDetailForm::~QuestionDetailForm()
{
    if (answerArea)
        answerArea->deleteLater();
    delete playback->player();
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

QuestionRecordForm *QuestionDetailForm::audioRecorder() const
{
    return ui->widgetAudioSend;
}

bool QuestionDetailForm::setQuestion(const QuestionItem &q)
{
    ui->btnChatTool->show();
    ui->widgetAnswerChat->show();
    ui->widgetHard->show();
    applyStatusControls();
    ui->line_2->show();
    if (spacerInserted) {
        layout()->removeItem(noQuestionSpacer);
        spacerInserted = false;
    }
    previousQuestion = currentQuestion;
    currentQuestion = q;
    if (q.id != previousQuestion.id)
        matchedAnswer->hidePopups();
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
    const bool keep = q.id == previousQuestion.id
        && (q.status == previousQuestion.status || q.status == 4 || q.status == 6 || q.status == 7);
    if (!keep) {
        ui->textEdit->clear();
        ui->widgetAudioSend->stopAndReset();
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

void QuestionDetailForm::discardAnswering()
{
    // the take begun last; a drawing goes only where the teacher was told
    if (recordSource == 1)
        ui->widgetAudioSend->stopAndReset();
    else if (recordSource == 2 && answerArea)
        answerArea->stopRecord();
}

bool QuestionDetailForm::answerPanelHoldsAnswer() const
{
    return answerArea && answerArea->holdsAnswer();
}

QStringList QuestionDetailForm::answerAtRisk(bool withDrawing) const
{
    QStringList lost;
    if (ui->widgetAudioSend->takeAtRisk())
        lost << ui->widgetAudioSend->takeAtRiskText();
    const QStringList panel = answerArea ? answerArea->answerAtRisk(withDrawing) : QStringList();
    if (!panel.isEmpty())
        lost << u("答疑面板中的") + panel.join(u("和"));
    return lost;
}

void QuestionDetailForm::discardEveryAnswer(bool withDrawing)
{
    ui->widgetAudioSend->stopAndReset();
    if (answerArea && withDrawing)
        answerArea->clearAnswer();
    else if (answerArea)
        answerArea->stopRecord();
}

bool QuestionDetailForm::panelBelongsTo(int questionId) const
{
    // a panel opened without a question takes the next one
    return answerArea && (answerArea->question().id == questionId || answerArea->question().id == -1);
}

void QuestionDetailForm::closeAnswerPanel()
{
    QuestionAnswerAreaForm *panel = answerArea;
    if (!panel)
        return;
    panel->stopRecord();
    // its close event tells this form, which forgets it (onCloseRecordWidget)
    panel->close();
    answerArea = nullptr;
}

bool QuestionDetailForm::releaseAnswerPanel()
{
    QuestionAnswerAreaForm *panel = answerArea;
    if (!panel)
        return true;
    if (panel->holdsAnswer()) {
        panel->pauseRecord();
        const QString text = u("问题 %1 的答疑面板中还有未发送的作答内容，关闭面板将丢弃这些内容，请选择")
                                 .arg(panel->question().id);
        if (!StyledMessageBox::confirm(u("提示"), text, u("丢弃"), u("保留"), this))
            return false;
    }
    closeAnswerPanel();
    return true;
}

QuestionItem QuestionDetailForm::answerQuestion(const QObject *source) const
{
    if (answerArea && source == answerArea && !panelBelongsTo(currentQuestion.id))
        return answerArea->question();
    return currentQuestion;
}

void QuestionDetailForm::pauseAnswering()
{
    if (recordSource == 2 && answerArea)
        answerArea->pauseRecord();
    else if (recordSource == 1)
        ui->widgetAudioSend->pauseRecordOrPlay();
}

void QuestionDetailForm::onLoadQuestionDetailsFinished(bool ok, QJsonValue data, QString error)
{
    if (ok) {
        // Details asked for by other forms of the desk arrive here as well.
        const QuestionItem detail = questionFromJson(data.toObject());
        if (detail.id != currentQuestion.id)
            return;
        const bool refresh = detailsRefresh && detail.id == shownDetailsId;
        if (spinnerShown) {
            LoadingDialog::hideLoading();
            spinnerShown = false;
        }
        detailsRefresh = false;
        currentQuestion = detail;
        shownDetailsId = detail.id;
        applyStatusControls();
        FileCache *cache = FileCache::instance();
        if (!currentQuestion.head_img_url.isEmpty() && !cache->contains(currentQuestion.head_img_url))
            QTimer::singleShot(200, this, &QuestionDetailForm::loadStudentImage);
        ui->widgetChat->setQuestion(currentQuestion);
        if (refresh && ui->widgetChat->shownQuestionId() == currentQuestion.id)
            ui->widgetChat->showNewMessages();
        else
            ui->widgetChat->showChat();
        ui->labelAddedMsg->setText(currentQuestion.text_remark);
        ui->frameMessage->setVisible(!currentQuestion.text_remark.isEmpty());
        levels->showLevels(currentQuestion.hard_level, currentQuestion.complex_level);
        if (currentQuestion.is_ref == 1) {
            ui->widgetRecommend->hide();
            ui->btnFold->setChecked(false);
        } else if (currentQuestion.is_ref == 0) {
            ui->widgetRecommend->show();
            ui->btnFold->setChecked(true);
        }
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
    ui->btnShift->hide();
}

void QuestionDetailForm::onNoQuestion()
{
    shownDetailsId = -1;
    if (answerArea) {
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

void QuestionDetailForm::loadStudentImage()
{
    const QString url = currentQuestion.head_img_url;
    const QString path = FileCache::instance()->preparePath(url);
    if (url.isEmpty() || path.isEmpty())
        return;
    auto *download = new FileDownloader(this);
    download->setUrl(url);
    download->setKind(KivReplyLimit::Avatar);
    download->setFilePath(path);
    connect(download, &FileDownloader::result, download, &QObject::deleteLater);
    download->start();
}

void QuestionDetailForm::onGetQuestionAnswer()
{
    FileCache::instance()->filePath(currentQuestion.pic_url);
}

void QuestionDetailForm::onQuestionImageLoadFinished()
{
    QPixmap picture;
    picture.load(FileCache::instance()->filePath(currentQuestion.pic_url));
}

// ---- finishing, rejecting, shifting -------------------------------------

void QuestionDetailForm::on_confirmBtn_clicked()
{
    if (finishing)
        return;
    finishing = true;
    // From the answer panel the finish is for the panel's own question.
    finishTarget = answerQuestion(sender());
    const int s = finishTarget.status;
    if (s != 2 && s != 4 && s != 6 && s != 7) {
        // Only a question in hand can be finished; anything else is refused
        // without a request.
        box(u("警告"), u("未认领问题，无法结束作答！"), u("确定"), QString(), this);
        finishing = false;
        qDebug() << "点击确认答题完成按钮 未认领问题，无法结束";
        return;
    }
    bool ok = false;
    emit askChangeQuestion(ok);
    if (!ok) {
        finishing = false;
        return;
    }
    // The panel of the finished question goes; it comes back if the finish
    // fails.
    panelHiddenForFinish = panelBelongsTo(finishTarget.id) && answerArea->isVisible();
    if (panelHiddenForFinish)
        answerArea->hide();
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    if (s == 4) {
        connect(net, &NetQuestionHelper::finishedReAskAnswer, this, &QuestionDetailForm::onFinishedReAskAnswer, Qt::UniqueConnection);
        net->finishAnswer(finishTarget, true);
    } else {
        connect(net, &NetQuestionHelper::finishedAnswer, this, &QuestionDetailForm::onFinishedAnswer, Qt::UniqueConnection);
        net->finishAnswer(finishTarget, false);
    }
}

void QuestionDetailForm::onFinishedAnswer(bool ok, QJsonValue data, QString error)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::finishedAnswer, this, &QuestionDetailForm::onFinishedAnswer);
    const bool flag = data.toObject().value(QStringLiteral("from_status")).toVariant().toInt() != 7;
    finishResult(ok, flag, error);
}

void QuestionDetailForm::onFinishedReAskAnswer(bool ok, QJsonValue, QString error)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::finishedReAskAnswer, this,
               &QuestionDetailForm::onFinishedReAskAnswer);
    finishResult(ok, false, error);
}

void QuestionDetailForm::finishResult(bool ok, bool flag, const QString &error)
{
    LoadingDialog::hideLoading();
    const bool panelHidden = panelHiddenForFinish;
    panelHiddenForFinish = false;
    if (ok) {
        if (finishTarget.id == currentQuestion.id) {
            currentQuestion.status = -1;
            ui->confirmBtn->hide();
        }
        // The finished question's panel closes (finish step 4); it never
        // goes on to the next question.
        if (panelBelongsTo(finishTarget.id))
            closeAnswerPanel();
        emit recordFinish();
        emit questionChanged(flag);
    } else {
        if (panelHidden && panelBelongsTo(finishTarget.id)) {
            answerArea->show();
            answerArea->raise();
        }
        box(u("错误"), u("结束回复失败:") + error, u("确定"), QString(), this);
    }
    finishing = false;
}

template <typename Dialog>
void QuestionDetailForm::runQuestionDialog()
{
    bool ok = false;
    emit askChangeQuestion(ok);
    if (!ok)
        return;
    Dialog dialog(this);
    dialog.setQuestion(currentQuestion);
    if (dialog.exec() == QDialog::Accepted) {
        // The question has left the teacher: its panel goes with it.
        if (panelBelongsTo(currentQuestion.id))
            closeAnswerPanel();
        emit questionChanged(true);
    }
}

void QuestionDetailForm::on_btnReject_clicked()
{
    runQuestionDialog<QuestionRejectForm>();
}

void QuestionDetailForm::on_btnShift_clicked()
{
    runQuestionDialog<QuestionShiftForm>();
}

void QuestionDetailForm::onQuestionShiftFinished(int) {}
void QuestionDetailForm::onQuestionRejectFinished(int) {}
void QuestionDetailForm::onQuestionAnswerFinished() {}

// ---- answering ------------------------------------------------------------

bool QuestionDetailForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->textEdit) {
        const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event)->key() : 0;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            on_btnTextSend_clicked();
            return true;
        }
        if (event->type() == QEvent::FocusIn) {
            ui->textEdit->setPlaceholderText(QString());
        } else if (event->type() == QEvent::FocusOut && ui->textEdit->toPlainText().isEmpty()) {
            ui->textEdit->setPlaceholderText(ui->textEdit->property("placeHolder").toString());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuestionDetailForm::on_btnTextSend_clicked()
{
    const QString text = ui->textEdit->toPlainText().trimmed();
    if (text.isEmpty()) {
        box(u("提示"), u("发送文本不能为空!"), u("确定"), QString(), this);
        ui->textEdit->clear();
        ui->textEdit->setFocus();
        return;
    }
    // The box is free for the next answer at once: what the teacher types
    // while this one is under way stays; a text that fails comes back.
    sendingTexts << ui->textEdit->toPlainText();
    ui->textEdit->clear();
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::sendQuestionTextMsgFinished, this, &QuestionDetailForm::onSendQuestionTextMsgFinished,
            Qt::UniqueConnection);
    net->sendQuestionText(currentQuestion, text, 1, currentQuestion.id, false);
}

void QuestionDetailForm::onSendQuestionTextMsgFinished(bool ok, QJsonValue, QString error)
{
    const QString sent = sendingTexts.isEmpty() ? QString() : sendingTexts.takeFirst();
    if (sendingTexts.isEmpty()) {
        disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::sendQuestionTextMsgFinished, this,
                   &QuestionDetailForm::onSendQuestionTextMsgFinished);
        LoadingDialog::hideLoading();
    }
    if (!ok) {
        ui->textEdit->setPlainText(sent + ui->textEdit->toPlainText());
        ui->textEdit->moveCursor(QTextCursor::End);
        box(u("提示"), u("发送失败:") + error, u("确定"), QString(), this);
        return;
    }
    emit messageSent();
}

int QuestionDetailForm::cutToLength(QString *text, int cursor, int maxLength)
{
    const int surplus = text->size() - maxLength;
    if (surplus <= 0)
        return cursor;
    const int at = qBound(0, cursor - surplus, maxLength);
    text->remove(at, surplus);
    return at;
}

void QuestionDetailForm::on_textEdit_textChanged()
{
    QString text = ui->textEdit->toPlainText();
    if (text.size() <= maxTextLength)
        return;
    const int at = cutToLength(&text, ui->textEdit->textCursor().position(), maxTextLength);
    ui->textEdit->setPlainText(text);
    QTextCursor cursor = ui->textEdit->textCursor();
    cursor.setPosition(at);
    ui->textEdit->setTextCursor(cursor);
}

void QuestionDetailForm::on_openRecord_clicked()
{
    KV_TRACE("on_openRecord_clicked");
    // A panel kept for another question is closed first, or comes forward
    // as it is when the teacher keeps it.
    if (answerArea && !panelBelongsTo(currentQuestion.id) && !releaseAnswerPanel()) {
        answerArea->showNormal();
        answerArea->activateWindow();
        return;
    }
    if (!answerArea) {
        KV_TRACE("on_openRecord_clicked recordwidget is null!");
        answerArea = new QuestionAnswerAreaForm(audioSource, this);
        connect(answerArea, &QuestionAnswerAreaForm::closeRecordArea, this, &QuestionDetailForm::onCloseRecordWidget);
        connect(answerArea, &QuestionAnswerAreaForm::askStartVideoRecord, this, &QuestionDetailForm::onBeginRecord);
        connect(answerArea, &QuestionAnswerAreaForm::endRecord, this, &QuestionDetailForm::startFlushQuestionList);
        connect(answerArea, &QuestionAnswerAreaForm::recordFinish, this, &QuestionDetailForm::onRecordFinished);
        connect(answerArea, &QuestionAnswerAreaForm::videoSourceSend, this, &QuestionDetailForm::onRecordedSourceSend);
        connect(answerArea, &QuestionAnswerAreaForm::confirmQuestionFinished, this, &QuestionDetailForm::on_confirmBtn_clicked);
        connect(answerArea, &QuestionAnswerAreaForm::getNewestMsg, this, &QuestionDetailForm::onGetNewestMsg);
        answerArea->setQuestion(currentQuestion);
        answerArea->show();
    } else {
        KV_TRACE("on_openRecord_clicked recordwidget is not null!");
        answerArea->setQuestion(currentQuestion);
        answerArea->showNormal();
        answerArea->activateWindow();
    }
    KV_TRACE("on_openRecord_clicked recordwidget show!");
}

void QuestionDetailForm::onCloseRecordWidget()
{
    emit recordFinish();
    // The panel goes by itself once closed; Escape only asks for it.
    if (QuestionAnswerAreaForm *panel = answerArea) {
        answerArea = nullptr;
        if (panel->isVisible())
            panel->close();
    }
}

void QuestionDetailForm::onBeginRecord(bool &ok)
{
    emit beginRecord(ok);
    if (!ok)
        return;
    recordSource = sender() == ui->widgetAudioSend ? 1 : 2;
    emit stopFlushQuestionList();
}

void QuestionDetailForm::onRecordFinished()
{
    emit recordFinish();
    emit startFlushQuestionList();
}

void QuestionDetailForm::onRecordedSourceSend(QuestionRecordForm::RecordType type, QString path, int length)
{
    recordFile = path;
    // only the take sent starts afresh once the school has it
    sendSource = sender() == ui->widgetAudioSend ? 1 : 2;
    // A take of a panel kept for another question goes to that question.
    const QuestionItem target = answerQuestion(sender());
    if (target.status == -1) {
        box(u("警告"), u("未认领问题，无法发送回复！"), u("确定"), QString(), this);
        return;
    }
    const int contentType = type == QuestionRecordForm::Video ? 3 : 2;
    setFocus();
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::questionSendResourceFinished, this, &QuestionDetailForm::onSendSourceFinished,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    net->questionSendResource(target, path, contentType, length);
}

void QuestionDetailForm::onSendSourceFinished(bool ok, QJsonValue, QString error)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::questionSendResourceFinished, this,
               &QuestionDetailForm::onSendSourceFinished);
    LoadingDialog::hideLoading();
    if (!ok) {
        box(u("提示"), u("发送失败:") + error, u("确定"), QString(), this);
        return;
    }
    WaitingDialog::instance()->showTip(u("发送成功"), false, 1000);
    if (sendSource == 1)
        ui->widgetAudioSend->stopAndReset();
    else if (sendSource == 2 && answerArea)
        answerArea->stopRecord();
    emit recordFinish();
    emit startFlushQuestionList();
    emit messageSent();
    recordDir = RecorderFormBase::recordDir();
    QFile file(recordFile);
    if (QDir(recordDir).exists() && file.exists() && !file.isOpen())
        file.remove();
}

void QuestionDetailForm::onRevokeMsgFinished(bool, QJsonValue, QString)
{
    LoadingDialog::hideLoading();
    emit messageSent();
}

void QuestionDetailForm::onGetNewestMsg()
{
    const QuestionChatMsgItem m = QuestionMessageManager::instance()->lastMessage(answerQuestion(answerArea).id, 2);
    // an empty record: nothing of the student stored yet
    if ((m.id <= 0 && m.msg_increase_id <= 0) || !answerArea)
        return;
    QString text;
    if (m.content_type == QuestionChatMsgItem::Text)
        text = QuestionChatTextForm::shownText(m.content);
    else if (m.content_type == QuestionChatMsgItem::Audio)
        text = u("收到来自") + m.talker_name + u("的一条语音");
    else if (m.content_type == QuestionChatMsgItem::Revocation)
        text = m.talker_name + u("撤回了一条消息");
    answerArea->showLastMessage(text);
}

void QuestionDetailForm::showImageViewer(QString url)
{
    const bool first = !pictures->viewer();
    currentQuestion.pic_url = url;
    pictures->open(url);
    if (first) {
        ImageViewer *viewer = pictures->viewer();
        connect(this, &QuestionDetailForm::changeQuestion, viewer, &ImageViewer::onChangeQuestion);
        connect(this, &QuestionDetailForm::questionChanged, viewer, &ImageViewer::onChangeQuestion);
    }
}

void QuestionDetailForm::onInsertImageToAnswerPanel(QPixmap pixmap)
{
    if (pixmap.isNull())
        return;
    const QString path = QStringLiteral("%1/temp/%2.%3.%4")
                             .arg(QCoreApplication::applicationDirPath())
                             .arg(currentQuestion.id)
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(QStringLiteral("jpeg"));
    on_openRecord_clicked();
    // a panel kept for another question takes no picture of this one
    if (!answerArea || !panelBelongsTo(currentQuestion.id))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    pixmap.save(path, "JPEG", 95);
    answerArea->insertImage(path);
    QFile::remove(path);
}

void QuestionDetailForm::onRotateImageToSave(QPixmap pixmap)
{
    pictures->setPicture(pixmap);
    const QString path = FileCache::instance()->preparePath(currentQuestion.pic_url);
    if (path.isEmpty())
        return;
    pixmap.save(path, path.section(QLatin1Char('.'), -1).toLatin1().constData(), 95);
}

// ---- delay -------------------------------------------------------

void QuestionDetailForm::on_btnDelay_clicked()
{
    bool ok = false;
    emit askChangeQuestion(ok);
    if (!ok)
        return;
    if (!StyledMessageBox::confirm(u("提示"), u("点击确认后，学生将收到“此题较难，明天帮你解答”提示！确认延时？"), u("确定"),
                                   u("取消"), this))
        return;
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper::instance()->delayReply(currentQuestion);
}

void QuestionDetailForm::onDelayReplyFinished(bool ok, QJsonValue, QString error)
{
    LoadingDialog::hideLoading();
    if (!ok) {
        box(u("错误"), u("延时失败:") + error, u("确定"), QString(), this);
        return;
    }
    currentQuestion.status = -1;
    emit recordFinish();
    emit questionChanged(true);
}

void QuestionDetailForm::on_btnFold_clicked()
{
    ui->widgetRecommend->setVisible(ui->btnFold->isChecked());
    ui->btnFold->setEnabled(true);
}

// ---- online teachers --------------------------------------------------------

void QuestionDetailForm::onbtnOnlineTeachersClicked()
{
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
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
        if (box(u("提示"), u("操作失败: ") + error, u("重试"), u("取消"), this) == StyledMessageBox::FirstButton)
            onbtnOnlineTeachersClicked();
        return;
    }
    const QJsonObject reply = data.toObject();
    QList<OnlineTeacher> teachers;
    if (reply.value(QStringLiteral("count")).toInt() != 0) {
        for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
            teachers.append(OnlineTeacher::fromJson(v.toObject()));
    }
    if (!onlineTeachers)
        onlineTeachers = new QuestionOnlineTeachersForm(this);
    onlineTeachers->setTeachers(teachers, reply.value(QStringLiteral("average")).toInt());
    // under its button (above it without room there), on the button's screen
    const QPoint below = ui->btnOnlineTeachers->mapToGlobal(QPoint(0, ui->btnOnlineTeachers->height() + 10));
    PopupPlacement::moveNextTo(onlineTeachers, below, ui->btnOnlineTeachers);
    onlineTeachers->show();
}
