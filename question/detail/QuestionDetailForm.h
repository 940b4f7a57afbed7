#ifndef QUESTIONDETAILFORM_H
#define QUESTIONDETAILFORM_H

#include "QuestionChatMsgItem.h"
#include "QuestionItem.h"
#include "QuestionAnswerAreaForm.h"
#include "QuestionRecordForm.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace Ui {
class QuestionDetailForm;
}
class AVPlayerForm;
class AudioSource;
class QSpacerItem;
class QuestionChatForm;
class QuestionLevelStars;
class ToastForm;
class QuestionMatchedAnswer;
class QuestionMediaPlayback;
class QuestionOnlineTeachersForm;
class QuestionPictureViewer;
class QuestionRecommendChatForm;
class QuestionRecommendForm;

// The working area of the one question the teacher chose: its recommended
// answer, the chat with the student, the difficulty and complexity stars,
// the text box and the actions (delay, reject, finish).
class QuestionDetailForm : public QWidget
{
    Q_OBJECT

public:
    // Longest text answer, in characters.
    static constexpr int maxTextLength = 50;

    // At once, or its widgets only: the rest comes a part at a time by
    // makeNextPart() (the desk makes it so, a part per turn of the event
    // loop). Nothing else is asked of it before it is whole.
    enum class Making { AtOnce, InParts };

    explicit QuestionDetailForm(QWidget *parent = nullptr, Making making = Making::AtOnce);
    ~QuestionDetailForm() override;

    // Makes the next part; false once the form is whole.
    bool makeNextPart();
    void finishMaking();
    bool isWhole() const { return partsMade >= kParts; }

    bool setQuestion(const QuestionItem &question);
    const QuestionItem &question() const { return currentQuestion; }
    void discardAnswering();
    void pauseAnswering();
    // The answer panel belongs to the question it was opened for: whether
    // closing it now would lose a take or a drawing, and closing it.
    bool answerPanelHoldsAnswer() const;
    void closeAnswerPanel();
    // Every unsent answer that leaving the question would lose, each as the
    // teacher is told of it: the voice bar's take ("未发送的语音") and what
    // the answer panel holds ("答疑面板中的画板上的内容", its drawing only with
    // withDrawing); empty when nothing. The voice take on its way to the
    // school is not among them: should its send fail, it is kept for its
    // question.
    QStringList answerAtRisk(bool withDrawing = true) const;
    // A recorded take is on its way to the school.
    bool isSendingTake() const { return resourceSending; }
    // The answers on their way to the school, each as the teacher is told
    // of it: "正在发送的文字回复", "正在发送的语音", "正在发送的视频" (whether
    // or not its bar still holds the take); empty when nothing.
    QStringList answersUnderWay() const;
    // The requests about a question on their way to the school, each as the
    // teacher is told of it: "正在提交的答题完成确认" (sent, or waiting for
    // the answers before it) and "正在提交的延时作答"; empty when nothing.
    QStringList requestsUnderWay() const;
    // Gives up every unsent answer: the voice bar's take and the panel's
    // take, and with withDrawing its drawing (the panel stays open).
    void discardEveryAnswer(bool withDrawing = true);

    // Whether a reference answer address may be handed to the system browser.
    static bool isBrowsableUrl(const QString &url);
    // Keeps the first maxTextLength characters of a text whose surplus was
    // typed or pasted just before the cursor; returns the new cursor.
    static int cutToLength(QString *text, int cursor, int maxLength);

