/*
 * Singleton client for the question endpoints. The constructor reads 23 URLs from the config under
 * the keys in kUrlKeys, falling back to apiUrl of the matching default path. Most requests go
 * through post, which form-encodes the fields and hands the reply body to dispatchResult along
 * with the name of the signal to emit. The waiting list, message loads and resource uploads
 * instead set callbacks of their own. takeNeedReplyList remembers the last good waiting-list
 * reply, so an unchanged poll is answered without parsing it again.
 */
#include "NetQuestionHelper.h"

#include "Global.h"
#include "KivApp.h"
#include "KivConfig.h"
#include "KivNetwork.h"
#include "KivNetworkErrorText.h"
#include "KvLog.h"
#include "UserInfo.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// Index i here, in defaultPaths, in the constructor's targets and in urls() must name the same
// endpoint. The count 23 is written in each array and in the constructor's loop, so adding an
// endpoint means changing all of them together.
const char *const NetQuestionHelper::kUrlKeys[23] = {
    "url.needreplylist",       "url.myreplylist",         "url.questiondetails",     "url.revokemsg",
    "url.rejectquestion",      "url.delanswer",           "url.getsubjects",         "url.shiftquestion",
    "url.sendtext",            "url.sendjoinmsg",         "url.sendaudio",           "url.sendvideo",
    "url.finishanswer",        "url.finishreaskanswer",   "url.loadquestionmsg",     "url.setquestionlevellabel",
    "url.questionsettakeorder", "url.getquestion",        "url.gettakeorderstatus",  "url.onlineteacherlist",
    "url.recommendanswerlist", "url.delayreply",          NetQuestionHelper::kMarkWrongKey,
};

namespace {

// The default paths, in the order of the keys.
const char *const defaultPaths[23] = {
    kUrlWaitForQuestionList, kUrlMySolvedQuestionList, kUrlQuestionDetail,     kUrlRevocationMsg,
    kUrlRejectQuestion,      kUrlDelQuestionAnswer,    kUrlAvailableSubject,   kUrlShiftQuestion,
    kUrlSendTextMsg,         kUrlSendJoinMsg,          kUrlSendAudioMsg,       kUrlSendVideoMsg,
    kUrlCompleteReply,       kUrlCompleteReaskReply,   kUrlQuestionMsgList,    kUrlSetLabel,
    kUrlSetOnOff,            kUrlGetQuestion,          kUrlAnsweringStatus,    kUrlRoleMember,
    kUrlRecommendQuestionList, kUrlDelayQuestion,      kUrlMarkWrongQuestion,
};

// Messages asked for per load, sent as "offset" by both message loaders.
const int kMessagePage = 20;

} // namespace

NetQuestionHelper *NetQuestionHelper::instance()
{
    // Created once, on the first call, as a function-local static, and not deleted here.
    static NetQuestionHelper *self = new NetQuestionHelper;
    return self;
}

NetQuestionHelper::NetQuestionHelper(QObject *parent)
    : NetBaseHelper(parent)
{
    QString *const targets[23] = {
        &m_urlNeedReplyList, &m_urlMyReplyList,      &m_urlQuestionDetails,  &m_urlRevokeMsg,
        &m_urlRejectQuestion, &m_urlDelAnswer,       &m_urlGetSubjects,      &m_urlShiftQuestion,
        &m_urlSendText,      &m_urlSendJoinMsg,      &m_urlSendAudio,        &m_urlSendVideo,
        &m_urlFinishAnswer,  &m_urlFinishReAskAnswer, &m_urlLoadQuestionMsg, &m_urlSetLevelLabel,
        &m_urlSetTakeOrder,  &m_urlGetQuestion,      &m_urlTakeOrderStatus,  &m_urlOnlineTeachers,
        &m_urlRecommendAnswers, &m_urlDelayReply,    &m_urlMarkWrong,
    };
    KivApp *app = KivApp::instance();
    // Without an app or config object, every URL is its default.
    KivConfig *config = app ? app->config() : nullptr;
    for (int i = 0; i < 23; ++i) {
        const QString fallback = apiUrl(defaultPaths[i]);
        *targets[i] = config ? config->value(QLatin1String(kUrlKeys[i]), fallback) : fallback;
    }
}

