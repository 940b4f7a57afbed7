/*
 * Helpers that hash text into a hexadecimal id, load a whole file, write a colour as rgb()/rgba()
 * text and read it back, and spot a failure flag in a JSON answer. The functions share no state;
 * stringToColor reads what colorToString writes, and murmurHash64B serves only hashId.
 */
#include "KivUtils.h"

#include "KivNumber.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cstring>

namespace {

// MurmurHash64B: the 64-bit hash built from two 32-bit lanes.
quint64 murmurHash64B(const QByteArray &bytes, quint32 seed)
{
    const quint32 m = 0x5bd1e995;
    const int r = 24;
    int len = bytes.size();
    const unsigned char *data = reinterpret_cast<const unsigned char *>(bytes.constData());

    quint32 h1 = seed ^ quint32(len);
    quint32 h2 = 0;

    auto mixBlock = [&](quint32 &h) {
        quint32 k;
        // memcpy reads each block in the host's byte order, so the same bytes hash differently on
        // hosts of other endianness.
        std::memcpy(&k, data, 4);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        len -= 4;
    };
    // Each 8-byte round feeds one block to each lane. A leftover 4-byte block goes to h1 and the
    // last 0 to 3 bytes to h2, so 7 bytes give one block into h1 and three bytes into h2.
    while (len >= 8) {
        mixBlock(h1);
        mixBlock(h2);
    }
    if (len >= 4)
        mixBlock(h1);

    switch (len) {
    case 3:
        h2 ^= quint32(data[2]) << 16;
        Q_FALLTHROUGH();
    case 2:
        h2 ^= quint32(data[1]) << 8;
        Q_FALLTHROUGH();
    case 1:
        h2 ^= quint32(data[0]);
        h2 *= m;
    }

    // These rounds mix the lanes into each other, so both halves of the result depend on both
    // lanes.
    h1 ^= h2 >> 18;
    h1 *= m;
    h2 ^= h1 >> 22;
    h2 *= m;
    h1 ^= h2 >> 17;
    h1 *= m;
    h2 ^= h1 >> 19;
    h2 *= m;

    return (quint64(h1) << 32) | h2;
}

} // namespace

QString hashId(const QString &text)
{
    // The bytes come from the local 8-bit encoding, so the id follows the locale's encoding of the
    // text.
    return QString::number(murmurHash64B(text.toLocal8Bit(), 0xEE6B27EB), 16);
}

bool readFile(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        data.clear();
        return false;
    }
    data = file.readAll();
    return true;
}

QString colorToString(const QColor &color)
{
    // Alpha 128 on red gives rgba(255,0,0,128).
    if (color.alpha() == 255)
        return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QColor stringToColor(const QString &text)
{
    const QString t = text.trimmed().toLower();
    // An rgba( prefix is enough, while rgb( also needs a closing bracket; with no bracket the
    // inner text runs to the end.
    const bool accepted = t.startsWith(QLatin1String("rgba("))
        || (t.startsWith(QLatin1String("rgb(")) && t.endsWith(QLatin1Char(')')));
    if (!accepted)
        return QColor(0, 0, 0);
    const int open = t.indexOf(QLatin1Char('('));
    const int close = t.lastIndexOf(QLatin1Char(')'));
    const QString inner = close > open ? t.mid(open + 1, close - open - 1) : t.mid(open + 1);
    const QStringList parts = inner.split(QLatin1Char(','), Qt::KeepEmptyParts);
    bool fits = true;
    auto part = [&parts, &fits](int i, const char *missing) {
        const double v = (i < parts.size() ? parts.at(i) : QString::fromLatin1(missing)).toDouble();
        int whole = 0;
        // NaN, infinities and numbers beyond an int make the text malformed.
        if (!KivNumber::toInt(v, &whole))
            fits = false;
        return quint32(whole) & 0xff; // truncated toward zero, then modulo 256
    };
    // A missing part takes its default text, so "rgb(10,20,30)" gets alpha 255. Values wrap, so
    // 300 gives 44 and -1 gives 255.
    const quint32 alpha = part(3, "255");
    const quint32 red = part(0, "0");
    const quint32 green = part(1, "0");
    const quint32 blue = part(2, "0");
    if (!fits)
        return QColor(0, 0, 0);
    return QColor::fromRgba((alpha << 24) | (red << 16) | (green << 8) | blue);
}

bool answerSaysFailure(const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue stat = object.value(QStringLiteral("stat"));
    // A present "stat" that converts to false is a failure whatever "status" says. A body that is
    // no JSON object gives an empty object and so no failure.
    if (!stat.isUndefined() && !stat.toVariant().toBool())
        return true;
    const QJsonValue status = object.value(QStringLiteral("status"));
    return (status.isBool() && !status.toBool()) || (status.isDouble() && status.toDouble() == 0);
}
