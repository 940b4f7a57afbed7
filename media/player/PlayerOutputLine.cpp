#include "PlayerOutputLine.h"

#include "KivNumber.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace {

// a position or duration the host can really report: far beyond any media,
// and small enough that whole seconds and their sums stay in an int
constexpr double kMaxSeconds = 1e8;

QString capture(const QString &line, const QRegularExpression &rx)
{
    const QRegularExpressionMatch match = rx.match(line);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// compiled once: every output line of the host passes here
const QRegularExpression &durationRx()
{
    static const QRegularExpression rx(QStringLiteral("Duration: (.*?),"));
    return rx;
}

const QRegularExpression &seekRx()
{
    static const QRegularExpression rx(QStringLiteral("Seek to (.*?)%"));
    return rx;
}

const QRegularExpression &statusRx()
{
    static const QRegularExpression rx(QStringLiteral("status:(.*?)END"));
    return rx;
}

} // namespace

bool PlayerOutputLine::duration(const QString &line, double *seconds)
{
    if (!line.contains(QLatin1String("Duration: ")))
        return false;
    const QString text = capture(line, durationRx());
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return false;
    double total = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        // hours and minutes are whole numbers, the seconds carry the fraction;
        // a field that is no number counts as 0, as the host writes "N/A"
        // when it does not know
        double value = 0;
        bool ok = false;
        if (last) {
            ok = KivNumber::textToDouble(parts.at(i), &value) && value >= 0;
        } else {
            value = parts.at(i).toUInt(&ok);
        }
        total = total * 60 + (ok ? value : 0);
        if (total > kMaxSeconds)
            return false;
    }
    *seconds = total;
    return true;
}

bool PlayerOutputLine::stillPicture(const QString &line)
{
    if (!line.startsWith(QLatin1String("Input #")))
        return false;
    static const QRegularExpression rx(QStringLiteral("^Input #\\d+, (.*?), from '"));
    const QString format = capture(line, rx);
    // FFmpeg's readers of single pictures: one per picture format, all
    // named "<format>_pipe", and the reader of numbered picture files
    return format.endsWith(QLatin1String("_pipe")) || format == QLatin1String("image2")
           || format == QLatin1String("image2pipe");
}

bool PlayerOutputLine::videoStream(const QString &line)
{
    static const QRegularExpression rx(QStringLiteral("^\\s*Stream #\\d+:\\d+\\S*: Video: "));
    return line.contains(QLatin1String("Stream #")) && rx.match(line).hasMatch();
}

bool PlayerOutputLine::seekPercent(const QString &line, double *percent)
{
    if (!line.contains(QLatin1String("Seek to")))
        return false;
    double value = 0;
    if (!KivNumber::textToDouble(capture(line, seekRx()), &value))
        return false;
    *percent = value;
    return true;
}

bool PlayerOutputLine::status(const QString &line, double *seconds)
{
    if (!line.startsWith(QLatin1String("status")))
        return false;
    double value = 0;
    if (!KivNumber::textToDouble(capture(line, statusRx()), &value)
        || value < -kMaxSeconds || value > kMaxSeconds)
        return false;
    *seconds = value;
    return true;
}
