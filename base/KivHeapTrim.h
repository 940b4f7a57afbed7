#ifndef KIVHEAPTRIM_H
#define KIVHEAPTRIM_H

#include <QObject>
#include <QThreadPool>
#include <QTimer>

// Gives the memory the C library holds free back to the system. The heap
// keeps the pages it frees for later use, so after a burst of freeing (a
// page put to rest, its views gone) they stay counted as the program's own
// until it needs them again. trimSoon() gathers the calls of a moment into
// one trim, which runs off the main thread.
class KivHeapTrim : public QObject
{
    Q_OBJECT

public:
    // the program's one trimmer (main thread)
    static KivHeapTrim *instance();

    // Trims after delayMs of quiet, once for all the calls made meanwhile.
    void trimSoon(int delayMs = kDelayMs);
    static constexpr int kDelayMs = 2000;

signals:
    // a trim has ended
    void trimmed();

private:
    explicit KivHeapTrim(QObject *parent);
    void onTimeout();

    QTimer m_timer;
    QThreadPool m_pool;
    bool m_running = false;
    bool m_again = false;
};

#endif // KIVHEAPTRIM_H
