#include "RecorderFormBase.h"

#include "AVEncoder.h"
#include "KvLog.h"
#include "WidgetImgSource.h"

// The recorder bar's sources: the microphone's chunks and the grabber's
// frames into the encoder, with the take's bounds (its start or resume, the
// limit, and after a stop the sound still on its way from before it).

void RecorderFormBase::endTail()
{
    stopSources();
    if (m_encoder)
        KV_TRACE("take ended after %lld ms recorded (%d s shown); the encoder still has %d frames and %d bytes of "
                "sound to write, %d frames dropped",
                m_clock.elapsedMs(), m_seconds, m_encoder->pendingFrames(), m_encoder->pendingPcmBytes(),
                m_encoder->droppedFrames());
}

void RecorderFormBase::markSoundEnd()
{
    // at the limit, the take ends where the limit fell on the recording clock
    const int limit = limitSecond();
    const qint64 overMs = limit < 0 ? 0 : qMax<qint64>(0, m_clock.elapsedMs() - qint64(limit) * 1000);
    m_soundUntilNs = AudioSource::clockNs() - overMs * 1000000;
    // the newest chunk already holds sound up to that moment
    if (m_lastReadAtNs >= m_soundUntilNs)
        m_soundUntilNs = 0;
}

void RecorderFormBase::onAudioSourceAdded(const QByteArray &pcm, qint64 readAtNs)
{
    if (!m_encoder)
        return;
    // Paused or stopped: the sound recorded before that moment still comes
    // in, up to the chunk read at it.
    const bool tail = m_soundUntilNs > 0 && (m_state == StatePaused || m_takingTail);
    if (m_state != StateRecording && !tail)
        return;
    // A capture held up on a busy machine reads what it gathered meanwhile
    // in one go, from before the start or the resume too: that part goes.
    const QByteArray taken = soundOutsidePauses(
        AudioSource::soundSince(pcm, readAtNs, m_soundSinceNs, m_pcmBytesPerSecond, m_pcmFrameBytes), readAtNs);
    if (tail) {
        // an unstamped chunk cannot tell when its sound was recorded
        const QByteArray before = readAtNs > 0 ? AudioSource::soundBefore(taken, readAtNs, m_soundUntilNs,
                                                                          m_pcmBytesPerSecond, m_pcmFrameBytes)
                                               : QByteArray();
        if (!before.isEmpty())
            m_encoder->addPcm(before);
        if (readAtNs > 0)
            m_lastReadAtNs = readAtNs;
        if (readAtNs <= 0 || readAtNs >= m_soundUntilNs) {
            m_soundUntilNs = 0;
            if (m_takingTail)
                endTail();
        }
        return;
    }
    if (taken.isEmpty())
        return;
    m_lastReadAtNs = readAtNs;
    dataCame();
    // Data that comes after the limit (its timer late on a busy machine)
    // ends the take first: the file holds the sound up to the limit and
    // nothing after it.
    const QByteArray sound = soundBeforeLimit(taken);
    if (!sound.isEmpty())
        m_encoder->addPcm(sound);
    if (sound.size() < taken.size())
        onClockTick();
}

void RecorderFormBase::onVideoSourceAdded(const QByteArray &frame)
{
    if (m_state != StateRecording || !m_encoder)
        return;
    dataCame();
    const int limit = limitSecond();
    if (limit >= 0 && m_clock.elapsedMs() >= qint64(limit) * 1000) {
        onClockTick();
        return;
    }
    m_encoder->addImage(frame);
}

QByteArray RecorderFormBase::soundOutsidePauses(const QByteArray &pcm, qint64 readAtNs)
{
    // an unstamped chunk cannot tell when its sound was recorded
    if (m_pausesOnTheirWay.isEmpty() || readAtNs <= 0)
        return pcm;
    QByteArray sound = pcm;
    // Oldest first: both parts are measured back from the chunk's end, which
    // cutting out an earlier pause does not move.
    for (const QPair<qint64, qint64> &pause : qAsConst(m_pausesOnTheirWay)) {
        sound = AudioSource::soundBefore(sound, readAtNs, pause.first, m_pcmBytesPerSecond, m_pcmFrameBytes)
                + AudioSource::soundSince(sound, readAtNs, pause.second, m_pcmBytesPerSecond, m_pcmFrameBytes);
    }
    // the chunks to come were all recorded after this one
    while (!m_pausesOnTheirWay.isEmpty() && m_pausesOnTheirWay.first().second <= readAtNs)
        m_pausesOnTheirWay.removeFirst();
    return sound;
}

QByteArray RecorderFormBase::soundBeforeLimit(const QByteArray &pcm) const
{
    const int limit = limitSecond();
    const qint64 over = limit < 0 ? 0 : m_clock.elapsedMs() - qint64(limit) * 1000;
    if (over <= 0)
        return pcm;
    // the chunk ends now: its last `over` ms were recorded after the limit
    const qint64 after = over * m_pcmBytesPerSecond / 1000;
    const qint64 keep = (pcm.size() - after) / m_pcmFrameBytes * m_pcmFrameBytes;
    return keep > 0 ? pcm.left(int(keep)) : QByteArray();
}
