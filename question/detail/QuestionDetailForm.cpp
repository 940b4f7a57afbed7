#include "QuestionDetailForm.h"
#include "ui_QuestionDetailForm.h"

#include "AVPlayerForm.h"
#include "AudioSource.h"
#include "FileCache.h"
#include "FileDownloader.h"
#include "KvLog.h"
#include "GlobalUtils.h"
#include "ImageViewer.h"
#include "LoadingDialog.h"
#include "LogsHelper.h"
#include "NetQuestionHelper.h"
#include "QuestionJson.h"
#include "OnlineTeacher.h"
#include "QuestionChatForm.h"
#include "QuestionMessageManager.h"
#include "QuestionOnlineTeachersForm.h"
#include "QuestionRecommendChatForm.h"
#include "QuestionRecommendForm.h"
#include "QuestionRejectForm.h"
#include "QuestionShiftForm.h"
#include "StyledMessageBox.h"
#include "WaitingDialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>

namespace {

const char kFirstAnswerTip[] = "此题是第一次被解答哦，辛苦老师录制标准答案，谢谢!";
const char kAnswerDeleted[] = "该题解析已被删除";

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
    currentQuestion.clear();
    previousQuestion.clear();
    ui->textEdit->setProperty("placeHolder", ui->textEdit->placeholderText());
    ui->widgetChat->setViewMode(1);
    player = new AVPlayerForm(this);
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
    connect(net, &NetQuestionHelper::setQuestionLevelLabelFinished, this, &QuestionDetailForm::onQuestionSetLevelLabelFinished);
    ui->textEdit->installEventFilter(this);
    connect(ui->btnGroupComplex, QOverload<int>::of(&QButtonGroup::buttonClicked), this, &QuestionDetailForm::onQuestionComplexSelected);
    connect(ui->btnGroupHard, QOverload<int>::of(&QButtonGroup::buttonClicked), this, &QuestionDetailForm::onQuestionHardSelected);
    connect(ui->widgetChat, &QuestionChatForm::askStartPlay, this, &QuestionDetailForm::onAskStartPlayed);
    connect(ui->widgetChat, &QuestionChatForm::playResource, this, &QuestionDetailForm::onPlayResource);
    connect(ui->widgetChat, &QuestionChatForm::stopResource, this, &QuestionDetailForm::onStopResource);
    connect(ui->widgetChat, &QuestionChatForm::showReferMsg, this, &QuestionDetailForm::onShowReferMsg);
    connect(player, &AVPlayerForm::playProgress, this, &QuestionDetailForm::onResourcePositionChanged);
    connect(player, &AVPlayerForm::playFinished, this, &QuestionDetailForm::onResourcePlayFinished);
    connect(ui->widgetRecommend, &QuestionRecommendForm::showRecommendChat, this, &QuestionDetailForm::onShowRecommendChat);
    connect(ui->btnOnlineTeachers, &QPushButton::clicked, this, &QuestionDetailForm::onbtnOnlineTeachersClicked);

    QuestionRecordForm *recorder = ui->widgetAudioSend;
    connect(recorder, &QuestionRecordForm::askStartRecord, this, &QuestionDetailForm::onBeginRecord);
    connect(recorder, &QuestionRecordForm::endRecord, this, &QuestionDetailForm::startFlushQuestionList);
    connect(recorder, &QuestionRecordForm::recordFinish, this, &QuestionDetailForm::onRecordFinished);
    connect(recorder, &QuestionRecordForm::askStartPlay, this, &QuestionDetailForm::onAskStartPlayed);
    connect(recorder, &QuestionRecordForm::startPlay, this, &QuestionDetailForm::onPlayResource);
    connect(recorder, &QuestionRecordForm::endPlay, this, &QuestionDetailForm::onStopResource);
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
    if (imageViewer)
        imageViewer->deleteLater();
    if (answerArea)
        answerArea->deleteLater();
    delete player;
    clearRecommendList();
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
    return recommendChat;
}

QuestionRecommendChatForm *QuestionDetailForm::referChatPopup() const
{
    return referChat;
}

QuestionRecommendForm *QuestionDetailForm::recommend() const
{
    return ui->widgetRecommend;
}

QuestionRecordForm *QuestionDetailForm::audioRecorder() const
{
    return ui->widgetAudioSend;
}

