#include "PictureDecoder.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#include <climits>

namespace {
// Pixels read whole at most: a format that cannot scale while reading holds
// the whole picture for a moment; a file claiming more is refused.
const qint64 kMaxWholePixels = 64LL * 1000 * 1000;
const qint64 kMaxScaledPixels = 256LL * 1000 * 1000;
} // namespace

QSize PictureDecoder::scaledSize(const QSize &pictureSize, const QSize &box)
{
    if (!pictureSize.isValid() || pictureSize.isEmpty())
        return pictureSize;
    if (box.width() > 0 && box.height() <= 0) {
        // a width only: the height follows the picture's proportions
        const int width = qMin(pictureSize.width(), box.width());
        return QSize(width, qMax(1, int(qint64(pictureSize.height()) * width / pictureSize.width())));
    }
    if (!box.isValid())
        return pictureSize;
    return QSize(qMin(pictureSize.width(), box.width()), qMin(pictureSize.height(), box.height()));
}

bool PictureDecoder::endsShort(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.peek(3) != QByteArray("\xFF\xD8\xFF", 3))
        return false;
    // The end marker follows the last scan: inside a scan's data a 0xFF
    // byte is always followed by 0x00 or a restart marker, so the marker
    // found after the last scan's start is the picture's own end (a
    // thumbnail's end marker lies before the picture's scans). The file is
    // mapped, not read: a camera photo's bytes are not copied for this.
    const qint64 size = file.size();
    const uchar *mapped = size < INT_MAX ? file.map(0, size) : nullptr;
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), int(size))
                                    : file.readAll();
    const int lastScan = bytes.lastIndexOf(QByteArray("\xFF\xDA", 2));
    return lastScan < 0 || bytes.indexOf(QByteArray("\xFF\xD9", 2), lastScan + 2) < 0;
}

void PictureDecoder::decode(const QString &key, const QString &path, const QSize &box)
{
    if (endsShort(path)) {
        emit decoded(key, QImage());
        return;
    }
    QImageReader reader(path);
    QImage image;
    const QSize size = reader.size();
    const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
    const bool scales = reader.supportsOption(QImageIOHandler::ScaledSize);
    if (pixels > kMaxScaledPixels || (!scales && pixels > kMaxWholePixels)) {
        emit decoded(key, QImage());
        return;
    }
    if (size.isValid())
        reader.setScaledSize(scaledSize(size, box));
    if (!reader.read(&image))
        image = QImage();
    // The format a widget paints without converting.
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied
        && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    emit decoded(key, image);
}
