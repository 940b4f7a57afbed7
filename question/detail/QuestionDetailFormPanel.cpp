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
#include "QuestionMessageReader.h"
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
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>

// The question detail, its part for the answer in the making: the answer
// panel's life and the takes recorded for the question on show.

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
    if (ui->widgetAudioSend->takeAtRisk() && !voiceTakeUnderWay())
        lost << ui->widgetAudioSend->takeAtRiskText();
    const QStringList panel = answerArea ? answerArea->answerAtRisk(withDrawing) : QStringList();
    if (!panel.isEmpty())
        lost << u("答疑面板中的") + panel.join(u("和"));
    return lost;
}

QStringList QuestionDetailForm::answersUnderWay() const
{
    QStringList going;
    if (!sendingTexts.isEmpty())
        going << u("正在发送的文字回复");
    if (!resourceSending)
        return going;
    // named whether or not its bar still holds it: the bars name only what
    // they would lose themselves
    going << (sendSource == 1 ? u("正在发送的语音") : u("正在发送的视频"));
    return going;
}

QStringList QuestionDetailForm::requestsUnderWay() const
{
    QStringList going;
    if (finishWaits || finishSent)
        going << u("正在提交的答题完成确认");
    if (delaying)
        going << u("正在提交的延时作答");
    return going;
}

void QuestionDetailForm::keepVoiceTake(int questionId)
{
    // The teacher was asked before leaving a take by a click or the keys,
    // and gave it up: one still here was left by the list (its question
    // went or moved) and waits for its question.
    QuestionRecordForm *bar = ui->widgetAudioSend;
    const bool keep = questionId > 0 && bar->takeAtRisk() && !voiceTakeUnderWay();
    const QString path = bar->filePath();
    const int seconds = bar->recordedSeconds();
    bar->stopAndReset();
    if (keep && QFile::exists(path))
        unsentTakes.insert(questionId, {path, seconds});
}

bool QuestionDetailForm::voiceTakeUnderWay() const
{
    return resourceSending && sendSource == 1 && barSending();
}

QuestionRecordForm *QuestionDetailForm::barSending() const
{
    QuestionRecordForm *bar = sendSource == 1 ? ui->widgetAudioSend : (answerArea ? answerArea->recorder() : nullptr);
    return bar && bar->filePath() == recordFile ? bar : nullptr;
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
        openMicrophone();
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
    // a take asked for before the microphone's own step came
    openMicrophone();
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
    if (resourceSending) {
        // One take goes at a time: the same take asked again (the send key
        // pressed twice) is under way already; another waits for it.
        if (path != recordFile)
            box(u("提示"), u("上一条回复正在发送，请稍候再发送"), u("确定"), QString(), this);
        return;
    }
    // A take of a panel kept for another question goes to that question.
    const QuestionItem target = answerQuestion(sender());
    if (target.status == -1) {
        box(u("警告"), u("未认领问题，无法发送回复！"), u("确定"), QString(), this);
        return;
    }
    recordFile = path;
    sendTarget = target;
    sendSeconds = length;
    // only the take sent starts afresh once the school has it
    sendSource = sender() == ui->widgetAudioSend ? 1 : 2;
    resourceSending = true;
    if (QuestionRecordForm *bar = barSending())
        bar->setTakeGoing(true);
    const int contentType = type == QuestionRecordForm::Video ? 3 : 2;
    sendContentType = contentType;
    sendAfterMessage = qMax(QuestionMessageManager::instance()->maxMsgIncreaseId(target.id), takesSent.value(target.id));
    setFocus();
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::questionSendResourceFinished, this, &QuestionDetailForm::onSendSourceFinished,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    net->questionSendResource(target, path, contentType, length);
}

