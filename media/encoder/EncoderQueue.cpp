/*
 * Implements the queue's two clocks. addPcm moves the sound clock on by the bytes offered and
 * notes when sound came. addFrame gives each frame its slot, jumping to the sound's slot once
 * frames have lagged long enough. The take functions hand data to the worker in arrival order.
 * Dropping frames or PCM resets that side's clock along with the lag tracking.
 */
#include "EncoderQueue.h"

#include "KvLog.h"

#include <QElapsedTimer>

qint64 EncoderQueue::nowMs()
{
    // Started on the first call and shared by every queue, so all times count from that first use.
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.elapsed();
}

void EncoderQueue::addPcm(const QByteArray &pcm)
{
    m_pcm.append(pcm);
    m_pcmOffered += pcm.size();
    const qint64 now = nowMs();
    m_lastPcmMs.store(now);
    qint64 none = -1;
    // Replaces only -1, so the first PCM after a frame or a reset marks the start and later PCM
    // keeps it.
    m_soundOnlySinceMs.compare_exchange_strong(none, now);
}

bool EncoderQueue::addFrame(const QByteArray &frame, const Pacing &pacing, int maxWaiting, qint64 &index)
{
    m_soundOnlySinceMs.store(-1);
    // Frames that keep coming fewer than the frame rate would leave the
    // picture ever further behind the sound: once they have lagged for a
    // while, the next one takes its place at the sound's time. (The first
    // frame opens the picture at the start, as before.)
    const int fps = pacing.fps;
    if (fps > 0 && pacing.pcmBytesPerSecond > 0 && m_offered > 0) {
        // Example: fps 25 with 176400 bytes a second (44100 Hz, 2 channels, 16 bit); 352800 bytes
        // offered gives slot 50, and with stallSeconds 0.5 a lag of up to 12 slots still counts as
        // in step.
        const qint64 soundSlot = m_pcmOffered * fps / pacing.pcmBytesPerSecond;
        const qint64 now = nowMs();
        if (soundSlot - m_offered <= qint64(pacing.stallSeconds * fps)) {
            m_lagSinceMs = -1;
        } else if (m_lagSinceMs < 0) {
            m_lagSinceMs = now;
        } else if (now - m_lagSinceMs >= pacing.lagMs) {
            if (!m_catchUpLogged) {
                m_catchUpLogged = true;
                KV_WARN("frames come slower than %d a second: the picture moves on from slot %lld to %lld",
                        fps, m_offered, soundSlot);
            }
            // Only reached when soundSlot is past m_offered, so the clock only moves forward.
            m_offered = soundSlot;
            m_lagSinceMs = -1;
        }
    }
    // The slot is taken before the full check, so a refused frame still moves the clock on.
    index = m_offered++;
    if (m_frames.size() >= maxWaiting)
        return false;
    m_frames.append(qMakePair(index, frame));
    return true;
}

QByteArray EncoderQueue::takePcm(int bytes)
{
    QByteArray chunk;
    // Fewer bytes than asked stay queued until enough arrive.
    if (m_pcm.size() >= bytes) {
        chunk = m_pcm.left(bytes);
        m_pcm.remove(0, bytes);
    }
    return chunk;
}

QByteArray EncoderQueue::takeFrame(int frameBytes, qint64 &index, int &wrongSize)
{
    QByteArray image;
    // If every waiting frame has the wrong size, the result is empty, but index and wrongSize hold
    // the last one examined.
    while (!m_frames.isEmpty() && image.isEmpty()) {
        index = m_frames.first().first;
        image = m_frames.takeFirst().second;
        if (image.size() != frameBytes) {
            wrongSize = image.size();
            image.clear();
        }
    }
    return image;
}

void EncoderQueue::dropFrames()
{
    m_frames.clear();
    m_offered = 0;
    // Cleared so a timer from the old clock cannot trigger a jump on the new one.
    m_lagSinceMs = -1;
    m_catchUpLogged = false;
}

void EncoderQueue::dropPcm()
{
    m_pcm.clear();
    m_pcmOffered = 0;
    m_lagSinceMs = -1;
    m_soundOnlySinceMs.store(-1);
}