QStringList NetQuestionHelper::urls() const
{
    return {m_urlNeedReplyList, m_urlMyReplyList,      m_urlQuestionDetails,  m_urlRevokeMsg,
            m_urlRejectQuestion, m_urlDelAnswer,       m_urlGetSubjects,      m_urlShiftQuestion,
            m_urlSendText,      m_urlSendJoinMsg,      m_urlSendAudio,        m_urlSendVideo,
            m_urlFinishAnswer,  m_urlFinishReAskAnswer, m_urlLoadQuestionMsg, m_urlSetLevelLabel,
            m_urlSetTakeOrder,  m_urlGetQuestion,      m_urlTakeOrderStatus,  m_urlOnlineTeachers,
            m_urlRecommendAnswers, m_urlDelayReply,    m_urlMarkWrong};
}

int NetQuestionHelper::teacherId() const
{
    // Gives -1 when no user is known, and that -1 is then sent as the id field of the request.
    const UserInfo *user = userInfo();
    return user ? user->teacherId : -1;
}

void NetQuestionHelper::post(RequestType type, const QString &url, const Fields &fields, const char *signal)
{
    auto *record = new NetRequestUserData(type, url);
    // The signal name is captured as a bare pointer and read only when the reply comes. Every
    // caller shown passes a string literal, which outlives the request.
    record->setCallback([signal](QObject *issuer, const QByteArray &body, NetRequestUserData *r) {
        dispatchResult(issuer, signal, body, r);
    });
    toPost(record, KivNetwork::formEncode(fields));
}

void NetQuestionHelper::loadNeedReplyList()
{
    auto *record = new NetRequestUserData(RequestNeedReplyList, m_urlNeedReplyList);
    record->setCallback([](QObject *issuer, const QByteArray &body, NetRequestUserData *r) {
        // The reply reaches the helper through the issuer, and nothing runs if the issuer is not a
        // NetQuestionHelper.
        if (auto *self = qobject_cast<NetQuestionHelper *>(issuer))
            self->takeNeedReplyList(body, r);
    });
    toPost(record, KivNetwork::formEncode({{QStringLiteral("teacher_id"), teacherId()}}));
}

// The list is polled every 40 s and mostly comes back unchanged; with a
// thousand questions its parse alone takes milliseconds of the GUI thread.
void NetQuestionHelper::takeNeedReplyList(const QByteArray &body, NetRequestUserData *record)
{
    // A non-empty body identical to the last good one replays the cached data without parsing. An
    // empty body never counts as unchanged.
    if (!body.isEmpty() && body == m_lastNeedReplyBody) {
        emit loadNeedReplyListFinished(true, m_lastNeedReplyData, QString());
        return;
    }
    QJsonValue data;
    QString error;
    int code = parseReply(body, data, error);
    // An empty reply reports the transport error carried by the request record.
    if (code == ResultEmpty && record)
        error = record->errorString();
    // A success whose data lacks a replyQuestionList array is downgraded to an unreadable reply,
    // so receivers treat it as a failure.
    if (code == ResultOk && !data.toObject().value(QStringLiteral("replyQuestionList")).isArray()) {
        // A success without the list (no data, or data of another shape)
        // says nothing of the questions: the shown list stays.
        qDebug() << "waiting list answer without its list:" << body.left(200);
        code = ResultNotJson;
        error = KivNetworkErrorText::unreadable();
    }
    const bool ok = code == ResultOk;
    // Only good replies are cached. A failure clears the cache, so the next body is parsed even if
    // it matches the one before the failure.
    m_lastNeedReplyBody = ok ? body : QByteArray();
    m_lastNeedReplyData = ok ? data : QJsonValue();
    emit loadNeedReplyListFinished(ok, data, error);
}

void NetQuestionHelper::loadMyReplyList(int page, int offset)
{
    post(RequestMyReplyList, m_urlMyReplyList,
         {{QStringLiteral("teacher_id"), teacherId()}, {QStringLiteral("page"), page}, {QStringLiteral("offset"), offset}},
         "loadMyReplyListFinished");
}

