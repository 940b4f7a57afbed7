#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QSqlQuery;

// One chat message of a question, as the server sends it and as the local
// message store keeps it (table question_message).
class QuestionChatMsgItem
{
public:
    // content_type values.
    enum ContentType {
        Text = 1,
        Audio = 2,
        Video = 3,
        Revocation = 4, // content: the msg_increase_id of the revoked message
        Other = 5,
        Reference = 6, // content: the ids of the quoted messages, joined by ","
        Internal = 101, // never listed
    };
    // talker_type values.
    enum TalkerType { Teacher = 1, Student = 2 };
    // status of a message its sender took back.
    static constexpr int StatusRevoked = 3;

    // Where each column of question_message is in a query's rows; -1 when
    // the query does not select it.
    struct Columns
    {
        explicit Columns(const QSqlQuery &query);
        int id, question_id, ref_question_id, msg_increase_id, talk_id, talker_type, content, content_type,
            content_length, thumbmail, create_time, ctime_format, modify_time, mtime_format, status, talker_name,
            img_head_url;
    };

    QuestionChatMsgItem() = default;
    // The current row of a query over question_message; refs stay empty.
    explicit QuestionChatMsgItem(const QSqlQuery &row);
    // The same, with the columns looked up once for all rows of the query.
    QuestionChatMsgItem(const QSqlQuery &row, const Columns &columns);

    // Reads a server message object. Integers arrive as JSON strings; a JSON
    // number is read as well. A reference message's content array becomes
    // refs, and content the quoted ids joined by ",".
    void fromJson(const QJsonObject &object);

    // The text as the local store gives it back: SQLite turns an unpaired
    // surrogate, U+FFFE and U+FFFF into U+FFFD (and an unpaired surrogate
    // would swallow the next character on the way in), so these become
    // U+FFFD before a text is kept anywhere. Every other text is returned
    // unchanged, without a copy.
    static QString storableText(const QString &text);

    // Chat order: by msg_increase_id.
    bool operator<(const QuestionChatMsgItem &other) const { return msg_increase_id < other.msg_increase_id; }

    int id = 0;
    int question_id = 0;
    int ref_question_id = 0;
    int msg_increase_id = 0;
    int talk_id = 0;
    int talker_type = 0;
    QString content;
    int content_type = 0;
    int content_length = 0;
    QString thumbmail;
    QString create_time;
    QString ctime_format;
    QString modify_time;
    QString mtime_format;
    int status = 0;
    QString talker_name;
    QString img_head_url;
    // For a reference message: the quoted message objects as received.
    QJsonArray refs;
};

// An integer of a server object sent as a decimal text or as a JSON number;
// 0 for anything else.
int jsonIntValue(const QJsonValue &value);
