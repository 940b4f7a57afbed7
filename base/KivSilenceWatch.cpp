/*
 * Aborts a reply after msec without download or upload progress: progress only restarts m_quiet,
 * and a timer that fires early is re-armed for the rest, so a 30000 ms limit with the last byte
 * 20000 ms ago waits 10000 ms more.
 */
#include "KivSilenceWatch.h"

#include <QNetworkReply>
#include <QTimerEvent>

KivSilenceWatch::KivSilenceWatch(QNetworkReply *reply, int msec)
    : QObject(reply)
    , m_reply(reply)
    , m_msec(msec)
{
    m_quiet.start();
    m_timer.start(msec, this);
    // every byte that moves starts the wait afresh
    connect(reply, &QNetworkReply::downloadProgress, this, &KivSilenceWatch::moved);
    connect(reply, &QNetworkReply::uploadProgress, this, &KivSilenceWatch::moved);
}

void KivSilenceWatch::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    const qint64 left = m_msec - m_quiet.elapsed();
    if (left > 0) {
        m_timer.start(int(left), this);
        return;
    }
    m_timer.stop();
    // Set before abort(), because a reply may emit finished from inside abort().
    m_reply->setProperty(firedProperty, true);
    m_reply->abort();
}
