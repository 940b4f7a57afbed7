#include "KivHeapTrim.h"

#include <QCoreApplication>
#include <QPointer>

#include <malloc.h>

KivHeapTrim *KivHeapTrim::instance()
{
    static QPointer<KivHeapTrim> trimmer;
    if (!trimmer)
        trimmer = new KivHeapTrim(QCoreApplication::instance());
    return trimmer;
}

KivHeapTrim::KivHeapTrim(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &KivHeapTrim::onTimeout);
    m_pool.setObjectName(QStringLiteral("kiv-heap-trim"));
    m_pool.setMaxThreadCount(1);
}

void KivHeapTrim::trimSoon(int delayMs)
{
    m_timer.start(delayMs);
}

void KivHeapTrim::onTimeout()
{
    if (m_running) {
        // freed while a trim ran: once more when it is over
        m_again = true;
        return;
    }
    m_running = true;
    // The pool waits for a running trim when the trimmer goes, so the
    // trimmer outlives the call below.
    m_pool.start([this] {
        malloc_trim(0);
        QMetaObject::invokeMethod(this, [this] {
            m_running = false;
            emit trimmed();
            if (m_again) {
                m_again = false;
                trimSoon(0);
            }
        }, Qt::QueuedConnection);
    });
}
