#include "CanvasPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {
// The encoded bytes handed to the decoder piece by piece: a stop asked for
// refuses the next piece (the decoder then fails at once, however large the
// picture), and each piece taken moves the progress on.
class StoppableBuffer : public QBuffer
{
public:
    StoppableBuffer(QByteArray *bytes, const std::atomic_bool *stop, std::atomic_int *progress)
        : QBuffer(bytes), m_stop(stop), m_progress(progress), m_total(std::max<qint64>(1, bytes->size()))
    {
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_stop && m_stop->load())
            return -1;
        const qint64 got = QBuffer::readData(data, maxSize);
        if (m_progress && got > 0)
            m_progress->store(int(std::min<qint64>(999, (pos() + got) * 1000 / m_total)));
        return got;
    }

private:
    const std::atomic_bool *m_stop;
    std::atomic_int *m_progress;
    qint64 m_total;
};

QString tr(const char *text)
{
    return QCoreApplication::translate("CanvasPicture", text);
}

bool stopped(const std::atomic_bool *stop)
{
    return stop && stop->load();
}
} // namespace

QByteArray CanvasPicture::format(const QByteArray &encoded)
{
    // A PNG or JPEG file says what it is in its first bytes. Told so, the
    // reader takes that decoder at once; left to find out, it asks every
    // image plugin in turn to look at the bytes (PNG, built in, comes last).
    // Anything else, or a decoder that is missing, is still found that way.
    if (encoded.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (encoded.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    return QByteArray();
}

float CanvasPicture::fitScale(const QSize &picture, const QSize &room)
{
    if (picture.isEmpty() || room.isEmpty())
        return 1.0f;
    if (picture.width() <= room.width() && picture.height() <= room.height())
        return 1.0f;
    return float(std::min(double(room.width()) / picture.width(), double(room.height()) / picture.height()));
}

CanvasPicture::Result CanvasPicture::decode(const QString &path, const QSize &room, const std::atomic_bool *stop,
                                              std::atomic_int *progress)
{
    Result result;
    // The file opened first and its size taken from the open file, then
    // read whole in one piece: asking its size by name looked the path up
    // once more, and readAll() read it through a buffer of its own
    QByteArray encoded;
    QFile file(path);
    qint64 fileBytes = 0;
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fileBytes = file.size();
        if (fileBytes <= MaxFileBytes)
            encoded = fileBytes > 0 ? file.read(fileBytes) : file.readAll();
    }
    file.close();
    if (stopped(stop)) {
        result.stopped = true;
        return result;
    }
    if (fileBytes > MaxFileBytes) {
        result.problem = tr("图片文件太大（%1 MB），无法插入").arg(fileBytes / (1024 * 1024));
        return result;
    }
    StoppableBuffer buffer(&encoded, stop, progress);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format(encoded));
    const QSize size = reader.size();
    const auto tooLarge = [](const QSize &s) { return s.width() > MaxSide || s.height() > MaxSide; };
    if (size.isValid() && tooLarge(size)) {
        result.problem = tr("图片太大（%1×%2），无法插入").arg(size.width()).arg(size.height());
        return result;
    }
    QImage image;
    const bool read = reader.read(&image) && !image.isNull();
    if (stopped(stop)) {
        result.stopped = true;
        return result;
    }
    if (!read) {
        result.problem = tr("无法读取图片：%1").arg(QFileInfo(path).fileName());
        return result;
    }
    if (tooLarge(image.size())) {
        result.problem = tr("图片太大（%1×%2），无法插入").arg(image.width()).arg(image.height());
        return result;
    }
    result.fileSize = image.size();
    const float scale = fitScale(image.size(), room);
    if (scale >= 1.0f) {
        // the file as it is stays with the picture: a page out of sight
        // keeps only that and reads it again when shown
        result.image = image;
        result.source = encoded;
        return result;
    }
    const QSize fitted(std::max(1, int(image.width() * double(scale) + 0.5)),
                       std::max(1, int(image.height() * double(scale) + 0.5)));
    QImage shrunk = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = QImage(); // its pixels go before the PNG of the small one is made
    if (stopped(stop) || shrunk.isNull()) {
        result.stopped = stopped(stop);
        if (!result.stopped)
            result.problem = tr("无法读取图片：%1").arg(QFileInfo(path).fileName());
        return result;
    }
    QBuffer png(&result.source);
    png.open(QIODevice::WriteOnly);
    shrunk.save(&png, "PNG");
    result.image = shrunk;
    return result;
}