void QuestionDetailForm::clearRecommendList()
{
    qDeleteAll(recommendList);
    recommendList.clear();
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
    if (q.id != previousQuestion.id) {
        if (recommendChat)
            recommendChat->hide();
        if (referChat)
            referChat->hide();
    }
    if (q.id == previousQuestion.id && q.modify_time == previousQuestion.modify_time) {
        if (!previousQuestion.recommend_answer.isEmpty())
            return true;
        rebuildRecommendedAnswer();
        reloadRecommendations();
        return true;
    }
    if (answerArea)
        answerArea->setQuestion(q);
    const bool keep = q.id == previousQuestion.id
        && (q.status == previousQuestion.status || q.status == 4 || q.status == 6 || q.status == 7);
    if (!keep) {
        ui->textEdit->clear();
        ui->widgetAudioSend->stopAndReset();
    }
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper::instance()->loadQuestionDetails(q.id);
    return true;
}

void QuestionDetailForm::discardAnswering()
{
    if (recordSource == 1)
        ui->widgetAudioSend->stopAndReset();
    else if (recordSource == 2 && answerArea)
        answerArea->clearAnswer();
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
        LoadingDialog::hideLoading();
        currentQuestion = detail;
        applyStatusControls();
        FileCache *cache = FileCache::instance();
        if (!currentQuestion.head_img_url.isEmpty() && !cache->contains(currentQuestion.head_img_url))
            QTimer::singleShot(200, this, &QuestionDetailForm::loadStudentImage);
        ui->widgetChat->setQuestion(currentQuestion);
        ui->widgetChat->showChat();
        ui->labelAddedMsg->setText(currentQuestion.text_remark);
        ui->frameMessage->setVisible(!currentQuestion.text_remark.isEmpty());
        showLevels(currentQuestion.hard_level, currentQuestion.complex_level);
        if (currentQuestion.is_ref == 1) {
            ui->widgetRecommend->hide();
            ui->btnFold->setChecked(false);
        } else if (currentQuestion.is_ref == 0) {
            ui->widgetRecommend->show();
            ui->btnFold->setChecked(true);
        }
        if (currentQuestion.id != previousQuestion.id || previousQuestion.recommend_answer.isEmpty()) {
            rebuildRecommendedAnswer();
            reloadRecommendations();
        }
        return;
    }
    LoadingDialog::hideLoading();
    if (box(u("错误"), u("请求问题详情失败  ") + error, u("重试"), u("取消"), this) == StyledMessageBox::FirstButton) {
        LoadingDialog::showLoading(500, nullptr);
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
    if (answerArea) {
        currentQuestion = QuestionItem();
        currentQuestion.clear();
        answerArea->setQuestion(currentQuestion);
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
    const int s = currentQuestion.status;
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
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    if (s == 4) {
        connect(net, &NetQuestionHelper::finishedReAskAnswer, this, &QuestionDetailForm::onFinishedReAskAnswer, Qt::UniqueConnection);
        net->finishAnswer(currentQuestion, true);
    } else {
        connect(net, &NetQuestionHelper::finishedAnswer, this, &QuestionDetailForm::onFinishedAnswer, Qt::UniqueConnection);
        net->finishAnswer(currentQuestion, false);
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
    if (ok) {
        currentQuestion.status = -1;
        ui->confirmBtn->hide();
        if (answerArea)
            answerArea->hideConfirmButton();
        emit recordFinish();
        emit questionChanged(flag);
    } else {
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
    if (dialog.exec() == QDialog::Accepted)
        emit questionChanged(true);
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
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return) {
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
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::sendQuestionTextMsgFinished, this, &QuestionDetailForm::onSendQuestionTextMsgFinished,
            Qt::UniqueConnection);
    net->sendQuestionText(currentQuestion, text, 1, currentQuestion.id, false);
}

void QuestionDetailForm::onSendQuestionTextMsgFinished(bool ok, QJsonValue, QString error)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::sendQuestionTextMsgFinished, this,
               &QuestionDetailForm::onSendQuestionTextMsgFinished);
    LoadingDialog::hideLoading();
    if (!ok) {
        box(u("提示"), u("发送失败:") + error, u("确定"), QString(), this);
        return;
    }
    ui->textEdit->clear();
    ui->textEdit->setFocus();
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
    if (currentQuestion.status == -1) {
        box(u("警告"), u("未认领问题，无法发送回复！"), u("确定"), QString(), this);
        return;
    }
    const int contentType = type == QuestionRecordForm::Video ? 3 : 2;
    setFocus();
    LoadingDialog::showLoading(500, nullptr);
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::questionSendResourceFinished, this, &QuestionDetailForm::onSendSourceFinished,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    net->questionSendResource(currentQuestion, path, contentType, length);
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
    if (recordSource == 1)
        ui->widgetAudioSend->stopAndReset();
    else if (recordSource == 2 && answerArea)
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
    const QuestionChatMsgItem m = QuestionMessageManager::instance()->lastMessage(currentQuestion.id, 2);
    // an empty record: nothing of the student stored yet
    if ((m.id <= 0 && m.msg_increase_id <= 0) || !answerArea)
        return;
    QString text;
    if (m.content_type == QuestionChatMsgItem::Text)
        text = m.content;
    else if (m.content_type == QuestionChatMsgItem::Audio)
        text = u("收到来自") + m.talker_name + u("的一条语音");
    else if (m.content_type == QuestionChatMsgItem::Revocation)
        text = m.talker_name + u("撤回了一条消息");
    answerArea->showLastMessage(text);
}

