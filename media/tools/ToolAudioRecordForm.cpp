/*
 * Fills in the RecorderFormBase hooks for the video bar: the 290/300-second reminder and limit,
 * message boxes, and an unsaved flag. recordingFinished sets the flag, confirmNewTake asks before
 * giving the take up and clears it, and reset clears it too. sendRecording opens the
 * SaveVideoDialog. Its sendTitleText reaches onReceiveTitleText, which stores the title, marks the
 * take sent and emits sourceSend with the path and seconds.
 */
#include "ToolAudioRecordForm.h"

#include "KvLog.h"
#include "SaveVideoDialog.h"
#include "StyledMessageBox.h"
#include "ui_RecorderFormBase.h"

#include <QPushButton>

ToolAudioRecordForm::ToolAudioRecordForm(QWidget *parent)
    : RecorderFormBase(parent)
    , m_saveDialog(new SaveVideoDialog(this))
{
    // The registered name matches the spelling in sourceSend's signature, which queued connections
    // look up.
    qRegisterMetaType<ToolAudioRecordForm::RecordType>("ToolAudioRecordForm::RecordType");
    // here the last button saves and uploads
    form()->btnSend->setText(QStringLiteral("保存"));
    // An empty tooltip and an empty QKeySequence remove any hover text and shortcut the button
    // had.
    form()->btnSend->setToolTip(QString());
    form()->btnSend->setShortcut(QKeySequence());
    // The dialog is a window of this bar, so window modality blocks the panel while a title is
    // asked for.
    m_saveDialog->setWindowModality(Qt::WindowModal);
    connect(m_saveDialog, &SaveVideoDialog::sendTitleText, this, &ToolAudioRecordForm::onReceiveTitleText);
}

ToolAudioRecordForm::~ToolAudioRecordForm() = default;

void ToolAudioRecordForm::setRecordType(int type)
{
    setType(type);
}

void ToolAudioRecordForm::setAudioSource(AudioSource *audio, WidgetImgSource *image)
{
    setSources(audio, image);
}

void ToolAudioRecordForm::reset()
{
    finishRecording();
    // nothing is left to give up once the bar is back at the start
    m_unsaved = false;
    resetDisplay();
}

void ToolAudioRecordForm::onReceiveTitleText(const QString &title)
{
    m_title = title;
    // markSent runs before sourceSend, so it comes before the upload the panel starts from that
    // signal.
    markSent();
    emit sourceSend(RecordType(type()), filePath(), recordedSeconds(), title);
}

int ToolAudioRecordForm::reminderSecond() const
{
    // Any type other than Video gets -1. The reminder comes 10 seconds before the 300-second
    // limit.
    return type() == Video ? VideoReminderSecond : -1;
}

int ToolAudioRecordForm::limitSecond() const
{
    return type() == Video ? VideoLimitSecond : -1;
}

void ToolAudioRecordForm::showLimitReached()
{
    StyledMessageBox::showMessage(QStringLiteral("提示"), QStringLiteral("到系统预设的录制时间限度\n(视频5分钟)"), 2,
                                  QStringLiteral("确定"), QStringLiteral("取消"));
}

void ToolAudioRecordForm::showStartFailure()
{
    StyledMessageBox::showMessage(QStringLiteral("提示"), QStringLiteral("未知错误，请确认外部设备或者稍后再试"), 2,
                                  QStringLiteral("好的"), QStringLiteral("取消"));
}

void ToolAudioRecordForm::reportEncoderFailure(const QString &text, const QString &boxText)
{
    KV_ERROR("recording failed: %s", text.toUtf8().constData());
    StyledMessageBox::showMessage(QStringLiteral("错误"), boxText, 2, QStringLiteral("好的"), QStringLiteral("取消"));
}

bool ToolAudioRecordForm::confirmNewTake()
{
    if (m_unsaved) {
        // A refusal keeps the finished take and its unsaved flag.
        if (!StyledMessageBox::confirm(QStringLiteral("提示"), QStringLiteral("是否放弃本次录制重新录制？"),
                                       QStringLiteral("确定"), QStringLiteral("取消")))
            return false;
    }
    m_unsaved = false;
    return true;
}

void ToolAudioRecordForm::recordingFinished()
{
    m_unsaved = true;
}

void ToolAudioRecordForm::sendRecording()
{
    // The take stays unsaved until the school has it (reset() after the
    // upload): a title left unsaid or a refused upload keeps it at stake.
    renameAudioForSending();
    m_saveDialog->setTexts(QStringLiteral("保存视频"), QStringLiteral("视频标题"));
    // The mask covers the bar's top-level window, but only on a screen that blends.
    m_saveDialog->setMaskCoverWidget(window());
    // Shown, raised and activated in that order, so the dialog comes to the front with the
    // keyboard, which its showEvent gives to the title field.
    m_saveDialog->show();
    m_saveDialog->raise();
    m_saveDialog->activateWindow();
}
