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
#include "ToastForm.h"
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

// The question detail, its part for the text messages: the reply box and
// sending what is typed in it.

bool QuestionDetailForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->textEdit) {
        const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event)->key() : 0;
        if (key != 0)
            lastReplyKey.restart();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !textFailure.isEmpty()) {
            // the teacher reads why the last texts did not go before more goes
            showTextFailure();
            return true;
        }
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
        // Enter pressed again right after the last answer went (on its way
        // or there already): nothing to say, and the keys that follow still
        // reach the box rather than a box that asks.
        if (!sendingTexts.isEmpty() || (lastTextGone.isValid() && lastTextGone.elapsed() < kTypingPauseMs)) {
            ui->textEdit->clear();
            return;
        }
        box(u("提示"), u("发送文本不能为空!"), u("确定"), QString(), this);
        ui->textEdit->clear();
        ui->textEdit->setFocus();
        return;
    }
    if (text.size() > maxTextLength) {
        // (only texts that failed, back in the box, can make it this long)
        box(u("提示"), u("回复最多可输入%1个字，请删减后再发送").arg(maxTextLength), u("确定"), QString(), this);
        ui->textEdit->setFocus();
        return;
    }
    // The box is free for the next answer at once: what the teacher types
    // while this one is under way stays. The answers go one after another,
    // so that the student reads them in the order they were written.
    sendingTexts.append({currentQuestion, ui->textEdit->toPlainText()});
    lastTextGone.restart();
    ui->textEdit->clear();
    if (sendingTexts.size() == 1)
        sendFirstText();
}

void QuestionDetailForm::sendFirstText()
{
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::sendQuestionTextMsgFinished, this, &QuestionDetailForm::onSendQuestionTextMsgFinished,
            Qt::UniqueConnection);
    const SendingText &first = sendingTexts.first();
    net->sendQuestionText(first.question, first.text.trimmed(), 1, first.question.id, false);
}

void QuestionDetailForm::onSendQuestionTextMsgFinished(bool ok, QJsonValue, QString error)
{
    if (sendingTexts.isEmpty())
        return;
    if (ok) {
        sendingTexts.removeFirst();
        lastTextGone.restart();
        if (!sendingTexts.isEmpty()) {
            sendFirstText();
        } else {
            disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::sendQuestionTextMsgFinished, this,
                       &QuestionDetailForm::onSendQuestionTextMsgFinished);
            LoadingDialog::hideLoading();
        }
        emit messageSent();
        answerWent(true);
        return;
    }
    // The text that failed and those waiting behind it come back, in their
    // order: into the box before what was typed meanwhile, or, for a
    // question left meanwhile, into its box when the teacher is back.
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::sendQuestionTextMsgFinished, this,
               &QuestionDetailForm::onSendQuestionTextMsgFinished);
    LoadingDialog::hideLoading();
    QString back;
    QList<int> elsewhere;
    for (const SendingText &sending : qAsConst(sendingTexts)) {
        if (sending.question.id == currentQuestion.id) {
            back += sending.text;
            continue;
        }
        unsentTexts[sending.question.id] += sending.text;
        if (!elsewhere.contains(sending.question.id))
            elsewhere << sending.question.id;
    }
    sendingTexts.clear();
    answerWent(false);
    if (!back.isEmpty()) {
        restoringText = true;
        ui->textEdit->setPlainText(back + ui->textEdit->toPlainText());
        restoringText = false;
        ui->textEdit->moveCursor(QTextCursor::End);
    }
    QString text = u("发送失败:") + error;
    for (int id : qAsConst(elsewhere))
        text += u("\n问题 %1 未发送的回复已保留，回到该问题时放回输入框").arg(id);
    textFailure += (textFailure.isEmpty() ? QString() : u("\n")) + text;
    tellTextFailure();
}

void QuestionDetailForm::tellTextFailure()
{
    if (textFailure.isEmpty())
        return;
    const qint64 since = lastReplyKey.isValid() ? lastReplyKey.elapsed() : kTypingPauseMs;
    if (ui->textEdit->hasFocus() && since < kTypingPauseMs) {
        QTimer::singleShot(int(kTypingPauseMs - since), this, &QuestionDetailForm::tellTextFailure);
        return;
    }
    showTextFailure();
}

void QuestionDetailForm::showTextFailure()
{
    const QString text = textFailure;
    textFailure.clear();
    if (!text.isEmpty())
        box(u("提示"), text, u("确定"), QString(), this);
}

int QuestionDetailForm::cutToLength(QString *text, int cursor, int maxLength)
{
    int surplus = text->size() - maxLength;
    if (surplus <= 0)
        return cursor;
    int at = qBound(0, cursor - surplus, maxLength);
    // A character of two code units (an emoji) goes whole or stays whole.
    if (at > 0 && text->at(at).isLowSurrogate() && text->at(at - 1).isHighSurrogate()) {
        --at;
        ++surplus;
    }
    const int end = at + surplus;
    if (end < text->size() && text->at(end).isLowSurrogate() && text->at(end - 1).isHighSurrogate())
        ++surplus;
    text->remove(at, surplus);
    return at;
}

void QuestionDetailForm::on_textEdit_textChanged()
{
    QString text = ui->textEdit->toPlainText();
    // A box over the limit (texts that failed, back in it) does not grow
    // further; what is in it stays.
    const int limit = restoringText ? text.size() : qMax(maxTextLength, textLength);
    if (text.size() > limit) {
        // (counted as the teacher counts characters: an emoji is one)
        const int before = text.toUcs4().size();
        const int at = cutToLength(&text, ui->textEdit->textCursor().position(), limit);
        ui->textEdit->setPlainText(text);
        QTextCursor cursor = ui->textEdit->textCursor();
        cursor.setPosition(at);
        ui->textEdit->setTextCursor(cursor);
        // A long paste loses its end here: the teacher is told, and the
        // keyboard stays in the box (one notice at a time).
        delete lengthNotice;
        lengthNotice = ToastForm::showToast(this, u("回复最多可输入%1个字，超出的%2个字未输入")
                                                      .arg(maxTextLength)
                                                      .arg(before - text.toUcs4().size()),
                                            3000);
    }
    textLength = text.size();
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
