#ifndef QUESTIONMEDIAPLAYBACK_H
#define QUESTIONMEDIAPLAYBACK_H

#include <QObject>
#include <QPointer>
#include <QString>

class AVPlayerForm;
class QWidget;
class QuestionChatForm;
class QuestionRecommendChatForm;
class QuestionRecordForm;

// Plays the media of the question desk one at a time through one player
// window: the chat's audio and video messages, those of the recommended
// and referenced chats, and the voice recorder's take. Whoever asks to play
// while something plays is asked first whether to stop it.
class QuestionMediaPlayback : public QObject
{
    Q_OBJECT

public:
    // The player window and the message boxes belong to `form`.
    QuestionMediaPlayback(QuestionChatForm *chat, QuestionRecordForm *recorder, QWidget *form);

    AVPlayerForm *player() const { return m_player; }
    // 0 idle, 1 audio, 2 video, 3 the recorder's take.
    int state() const { return m_state; }

    // Plays the media of a recommended-answer or reference chat popup.
    void watchRecommendChat(QuestionRecommendChatForm *popup);
    void watchReferChat(QuestionRecommendChatForm *popup);

public slots:
    void onAskStartPlayed(bool &ok);
    void onPlayResource(bool isAudio, QString source);
    void onStopResource();
    void onResourcePositionChanged(int position, int duration);
    void onResourcePlayFinished(bool ok, QString text);

private:
    void watchPopup(QuestionRecommendChatForm *popup);
    void endPlayback();

    QWidget *m_form;
    QuestionChatForm *m_chat;
    QuestionRecordForm *m_recorder;
    AVPlayerForm *m_player;
    QPointer<QuestionRecommendChatForm> m_recommendChat;
    QPointer<QuestionRecommendChatForm> m_referChat;
    int m_state = 0;
    // 1 the chat or the recorder, 2 the recommended chat, 3 the reference chat.
    int m_origin = 0;
};

#endif // QUESTIONMEDIAPLAYBACK_H
