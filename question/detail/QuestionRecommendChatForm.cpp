/*
 * A popup that shows another question's chat, either as a recommended answer or, for
 * ReferenceType, as a referenced record with its bottom bar hidden. setItems stores the shown and
 * current questions and schedules onSetItemForm, which shows the remark and mark counter and asks
 * NetQuestionHelper for the messages. Each network request connects its reply slot just before the
 * request and disconnects it when its own reply arrives, because the helper is a shared instance.
 * The teacher can mark the shown answer or take back a mark, and can send the checked messages to
 * the current question. The inner chat's play signals are passed on, so the popup itself is their
 * sender.
 */
#include "QuestionRecommendChatForm.h"
#include "ui_QuestionRecommendChatForm.h"

#include "LoadingDialog.h"
#include "LogsHelper.h"
#include "NcFramelessHelper.h"
#include "NetQuestionHelper.h"
#include "QuestionJson.h"
#include "QuestionMessageManager.h"
#include "WaitingDialog.h"
#include "WidgetSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>

QuestionRecommendChatForm::QuestionRecommendChatForm(int type, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionRecommendChatForm)
    , m_type(type)
    , m_frameless(new NcFramelessHelper(this))
{
    m_shown.clear();
    m_current.clear();
    // A screen reader sees the popup as a window of its own, by its title.
    WidgetSupport::readAs("QuestionRecommendChatForm", QAccessible::Window);
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->label});
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_frameless->attachWidget(this);
    // Sending stays disabled until loaded messages are shown or a selection is made.
    ui->btnSendRecommend->setEnabled(false);
    setWindowTitle(QStringLiteral("其他老师解答过程"));
    // For a reference, the window title follows the label text, and the bottom bar with the send
    // controls is hidden.
    if (type == ReferenceType) {
        ui->label->setText(QStringLiteral("全知老师的答疑记录"));
        setWindowTitle(ui->label->text());
        ui->widgetBottom->hide();
    }
    ui->widget->setViewMode(type);
    ui->label->adjustSize();
    // These are signal-to-signal connections, so a receiver such as the playback coordinator sees
    // this popup as sender() and can tell it from the main chat.
    connect(ui->widget, &QuestionChatForm::askStartPlay, this, &QuestionRecommendChatForm::askStartPlay);
    connect(ui->widget, &QuestionChatForm::playResource, this, &QuestionRecommendChatForm::playResource);
    connect(ui->widget, &QuestionChatForm::stopResource, this, &QuestionRecommendChatForm::stopResource);
    connect(ui->widget, &QuestionChatForm::selectStateChanged, this, &QuestionRecommendChatForm::onSelectStateChanged);
    LogsHelper().bindOperationLogs(this, {ui->btnSelectAll, ui->btnSendRecommend}, QStringLiteral("QuestionRecommendChat"));
}

QuestionRecommendChatForm::~QuestionRecommendChatForm()
{
    delete ui;
}

QuestionChatForm *QuestionRecommendChatForm::chat() const
{
    return ui->widget;
}

void QuestionRecommendChatForm::setItems(const QuestionItem &shown, const QuestionItem &current, int markNum, int isMark)
{
    m_shown = shown;
    m_current = current;
    m_markNum = markNum;
    m_isMark = isMark;
    // The form is filled after a short single-shot delay. Each call schedules its own fill, and
    // every fill reads the latest stored values.
    QTimer::singleShot(20, this, &QuestionRecommendChatForm::onSetItemForm);
}

void QuestionRecommendChatForm::showReference(const QuestionChatMsgItem &message)
{
    m_shown.id = message.ref_question_id;
    QList<int> ids;
    // content is a comma list of message ids. For example, "12,,15" gives [12, 15] because empty
    // parts are skipped, and a part that is not a number becomes 0.
    for (const QString &part : message.content.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << part.toInt();
    ui->widget->setQuestion(m_shown);
    ui->widget->showSelected(ids);
}

void QuestionRecommendChatForm::stopPlaying()
{
    ui->widget->stopPlaying();
}

void QuestionRecommendChatForm::updatePlayProgress(qint64 position, qint64 duration)
{
    ui->widget->updatePlayProgress(position, duration);
}

void QuestionRecommendChatForm::onSetItemForm()
{
    ui->label->setText(QStringLiteral("留言:%1").arg(m_shown.text_remark));
    // The mark counter is shown only for counts from 0 to maxMarks. A count of -1 (unknown) hides
    // it.
    if (m_markNum >= 0 && m_markNum <= maxMarks) {
        setMarkLook();
        ui->labelCount->setText(QString::number(m_markNum));
    } else {
        ui->widgetTread->hide();
    }
    const int newest = QuestionMessageManager::instance()->maxMsgIncreaseId(m_shown.id);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    // UniqueConnection keeps a second fill from doubling the connection before the first reply has
    // arrived.
    connect(net, &NetQuestionHelper::loadQuestionMsgFinished, this, &QuestionRecommendChatForm::onLoadMessageFinished,
            Qt::UniqueConnection);
    net->loadQuestionMsg(m_shown.id, 1, newest, false);
}

void QuestionRecommendChatForm::onLoadMessageFinished(bool ok, QJsonValue data, QString, bool isListMsg)
{
    // Every form's message loads arrive here: only a reply to this popup's
    // own load (not the list's poll, and about the shown question) ends it.
    if (isListMsg)
        return;
    const QJsonArray entries = data.toObject().value(QStringLiteral("data")).toArray();
    QList<QuestionChatMsgItem> messages;
    for (const QJsonValue &v : entries)
        messages.append(chatMessageFromJson(v.toObject()));
    if (ok && !messages.isEmpty() && messages.first().question_id != m_shown.id)
        return;
    // A failed reply, or a successful reply for this question (even an empty one), ends the wait.
    // An empty successful reply still reloads what is already stored.
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::loadQuestionMsgFinished, this,
               &QuestionRecommendChatForm::onLoadMessageFinished);
    if (!ok)
        return;
    // Messages are sorted by QuestionChatMsgItem's operator< before they are saved.
    std::sort(messages.begin(), messages.end());
    if (!messages.isEmpty())
        QuestionMessageManager::instance()->saveMessages(&messages);
    ui->widget->setQuestion(m_shown);
    // reloadAll returns how many messages are shown. Sending is possible only when at least one is
    // shown.
    const int shown = ui->widget->reloadAll();
    ui->btnSendRecommend->setEnabled(shown > 0);
}

