#pragma once

#include "QuestionMessageReader.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QThread;

// Brings a question's new chat messages into the local store: asks the
// server for what is newer than the newest stored message, has the reply
// read and stored on a thread of its own ("QuestionMessages"), and then
// announces the batch through the store on the GUI thread.
//
// At most one request per question is in flight: a load asked for while one
// runs is made once that one is done, from the newest message it stored.
class QuestionMessageLoader : public QObject
{
    Q_OBJECT

public:
    explicit QuestionMessageLoader(QObject *parent = nullptr);
    // Lets a store that is under way finish, then ends the thread.
    ~QuestionMessageLoader() override;

    void load(int questionId);
    bool isLoading(int questionId) const { return m_inFlight.contains(questionId); }

signals:
    // The batch was stored and announced; questionIds: every question its
    // messages named.
    void loaded(int questionId, const QList<int> &questionIds, int count);
    void failed(int questionId, const QString &error);
    // to the reader's thread
    void readReply(int questionId, const QByteArray &body);

private slots:
    void onStored(int questionId, const QuestionMessageBatch &batch);

private:
    QThread *m_thread;
    QSet<int> m_inFlight;
    QSet<int> m_again;
};
