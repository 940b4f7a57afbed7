#pragma once

#include <QObject>
#include <QThread>

#include <functional>

class Worker;

// Entry point of the log store: owns the log thread and its Worker.
class LogDatabaseManager : public QObject
{
    Q_OBJECT

public:
    // The first call creates the store and starts the log thread.
    static LogDatabaseManager *instance();
    ~LogDatabaseManager() override;

    void enqueue(const QString &text, int type);
    // A record whose text is made on the log thread when it is stored, off
    // the caller's thread (make must use only what it holds).
    void enqueue(std::function<QString()> make, int type);
    // Time between upload cycles (3000 ms unless changed).
    void setUploadInterval(int ms);
    // How long a batch may keep failing before it is dropped (a day).
    void setGiveUpAfter(qint64 ms);
    // Ends the log thread after storing what is queued; later records are
    // dropped. Runs by itself when the application object goes.
    void stop();
    // The log thread: the log uploader (NetLogHelper) lives and is used there.
    QThread *logThread() { return &m_thread; }

private:
    LogDatabaseManager();

    QThread m_thread;
    Worker *m_worker;
};
