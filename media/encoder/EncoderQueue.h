#ifndef ENCODERQUEUE_H
#define ENCODERQUEUE_H

#include <QByteArray>
#include <QList>
#include <QPair>

#include <atomic>

// What waits for AVEncoder's worker: the microphone's PCM, and the frames
// with their places on the frame clock. It keeps the two clocks in step as
// data comes: the PCM offered is the sound's clock; a frame takes the next
// slot of the frame clock, or, when the frames have lagged the sound for a
// while, the slot at the sound's time.
//
// Not locked itself: its owner holds one mutex over it together with the
// settings the data is checked against. Only the two times it reports
// (lastPcmMs, soundOnlySinceMs) may be read without that mutex.
class EncoderQueue
{
public:
    // the time the queue works on: monotonic milliseconds
    static qint64 nowMs();

    // How the frame clock follows the sound: frames that have lagged the
    // sound by more than stallSeconds for lagMs move on to the sound's time.
    struct Pacing
    {
        int fps = 0;
        // the sound's clock, 0 when the take has none
        int pcmBytesPerSecond = 0;
        double stallSeconds = 0;
        qint64 lagMs = 0;
    };

    void addPcm(const QByteArray &pcm);
    // Gives the frame its slot on the frame clock (index) and queues it;
    // false when maxWaiting frames wait already (the frame keeps its slot,
    // the frame before it stays on screen longer).
    bool addFrame(const QByteArray &frame, const Pacing &pacing, int maxWaiting, qint64 &index);

    // the first bytes of PCM when that many wait, else empty
    QByteArray takePcm(int bytes);
    // The first waiting frame of frameBytes with its slot; frames of
    // another size before it are dropped (wrongSize: the last such size,
    // for the log). Empty when none waits.
    QByteArray takeFrame(int frameBytes, qint64 &index, int &wrongSize);

    int frameCount() const { return m_frames.size(); }
    int pcmBytes() const { return m_pcm.size(); }

    // empty the frames or the PCM, with their clocks
    void dropFrames();
    void dropPcm();

    // when the latest PCM came (set to now when a take begins)
    qint64 lastPcmMs() const { return m_lastPcmMs.load(); }
    void setLastPcmMs(qint64 ms) { m_lastPcmMs.store(ms); }
    // since when sound has come without a frame; -1 a frame came last
    qint64 soundOnlySinceMs() const { return m_soundOnlySinceMs.load(); }

private:
    QByteArray m_pcm;
    // waiting frames with their place on the frame clock
    QList<QPair<qint64, QByteArray>> m_frames;
    // frames offered since the queue was last emptied, dropped ones
    // included, and slots skipped to keep up with the sound
    qint64 m_offered = 0;
    // PCM bytes offered since the queue was last emptied: the sound's clock
    qint64 m_pcmOffered = 0;
    // since when (monotonic ms) the frames have lagged the sound; -1 not
    qint64 m_lagSinceMs = -1;
    bool m_catchUpLogged = false;
    std::atomic<qint64> m_soundOnlySinceMs { -1 };
    std::atomic<qint64> m_lastPcmMs { 0 };
};

#endif // ENCODERQUEUE_H