void QuestionDetailForm::showImageViewer(QString url)
{
    if (!imageViewer) {
        imageViewer = new ImageViewer(this);
        connect(imageViewer, &ImageViewer::insertImageToAnswerPanel, this, &QuestionDetailForm::onInsertImageToAnswerPanel);
        connect(imageViewer, &ImageViewer::rotateImageToSave, this, &QuestionDetailForm::onRotateImageToSave);
        connect(this, &QuestionDetailForm::changeQuestion, imageViewer, &ImageViewer::onChangeQuestion);
        connect(this, &QuestionDetailForm::questionChanged, imageViewer, &ImageViewer::onChangeQuestion);
    }
    currentQuestion.pic_url = url;
    FileCache *cache = FileCache::instance();
    if (cache->contains(url) && viewerPixmap.load(cache->filePath(url))) {
        imageViewer->setImage(viewerPixmap, true);
        imageViewer->showEditButtons();
    } else {
        QTimer::singleShot(500, this, [this, url] {
            if (currentQuestion.pic_url == url)
                showImageViewer(url);
        });
    }
    imageViewer->activateWindow();
    imageViewer->show();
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
    if (!answerArea)
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    pixmap.save(path, "JPEG", 95);
    answerArea->insertImage(path);
    QFile::remove(path);
}

void QuestionDetailForm::onRotateImageToSave(QPixmap pixmap)
{
    viewerPixmap = pixmap;
    const QString path = FileCache::instance()->preparePath(currentQuestion.pic_url);
    if (path.isEmpty())
        return;
    pixmap.save(path, path.section(QLatin1Char('.'), -1).toLatin1().constData(), 95);
}

// ---- one medium at a time -------------------------------------------------

void QuestionDetailForm::onAskStartPlayed(bool &ok)
{
    if (playState == 0) {
        ok = true;
        return;
    }
    if (box(u("提示"), u("正在播放数据，是否继续？"), u("继续"), u("取消"), this) != StyledMessageBox::FirstButton) {
        ok = false;
        return;
    }
    endPlayback();
    playState = 0;
    player->stop();
    LoadingDialog::showLoading(500, nullptr);
    waitProcessingEvents(2000);
    LoadingDialog::hideLoading();
    ok = true;
}

void QuestionDetailForm::onPlayResource(bool isAudio, QString source)
{
    if (playState != 0)
        return;
    QObject *from = sender();
    if (from == ui->widgetAudioSend) {
        playOrigin = 1;
        playState = 3;
    } else {
        playOrigin = from == recommendChat.data() ? 2 : (from == referChat.data() ? 3 : 1);
        playState = isAudio ? 1 : 2;
    }
    player->setUrl(source);
    player->setVisible(!isAudio);
    LoadingDialog::showLoading(500, nullptr);
    bool started = player->play();
    for (int attempt = 0; !started && attempt < 5; ++attempt) {
        waitProcessingEvents(2000);
        started = player->play();
    }
    LoadingDialog::hideLoading();
    update();
    if (!started) {
        playState = 0;
        endPlayback();
        box(u("错误"), u("播放失败，请稍后重试"), u("知道了"), QString(), this);
    }
}

