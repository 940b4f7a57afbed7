#include "RecorderFormBase.h"

#include "AVEncoder.h"
#include "KvLog.h"
#include "LoadingDialog.h"
#include "StyledMessageBox.h"
#include "ui_RecorderFormBase.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>

// The recorder bar's finished take: played back and sent once its file is
// complete. Right after a stop the encoder may still be ending the file;
// what is asked for meanwhile waits for it, with the spinner, on the GUI
// thread's timer.

void RecorderFormBase::on_btnPlay_clicked()
{
    if (m_playWaiting || (m_state != StateRecorded && m_state != StatePlayEnded))
        return;
    // Right after a stop the encoder may still be ending the file (the
    // take's last sound may even be on its way): the spinner shows, and the
    // take plays once its file is complete, never a part of it.
    if (!takeWritten()) {
        m_playWaiting = true;
        waitForTake();
        return;
    }
    playTake();
}

void RecorderFormBase::playTake()
{
    bool ok = false;
    emit askStartPlay(ok);
    if (!ok || m_filePath.isEmpty() || !QFile::exists(m_filePath))
        return;
    enterState(StatePlaying);
    updateUiState();
    emit startPlay(m_type == TypeAudio, m_filePath);
}

void RecorderFormBase::on_btnSend_clicked()
{
    if (m_sending || (m_state != StateRecorded && m_state != StatePlayEnded))
        return;
    // The file is complete only once the encoder has written its end: the
    // spinner shows while it does, and the take goes out after.
    if (!takeWritten()) {
        m_sending = true;
        m_sendKnewOfFailure = m_writeFailed;
        ui->btnSend->setEnabled(false);
        waitForTake();
        return;
    }
    sendFinishedTake();
}

bool RecorderFormBase::takeWritten() const
{
    return !m_takingTail && (!m_encoder || m_encoder->state() == AVEncoder::Idle);
}

void RecorderFormBase::waitForTake()
{
    if (m_takeWaitTimer.isActive())
        return;
    LoadingDialog::showLoading(500, nullptr);
    m_takeWaitClock.start();
    m_takeWaitTimer.start();
}

void RecorderFormBase::stopWaitingForTake()
{
    if (!m_takeWaitTimer.isActive())
        return;
    m_takeWaitTimer.stop();
    m_sending = false;
    m_playWaiting = false;
    LoadingDialog::hideLoading();
}

void RecorderFormBase::onTakeWaitTick()
{
    const bool finished = takeWritten();
    if (!finished && m_takeWaitClock.elapsed() < SendWaitSeconds * 1000)
        return;
    const bool send = m_sending;
    stopWaitingForTake();
    updateUiState();
    if (m_state != StateRecorded && m_state != StatePlayEnded)
        return;
    if (!finished) {
        KV_ERROR("take not %s: the encoder has not finished %s after %d s", send ? "sent" : "played",
                 qUtf8Printable(m_filePath), SendWaitSeconds);
        StyledMessageBox::showMessage(QStringLiteral("提示"),
                                      send ? QStringLiteral("录制文件尚未写完，请稍后再发送")
                                           : QStringLiteral("录制文件尚未写完，请稍后再播放"),
                                      2, QStringLiteral("好的"), QString());
        return;
    }
    // a send asked for meanwhile goes first; the take is then on its way
    // and is not played
    if (!send) {
        playTake();
        return;
    }
    // A file that could not be written to its end while the send waited
    // was reported meanwhile: the teacher sends what was kept with a second
    // click. One the teacher knew of when asking goes now.
    if (m_writeFailed && !m_sendKnewOfFailure)
        return;
    sendFinishedTake();
}

void RecorderFormBase::sendFinishedTake()
{
    const QFileInfo file(m_filePath);
    if (!file.exists() || file.size() <= 0) {
        KV_ERROR("take not sent: %s is missing or empty", qUtf8Printable(m_filePath));
        StyledMessageBox::showMessage(QStringLiteral("提示"), QStringLiteral("录制文件不存在或为空，请重新录制"), 2,
                                      QStringLiteral("好的"), QString());
        return;
    }
    m_writeFailed = false;
    sendRecording();
}
