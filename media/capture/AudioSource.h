#ifndef AUDIOSOURCE_H
#define AUDIOSOURCE_H

#include "AudioFormatParams.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class AudioCapture;
struct AudioCaptureState;
#include <QThread>

// PCM from the default microphone, for the GUI thread. The capture itself
// (AudioCapture: the device lookup, Qt's audio input and its reads, the
// device watch) runs on a thread of its own, "kiv-audio", and its chunks,
// levels and errors come here by queued signals: reading the microphone and
// waiting for the sound server never hold up the window. The capture reports
// the peak level of each chunk and hands the bytes on; a 500 ms check
// watches the default input device and restarts the capture when it comes
// (back) or changes, so a lost microphone resumes by itself.
//
// open() and stop() only ask; hasInputDevice(), format() and start() wait for
// the capture's answer. When the source goes, its capture is asked to stop
// and let go of the device, deletes itself on its thread, and the thread
// ends and is deleted; nothing waits in the destructor. When the program
// quits (QCoreApplication::aboutToQuit, before the event loop ends) every
// capture still running is ended and its thread waited for.
class AudioSource : public QObject
{
    Q_OBJECT
public:
    enum DeviceError {
        NoError = 0,
        NoInputDevice = 1,
        DeviceChanged = 2,
        NoData = 3,
        FormatNotSupported = 4,
    };
    Q_ENUM(DeviceError)

    static constexpr int CheckIntervalMs = 500;
    static constexpr int NotifyIntervalMs = 20;

    explicit AudioSource(QObject *parent = nullptr);
    ~AudioSource() override;

    bool hasInputDevice() const;
    // the kept format, first overwritten with the device's nearest format
    // when the device cannot record the kept one; null without a device
    AudioFormatParams *format();
    void setFormat(const AudioFormatParams &params);
    DeviceError start();
    // Takes the device's format and starts the capture, without waiting:
    // isRunning() and the signals tell when it runs (or the device error).
    void open();
    // Ends the capture and the device watch until the next start() or open().
    void stop();

    bool isRunning() const { return m_running; }
    QString deviceName() const { return m_deviceName; }
    // the capture's thread ("kiv-audio"); null once it has ended
    QThread *captureThread() const { return m_thread; }

    // Peak of the 16-bit samples of a chunk; 0 when it holds no whole frame.
    static int peakLevel(const QByteArray &pcm, const AudioFormatParams &params);
    // The monotonic clock that chunks are stamped with, in nanoseconds.
    static qint64 clockNs();
    // The part of a chunk recorded from sinceNs on. The chunk was read at
    // readAtNs, so its sound covers the pcm.size() / bytesPerSecond before
    // it; what came before sinceNs is cut off at a whole frame of frameBytes
    // (the frame that straddles sinceNs goes with it). An unstamped chunk
    // (readAtNs <= 0) or one without a known rate is kept whole.
    static QByteArray soundSince(const QByteArray &pcm, qint64 readAtNs, qint64 sinceNs, int bytesPerSecond,
                                 int frameBytes);
    // The part of a chunk read at readAtNs that was recorded before untilNs
    // (a stop or a pause): whole frames of frameBytes from its start, the
    // frame that straddles untilNs left out. A chunk read by untilNs is kept
    // whole; an unstamped one or one without a known rate too.
    static QByteArray soundBefore(const QByteArray &pcm, qint64 readAtNs, qint64 untilNs, int bytesPerSecond,
                                  int frameBytes);

signals:
    // a chunk of the microphone's sound, read at readAtNs (clockNs()), when
    // its sound ends: a capture held up on a busy machine reads all it
    // gathered meanwhile as one chunk
    void pcmDataAvailable(const QByteArray &pcm, qint64 readAtNs);
    void audioDeviceError(AudioSource::DeviceError error);
    void pcmDataVolumeLevel(int peak, uint scale);

private slots:
    void onCaptureState(const AudioCaptureState &state);
    void onCaptureError(int error);
    // handed on unless it belongs to a take that was restarted or stopped
    // since: those chunks may still wait in the GUI thread's queue
    void onChunk(const QByteArray &pcm, int peak, uint scale, quint64 take, qint64 readAtNs);

private:
    // Ends the capture and waits for its thread (the program quits).
    void endCapture();
    // Runs call on the capture's thread and waits for it; false once the
    // capture has ended.
    template <typename Call>
    bool ask(Call call) const;

    AudioFormatParams m_params;
    AudioCapture *m_capture = nullptr;
    QPointer<QThread> m_thread;
    quint64 m_serial = 0;
    // the newest take the capture told of, and the first one still wanted
    quint64 m_take = 0;
    quint64 m_firstWantedTake = 0;
    QString m_deviceName;
    bool m_running = false;
};

Q_DECLARE_METATYPE(AudioSource::DeviceError)

#endif // AUDIOSOURCE_H