    QuestionChatForm *chat() const;
    QuestionRecommendForm *recommend() const;
    QuestionRecommendChatForm *recommendChatPopup() const;
    QuestionRecommendChatForm *referChatPopup() const;
    QuestionOnlineTeachersForm *onlineTeachersPopup() const { return onlineTeachers; }
    QuestionPictureViewer *pictureViewer() const { return pictures; }
    AVPlayerForm *playerForm() const;
    // The voice bar, with the microphone opened for it.
    QuestionRecordForm *audioRecorder();
    QuestionAnswerAreaForm *answerPanel() const { return answerArea; }
    // The microphone of both recorders, opened now if it was not yet.
    AudioSource *microphone();
    int recordingSource() const { return recordSource; }
    bool isFinishing() const { return finishing; }
    int playingState() const;

signals:
    void messageSent();
    void questionChanged(bool changed);
    void beginRecord(bool &ok);
    void recordFinish();
    void askChangeQuestion(bool &ok);
    void startFlushQuestionList();
    void stopFlushQuestionList();
    void changeQuestion();
    void foldTabelView();

public slots:
    void onNoQuestion();
    void onCloseRecordWidget();
    void onBeginRecord(bool &ok);
    void onRecordFinished();
    void showImageViewer(QString url);
    void onShowStatisticInfo(QString top, QString bottom);
    void onInsertImageToAnswerPanel(QPixmap pixmap);
    void onRotateImageToSave(QPixmap pixmap);
    void onRevokeMsgFinished(bool ok, QJsonValue data, QString error);
    void onLoadQuestionDetailsFinished(bool ok, QJsonValue data, QString error);
    void onSendQuestionTextMsgFinished(bool ok, QJsonValue data, QString error);
    void onDelayReplyFinished(bool ok, QJsonValue data, QString error);
    void onRecordedSourceSend(QuestionRecordForm::RecordType type, QString path, int length);
    void onSendSourceFinished(bool ok, QJsonValue data, QString error);
    void onFinishedAnswer(bool ok, QJsonValue data, QString error);
    void onFinishedReAskAnswer(bool ok, QJsonValue data, QString error);
    void on_btnTextSend_clicked();
    void on_confirmBtn_clicked();
    void on_btnShift_clicked();
    void on_btnReject_clicked();
    void on_openRecord_clicked();
    void onGetNewestMsg();
    void onQuestionShiftFinished(int result);
    void onQuestionRejectFinished(int result);
    void onQuestionAnswerFinished();
    void on_textEdit_textChanged();
    void onStopResource();
    void on_btnDelay_clicked();
    void on_btnFold_clicked();
    void onbtnOnlineTeachersClicked();
    void onLoadOnlineTeacherListFinished(bool ok, QJsonValue data, QString error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // the program's own text, written in the sources as UTF-8
    static QString u(const char *text);
    // a box with one button, or two; the number of the button pressed
    static int box(const QString &title, const QString &text, const QString &first,
                   const QString &second = QString(), QWidget *parent = nullptr);
    void applyStatusControls();
    // The parts made after the widgets: the reply rows' arrangement, the
    // stars' buttons and the text box's keys; then the helpers (stars,
    // playback, matched answer, picture viewer, the voice bar's wiring and
    // its microphone's step).
    static constexpr int kParts = 2;
    void makeAnswerRows();
    void makeHelpers();
    // Opens the microphone and hands it to the voice bar, once.
    void openMicrophone();
    // The open panel belongs to another question than the one shown: it is
    // closed, after asking when something would be lost; false when the
    // teacher keeps it.
    bool releaseAnswerPanel();
    // The question an answer from the given source is for: the panel's own
    // when it comes from a panel of another question, else the one shown.
    QuestionItem answerQuestion(const QObject *source) const;
    bool panelBelongsTo(int questionId) const;
    void finishResult(bool ok, bool flag, const QString &error);
    // Whether a text or a take is on its way to the question.
    bool sendsTo(int questionId) const;
    // A text or a take went (or failed): a finish waiting for it goes (or
    // is given up).
    void answerWent(bool ok);
    void requestFinish();
    // Asks the page, then runs the reject or shift dialog for the question.
    template <typename Dialog>
    void runQuestionDialog();

    Ui::QuestionDetailForm *ui;
    QuestionItem currentQuestion;
    QuestionItem previousQuestion;
    int partsMade = 0;
    QuestionPictureViewer *pictures = nullptr;
    int recordSource = 0;
    // the recorder whose take is being sent (1 the voice bar, 2 the panel),
    // and whether its send is under way
    int sendSource = 0;
    bool resourceSending = false;
    // the question the take under way is for, its length and content type,
    // and the newest message of the question known when it left
    QuestionItem sendTarget;
    int sendSeconds = 0;
    int sendContentType = 0;
    int sendAfterMessage = 0;
    // the newest take of each question the school said it has, by the
    // message number its answer gave (the store may not have it yet)
    QHash<int, int> takesSent;
    // A send that ended without the school's word that it has the take:
    // the school is asked whether the take came all the same before the
    // teacher is offered to send it again.
    void askWhetherTakeCame(const QString &error);
    void takeWent();
    void takeFailed(const QString &error);
    // the voice bar still holds the take under way
    bool voiceTakeUnderWay() const;
    // The bar that still holds the take on its way (null: none does).
    QuestionRecordForm *barSending() const;
    // The voice bar starts afresh for another question: an unsent take in it
    // is kept for the question it was recorded for.
    void keepVoiceTake(int questionId);
    // voice takes whose send failed after the teacher left their question,
    // by question: back in the voice bar when the teacher is back
    struct KeptTake
    {
        QString path;
        int seconds = 0;
    };
    QHash<int, KeptTake> unsentTakes;
    // the take whose send failed goes back to the bar, or is kept for its
    // question; the teacher's text about it
    QString keepFailedTake(const QString &error);
    QPointer<QuestionAnswerAreaForm> answerArea;
    AudioSource *audioSource = nullptr;
    bool microphoneOpened = false;
    bool finishing = false;
    // the question whose details are shown (-1: none), and whether the
    // request under way only refreshes them
    int shownDetailsId = -1;
    bool detailsRefresh = false;
    // the spinner went up for a question whose details have not come yet
    bool spinnerShown = false;
    // The question being finished and whether its panel was hidden for it.
    QuestionItem finishTarget;
    bool panelHiddenForFinish = false;
    // the finish waits for answers on their way to its question, or its
    // request is on its way
    bool finishWaits = false;
    bool finishSent = false;
    // the delay's request is on its way
    bool delaying = false;
    QuestionMediaPlayback *playback = nullptr;
    QuestionMatchedAnswer *matchedAnswer = nullptr;
    QuestionLevelStars *levels = nullptr;
    QuestionOnlineTeachersForm *onlineTeachers = nullptr;
    QSpacerItem *noQuestionSpacer;
    bool spacerInserted = false;
    QString recordDir;
    QString recordFile;
    // The texts to send, oldest first, each as typed with its question: the
    // first is under way, the others wait for it.
    struct SendingText
    {
        QuestionItem question;
        QString text;
    };
    QList<SendingText> sendingTexts;
    void sendFirstText();
    // texts that failed for a question left meanwhile, by question
    QHash<int, QString> unsentTexts;
    // Why the last texts were not sent, until the teacher is told: a box
    // that came up while the teacher types would take the next keys away
    // from the reply box, so it waits for a pause in the typing (or for
    // Enter, which it answers instead of sending).
    static constexpr int kTypingPauseMs = 1200;
    QString textFailure;
    QElapsedTimer lastReplyKey;
    // when the last text was taken from the box to be sent, or reached the
    // school
    QElapsedTimer lastTextGone;
    void tellTextFailure();
    void showTextFailure();
    // what was typed and not sent for a question the teacher left
    QHash<int, QString> drafts;
    // the box's length after its last change, and whether failed texts are
    // being put back into it
    int textLength = 0;
    bool restoringText = false;
    // what the box's limit took from the last typing or paste
    QPointer<ToastForm> lengthNotice;
};

#endif // QUESTIONDETAILFORM_H
