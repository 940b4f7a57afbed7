#pragma once

#include <QtGlobal>

class QJsonValue;
class QString;

// Numbers that come from outside (server replies, the player host's output):
// converted only when they fit, so that no out-of-range or non-finite value
// reaches an integer. A false return means the input is not usable.
class KivNumber
{
public:
    // value truncated toward zero; false for NaN, infinities and values
    // whose integral part does not fit
    static bool toInt(double value, int *out);
    static bool toInt64(double value, qint64 *out);

    // decimal text ("12", " 3.9 ", "-1e3"); false when the text is no number
    // or does not fit
    static bool textToInt(const QString &text, int *out);
    static bool textToDouble(const QString &text, double *out);

    // a JSON number, or a number sent as text when textAllowed;
    // false when the value is of another type or does not fit
    static bool jsonToInt(const QJsonValue &value, int *out, bool textAllowed = false);
};
