#pragma once

// Test pictures of the benchmarks: a worksheet's lines of Chinese text on a
// gradient, as a JPEG; a photo has a camera's sensor noise over it, so that
// its file is as large as a camera's (bench_questionlist,
// bench_questionpictures).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QRandomGenerator>

namespace bench {

inline QByteArray jpeg(int width, int height, bool photo)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(40, 60, 120));
    gradient.setColorAt(1, QColor(230, 220, 180));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::black, qMax(2, width / 400)));
    QFont font;
    font.setPixelSize(height / 20);
    painter.setFont(font);
    for (int line = 1; line < 18; ++line)
        painter.drawText(width / 20, line * height / 18, QStringLiteral("已知 x² + %1x − 6 = 0，求 x 的值。").arg(line));
    painter.end();
    if (photo) {
        // Sensor noise, so that the file is as large as a camera's.
        QRandomGenerator random(7);
        for (int y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int n = int(random.bounded(24u)) - 12;
                const QRgb p = row[x];
                row[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", photo ? 92 : 85);
    return bytes;
}

} // namespace bench
