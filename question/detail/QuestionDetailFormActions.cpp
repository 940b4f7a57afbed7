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

// The question detail, its part for what the teacher does with the question:
// finishing it, rejecting it, handing it on, delaying it.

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
    // Answers on their way to the question reach the school before it is
    // finished: the finish goes once they went, and not when one failed.
    if (sendsTo(finishTarget.id)) {
        finishWaits = true;
        LoadingDialog::showLoading(500, nullptr);
        return;
    }
    requestFinish();
}

bool QuestionDetailForm::sendsTo(int questionId) const
{
    for (const SendingText &sending : sendingTexts)
        if (sending.question.id == questionId)
            return true;
    return resourceSending && sendTarget.id == questionId;
}

void QuestionDetailForm::answerWent(bool ok)
{
    if (!finishWaits)
        return;
    if (!ok) {
        // the teacher reads why, and finishes again once it went
        finishWaits = false;
        finishing = false;
        LoadingDialog::hideLoading();
        return;
    }
    if (sendsTo(finishTarget.id))
        return;
    finishWaits = false;
    requestFinish();
}

void QuestionDetailForm::requestFinish()
{
    const int s = finishTarget.status;
    // The panel of the finished question goes; it comes back if the finish
    // fails.
    panelHiddenForFinish = panelBelongsTo(finishTarget.id) && answerArea->isVisible();
    if (panelHiddenForFinish)
        answerArea->hide();
    LoadingDialog::showLoading(500, nullptr);
    finishSent = true;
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
    finishSent = false;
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

void QuestionDetailForm::on_btnDelay_clicked()
{
    // (a key pressed again while the delay goes asks nothing twice)
    if (delaying)
        return;
    bool ok = false;
    emit askChangeQuestion(ok);
    if (!ok)
        return;
    if (!StyledMessageBox::confirm(u("提示"), u("点击确认后，学生将收到“此题较难，明天帮你解答”提示！确认延时？"), u("确定"),
                                   u("取消"), this))
        return;
    LoadingDialog::showLoading(500, nullptr);
    delaying = true;
    NetQuestionHelper::instance()->delayReply(currentQuestion);
}

void QuestionDetailForm::onDelayReplyFinished(bool ok, QJsonValue, QString error)
{
    delaying = false;
    LoadingDialog::hideLoading();
    if (!ok) {
        box(u("错误"), u("延时失败:") + error, u("确定"), QString(), this);
        return;
    }
    currentQuestion.status = -1;
    emit recordFinish();
    emit questionChanged(true);
}
