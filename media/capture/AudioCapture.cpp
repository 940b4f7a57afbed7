#include "AudioCapture.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QTimer>
#include <QtEndian>

#include <chrono>

AudioCapture::AudioCapture(const AudioFormatParams &params)
    : m_params(params)
    , m_format(toAudioFormat(params))
    , m_checkTimer(new QTimer(this))
{
    m_checkTimer->setInterval(CheckIntervalMs);
    connect(m_checkTimer, &QTimer::timeout, this, &AudioCapture::onCheckTimeout);
}

AudioCapture::~AudioCapture() = default;

QAudioFormat AudioCapture::toAudioFormat(const AudioFormatParams &params)
{
    QAudioFormat f;
    f.setCodec(QStringLiteral("audio/pcm"));
    f.setSampleRate(params.sampleRate);
    f.setSampleSize(params.sampleSize);
    f.setChannelCount(params.channels);
    f.setByteOrder(static_cast<QAudioFormat::Endian>(params.byteOrder));
    f.setSampleType(static_cast<QAudioFormat::SampleType>(params.sampleType));
    return f;
}

bool AudioCapture::hasInputDevice() const
{
    return !QAudioDeviceInfo::defaultInputDevice().isNull();
}

bool AudioCapture::negotiateFormat(AudioFormatParams *params)
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull())
        return false;
    if (!device.isFormatSupported(m_format)) {
        const QAudioFormat nearest = device.nearestFormat(m_format);
        m_params.channels = nearest.channelCount();
        m_params.sampleRate = nearest.sampleRate();
        m_params.sampleSize = nearest.sampleSize();
        m_params.byteOrder = nearest.byteOrder();
        m_params.sampleType = nearest.sampleType();
    }
    *params = m_params;
    return true;
}

void AudioCapture::setFormat(const AudioFormatParams &params)
{
    m_params = params;
    m_format = toAudioFormat(m_params);
}

void AudioCapture::open()
{
    AudioFormatParams params;
    if (negotiateFormat(&params))
        setFormat(params);
    start();
}

int AudioCapture::start()
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull()) {
        m_checkTimer->start();
        return NoInputDevice;
    }
    if (!device.isFormatSupported(m_format)) {
        m_checkTimer->start();
        return FormatNotSupported;
    }
    m_noDataTicks = 0;
    ++m_take;
    const bool flowing = m_lastSoundNs > 0 && clockNs() - m_lastSoundNs < FlowingNs;
    if (flowing && m_input && m_device && m_running && device.deviceName() == m_deviceName
        && m_input->format() == m_format && m_input->state() != QAudio::StoppedState) {
        // Already recording this device in this format: the new take goes
        // on with the stream that runs. A new stream would begin to give
        // sound only once the sound server has set it up (on a busy machine
        // a second or more), and the take would lose its first words.
        report();
        return NoError;
    }
    stopCapture();
    m_lastSoundNs = 0;
    m_deviceName = device.deviceName();

    m_input = new QAudioInput(device, m_format, this);
    m_input->setNotifyInterval(NotifyIntervalMs);
    m_device = m_input->start();
    // The capture is read when it has data. Qt's PulseAudio back end emits
    // notify() only from inside a read, and a read nested in it scrambles
    // the stream, so notify() is not used.
    if (m_device)
        connect(m_device, &QIODevice::readyRead, this, &AudioCapture::onInputReady);
    m_checkTimer->start();
    setRunning(true);
    return NoError;
}

void AudioCapture::stop()
{
    m_checkTimer->stop();
    stopCapture();
    setRunning(false);
}

void AudioCapture::finish()
{
    stop();
    deleteLater();
}

void AudioCapture::stopCapture()
{
    if (m_input) {
        m_input->disconnect(this);
        if (m_device)
            m_device->disconnect(this);
        m_input->stop();
        // Deleted from the audio thread's event loop, in a step of its own:
        // Qt's PulseAudio input runs an event loop while it goes, which must
        // not run inside a call of ours.
        m_input->setParent(nullptr);
        m_input->deleteLater();
    }
    m_input = nullptr;
    m_device = nullptr;
}

void AudioCapture::setRunning(bool running)
{
    m_running = running;
    report();
}

void AudioCapture::report()
{
    ++m_serial;
    emit stateChanged(state());
}

AudioCaptureState AudioCapture::state() const
{
    AudioCaptureState s;
    s.serial = m_serial;
    s.take = m_take;
    s.running = m_running;
    s.deviceName = m_deviceName;
    return s;
}

int AudioCapture::peakLevel(const QByteArray &pcm, const AudioFormatParams &params)
{
    const int step = params.sampleSize / 8;
    const int frameBytes = params.channels * step;
    if (step <= 0 || frameBytes <= 0)
        return 0;
    const int frames = pcm.size() / frameBytes;
    if (frames == 0)
        return 0;
    const uchar *data = reinterpret_cast<const uchar *>(pcm.constData());
    const int positions = frames * params.channels;
    int peak = 0;
    for (int i = 0; i < positions; ++i) {
        const int offset = i * step;
        if (offset + 2 > pcm.size())
            break;
        const int value = qAbs(int(qFromLittleEndian<qint16>(data + offset)));
        if (value > peak)
            peak = value;
    }
    return peak;
}

qint64 AudioCapture::clockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void AudioCapture::onInputReady()
{
    if (m_device) {
        const QByteArray bytes = m_device->readAll();
        const qint64 readAtNs = clockNs();
        if (!bytes.isEmpty()) {
            m_lastSoundNs = readAtNs;
            emit chunkRead(bytes, peakLevel(bytes, m_params), uint(m_params.peakScale), m_take, readAtNs);
        }
    }
    m_noDataTicks = 0;
}

void AudioCapture::onCheckTimeout()
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull()) {
        stopCapture();
        setRunning(false);
        emit audioDeviceError(NoInputDevice);
        return;
    }
    if (m_input && device.deviceName() != m_deviceName) {
        // Reported once per change: the capture moves to the new default
        // device below, which remembers its name. Checked before the data
        // watch, so a capture that went silent with its device still follows
        // the new one.
        // The new state goes out first: whoever hears of the change reads
        // the new device's name.
        m_deviceName = device.deviceName();
        stopCapture();
        setRunning(false);
        emit audioDeviceError(DeviceChanged);
    } else if (m_input) {
        if (m_noDataTicks >= 3000 / CheckIntervalMs) {
            emit audioDeviceError(NoData);
            return;
        }
        ++m_noDataTicks;
    } else if (device.deviceName() != m_deviceName) {
        m_deviceName = device.deviceName();
        report();
        emit audioDeviceError(DeviceChanged);
    }
    if (!m_running) {
        AudioFormatParams params;
        if (negotiateFormat(&params)) {
            setFormat(params);
            start();
        }
    }
}
