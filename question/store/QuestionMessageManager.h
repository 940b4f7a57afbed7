#pragma once

#include "QuestionChatMsgItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThreadStorage>
#include <QVariantList>

#include <memory>

// The local store of every chat message the desk has received, in the table
// question_message of the program's database. The chat lists page through
// it; the new-message poll asks the server only for what is newer than the
// newest stored message.
//
// Reads and storeMessages() may run on any thread: each thread uses a
// connection of its own to the database file (the GUI thread the program's
// main one), as the log store does. The signals, and so saveMessages() and
// announce(), belong to the GUI thread. The first instance() call is to be
// made on the GUI thread.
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
    // read, skipped ones included. maxChars > 0: each text is read only up
    // to that many characters (for showing; the store keeps it whole).
    int loadPage(QList<QuestionChatMsgItem> *out, int questionId, int count, int anchor, int viewMode,
                 int maxChars = 0);
    // Stores a batch of one question (the first message's; messages of
    // another question are left out) in one transaction, on the calling
    // thread, and announces nothing. revoked receives the msg_increase_ids
    // that the batch's revocation notices took back. False when the batch
    // could not be stored: then nothing of it is kept.
    bool storeMessages(const QList<QuestionChatMsgItem> &messages, QList<int> *revoked);
    // GUI thread: stores a batch and announces it. A batch that could not be
    // stored is not announced.
    void saveMessages(const QList<QuestionChatMsgItem> *messages);
    // GUI thread: announces a batch that storeMessages() stored on another
    // thread, with the numbers it revoked.
    void announce(const QList<QuestionChatMsgItem> &messages, const QList<int> &revoked);
    bool setStatus(int questionId, int msgIncreaseId, int status);

signals:
    // Valid only during the emission.
    void newMessages(const QList<QuestionChatMsgItem> *messages);
    void revokeMessages(int questionId, const QList<int> *msgIncreaseIds);

private:
    // One thread's connection and its prepared statements.
    struct Connection
    {
        QString name; // empty: the program's main connection
        QSqlDatabase db;
        QHash<const char *, QSqlQuery> statements;
        // what run() hands out when preparing failed (made only then: a
        // query made without a connection would look for the GUI thread's)
        std::unique_ptr<QSqlQuery> unprepared;
        ~Connection();
    };

    explicit QuestionMessageManager(QObject *parent = nullptr);

    // Opens the GUI thread's connection and makes the table (once).
    void openMain();
    Connection &connection();
    bool isOpen();
    // The statement, prepared once per thread.
    QSqlQuery &prepared(const char *sql);
    // The same, run with the values bound in
    // order. Finish it once read, so that it holds no lock on the file.
    QSqlQuery &run(const char *sql, const QVariantList &values);
    // Hands each row of a run query to take and finishes the query; returns
    // the rows read.
    template <class Take>
    int readRows(QSqlQuery &query, const Take &take);
    bool insert(QSqlQuery &statement, const QuestionChatMsgItem &message);

    QString m_path;
    Connection m_main; // the GUI thread's
    bool m_mainOpened = false;
    QThreadStorage<Connection *> m_others;
};
