#pragma once

#include "NetBaseHelper.h"
#include "QuestionChatMsgItem.h"
#include "QuestionItem.h"

#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

// The question desk's one client of the back end. Every form of the desk
// calls it and learns the outcome only from its result signals, which reach
// every connected form (also for requests another form made). Created on
// first use, after sign-in: the requests carry the signed-in teacher's id.
class NetQuestionHelper : public NetBaseHelper
{
    Q_OBJECT

public:
    static NetQuestionHelper *instance();

    // Configuration keys of the endpoints, in the order of urls().
    static const char *const kUrlKeys[23];
    // The mark-wrong endpoint's key.
    static constexpr const char *kMarkWrongKey = "url.markwrongquestion";
    // The cover picture sent with every audio and video message.
    static constexpr const char *kResourceImage = ":/question/question/4.png";

    void loadNeedReplyList();
    void loadMyReplyList(int page, int offset);
    void loadQuestionDetails(int questionId);
    void sendQuestionText(const QuestionItem &question, QString content, int contentType, const int &refQuestionId,
                          bool withRef);
    void sendQuestionJoinMsg(const QuestionItem &question, QString content, const int &refQuestionId);
    // contentType 2 (audio) or 3 (video); contentLength in seconds.
    void questionSendResource(const QuestionItem &question, QString filePath, int contentType, int contentLength);
    void revokeQuestionMsg(int questionId, int stuId, const QuestionChatMsgItem &message);
    void rejectQuestion(QString reason, int questionId);
    void delMatchAnswer(int questionId);
    void getQuestionSubjects();
    void shiftQuestion(const QuestionItem &question, const int &subjectId, QString subjectName);
    void finishAnswer(const QuestionItem &question, bool reAsk);
    // msgIncreaseId -1 asks from the start; isListMsg comes back with the result.
    void loadQuestionMsg(int questionId, int type, int msgIncreaseId, bool isListMsg);
    // The same request for the chat poll: the reply's body goes to done
    // unread, so that it can be read off the GUI thread (error is the
    // failure's text when there is no body). No signal is emitted.
    using BodyHandler = std::function<void(const QByteArray &body, const QString &error)>;
    void loadNewMessages(int questionId, int msgIncreaseId, const BodyHandler &done);
    void setQuestionLevelLabel(const QuestionItem &question);
    void setQuestionTakeOrder();
    void getQuestion();
    void getTakeOrderStatus();
    void loadOnlineTeacherList();
    void loadRecommendAnswerList(const QuestionItem &question, int requestNum);
    void delayReply(const QuestionItem &question);
    // type 1 marks, 0 unmarks.
    void markWrongQuestion(const QuestionItem &question, int type);

    // The endpoint URLs read at construction, in the order of kUrlKeys.
    QStringList urls() const;

signals:
    void loadNeedReplyListFinished(bool success, QJsonValue data, QString error);
    void loadMyReplyListFinished(bool success, QJsonValue data, QString error);
    void loadQuestionDetailsFinished(bool success, QJsonValue data, QString error);
    void revokeQuestionMsgFinished(bool success, QJsonValue data, QString error);
    void rejectQuestionFinished(bool success, QJsonValue data, QString error);
    void delMatchAnswerFinished(bool success, QJsonValue data, QString error);
    void getQuestionSubjectsFinished(bool success, QJsonValue data, QString error);
    void shiftQuestionFinished(bool success, QJsonValue data, QString error);
    void loadQuestionMsgFinished(bool success, QJsonValue data, QString error, bool isListMsg);
    void sendQuestionTextMsgFinished(bool success, QJsonValue data, QString error);
    void sendQuestionJoinMsgFinished(bool success, QJsonValue data, QString error);
    void finishedAnswer(bool success, QJsonValue data, QString error);
    void finishedReAskAnswer(bool success, QJsonValue data, QString error);
    void setQuestionLevelLabelFinished(bool success, QJsonValue data, QString error);
    void setQuestionTakeOrderFinished(bool success, QJsonValue data, QString error);
    void getQuestionFinished(bool success, QJsonValue data, QString error);
    void questionSendResourceFinished(bool success, QJsonValue data, QString error);
    void getTakeOrderStatusFinished(bool success, QJsonValue data, QString error);
    void loadOnlineTeacherListFinished(bool success, QJsonValue data, QString error);
    void loadRecommendAnswerListFinished(bool success, QJsonValue data, QString error);
    void delayReplyFinished(bool success, QJsonValue data, QString error);
    void markWrongQuestionFinished(bool success, QJsonValue data, QString error);

private:
    using Fields = QList<QPair<QString, QVariant>>;

    explicit NetQuestionHelper(QObject *parent = nullptr);

    // The signed-in teacher's id; -1 when nobody is signed in.
    int teacherId() const;
    // Posts the fields form-encoded; the reply goes to the named signal.
    void post(RequestType type, const QString &url, const Fields &fields, const char *signal);
    static void onQuestionMsgLoaded(NetQuestionHelper *self, const QByteArray &body, NetRequestUserData *record);
    // The waiting list's answer: one the same as the last one taken is not
    // parsed again (its value is handed on as it was).
    void takeNeedReplyList(const QByteArray &body, NetRequestUserData *record);

    QString m_urlNeedReplyList;
    // The last waiting list answered, as it came and parsed.
    QByteArray m_lastNeedReplyBody;
    QJsonValue m_lastNeedReplyData;
    QString m_urlMyReplyList;
    QString m_urlQuestionDetails;
    QString m_urlRevokeMsg;
    QString m_urlRejectQuestion;
    QString m_urlDelAnswer;
    QString m_urlGetSubjects;
    QString m_urlShiftQuestion;
    QString m_urlSendText;
    QString m_urlSendJoinMsg;
    QString m_urlSendAudio;
    QString m_urlSendVideo;
    QString m_urlFinishAnswer;
    QString m_urlFinishReAskAnswer;
    QString m_urlLoadQuestionMsg;
    QString m_urlSetLevelLabel;
    QString m_urlSetTakeOrder;
    QString m_urlGetQuestion;
    QString m_urlTakeOrderStatus;
    QString m_urlOnlineTeachers;
    QString m_urlRecommendAnswers;
    QString m_urlDelayReply;
    QString m_urlMarkWrong;
};