void QuestionDetailForm::onStopResource()
{
    playState = 0;
    player->stop();
}

void QuestionDetailForm::onResourcePositionChanged(int position, int duration)
{
    if (playState != 1)
        return;
    const qint64 pos = qint64(position) * 1000;
    const qint64 total = qint64(duration) * 1000;
    if (playOrigin == 1)
        ui->widgetChat->updatePlayProgress(pos, total);
    else if (playOrigin == 2 && recommendChat)
        recommendChat->updatePlayProgress(pos, total);
    else if (playOrigin == 3 && referChat)
        referChat->updatePlayProgress(pos, total);
}

void QuestionDetailForm::endPlayback()
{
    if (playState == 3)
        ui->widgetAudioSend->playFinished();
    else if (playOrigin == 1)
        ui->widgetChat->stopPlaying();
    else if (playOrigin == 2 && recommendChat)
        recommendChat->stopPlaying();
    else if (playOrigin == 3 && referChat)
        referChat->stopPlaying();
}

void QuestionDetailForm::onResourcePlayFinished(bool, QString)
{
    qDebug() << "play finished";
    if (playState == 0)
        return;
    endPlayback();
    playState = 0;
}

// ---- delay and levels -------------------------------------------------------

void QuestionDetailForm::on_btnDelay_clicked()
{
    bool ok = false;
    emit askChangeQuestion(ok);
    if (!ok)
        return;
    if (box(u("提示"), u("点击确认后，学生将收到“此题较难，明天帮你解答”提示！确认延时？"), u("确定"), u("取消"), this)
        == StyledMessageBox::SecondButton)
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

void QuestionDetailForm::showLevels(int hard, int complex)
{
    if (hard < 0 || hard > 5 || complex < 0 || complex > 5)
        return;
    for (int i = 0; i < 5; ++i) {
        ui->btnGroupComplex->button(i)->setChecked(i < complex);
        ui->btnGroupHard->button(i)->setChecked(i < hard);
    }
}

void QuestionDetailForm::levelClicked(int id, bool hard)
{
    QButtonGroup *group = hard ? ui->btnGroupHard : ui->btnGroupComplex;
    QAbstractButton *button = group->button(id);
    if (id >= 5 || !button)
        return;
    button->setChecked(!button->isChecked());
    int &level = hard ? currentQuestion.hard_level : currentQuestion.complex_level;
    if (level == id + 1)
        return;
    levelBackup[0] = currentQuestion.hard_level;
    levelBackup[1] = currentQuestion.complex_level;
    level = id + 1;
    showLevels(currentQuestion.hard_level, currentQuestion.complex_level);
    NetQuestionHelper::instance()->setQuestionLevelLabel(currentQuestion);
    QVariantMap entry{{QStringLiteral("type"), QStringLiteral("clicked")}};
    if (hard) {
        entry.insert(QStringLiteral("name"), QStringLiteral("btnDiffcult"));
        entry.insert(QStringLiteral("wid"), 5030);
        entry.insert(QStringLiteral("hardlevel"), level);
    } else {
        entry.insert(QStringLiteral("name"), QStringLiteral("btnComplex"));
        entry.insert(QStringLiteral("wid"), 5031);
        entry.insert(QStringLiteral("complexlevel"), level);
    }
    LogsHelper().log(entry, LogsHelper::OperationLog, QStringLiteral("QuestionDetail"), button);
}

void QuestionDetailForm::onQuestionHardSelected(int id)
{
    levelClicked(id, true);
}

void QuestionDetailForm::onQuestionComplexSelected(int id)
{
    levelClicked(id, false);
}

void QuestionDetailForm::onQuestionSetLevelLabelFinished(bool ok, QJsonValue, QString error)
{
    if (ok)
        return;
    showLevels(levelBackup[0], levelBackup[1]);
    box(u("提示"), u("设置失败：") + error + u("\n请勿频繁操作"), u("确定"), QString(), this);
}

// ---- recommended answer -------------------------------------------------------

void QuestionDetailForm::reloadRecommendations()
{
    ui->widgetRecommend->setQuestion(currentQuestion);
    ui->widgetRecommend->loadRecommendAnswers();
}

void QuestionDetailForm::rebuildRecommendedAnswer()
{
    ui->widgetAnswer->show();
    const QuestionItem &q = currentQuestion;
    if (q.is_show_xueba == 0) {
        ui->labelAnswer->hide();
        ui->btnDelAnswer->hide();
        ui->btnReference->hide();
        ui->labelDelTips->setText(u(kAnswerDeleted));
        ui->labelDelTips->show();
        ui->widgetRecommend->showHint(u(kFirstAnswerTip));
        return;
    }
    ui->labelDelTips->hide();
    ui->labelAnswer->show();
    ui->btnDelAnswer->show();
    if (!q.recommend_answer.isEmpty()) {
        showAnswerPicture();
        if (q.xueba_answer.isEmpty())
            ui->btnReference->hide();
        ui->widgetRecommend->showHint(QString());
    }
    if (!q.xueba_answer.isEmpty()) {
        ui->btnReference->show();
        if (q.recommend_answer.isEmpty()) {
            ui->labelAnswer->setPixmap(QPixmap());
            ui->labelAnswer->setText(u("    暂时没有匹配到解析，请刷新列表试试或查看题库解析"));
            ui->widgetRecommend->showHint(u(kFirstAnswerTip));
        }
    }
    if (q.recommend_answer.isEmpty() && q.xueba_answer.isEmpty()) {
        ui->labelAnswer->setPixmap(QPixmap());
        ui->labelAnswer->setText(u("    暂时没有匹配到解析，请刷新列表试试"));
        ui->btnReference->hide();
        ui->btnDelAnswer->hide();
    }
}

void QuestionDetailForm::showAnswerPicture()
{
    FileCache *cache = FileCache::instance();
    QPixmap picture;
    if (cache->contains(currentQuestion.recommend_answer)
        && picture.load(cache->filePath(currentQuestion.recommend_answer))) {
        ui->labelAnswer->setPixmap(picture);
        return;
    }
    ui->labelAnswer->setPixmap(QPixmap());
    QTimer::singleShot(200, this, &QuestionDetailForm::loadAnswerImage);
}

void QuestionDetailForm::loadAnswerImage()
{
    const QString url = currentQuestion.recommend_answer;
    if (!QUrl(url).isValid() || url.isEmpty())
        return;
    const QString path = FileCache::instance()->preparePath(url);
    qDebug() << "m_RecommendAnswer filepath...:" << path;
    if (path.isEmpty())
        return;
    auto *download = new FileDownloader(this);
    download->setUrl(url);
    download->setFilePath(path);
    connect(download, &FileDownloader::result, this, &QuestionDetailForm::onLoadAnswerImage);
    download->start();
}

void QuestionDetailForm::onLoadAnswerImage(bool ok, QString)
{
    auto *download = qobject_cast<FileDownloader *>(sender());
    if (!download)
        return;
    if (!ok) {
        if (QFile::exists(download->filePath()))
            QFile::remove(download->filePath());
    } else {
        QPixmap picture;
        if (picture.load(download->filePath()) && !picture.isNull()) {
            ui->labelAnswer->setPixmap(picture);
            ui->btnDelAnswer->show();
        }
    }
    download->deleteLater();
}

bool QuestionDetailForm::isBrowsableUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void QuestionDetailForm::on_btnReference_clicked()
{
    // Only web addresses go to the system browser: the address comes from
    // the server and must not start local programs or open local files.
    if (isBrowsableUrl(currentQuestion.xueba_answer))
        QDesktopServices::openUrl(QUrl(currentQuestion.xueba_answer));
}

void QuestionDetailForm::on_btnDelAnswer_clicked()
{
    if (currentQuestion.id == -1)
        return;
    if (box(u("提示"), u("确定删除该题的解析吗？"), u("确定"), u("取消"), this) == StyledMessageBox::SecondButton)
        return;
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::delMatchAnswerFinished, this, &QuestionDetailForm::onDelMatchAnswerFinished,
            Qt::UniqueConnection);
    net->delMatchAnswer(currentQuestion.id);
}

