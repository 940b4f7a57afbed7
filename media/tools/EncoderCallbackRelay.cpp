#include "EncoderCallbackRelay.h"

#include "AVEncoder.h"
#include "RecorderFormBase.h"

#include <cstring>

namespace {

// An error code of FFmpeg that carries the system's errno (a full disk, no
// permission) rather than one of FFmpeg's own tags.
bool isSystemError(int code)
{
    return code < 0 && code > -4096;
}

} // namespace

EncoderCallbackRelay *EncoderCallbackRelay::instance()
{
    static EncoderCallbackRelay *self = new EncoderCallbackRelay;
    return self;
}

void *EncoderCallbackRelay::attach(RecorderFormBase *recorder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const quintptr token = m_nextToken++;
    m_recorders.insert(token, recorder);
    return reinterpret_cast<void *>(token);
}

void EncoderCallbackRelay::detach(void *token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recorders.remove(reinterpret_cast<quintptr>(token));
}

void EncoderCallbackRelay::onError(int code, AVEncoder *encoder, const char *text, void *user)
{
    Q_UNUSED(encoder)
    const bool midTake = text && std::strcmp(text, AVEncoder::WriteFailedText) == 0;
    const bool writing = midTake || (text && std::strcmp(text, AVEncoder::HeaderFailedText) == 0)
                         || (text && std::strcmp(text, AVEncoder::TrailerFailedText) == 0);
    EncoderCallbackRelay *self = instance();
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // The signal crosses to the recorder's thread queued; the recorder
    // cannot go away while the lock is held (it detaches first).
    RecorderFormBase *recorder = self->m_recorders.value(reinterpret_cast<quintptr>(user));
    if (!recorder)
        return;
    // A file that cannot be written is told as such, with its reason; a
    // failure at the start has written nothing, one later keeps what was.
    if (writing && (midTake || isSystemError(code))) {
        const bool atStart = std::strcmp(text, AVEncoder::HeaderFailedText) == 0;
        emit recorder->writeFailed(RecorderFormBase::writeFailureText(code), !atStart);
        return;
    }
    emit recorder->error(QString::fromUtf8(text ? text : ""));
}
