#include "AudioSource.h"

#include "AudioCapture.h"

#include <QCoreApplication>
#include <QThread>

AudioSource::AudioSource(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<AudioSource::DeviceError>();
    qRegisterMetaType<AudioCaptureState>();

    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("kiv-audio"));
    m_thread = thread;
    m_capture = new AudioCapture(m_params);
    m_capture->moveToThread(thread);
    // the thread ends with its capture, and goes once it has ended
    connect(m_capture, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    // Connected by name, not by member pointer: the capture may still be
    // emitting on its thread while this source goes on the GUI thread, and
    // Qt 5 can then lose count of a member-pointer connection's slot object
    // (taken for a queued call and never given back), which leaks it. A
    // connection by name holds no such object.
    connect(m_capture, SIGNAL(chunkRead(QByteArray,int,uint,quint64,qint64)), this,
            SLOT(onChunk(QByteArray,int,uint,quint64,qint64)));
    connect(m_capture, SIGNAL(audioDeviceError(int)), this, SLOT(onCaptureError(int)));
    connect(m_capture, SIGNAL(stateChanged(AudioCaptureState)), this,
            SLOT(onCaptureState(AudioCaptureState)));
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AudioSource::endCapture);
    thread->start();
}

AudioSource::~AudioSource()
{
    // The capture stops and lets go of the device on its own thread, then
    // deletes itself; its thread ends and goes. Nothing waits here.
    if (m_capture)
        QMetaObject::invokeMethod(m_capture, &AudioCapture::finish, Qt::QueuedConnection);
    m_capture = nullptr;
}

void AudioSource::endCapture()
{
    if (!m_capture)
        return;
    QMetaObject::invokeMethod(m_capture, &AudioCapture::finish, Qt::QueuedConnection);
    m_capture = nullptr;
    m_running = false;
    if (QThread *thread = m_thread) {
        // the thread quits once its capture is gone
        if (thread->wait(10000))
            delete thread;
    }
}

template <typename Call>
bool AudioSource::ask(Call call) const
{
    if (!m_capture || !m_thread || !m_thread->isRunning())
        return false;
    return QMetaObject::invokeMethod(m_capture, call, Qt::BlockingQueuedConnection);
}

bool AudioSource::hasInputDevice() const
{
    bool has = false;
    AudioCapture *capture = m_capture;
    ask([&] { has = capture->hasInputDevice(); });
    return has;
}

AudioFormatParams *AudioSource::format()
{
    bool found = false;
    AudioFormatParams params;
    AudioCapture *capture = m_capture;
    ask([&] { found = capture->negotiateFormat(&params); });
    if (!found)
        return nullptr;
    m_params = params;
    return &m_params;
}

void AudioSource::setFormat(const AudioFormatParams &params)
{
    m_params = params;
    if (AudioCapture *capture = m_capture)
        QMetaObject::invokeMethod(capture, [capture, params] { capture->setFormat(params); }, Qt::QueuedConnection);
}

AudioSource::DeviceError AudioSource::start()
{
    int result = NoInputDevice;
    AudioCaptureState state;
    AudioCapture *capture = m_capture;
    if (!ask([&] {
            result = capture->start();
            state = capture->state();
        }))
        return NoInputDevice;
    onCaptureState(state);
    return DeviceError(result);
}

void AudioSource::open()
{
    if (m_capture)
        QMetaObject::invokeMethod(m_capture, &AudioCapture::open, Qt::QueuedConnection);
}

void AudioSource::stop()
{
    if (m_capture)
        QMetaObject::invokeMethod(m_capture, &AudioCapture::stop, Qt::QueuedConnection);
    m_running = false;
    m_firstWantedTake = m_take + 1;
}

void AudioSource::onCaptureState(const AudioCaptureState &state)
{
    if (state.serial < m_serial)
        return;
    m_serial = state.serial;
    m_take = state.take;
    m_running = state.running;
    m_deviceName = state.deviceName;
}

void AudioSource::onCaptureError(int error)
{
    emit audioDeviceError(DeviceError(error));
}

void AudioSource::onChunk(const QByteArray &pcm, int peak, uint scale, quint64 take, qint64 readAtNs)
{
    // A restart or a stop drops what was read before it, as when the
    // capture ran on the GUI thread: a chunk waiting in the queue while the
    // GUI thread was busy must not slip into the next take.
    if (take < m_take || take < m_firstWantedTake)
        return;
    emit pcmDataVolumeLevel(peak, scale);
    emit pcmDataAvailable(pcm, readAtNs);
}

int AudioSource::peakLevel(const QByteArray &pcm, const AudioFormatParams &params)
{
    return AudioCapture::peakLevel(pcm, params);
}

qint64 AudioSource::clockNs()
{
    return AudioCapture::clockNs();
}

QByteArray AudioSource::soundSince(const QByteArray &pcm, qint64 readAtNs, qint64 sinceNs, int bytesPerSecond,
                                   int frameBytes)
{
    if (readAtNs <= 0 || bytesPerSecond <= 0 || frameBytes <= 0)
        return pcm;
    if (readAtNs <= sinceNs)
        return QByteArray();
    const qint64 gapNs = readAtNs - sinceNs;
    // its whole seconds alone cover the chunk (and the product below stays
    // within range)
    if (gapNs / 1000000000 * bytesPerSecond >= pcm.size())
        return pcm;
    // whole bytes recorded from sinceNs on (rounded down), so the bytes
    // before it are rounded up, then up again to a whole frame
    const qint64 after = gapNs * bytesPerSecond / 1000000000;
    const qint64 before = pcm.size() - after;
    if (before <= 0)
        return pcm;
    const qint64 drop = (before + frameBytes - 1) / frameBytes * frameBytes;
    return drop >= pcm.size() ? QByteArray() : pcm.mid(int(drop));
}

QByteArray AudioSource::soundBefore(const QByteArray &pcm, qint64 readAtNs, qint64 untilNs, int bytesPerSecond,
                                    int frameBytes)
{
    if (readAtNs <= 0 || bytesPerSecond <= 0 || frameBytes <= 0 || readAtNs <= untilNs)
        return pcm;
    const qint64 gapNs = readAtNs - untilNs;
    // its whole seconds alone cover the chunk: all of it came after
    if (gapNs / 1000000000 * bytesPerSecond >= pcm.size())
        return QByteArray();
    // the bytes recorded after untilNs, rounded up, then the rest rounded
    // down to whole frames
    const qint64 after = (gapNs * bytesPerSecond + 999999999) / 1000000000;
    const qint64 keep = (pcm.size() - after) / frameBytes * frameBytes;
    return keep <= 0 ? QByteArray() : pcm.left(int(keep));
}
