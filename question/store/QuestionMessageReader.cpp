#include "QuestionMessageReader.h"

#include "NetBaseHelper.h"
#include "QuestionMessageManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QDebug>

#include <algorithm>

QuestionMessageReader::QuestionMessageReader(QObject *parent)
    : QObject(parent)
{
}

bool QuestionMessageReader::parse(const QByteArray &body, QList<QuestionChatMsgItem> *messages, QString *error)
{
    QJsonValue data;
    QString text;
    int result = NetBaseHelper::parseReply(body, data, text);
    if (result == NetBaseHelper::ResultNotJson) {
        // Bytes that are no UTF-8 make the whole reply unreadable, and so
        // every later poll: they are read as U+FFFD instead, as the store
        // keeps any text that is not Unicode.
        const QByteArray mended = QString::fromUtf8(body).toUtf8();
        if (mended != body)
            result = NetBaseHelper::parseReply(mended, data, text);
    }
    if (result != NetBaseHelper::ResultOk) {
        *error = text;
        return false;
    }
    const QJsonArray entries = data.toObject().value(QStringLiteral("data")).toArray();
    messages->reserve(entries.size());
    for (const QJsonValue &value : entries) {
        QuestionChatMsgItem message;
        message.fromJson(value.toObject());
        // An entry that names no message of a question (no object, no
        // numbers) is no message: it is not stored as one.
        if (message.question_id <= 0 || message.msg_increase_id <= 0) {
            qDebug() << "question message without its question or number skipped";
            continue;
        }
        messages->append(message);
    }
    std::stable_sort(messages->begin(), messages->end(),
                     [](const QuestionChatMsgItem &a, const QuestionChatMsgItem &b) {
                         return a.msg_increase_id < b.msg_increase_id;
                     });
    return true;
}

void QuestionMessageReader::read(int questionId, const QByteArray &body)
{
    QuestionMessageBatch batch;
    if (body.isEmpty()) {
        emit stored(questionId, batch);
        return;
    }
    QList<QuestionChatMsgItem> messages;
    batch.ok = parse(body, &messages, &batch.error);
    if (batch.ok && !messages.isEmpty()) {
        for (const QuestionChatMsgItem &m : qAsConst(messages)) {
            if (!batch.questionIds.contains(m.question_id))
                batch.questionIds.append(m.question_id);
        }
        batch.ok = QuestionMessageManager::instance()->storeMessages(messages, &batch.revoked);
        if (batch.ok)
            batch.messages = messages;
        else
            batch.error = QStringLiteral("messages not stored");
    }
    emit stored(questionId, batch);
}