void QuestionDetailForm::onDelMatchAnswerFinished(bool ok, QJsonValue, QString error)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::delMatchAnswerFinished, this,
               &QuestionDetailForm::onDelMatchAnswerFinished);
    if (!ok) {
        box(u("提示"), u("删除失败:") + error, u("确定"), QString(), this);
        return;
    }
    ui->labelDelTips->setText(u(kAnswerDeleted));
    ui->labelDelTips->show();
    ui->labelAnswer->hide();
    ui->btnReference->hide();
    ui->btnDelAnswer->hide();
    ui->widgetRecommend->showHint(u(kFirstAnswerTip));
}

void QuestionDetailForm::on_btnFold_clicked()
{
    ui->widgetRecommend->setVisible(ui->btnFold->isChecked());
    ui->btnFold->setEnabled(true);
}

void QuestionDetailForm::placePopup(QWidget *popup, int top)
{
    const QPoint right = ui->widgetRight->mapToGlobal(QPoint(0, 0));
    popup->move(right.x() - popup->width() - 5, right.y() + top);
    popup->show();
}

void QuestionDetailForm::onShowRecommendChat(QuestionItem item)
{
    chosenRecommend = item;
    chosenRecommendCopy = item;
    recommendQuery = currentQuestion;
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::loadRecommendAnswerListFinished, this, &QuestionDetailForm::onGetMarkInfoFinished,
            Qt::UniqueConnection);
    net->loadRecommendAnswerList(recommendQuery, 3);
}