void NetQuestionHelper::loadQuestionDetails(int questionId)
{
    post(RequestQuestionDetails, m_urlQuestionDetails, {{QStringLiteral("question_id"), questionId}},
         "loadQuestionDetailsFinished");
}

void NetQuestionHelper::sendQuestionText(const QuestionItem &question, QString content, int contentType,
                                         const int &refQuestionId, bool withRef)
{
    // The sender is identified as talk_id with the teacher id. A reference id goes in only when
    // withRef is set.
    Fields fields{{QStringLiteral("talk_id"), teacherId()},
                  {QStringLiteral("question_id"), question.id},
                  {QStringLiteral("content"), content},
                  {QStringLiteral("content_type"), contentType},
                  {QStringLiteral("stu_id"), question.stu_id}};
    if (withRef)
        fields.append({QStringLiteral("ref_question_id"), refQuestionId});
    post(RequestSendText, m_urlSendText, fields, "sendQuestionTextMsgFinished");
}

void NetQuestionHelper::sendQuestionJoinMsg(const QuestionItem &question, QString content, const int &refQuestionId)
{
    // content_type is always Reference here, whatever the content.
    post(RequestSendJoinMsg, m_urlSendJoinMsg,
         {{QStringLiteral("talk_id"), teacherId()},
          {QStringLiteral("question_id"), question.id},
          {QStringLiteral("content"), content},
          {QStringLiteral("stu_id"), question.stu_id},
          {QStringLiteral("ref_question_id"), refQuestionId},
          {QStringLiteral("content_type"), int(QuestionChatMsgItem::Reference)}},
         "sendQuestionJoinMsgFinished");
}

void NetQuestionHelper::questionSendResource(const QuestionItem &question, QString filePath, int contentType,
                                             int contentLength)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(createHttpPart(QStringLiteral("talk_id"), QString::number(teacherId())));
    multiPart->append(createHttpPart(QStringLiteral("question_id"), QString::number(question.id)));
    multiPart->append(createHttpPart(QStringLiteral("content_type"), QString::number(contentType)));
    multiPart->append(createHttpPart(QStringLiteral("stu_id"), QString::number(question.stu_id)));
    multiPart->append(createHttpPart(QStringLiteral("content_length"), QString::number(contentLength)));

    // The URL is left empty until the content type is known. Audio and Video each pick their
    // endpoint and the form field the file goes under.
    auto *record = new NetRequestUserData(RequestSendResource, QString());
    QString fileField;
    if (contentType == QuestionChatMsgItem::Audio) {
        record->setUrl(m_urlSendAudio);
        fileField = QStringLiteral("audio");
    } else if (contentType == QuestionChatMsgItem::Video) {
        record->setUrl(m_urlSendVideo);
        fileField = QStringLiteral("video");
    }
    record->setCallback([](QObject *issuer, const QByteArray &body, NetRequestUserData *r) {
        dispatchResult(issuer, "questionSendResourceFinished", body, r);
    });

    // The recorded file is sent together with the fixed kResourceImage file under the "image"
    // field. Entries with an empty path or field are skipped.
    const QPair<QString, QString> files[] = {{filePath, fileField},
                                             {QString::fromLatin1(kResourceImage), QStringLiteral("image")}};
    for (const auto &file : files) {
        if (file.first.isEmpty() || file.second.isEmpty())
            continue;
        QHttpPart part;
        // A part is appended only when createHttpPartByFile reports success.
        if (createHttpPartByFile(file.first, file.second, multiPart, &part))
            multiPart->append(part);
    }

    QNetworkRequest request{QUrl(record->url())};
    QNetworkReply *reply = networkManager()->post(request, multiPart);
    // The multipart body and the request record are parented to the reply, so they live as long as
    // the upload and are freed with it.
    multiPart->setParent(reply);
    record->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, &NetQuestionHelper::onHttpLoadFinished);
    watchSilence(reply, true);
    // Tracing happens only when a logger exists.
    if (kvLog)
        kvLog->trace(__FILE__, __LINE__, "NetQuestionHelper::questionSendResource", nullptr,
                     "upload type:%d url:%s file:%s", contentType, record->url().toUtf8().constData(),
                     filePath.toUtf8().constData());
}

