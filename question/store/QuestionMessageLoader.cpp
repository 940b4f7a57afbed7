/*
 * Fetches the messages of a question that are newer than the newest one already stored, and passes
 * the reply body to a reader that lives on a worker thread. Each request ends in onStored on the
 * GUI thread. load marks the question in m_inFlight. A second load for the same question while one
 * is running only sets m_again, and onStored then runs load once more.
 */
#include "QuestionMessageLoader.h"

#include "NetQuestionHelper.h"
#include "QuestionMessageManager.h"

#include <QDebug>
#include <QPointer>
#include <QThread>

QuestionMessageLoader::QuestionMessageLoader(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
{
    // The stored signal crosses threads as a queued connection, so QuestionMessageBatch must be a
    // registered metatype.
    qRegisterMetaType<QuestionMessageBatch>();
    // the store's main connection belongs to this (the GUI) thread
    QuestionMessageManager::instance();
    m_thread->setObjectName(QStringLiteral("QuestionMessages"));
    auto *reader = new QuestionMessageReader;
    reader->moveToThread(m_thread);
    // The destructor's quit and wait end the thread, and this deletes the reader on the worker
    // thread.
    connect(m_thread, &QThread::finished, reader, &QObject::deleteLater);
    connect(this, &QuestionMessageLoader::readReply, reader, &QuestionMessageReader::read);
    connect(reader, &QuestionMessageReader::stored, this, &QuestionMessageLoader::onStored);
    m_thread->start();
}

QuestionMessageLoader::~QuestionMessageLoader()
{
    m_thread->quit();
    m_thread->wait();
}

void QuestionMessageLoader::load(int questionId)
{
    if (questionId < 0)
        return;
    if (m_inFlight.contains(questionId)) {
        m_again.insert(questionId);
        return;
    }
    m_inFlight.insert(questionId);
    const int newest = QuestionMessageManager::instance()->maxMsgIncreaseId(questionId);
    // The reply can arrive after the loader is gone; the QPointer turns that case into a no-op.
    const QPointer<QuestionMessageLoader> self(this);
    NetQuestionHelper::instance()->loadNewMessages(questionId, newest,
                                                   [self, questionId](const QByteArray &body, const QString &error) {
        if (!self)
            return;
        // An empty body means the request failed, so the reader is skipped and the error is
        // finished here.
        if (body.isEmpty()) {
            QuestionMessageBatch failed;
            failed.error = error;
            self->onStored(questionId, failed);
            return;
        }
        // Queued to the reader's thread, where QuestionMessageReader::read parses and stores the
        // body.
        emit self->readReply(questionId, body);
    });
}

void QuestionMessageLoader::onStored(int questionId, const QuestionMessageBatch &batch)
{
    m_inFlight.remove(questionId);
    if (batch.ok) {
        if (!batch.messages.isEmpty())
            QuestionMessageManager::instance()->announce(batch.messages, batch.revoked);
        emit loaded(questionId, batch.questionIds, batch.messages.size());
    } else {
        qDebug() << "new messages of question" << questionId << "not loaded:" << batch.error;
        emit failed(questionId, batch.error);
    }
    // A load that was asked for meanwhile now starts from the new maximum msg_increase_id, which
    // includes the batch just stored.
    if (m_again.remove(questionId))
        load(questionId);
}