void QuestionDetailForm::onGetMarkInfoFinished(bool ok, QJsonValue data, QString)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::loadRecommendAnswerListFinished, this,
               &QuestionDetailForm::onGetMarkInfoFinished);
    if (!ok) {
        WaitingDialog::instance()->showTip(u("获取是否标记状态失败,请换一个图试试！"), false, 1000);
        return;
    }
    clearRecommendList();
    const QJsonObject reply = data.toObject();
    const QJsonArray entries = reply.value(QStringLiteral("data")).toArray();
    const int count = qMin(reply.value(QStringLiteral("total")).toInt(), entries.size());
    for (int i = 0; i < count; ++i)
        recommendList.append(new QuestionItem(questionFromJson(entries.at(i).toObject())));
    for (const QuestionItem *entry : qAsConst(recommendList)) {
        if (entry->id == chosenRecommendCopy.id) {
            markNum = entry->mark_num;
            isMark = entry->is_mark;
        }
    }
    delete recommendChat;
    recommendChat = new QuestionRecommendChatForm(QuestionRecommendChatForm::RecommendType, this);
    connect(recommendChat, &QuestionRecommendChatForm::askStartPlay, this, &QuestionDetailForm::onAskStartPlayed);
    connect(recommendChat, &QuestionRecommendChatForm::playResource, this, &QuestionDetailForm::onPlayResource);
    connect(recommendChat, &QuestionRecommendChatForm::stopResource, this, &QuestionDetailForm::onStopResource);
    connect(recommendChat, &QuestionRecommendChatForm::messageSent, this, &QuestionDetailForm::messageSent);
    connect(recommendChat, &QuestionRecommendChatForm::refreshMark, this, &QuestionDetailForm::onReceiveRefreshMark);
    recommendChat->setItems(chosenRecommendCopy, currentQuestion, markNum, isMark);
    placePopup(recommendChat, 28 - ui->labelRecommend->height());
}

void QuestionDetailForm::onReceiveRefreshMark()
{
    reloadRecommendations();
}

void QuestionDetailForm::onShowReferMsg(QuestionChatMsgItem message)
{
    delete referChat;
    referChat = new QuestionRecommendChatForm(QuestionRecommendChatForm::ReferenceType, this);
    connect(referChat, &QuestionRecommendChatForm::askStartPlay, this, &QuestionDetailForm::onAskStartPlayed);
    connect(referChat, &QuestionRecommendChatForm::playResource, this, &QuestionDetailForm::onPlayResource);
    connect(referChat, &QuestionRecommendChatForm::stopResource, this, &QuestionDetailForm::onStopResource);
    referChat->showReference(message);
    placePopup(referChat, ui->widgetRecommend->height());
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
    const QPoint at = mapToGlobal(ui->btnOnlineTeachers->mapTo(this, QPoint(0, 0)));
    onlineTeachers->move(at.x(), at.y() + ui->btnOnlineTeachers->height() + 10);
    onlineTeachers->show();
}
