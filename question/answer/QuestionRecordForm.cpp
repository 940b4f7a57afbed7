#include "QuestionRecordForm.h"

#include "KvLog.h"
#include "StyledMessageBox.h"

#include <QFrame>

QuestionRecordForm::QuestionRecordForm(QWidget *parent)
    : RecorderFormBase(parent)
{
    qRegisterMetaType<QuestionRecordForm::RecordType>("QuestionRecordForm::RecordType");
    // The bar is as wide as its controls; its hosts give it room.
    if (auto *row = findChild<QFrame *>(QStringLiteral("frame"), Qt::FindDirectChildrenOnly))
        row->setMinimumWidth(0);
}

QuestionRecordForm::~QuestionRecordForm() = default;

void QuestionRecordForm::setRecordType(QuestionRecordForm::RecordType type)
{
    setType(type);
}

void QuestionRecordForm::setAudioSource(AudioSource *audio, WidgetImgSource *image)
{
    setSources(audio, image);
}

void QuestionRecordForm::stopAndReset()
{
    finishRecording();
    resetDisplay();
}

void QuestionRecordForm::takeBack(const QString &path, int seconds)
{
    finishRecording();
    holdRecordedTake(path, seconds);
}

void QuestionRecordForm::setRecordEnabled(bool enabled)
{
    if (!enabled) {
        if (state() == StateLocked)
            return;
        // a running take is ended first, so nothing keeps grabbing behind the lock
        finishRecording();
        setState(StateLocked);
        updateUiState();
    } else if (state() == StateLocked) {
        setState(StateIdle);
        updateUiState();
    }
}

void QuestionRecordForm::pauseRecordOrPlay()
{
    if (state() == StateRecording) {
        setState(StatePaused);
        updateUiState();
    } else if (state() == StatePlaying) {
        setState(StatePlayEnded);
        updateUiState();
        emit endPlay();
    }
}

void QuestionRecordForm::playFinished()
{
    if (state() != StatePlaying)
        return;
    setState(StatePlayEnded);
    updateUiState();
}

int QuestionRecordForm::reminderSecond() const
{
    return type() == Video ? VideoReminderSecond : AudioReminderSecond;
}

int QuestionRecordForm::limitSecond() const
{
    return type() == Video ? VideoLimitSecond : AudioLimitSecond;
}

void QuestionRecordForm::showLimitReached()
{
    StyledMessageBox::showMessage(QStringLiteral("提示"), QStringLiteral("到系统预设的录制时间限度\n(音频60秒，视频180秒)"), 2,
                                  QStringLiteral("确定"), QString());
}

void QuestionRecordForm::showStartFailure()
{
    StyledMessageBox::showMessage(QStringLiteral("提示"), QStringLiteral("未知错误，请确认外部设备或者稍后再试"), 2,
                                  QStringLiteral("好的"), QString());
    emit recordFinish();
}

void QuestionRecordForm::reportEncoderFailure(const QString &text, const QString &boxText)
{
    KV_ERROR("recording failed: %s", text.toUtf8().constData());
    StyledMessageBox::showMessage(QStringLiteral("错误"), boxText, 2, QStringLiteral("好的"), QString());
    emit recordFinish();
}

void QuestionRecordForm::startAbandoned()
{
    emit endRecord();
}

void QuestionRecordForm::recordingFinished()
{
    emit endRecord();
}

void QuestionRecordForm::sendRecording()
{
    renameAudioForSending();
    markSent();
    emit sourceSend(RecordType(type()), filePath(), recordedSeconds());
}
