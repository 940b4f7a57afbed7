// The question desk's records of server objects: every object of a reply
// (questions of the lists and the detail, chat messages, quoted messages) is
// read as a question and as a chat message. A record read over an earlier one
// must equal a fresh record read from the same object: nothing of the
// earlier object may stay behind.
#include "FuzzQt.h"
#include "QuestionChatMsgItem.h"
#include "QuestionItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace {

// Enough for every object of a real reply; bounds the work of one input.
const int kMaxObjects = 2000;

void collect(const QJsonValue &value, int depth, QList<QJsonObject> *objects)
{
    if (depth > 8 || objects->size() >= kMaxObjects)
        return;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        objects->append(object);
        for (auto it = object.begin(); it != object.end(); ++it)
            collect(it.value(), depth + 1, objects);
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            collect(element, depth + 1, objects);
    }
}

bool sameMessage(const QuestionChatMsgItem &a, const QuestionChatMsgItem &b)
{
    return a.id == b.id && a.question_id == b.question_id && a.ref_question_id == b.ref_question_id
        && a.msg_increase_id == b.msg_increase_id && a.talk_id == b.talk_id && a.talker_type == b.talker_type
        && a.content == b.content && a.content_type == b.content_type && a.content_length == b.content_length
        && a.thumbmail == b.thumbmail && a.create_time == b.create_time && a.ctime_format == b.ctime_format
        && a.modify_time == b.modify_time && a.mtime_format == b.mtime_format && a.status == b.status
        && a.talker_name == b.talker_name && a.img_head_url == b.img_head_url && a.refs == b.refs;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(FuzzQt::bytes(data, size));
    QList<QJsonObject> objects;
    collect(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), 0, &objects);

    QuestionItem reusedQuestion;
    QuestionChatMsgItem reusedMessage;
    QuestionItem previous;
    for (const QJsonObject &object : objects) {
        QuestionItem question;
        question.fromJson(object);
        reusedQuestion.fromJson(object);
        if (question != reusedQuestion)
            std::abort();
        // A detail merged into a list entry keeps the entry's own state.
        QuestionItem merged = previous;
        merged.mergeDetails(question);
        if (merged.id != previous.id || merged.status != previous.status
            || merged.last_increase_id != previous.last_increase_id)
            std::abort();
        previous = question;

        QuestionChatMsgItem message;
        message.fromJson(object);
        reusedMessage.fromJson(object);
        if (!sameMessage(message, reusedMessage))
            std::abort();
        if (message.content_type != QuestionChatMsgItem::Reference && !message.refs.isEmpty())
            std::abort();
    }
    return 0;
}
