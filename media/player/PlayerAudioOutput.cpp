/*
 * Buffers the host's PCM sound and pushes it into a QAudioOutput in whole four-byte frames as the
 * output has room. write() tries to open the device on its first call only; a failed open leaves
 * m_device null, so every later chunk is discarded. feed() runs after each write and then every 10
 * ms while bytes remain. reset() empties the buffer and restarts the output.
 */
#include "PlayerAudioOutput.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QDebug>
#include <QTimer>

namespace {
// One second of 16-bit stereo at 44100 Hz: 44100 * 2 channels * 2 bytes = 176400 bytes.
constexpr int kBytesPerSecond = 44100 * 2 * 2;
// The host sends at most a little ahead; what is held back is the output's
// delay (a sound server slow to open the stream on a busy machine). Sound is
// only dropped beyond this, when nothing plays it at all.
constexpr int kMaxBuffered = 10 * kBytesPerSecond;
}

PlayerAudioOutput::PlayerAudioOutput(QObject *parent)
    : QObject(parent)
{
}

PlayerAudioOutput::~PlayerAudioOutput()
{
    if (m_output)
        m_output->stop();
}

void PlayerAudioOutput::open()
{
    m_tried = true;
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull() || !device.isFormatSupported(format)) {
        qDebug() << "no audio output device: the player's sound is discarded";
        return;
    }
    m_output = new QAudioOutput(device, format, this);
    m_device = m_output->start();
    if (!m_device) {
        delete m_output;
        m_output = nullptr;
        return;
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &PlayerAudioOutput::feed);
}

void PlayerAudioOutput::write(const QByteArray &data)
{
    if (!m_tried)
        open();
    if (!m_device)
        return;
    m_buffer += data;
    // Drops the oldest bytes over the limit, rounded down to a multiple of 4 so the buffer still
    // starts on a stereo frame; 6 bytes over removes 4.
    if (m_buffer.size() > kMaxBuffered)
        m_buffer.remove(0, (m_buffer.size() - kMaxBuffered) / 4 * 4);
    feed();
}

void PlayerAudioOutput::feed()
{
    if (!m_device || !m_output)
        return;
    // Writes at most what the output can take, also in whole frames: 1002 free bytes with 5000
    // buffered writes 1000.
    const int room = qMin(m_output->bytesFree(), m_buffer.size()) / 4 * 4;
    if (room > 0) {
        const qint64 written = m_device->write(m_buffer.constData(), room);
        if (written > 0)
            m_buffer.remove(0, int(written));
    }
    // The timer runs only while bytes wait and restarts when more arrive.
    if (m_buffer.isEmpty())
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
}

void PlayerAudioOutput::reset()
{
    m_buffer.clear();
    if (m_output) {
        m_output->reset();
        // start() returns a new device, which replaces the old pointer.
        m_device = m_output->start();
    }
}