void NetQuestionHelper::revokeQuestionMsg(int questionId, int stuId, const QuestionChatMsgItem &message)
{
    // The talker fields come from the message being revoked, not from the current teacher.
    post(RequestRevokeMsg, m_urlRevokeMsg,
         {{QStringLiteral("question_id"), questionId},
          {QStringLiteral("talk_id"), message.talk_id},
          {QStringLiteral("talker_type"), message.talker_type},
          {QStringLiteral("msg_increase_id"), message.msg_increase_id},
          {QStringLiteral("stu_id"), stuId},
          {QStringLiteral("content_type"), message.content_type}},
         "revokeQuestionMsgFinished");
}

void NetQuestionHelper::rejectQuestion(QString reason, int questionId)
{
    post(RequestRejectQuestion, m_urlRejectQuestion,
         {{QStringLiteral("teacher_id"), teacherId()},
          {QStringLiteral("question_id"), questionId},
          {QStringLiteral("reject_reason"), reason}},
         "rejectQuestionFinished");
}

void NetQuestionHelper::delMatchAnswer(int questionId)
{
    post(RequestDelMatchAnswer, m_urlDelAnswer,
         {{QStringLiteral("teacher_id"), teacherId()}, {QStringLiteral("question_id"), questionId}},
         "delMatchAnswerFinished");
}

void NetQuestionHelper::getQuestionSubjects()
{
    // Sends no fields.
    post(RequestQuestionSubjects, m_urlGetSubjects, {}, "getQuestionSubjectsFinished");
}

void NetQuestionHelper::shiftQuestion(const QuestionItem &question, const int &subjectId, QString subjectName)
{
    post(RequestShiftQuestion, m_urlShiftQuestion,
         {{QStringLiteral("teacher_id"), teacherId()},
          {QStringLiteral("question_id"), question.id},
          {QStringLiteral("subject_id"), subjectId},
          {QStringLiteral("subject_name"), subjectName},
          {QStringLiteral("grade_id"), question.grade_id},
          {QStringLiteral("grade_name"), question.grade_name}},
         "shiftQuestionFinished");
}

void NetQuestionHelper::finishAnswer(const QuestionItem &question, bool reAsk)
{
    const Fields fields{{QStringLiteral("question_id"), question.id},
                        {QStringLiteral("stu_id"), question.stu_id},
                        {QStringLiteral("teacher_id"), teacherId()}};
    // A re-asked question has its own endpoint and result signal.
    if (reAsk)
        post(RequestFinishReAskQuestion, m_urlFinishReAskAnswer, fields, "finishedReAskAnswer");
    else
        post(RequestFinishQuestion, m_urlFinishAnswer, fields, "finishedAnswer");
}

void NetQuestionHelper::loadQuestionMsg(int questionId, int type, int msgIncreaseId, bool isListMsg)
{
    Fields fields{{QStringLiteral("question_id"), questionId},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("offset"), kMessagePage}};
    // An id of -1 means no message id is sent.
    if (msgIncreaseId != -1)
        fields.append({QStringLiteral("msg_increase_id"), msgIncreaseId});
    auto *record = new NetRequestUserData(RequestLoadQuestionMsg, m_urlLoadQuestionMsg);
    // The callback is the static onQuestionMsgLoaded. isListMsg is stored on the record and handed
    // back with the result signal.
    record->setCallback(&NetQuestionHelper::onQuestionMsgLoaded);
    record->setValue(QStringLiteral("isListMsg"), isListMsg);
    toPost(record, KivNetwork::formEncode(fields));
}

// Always asks with type 1 from the given message id. The raw body goes to done unparsed, with an
// error text only when the body is empty.
void NetQuestionHelper::loadNewMessages(int questionId, int msgIncreaseId, const BodyHandler &done)
{
    const Fields fields{{QStringLiteral("question_id"), questionId},
                        {QStringLiteral("type"), 1},
                        {QStringLiteral("offset"), kMessagePage},
                        {QStringLiteral("msg_increase_id"), msgIncreaseId}};
    auto *record = new NetRequestUserData(RequestLoadQuestionMsg, m_urlLoadQuestionMsg);
    record->setValue(QStringLiteral("isListMsg"), true);
    record->setCallback([done](QObject *, const QByteArray &body, NetRequestUserData *r) {
        // An empty handler is allowed; the reply is then discarded.
        if (done)
            done(body, body.isEmpty() ? r->errorString() : QString());
    });
    toPost(record, KivNetwork::formEncode(fields));
}

