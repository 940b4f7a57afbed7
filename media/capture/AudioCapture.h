#ifndef AUDIOCAPTURE_H
#define AUDIOCAPTURE_H

#include "AudioFormatParams.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

class QAudioInput;
class QIODevice;
class QTimer;

// What the microphone's capture last knew of itself, handed to the GUI
// thread's AudioSource. `serial` grows with every report, so an older report
// that arrives late never overwrites a newer one.
struct AudioCaptureState
{
    quint64 serial = 0;
    // the capture's start it tells of: every start() begins a new take, and
    // the chunks of an earlier one are no longer wanted
    quint64 take = 0;
    bool running = false;
    QString deviceName;
};
Q_DECLARE_METATYPE(AudioCaptureState)

// The microphone's capture itself, on the audio thread of its AudioSource:
// the device lookup, Qt's audio input and its reads (every readyRead) with
// the peak level of each chunk, and a 500 ms check that watches the default
// input device and restarts the capture when it comes (back) or changes.
// Every call into it comes from its own thread (queued, or blocking from the
// GUI thread for the few questions that need an answer); it reports by
// signals, which reach the GUI thread queued.
class AudioCapture : public QObject
{
    Q_OBJECT
public:
    // DeviceError of AudioSource, as an int (the capture does not know its front)
    enum Result { NoError = 0, NoInputDevice = 1, DeviceChanged = 2, NoData = 3, FormatNotSupported = 4 };

    static constexpr int CheckIntervalMs = 500;
    static constexpr int NotifyIntervalMs = 20;
    static constexpr qint64 FlowingNs = 1000000000;

    explicit AudioCapture(const AudioFormatParams &params);
    ~AudioCapture() override;

    bool hasInputDevice() const;
    // the kept format, first overwritten with the device's nearest format
    // when the device cannot record the kept one; false without a device
    bool negotiateFormat(AudioFormatParams *params);
    void setFormat(const AudioFormatParams &params);
    // Begins a new take: the chunks read from now on carry it. A capture
    // that runs on the default device in the kept format and gave sound
    // within FlowingNs goes on; else the input is (re)opened.
    int start();
    // the device's format taken and the capture started, as one step
    void open();
    void stop();
    // Ends the capture and lets go of the device, then the capture deletes
    // itself (its thread ends with it).
    void finish();

    AudioCaptureState state() const;

    // Peak of the 16-bit samples of a chunk; 0 when it holds no whole frame.
    static int peakLevel(const QByteArray &pcm, const AudioFormatParams &params);
    // The monotonic clock that chunks are stamped with, in nanoseconds.
    static qint64 clockNs();

signals:
    // a chunk of the capture's take, with its peak level of `scale`, and
    // when it was read (clockNs()): its sound ends then
    void chunkRead(const QByteArray &pcm, int peak, uint scale, quint64 take, qint64 readAtNs);
    void audioDeviceError(int error);
    void stateChanged(const AudioCaptureState &state);

private:
    void onInputReady();
    void onCheckTimeout();
    void stopCapture();
    void setRunning(bool running);
    void report();
    static QAudioFormat toAudioFormat(const AudioFormatParams &params);

    AudioFormatParams m_params;
    QAudioFormat m_format;
    QPointer<QAudioInput> m_input;
    QPointer<QIODevice> m_device;
    int m_noDataTicks = 0;
    // when the last sound was read (clockNs()); 0 none since the input opened
    qint64 m_lastSoundNs = 0;
    QString m_deviceName;
    bool m_running = false;
    quint64 m_serial = 0;
    quint64 m_take = 0;
    QTimer *m_checkTimer;
};

#endif // AUDIOCAPTURE_H
