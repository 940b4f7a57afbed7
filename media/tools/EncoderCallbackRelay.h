#ifndef ENCODERCALLBACKRELAY_H
#define ENCODERCALLBACKRELAY_H

#include <QHash>
#include <mutex>

class AVEncoder;
class RecorderFormBase;

// Carries the encoder's callbacks, which run on its worker thread, to the
// recorder that started the take. A recorder attaches once and gives the
// token as the callbacks' user pointer; the relay lives until exit, so a
// callback that arrives after the recorder detached (a take still draining
// while its form is deleted) finds nothing and does nothing.
class EncoderCallbackRelay
{
public:
    static EncoderCallbackRelay *instance();

    void *attach(RecorderFormBase *recorder);
    // After this returns no callback touches the recorder any more.
    void detach(void *token);

    // the callback handed to AVEncoder (a recorder's clock is its own, not
    // the encoder's progress)
    static void onError(int code, AVEncoder *encoder, const char *text, void *user);

private:
    EncoderCallbackRelay() = default;

    std::mutex m_mutex;
    QHash<quintptr, RecorderFormBase *> m_recorders;
    quintptr m_nextToken = 1;
};

#endif // ENCODERCALLBACKRELAY_H