void NetQuestionHelper::onQuestionMsgLoaded(NetQuestionHelper *self, const QByteArray &body,
                                            NetRequestUserData *record)
{
    qDebug() << "question messages:" << body.size() << "bytes";
    const bool isListMsg = record->value(QStringLiteral("isListMsg")).toBool();
    // An empty body is a transport failure and reports the record's error text.
    if (body.isEmpty()) {
        emit self->loadQuestionMsgFinished(false, QJsonValue(), record->errorString(), isListMsg);
        return;
    }
    QJsonValue data;
    QString error;
    // A body that does not parse as a successful reply fails with the parser's error and no data.
    if (parseReply(body, data, error) != ResultOk) {
        emit self->loadQuestionMsgFinished(false, QJsonValue(), error, isListMsg);
        return;
    }
    emit self->loadQuestionMsgFinished(true, data, QString(), isListMsg);
}

void NetQuestionHelper::setQuestionLevelLabel(const QuestionItem &question)
{
    Fields fields{{QStringLiteral("question_id"), question.id}};
    // Zero levels are left out. For example, hard_level 2 and complex_level 0 send only
    // question_id and hard_level.
    if (question.hard_level != 0)
        fields.append({QStringLiteral("hard_level"), question.hard_level});
    if (question.complex_level != 0)
        fields.append({QStringLiteral("complex_level"), question.complex_level});
    post(RequestSetQuestionLevelLabel, m_urlSetLevelLabel, fields, "setQuestionLevelLabelFinished");
}

void NetQuestionHelper::setQuestionTakeOrder()
{
    post(RequestSetTakeOrderStatus, m_urlSetTakeOrder, {{QStringLiteral("teacher_id"), teacherId()}},
         "setQuestionTakeOrderFinished");
}

void NetQuestionHelper::getQuestion()
{
    post(RequestQuestion, m_urlGetQuestion, {{QStringLiteral("teacher_id"), teacherId()}}, "getQuestionFinished");
}

void NetQuestionHelper::getTakeOrderStatus()
{
    post(RequestTakeOrderStatus, m_urlTakeOrderStatus, {{QStringLiteral("teacher_id"), teacherId()}},
         "getTakeOrderStatusFinished");
}

void NetQuestionHelper::loadOnlineTeacherList()
{
    post(RequestOnlineTeachers, m_urlOnlineTeachers, {{QStringLiteral("counselor_id"), teacherId()}},
         "loadOnlineTeacherListFinished");
}

void NetQuestionHelper::loadRecommendAnswerList(const QuestionItem &question, int requestNum)
{
    // request_num is the caller's page size, which QuestionRecommendForm passes as perPage. page
    // comes from the question's recommendPage.
    post(RequestRecommendAnswers, m_urlRecommendAnswers,
         {{QStringLiteral("question_id"), question.id},
          {QStringLiteral("counselor_id"), teacherId()},
          {QStringLiteral("stu_id"), question.stu_id},
          {QStringLiteral("request_num"), requestNum},
          {QStringLiteral("page"), question.recommendPage}},
         "loadRecommendAnswerListFinished");
}

void NetQuestionHelper::delayReply(const QuestionItem &question)
{
    post(RequestDelayReply, m_urlDelayReply,
         {{QStringLiteral("question_id"), question.id},
          {QStringLiteral("stu_id"), question.stu_id},
          {QStringLiteral("counselor_id"), teacherId()}},
         "delayReplyFinished");
}

void NetQuestionHelper::markWrongQuestion(const QuestionItem &question, int type)
{
    // type is passed through unchanged, as given by the caller.
    post(RequestMarkWrongQuestion, m_urlMarkWrong,
         {{QStringLiteral("counselor_id"), teacherId()},
          {QStringLiteral("question_id"), question.id},
          {QStringLiteral("type"), type}},
         "markWrongQuestionFinished");
}
