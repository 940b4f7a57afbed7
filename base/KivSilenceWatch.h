#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

class QNetworkReply;

// Gives a reply up once nothing has moved for its limit: the reply then
// finishes as aborted and carries firedProperty. A byte that moves only
// notes the time (it comes many times a reply); the timer, when it comes
// due before the reply has been quiet long enough, waits out the rest.
class KivSilenceWatch : public QObject
{
public:
    static constexpr const char *firedProperty = "kivTimedOut";

    // The watch is a child of reply and goes with it.
    KivSilenceWatch(QNetworkReply *reply, int msec);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void moved() { m_quiet.start(); }

    QNetworkReply *m_reply;
    const int m_msec;
    QElapsedTimer m_quiet;
    QBasicTimer m_timer;
};