void QuestionDetailForm::onSendSourceFinished(bool ok, QJsonValue data, QString error)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::questionSendResourceFinished, this,
               &QuestionDetailForm::onSendSourceFinished);
    if (!ok) {
        askWhetherTakeCame(error);
        return;
    }
    QuestionChatMsgItem went;
    went.fromJson(data.toObject());
    if (went.msg_increase_id > takesSent.value(sendTarget.id))
        takesSent.insert(sendTarget.id, went.msg_increase_id);
    takeWent();
}

void QuestionDetailForm::askWhetherTakeCame(const QString &error)
{
    // The connection may have dropped after the school read the whole take,
    // or its answer come half: the take is still on its way (the send key
    // sends nothing) until the school's messages tell whether it came.
    const QPointer<QuestionDetailForm> self(this);
    const int questionId = sendTarget.id;
    const int after = sendAfterMessage;
    const int contentType = sendContentType;
    const int seconds = sendSeconds;
    NetQuestionHelper::instance()->loadNewMessages(
        questionId, after, [self, after, contentType, seconds, error](const QByteArray &body, const QString &) {
            if (!self)
                return;
            QList<QuestionChatMsgItem> messages;
            QString unreadable;
            bool came = false;
            if (!body.isEmpty() && QuestionMessageReader::parse(body, &messages, &unreadable)) {
                for (const QuestionChatMsgItem &m : qAsConst(messages)) {
                    came = came
                        || (m.msg_increase_id > after && m.talker_type == QuestionChatMsgItem::Teacher
                            && m.content_type == contentType && m.content_length == seconds);
                }
            }
            if (came) {
                KV_TRACE("the take whose send failed (%s) came to the school", qPrintable(error));
                self->takeWent();
            } else {
                self->takeFailed(error);
            }
        });
}

void QuestionDetailForm::takeFailed(const QString &error)
{
    LoadingDialog::hideLoading();
    if (QuestionRecordForm *bar = barSending())
        bar->setTakeGoing(false);
    resourceSending = false;
    answerWent(false);
    box(u("提示"), keepFailedTake(error), u("确定"), QString(), this);
}

void QuestionDetailForm::takeWent()
{
    LoadingDialog::hideLoading();
    if (QuestionRecordForm *bar = barSending())
        bar->setTakeGoing(false);
    resourceSending = false;
    WaitingDialog::instance()->showTip(u("发送成功"), false, 1000);
    // The recorder starts afresh unless it holds another take by now.
    if (sendSource == 1 && ui->widgetAudioSend->filePath() == recordFile)
        ui->widgetAudioSend->stopAndReset();
    else if (sendSource == 2 && answerArea && answerArea->recorder()->filePath() == recordFile)
        answerArea->stopRecord();
    emit recordFinish();
    emit startFlushQuestionList();
    emit messageSent();
    recordDir = RecorderFormBase::recordDir();
    QFile file(recordFile);
    if (QDir(recordDir).exists() && file.exists() && !file.isOpen())
        file.remove();
    answerWent(true);
}

QString QuestionDetailForm::keepFailedTake(const QString &error)
{
    QuestionRecordForm *bar = ui->widgetAudioSend;
    // a panel closed (or retaken) while its video went no longer holds it
    if (sendSource == 2 && !barSending())
        return u("视频发送失败:%1\n答疑面板中已没有该视频，请重新录制").arg(error);
    // the panel keeps its own take; so does the bar that still holds it
    if (sendSource != 1 || (barSending() && bar->takeAtRisk()) || !QFile::exists(recordFile))
        return u("发送失败:") + error;
    // The teacher left the question meanwhile (and may be back): the take
    // goes back into the bar when it is free on its question, else it waits
    // for the teacher to come back to the question.
    if (sendTarget.id == currentQuestion.id && !bar->takeAtRisk()) {
        bar->takeBack(recordFile, sendSeconds);
        return u("发送失败:") + error;
    }
    unsentTakes.insert(sendTarget.id, {recordFile, sendSeconds});
    return u("问题 %1 的语音发送失败:%2\n该语音已保留，回到该问题时可再次发送").arg(sendTarget.id).arg(error);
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
