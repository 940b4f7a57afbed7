#pragma once

#include "QuestionChatMsgItem.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <QSqlQuery>
#include <QVariantList>

// The local store of every chat message the desk has received, in the table
// question_message of the program's database (the main thread's connection).
// The chat lists page through it; the new-message poll asks the server only
// for what is newer than the newest stored message. GUI thread only.
class QuestionMessageManager : public QObject
{
    Q_OBJECT

public:
    static QuestionMessageManager *instance();

    // Every listed message of the question (no reference or internal
    // messages), by id; returns the rows read.
    int loadMessages(int questionId, QList<QuestionChatMsgItem> *out);
    // The messages with the ids of a comma-joined list, by id; tokens that
    // are not integers are left out. Returns the rows read.
    int loadMessagesByIds(const QString &ids, QList<QuestionChatMsgItem> *out);
    // The newest stored msg_increase_id of the question; 0 when none.
    int maxMsgIncreaseId(int questionId);
    // The newest message of the talker type; a default record when none.
    QuestionChatMsgItem lastMessage(int questionId, int talkerType);
    // One page of the chat: anchor < 0 the newest |count| messages; else
    // count < 0 the |count| messages below the anchor, count > 0 from the
    // anchor on. out stays in ascending msg_increase_id order. View mode 2
    // also leaves out references and revocation notices. Returns the rows
    // read, skipped ones included.
    int loadPage(QList<QuestionChatMsgItem> *out, int questionId, int count, int anchor, int viewMode);
    // Stores a batch of one question in one transaction and announces it.
    // A batch that could not be stored is rolled back and not announced.
    void saveMessages(const QList<QuestionChatMsgItem> *messages);
    bool setStatus(int questionId, int msgIncreaseId, int status);

signals:
    // Valid only during the emission.
    void newMessages(const QList<QuestionChatMsgItem> *messages);
    void revokeMessages(int questionId, const QList<int> *msgIncreaseIds);

private:
    explicit QuestionMessageManager(QObject *parent = nullptr);

    bool isOpen() const;
    // The statement, prepared once, run with the values bound in order.
    // Finish it once read, so that it holds no lock on the file.
    QSqlQuery &run(const char *sql, const QVariantList &values);
    // Hands each row of a run query to take and finishes the query; returns
    // the rows read.
    template <class Take>
    int readRows(QSqlQuery &query, const Take &take);
    bool insert(QSqlQuery &statement, const QuestionChatMsgItem &message);

    QHash<const char *, QSqlQuery> m_statements;
    QSqlQuery m_unprepared; // what run() hands out when preparing failed
};
