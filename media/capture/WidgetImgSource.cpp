#include "WidgetImgSource.h"

#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QTimerEvent>
#include <QWidget>

WidgetImgSource::WidgetImgSource(QObject *parent, QWidget *target)
    : QObject(parent)
    , m_target(target)
{
}

WidgetImgSource::~WidgetImgSource()
{
    m_timer.stop();
}

void WidgetImgSource::setFormat(const ImageFormatParams &params)
{
    m_params = params;
    if (m_state == New || m_state == Stopped)
        m_state = Configured;
}

ImageFormatParams *WidgetImgSource::format()
{
    if (!m_target)
        return nullptr;
    m_params.width = m_target->width();
    m_params.height = m_target->height();
    return &m_params;
}

void WidgetImgSource::onWidgetChanged(QWidget *widget)
{
    if (widget)
        m_target = widget;
}

bool WidgetImgSource::start()
{
    if ((m_state != Configured && m_state != Stopped) || !m_target || m_params.fps <= 0)
        return false;
    m_frameIndex = 1;
    m_repeated = 0;
    m_period = 1000 / m_params.fps;
    m_interval = (m_period / 10) * 2;
    m_elapsed.restart();
    m_timer.start(m_interval, Qt::PreciseTimer, this);
    m_state = Running;
    return true;
}

void WidgetImgSource::stop()
{
    m_timer.stop();
    m_state = Stopped;
}

void WidgetImgSource::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Frame k is due k / fps seconds after the start, exactly: with the
    // whole-millisecond period the count would run ahead of the encoder's
    // frame clock (66 ms at 15 fps, one frame too many every 6.6 s).
    const qint64 due = qint64(1000) * m_frameIndex / m_params.fps - m_elapsed.elapsed();
    if (due > 5)
        return;
    const QByteArray frame = grab();
    ++m_frameIndex;
    // Frames due by now that were not grabbed: a few are grabbed one per
    // tick, more get this frame again, so the count keeps to the clock.
    const qint64 dueFrames = m_elapsed.elapsed() * m_params.fps / 1000;
    if (frame.isEmpty() || dueFrames - (m_frameIndex - 1) <= MaxLateFrames)
        return;
    while (m_frameIndex <= dueFrames && m_state == Running) {
        ++m_frameIndex;
        ++m_repeated;
        emit imageAvailable(frame);
    }
}

QByteArray WidgetImgSource::grab()
{
    if (!m_target)
        return QByteArray();
    const QByteArray frame = grabFrame(m_target, static_cast<QImage::Format>(m_params.format));
    emit imageAvailable(frame);
    return frame;
}

QByteArray WidgetImgSource::grabFrame(QWidget *widget, QImage::Format format)
{
    QPixmap pixmap = widget->grab();
    const QPixmap cursor = widget->cursor().pixmap();
    if (!cursor.isNull()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(widget->mapFromGlobal(QCursor::pos()), cursor);
    }
    QImage image = pixmap.toImage();
    // the encoder expects frames of the widget's size in logical pixels
    if (image.size() != widget->size())
        image = image.scaled(widget->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(format);
    const int rowBytes = image.width() * image.depth() / 8;
    if (rowBytes == image.bytesPerLine())
        return QByteArray(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
    // RGB888 rows are padded to four bytes: hand out packed rows
    QByteArray frame(rowBytes * image.height(), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y)
        memcpy(frame.data() + y * rowBytes, image.constScanLine(y), size_t(rowBytes));
    return frame;
}
