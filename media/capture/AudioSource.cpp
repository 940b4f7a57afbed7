#include "AudioSource.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QCoreApplication>
#include <QtEndian>

AudioSource::AudioSource(QObject *parent)
    : QObject(parent)
    , m_format(toAudioFormat(m_params))
{
    qRegisterMetaType<AudioSource::DeviceError>();
    m_checkTimer.setInterval(CheckIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &AudioSource::onCheckTimeout);
}

AudioSource::~AudioSource()
{
    m_checkTimer.stop();
    // Qt's PulseAudio input runs an event loop while it is destroyed: never
    // here, where our owner may be half-destroyed already. The capture ends
    // now; the input object goes from the event loop.
    stopCapture();
}

void AudioSource::stop()
{
    m_checkTimer.stop();
    m_running = false;
    stopCapture();
}

QAudioFormat AudioSource::toAudioFormat(const AudioFormatParams &params)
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

bool AudioSource::hasInputDevice() const
{
    return !QAudioDeviceInfo::defaultInputDevice().isNull();
}

AudioFormatParams *AudioSource::format()
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull())
        return nullptr;
    if (!device.isFormatSupported(m_format)) {
        const QAudioFormat nearest = device.nearestFormat(m_format);
        m_params.channels = nearest.channelCount();
        m_params.sampleRate = nearest.sampleRate();
        m_params.sampleSize = nearest.sampleSize();
        m_params.byteOrder = nearest.byteOrder();
        m_params.sampleType = nearest.sampleType();
    }
    return &m_params;
}

void AudioSource::setFormat(const AudioFormatParams &params)
{
    m_params = params;
    m_format = toAudioFormat(m_params);
}

AudioSource::DeviceError AudioSource::start()
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull()) {
        m_checkTimer.start();
        return NoInputDevice;
    }
    if (!device.isFormatSupported(m_format)) {
        m_checkTimer.start();
        return FormatNotSupported;
    }
    stopCapture();
    m_noDataTicks = 0;
    m_deviceName = device.deviceName();
    m_running = true;

    m_input = new QAudioInput(device, m_format, this);
    m_input->setNotifyInterval(NotifyIntervalMs);
    m_device = m_input->start();
    // The capture is read when it has data. Qt's PulseAudio back end emits
    // notify() only from inside a read, and a read nested in it scrambles
    // the stream, so notify() is not used.
    if (m_device)
        connect(m_device, &QIODevice::readyRead, this, &AudioSource::onInputReady);
    m_checkTimer.start();
    return NoError;
}

void AudioSource::stopCapture()
{
    if (m_input) {
        m_input->disconnect(this);
        if (m_device)
            m_device->disconnect(this);
        m_input->stop();
        // Deleted from the event loop, never with this source (in our
        // destructor): the application holds it meanwhile, and deletes it
        // itself if no event loop runs any more.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            m_input->setParent(app);
            m_input->deleteLater();
        } else {
            delete m_input;
        }
    }
    m_input = nullptr;
    m_device = nullptr;
}

int AudioSource::peakLevel(const QByteArray &pcm, const AudioFormatParams &params)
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

void AudioSource::onInputReady()
{
    if (m_device) {
        const QByteArray bytes = m_device->readAll();
        if (!bytes.isEmpty()) {
            emit pcmDataVolumeLevel(peakLevel(bytes, m_params), uint(m_params.peakScale));
            emit pcmDataAvailable(bytes);
        }
    }
    m_noDataTicks = 0;
}

void AudioSource::onCheckTimeout()
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull()) {
        m_running = false;
        stopCapture();
        emit audioDeviceError(NoInputDevice);
        return;
    }
    if (m_input && device.deviceName() != m_deviceName) {
        // Reported once per change: the capture moves to the new default
        // device below, which remembers its name. Checked before the data
        // watch, so a capture that went silent with its device still follows
        // the new one.
        m_deviceName = device.deviceName();
        emit audioDeviceError(DeviceChanged);
        m_running = false;
        stopCapture();
    } else if (m_input) {
        if (m_noDataTicks >= 3000 / CheckIntervalMs) {
            emit audioDeviceError(NoData);
            return;
        }
        ++m_noDataTicks;
    } else if (device.deviceName() != m_deviceName) {
        m_deviceName = device.deviceName();
        emit audioDeviceError(DeviceChanged);
    }
    if (!m_running) {
        if (AudioFormatParams *params = format()) {
            setFormat(*params);
            start();
        }
    }
}
