#pragma once

#include "QuestionChatMsgItem.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

// What became of one reply of the chat poll.
struct QuestionMessageBatch
{
    bool ok = false;
    QString error;
    // the reply's messages of the asked question in chat order, as stored
    QList<QuestionChatMsgItem> messages;
    // the msg_increase_ids its revocation notices took back
    QList<int> revoked;
    // every question the reply's messages named
    QList<int> questionIds;
};
Q_DECLARE_METATYPE(QuestionMessageBatch)

// Reads a reply of the chat poll and stores its messages, on the thread it
// lives on (not the GUI thread): a reply of many thousand messages costs the
// GUI nothing but the announcement.
class QuestionMessageReader : public QObject
{
    Q_OBJECT

public:
    explicit QuestionMessageReader(QObject *parent = nullptr);

    // The reply's messages in chat order (what the store keeps); false and
    // the failure's text when the reply is no successful answer.
    static bool parse(const QByteArray &body, QList<QuestionChatMsgItem> *messages, QString *error);

public slots:
    void read(int questionId, const QByteArray &body);

signals:
    void stored(int questionId, const QuestionMessageBatch &batch);
};
