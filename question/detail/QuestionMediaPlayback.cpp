/*
 * Routes every play request on the question desk to one shared AVPlayerForm, so that only one
 * thing plays at a time. Sources ask through onAskStartPlayed before they play, and onPlayResource
 * drops any start that arrives while m_state is not 0. The sender of the start decides m_origin,
 * which later receives audio progress (in onResourcePositionChanged) and the end of playback (in
 * endPlayback). m_state and m_origin are shared by every slot, and they are reset to idle before
 * the player is stopped.
 */
#include "QuestionMediaPlayback.h"

#include "AVPlayerForm.h"
#include "GlobalUtils.h"
#include "LoadingDialog.h"
#include "QuestionChatForm.h"
#include "QuestionRecommendChatForm.h"
#include "QuestionRecordForm.h"
#include "StyledMessageBox.h"

#include <QDebug>

QuestionMediaPlayback::QuestionMediaPlayback(QuestionChatForm *chat, QuestionRecordForm *recorder, QWidget *form)
    : QObject(form)
    , m_form(form)
    , m_chat(chat)
    , m_recorder(recorder)
    , m_player(new AVPlayerForm(form))
{
    connect(chat, &QuestionChatForm::askStartPlay, this, &QuestionMediaPlayback::onAskStartPlayed);
    connect(chat, &QuestionChatForm::playResource, this, &QuestionMediaPlayback::onPlayResource);
    connect(chat, &QuestionChatForm::stopResource, this, &QuestionMediaPlayback::onStopResource);
    connect(m_player, &AVPlayerForm::playProgress, this, &QuestionMediaPlayback::onResourcePositionChanged);
    connect(m_player, &AVPlayerForm::playFinished, this, &QuestionMediaPlayback::onResourcePlayFinished);
    connect(recorder, &QuestionRecordForm::askStartPlay, this, &QuestionMediaPlayback::onAskStartPlayed);
    connect(recorder, &QuestionRecordForm::startPlay, this, &QuestionMediaPlayback::onPlayResource);
    connect(recorder, &QuestionRecordForm::endPlay, this, &QuestionMediaPlayback::onStopResource);
}

void QuestionMediaPlayback::watchPopup(QuestionRecommendChatForm *popup)
{
    connect(popup, &QuestionRecommendChatForm::askStartPlay, this, &QuestionMediaPlayback::onAskStartPlayed);
    connect(popup, &QuestionRecommendChatForm::playResource, this, &QuestionMediaPlayback::onPlayResource);
    connect(popup, &QuestionRecommendChatForm::stopResource, this, &QuestionMediaPlayback::onStopResource);
}

void QuestionMediaPlayback::watchRecommendChat(QuestionRecommendChatForm *popup)
{
    m_recommendChat = popup;
    watchPopup(popup);
}

void QuestionMediaPlayback::watchReferChat(QuestionRecommendChatForm *popup)
{
    m_referChat = popup;
    watchPopup(popup);
}

void QuestionMediaPlayback::onAskStartPlayed(bool &ok)
{
    // When the player is idle, permission is granted at once and no box is shown.
    if (m_state == 0) {
        ok = true;
        return;
    }
    if (!StyledMessageBox::confirm(QStringLiteral("提示"), QStringLiteral("正在播放数据，是否继续？"),
                                   QStringLiteral("继续"), QStringLiteral("取消"), m_form)) {
        ok = false;
        return;
    }
    // What played may have ended while the teacher read the box: its end
    // went to its origin then, and the origin may meanwhile be the one now
    // asking, whose start must not be taken back.
    if (m_state != 0)
        endPlayback();
    // The state is cleared before stop(). If the player reports the stop as a finish,
    // onResourcePlayFinished then sees 0 and does not end the playback a second time.
    m_state = 0;
    m_player->stop();
    LoadingDialog::showLoading(500, nullptr);
    waitProcessingEvents(2000);
    LoadingDialog::hideLoading();
    ok = true;
}

void QuestionMediaPlayback::onPlayResource(bool isAudio, QString source)
{
    // Only an idle player starts. A source that skipped askStartPlay while something plays is
    // ignored.
    if (m_state != 0)
        return;
    QObject *from = sender();
    // The recorder's take is state 3 whatever isAudio says, so that endPlayback later calls the
    // recorder's playFinished rather than a chat's stopPlaying.
    if (from == m_recorder) {
        m_origin = 1;
        m_state = 3;
    } else {
        // The popups are matched through their QPointers, so a popup that has been deleted no
        // longer matches, and its sender falls back to origin 1.
        m_origin = from == m_recommendChat.data() ? 2 : (from == m_referChat.data() ? 3 : 1);
        m_state = isAudio ? 1 : 2;
    }
    m_player->setUrl(source);
    // Video shows the player window, while audio plays with the window hidden.
    m_player->setVisible(!isAudio);
    LoadingDialog::showLoading(500, nullptr);
    bool started = m_player->play();
    // If play() fails, it is retried up to 5 more times with a wait between tries, so play() is
    // called at most 6 times.
    for (int attempt = 0; !started && attempt < 5; ++attempt) {
        waitProcessingEvents(2000);
        started = m_player->play();
    }
    LoadingDialog::hideLoading();
    m_form->update();
    if (!started) {
        // The state goes back to idle before the message box, so a later request can start.
        m_state = 0;
        endPlayback();
        StyledMessageBox::showMessage(QStringLiteral("错误"), QStringLiteral("播放失败，请稍后重试"), 2,
                                      QStringLiteral("知道了"), QString(), StyledMessageBox::LookNormal, m_form);
    }
}

void QuestionMediaPlayback::onStopResource()
{
    m_state = 0;
    m_player->stop();
}

void QuestionMediaPlayback::onResourcePositionChanged(int position, int duration)
{
    // Only audio forwards progress. Both values are multiplied by 1000, so position 3 and duration
    // 10 reach the chat as 3000 and 10000.
    if (m_state != 1)
        return;
    const qint64 pos = qint64(position) * 1000;
    const qint64 total = qint64(duration) * 1000;
    if (m_origin == 1)
        m_chat->updatePlayProgress(pos, total);
    else if (m_origin == 2 && m_recommendChat)
        m_recommendChat->updatePlayProgress(pos, total);
    else if (m_origin == 3 && m_referChat)
        m_referChat->updatePlayProgress(pos, total);
}

void QuestionMediaPlayback::endPlayback()
{
    // The recorder is recognised by its state and the chats by their origin. A popup that has
    // already been deleted is skipped through its null QPointer.
    if (m_state == 3)
        m_recorder->playFinished();
    else if (m_origin == 1)
        m_chat->stopPlaying();
    else if (m_origin == 2 && m_recommendChat)
        m_recommendChat->stopPlaying();
    else if (m_origin == 3 && m_referChat)
        m_referChat->stopPlaying();
}

void QuestionMediaPlayback::onResourcePlayFinished(bool, QString)
{
    qDebug() << "play finished";
    // A finish reported after a stop has already cleared the state does nothing.
    if (m_state == 0)
        return;
    endPlayback();
    m_state = 0;
}
