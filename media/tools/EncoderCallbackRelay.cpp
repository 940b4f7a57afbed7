#include "EncoderCallbackRelay.h"

#include "RecorderFormBase.h"

EncoderCallbackRelay *EncoderCallbackRelay::instance()
{
    static EncoderCallbackRelay *self = new EncoderCallbackRelay;
    return self;
}

void *EncoderCallbackRelay::attach(RecorderFormBase *recorder)
{
    QMutexLocker lock(&m_mutex);
    const quintptr token = m_nextToken++;
    m_recorders.insert(token, recorder);
    return reinterpret_cast<void *>(token);
}

void EncoderCallbackRelay::detach(void *token)
{
    QMutexLocker lock(&m_mutex);
    m_recorders.remove(reinterpret_cast<quintptr>(token));
}

void EncoderCallbackRelay::onError(int code, AVEncoder *encoder, const char *text, void *user)
{
    Q_UNUSED(code)
    Q_UNUSED(encoder)
    EncoderCallbackRelay *self = instance();
    QMutexLocker lock(&self->m_mutex);
    // The signal crosses to the recorder's thread queued; the recorder
    // cannot go away while the lock is held (it detaches first).
    if (RecorderFormBase *recorder = self->m_recorders.value(reinterpret_cast<quintptr>(user)))
        emit recorder->error(QString::fromUtf8(text));
}

void EncoderCallbackRelay::onProgress(int seconds, AVEncoder *encoder, void *user)
{
    Q_UNUSED(encoder)
    EncoderCallbackRelay *self = instance();
    QMutexLocker lock(&self->m_mutex);
    if (RecorderFormBase *recorder = self->m_recorders.value(reinterpret_cast<quintptr>(user)))
        emit recorder->progressUpdated(seconds);
}