void QuestionRecommendChatForm::setStatus(QWidget *widget, const char *status)
{
    widget->setProperty("status", QString::fromLatin1(status));
    // A property change alone does not restyle the widget; unpolish and polish make the style
    // sheet's property selectors apply again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void QuestionRecommendChatForm::setMarkLook()
{
    const bool marked = m_isMark == 1;
    setStatus(ui->btnTread, marked ? "tread_mark_click" : "normal_click");
    setStatus(ui->labelCount, marked ? "tread_mark_count" : "normal_count");
    setStatus(ui->widgetTread, marked ? "tread_mark" : "normal_mark");
}

void QuestionRecommendChatForm::requestMark(int type)
{
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::markWrongQuestionFinished, this,
            &QuestionRecommendChatForm::onLocalMarkWrongQuestionFinished, Qt::UniqueConnection);
    net->markWrongQuestion(m_shown, type);
    LoadingDialog::showLoading(500, nullptr);
}

void QuestionRecommendChatForm::on_btnTread_clicked()
{
    const int c = m_markNum;
    const int m = m_isMark;
    if (c < 0)
        return;
    // For example, with c == maxMarks and m == 0 the marks are full and only the tip appears. With
    // c below maxMarks and m == 0, type 1 is sent to mark. With m == 1 and c up to maxMarks, type
    // 0 is sent to take the mark back. Any other pair, such as an unknown count or an unknown mark
    // state, asks the teacher to re-enter the module.
    if (c == maxMarks && m == 0) {
        WaitingDialog::instance()->showTip(QStringLiteral("来晚一步，别人已经抢先标记了!"), false, 1000);
        ui->labelCount->setText(QString::number(c));
    } else if (c < maxMarks && m == 0) {
        requestMark(1);
    } else if (c < maxMarks + 1 && m == 1) {
        requestMark(0);
    } else {
        WaitingDialog::instance()->showTip(QStringLiteral("请重新进入答疑模块！"), false, 1000);
    }
}

void QuestionRecommendChatForm::onLocalMarkWrongQuestionFinished(bool ok, QJsonValue data, QString)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::markWrongQuestionFinished, this,
               &QuestionRecommendChatForm::onLocalMarkWrongQuestionFinished);
    LoadingDialog::hideLoading();
    if (!ok) {
        WaitingDialog::instance()->showTip(QStringLiteral("操作失败,请重新点击！"), false, 1000);
        return;
    }
    // The reply's mark_num and type replace the local count and mark state, and the look is
    // updated to match.
    const QuestionItem marked = questionFromJson(data.toObject());
    m_markNum = marked.mark_num;
    m_isMark = marked.type;
    ui->labelCount->setText(QString::number(m_markNum));
    setMarkLook();
}

void QuestionRecommendChatForm::on_btnSelectAll_clicked()
{
    if (m_allSelected) {
        ui->widget->setAllChecked(false);
        ui->btnSelectAll->setText(QStringLiteral("全选"));
        ui->btnSelectAll->setChecked(true);
    } else {
        ui->widget->setAllChecked(true);
        ui->btnSelectAll->setText(QStringLiteral("取消全选"));
        ui->btnSelectAll->setChecked(false);
    }
    // Each click flips the flag, so the next click does the opposite.
    m_allSelected = !m_allSelected;
}

void QuestionRecommendChatForm::onSelectStateChanged(int state)
{
    ui->btnSendRecommend->setEnabled(state != 0);
}

void QuestionRecommendChatForm::on_btnSendRecommend_clicked()
{
    QList<int> ids;
    ui->widget->checkedIds(&ids);
    QStringList parts;
    // The checked ids are joined with commas; for example, [3, 7] gives "3,7", the same form that
    // showReference splits.
    for (int id : qAsConst(ids))
        parts << QString::number(id);
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::sendQuestionJoinMsgFinished, this,
            &QuestionRecommendChatForm::onSendJoinMsgFinished, Qt::UniqueConnection);
    // The chosen messages of the shown question are sent into the current question, with the shown
    // question's id as their source.
    net->sendQuestionJoinMsg(m_current, parts.join(QLatin1Char(',')), m_shown.id);
}

void QuestionRecommendChatForm::onSendJoinMsgFinished(bool ok, QJsonValue, QString)
{
    LoadingDialog::hideLoading();
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::sendQuestionJoinMsgFinished, this,
               &QuestionRecommendChatForm::onSendJoinMsgFinished);
    if (!ok)
        return;
    WaitingDialog::instance()->showTip(QStringLiteral("发送成功"), false, 1000);
    emit messageSent();
}

void QuestionRecommendChatForm::on_btnClosePreview_clicked()
{
    // refreshMark is emitted on every close, Esc included, before the popup hides.
    emit refreshMark();
    hide();
}

void QuestionRecommendChatForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        on_btnClosePreview_clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
