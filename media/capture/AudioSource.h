#ifndef AUDIOSOURCE_H
#define AUDIOSOURCE_H

#include "AudioFormatParams.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAudioInput;
class QIODevice;

// PCM from the default microphone. Reads the capture every 20 ms, reports the
// peak level of each chunk and hands the bytes on; a 500 ms check watches the
// default input device and restarts the capture when it comes (back) or
// changes, so a lost microphone resumes by itself.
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
    // Ends the capture and the device watch until the next start(). The
    // capture's input object is deleted from the event loop, here as when
    // the source is destroyed: Qt's PulseAudio input runs an event loop
    // while it goes, which must never run inside a destructor.
    void stop();

    bool isRunning() const { return m_running; }
    QString deviceName() const { return m_deviceName; }

    // Peak of the 16-bit samples of a chunk; 0 when it holds no whole frame.
    static int peakLevel(const QByteArray &pcm, const AudioFormatParams &params);

signals:
    void pcmDataAvailable(const QByteArray &pcm);
    void audioDeviceError(AudioSource::DeviceError error);
    void pcmDataVolumeLevel(int peak, uint scale);

public slots:
    void onCheckTimeout();

private slots:
    void onInputReady();

private:
    void stopCapture();
    static QAudioFormat toAudioFormat(const AudioFormatParams &params);

    AudioFormatParams m_params;
    QAudioFormat m_format;
    QPointer<QAudioInput> m_input;
    QPointer<QIODevice> m_device;
    int m_noDataTicks = 0;
    QString m_deviceName;
    bool m_running = false;
    QTimer m_checkTimer;
};

Q_DECLARE_METATYPE(AudioSource::DeviceError)

#endif // AUDIOSOURCE_H
