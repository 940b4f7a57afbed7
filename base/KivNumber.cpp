/*
 * Converts doubles, decimal text and JSON values to integers only when the value is finite and its
 * truncated part lies in the target type's range; the text and JSON forms pass through
 * textToDouble() and toInt(), so all share the one range check in fits().
 */
#include "KivNumber.h"

#include <QJsonValue>
#include <QString>

#include <cmath>
#include <limits>

namespace {

template <typename T>
bool fits(double value, T *out)
{
    if (!std::isfinite(value))
        return false;
    const double whole = std::trunc(value);
    // both bounds are exact powers of two as doubles: the upper one is excluded
    constexpr double low = double(std::numeric_limits<T>::min());
    constexpr double high = -double(std::numeric_limits<T>::min());
    // For int the range is [-2147483648, 2147483648): 2147483647.9 truncates to 2147483647 and
    // fits, 2147483648.0 is refused, -2147483648.7 truncates to -2147483648 and fits.
    if (whole < low || whole >= high)
        return false;
    if (out)
        *out = T(whole);
    return true;
}

} // namespace

bool KivNumber::toInt(double value, int *out)
{
    return fits<int>(value, out);
}

bool KivNumber::toInt64(double value, qint64 *out)
{
    return fits<qint64>(value, out);
}

bool KivNumber::textToDouble(const QString &text, double *out)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    if (out)
        *out = value;
    return true;
}

bool KivNumber::textToInt(const QString &text, int *out)
{
    double value = 0;
    // Text such as "3.9" gives 3, truncated as the number would be.
    return textToDouble(text, &value) && toInt(value, out);
}

bool KivNumber::jsonToInt(const QJsonValue &value, int *out, bool textAllowed)
{
    if (value.isDouble())
        return toInt(value.toDouble(), out);
    if (textAllowed && value.isString())
        return textToInt(value.toString(), out);
    return false;
}
