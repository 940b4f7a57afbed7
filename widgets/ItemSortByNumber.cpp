/*
 * Orders items by the number at the start of their text: when both texts contain '%', the first
 * '%' is removed from each, and leadingNumber reads the rest.
 */
#include "ItemSortByNumber.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The number a text starts with ("12.5%" gives 12.5); a text that starts
// with no number gives 0.
double leadingNumber(const QString &text)
{
    bool ok = false;
    // This succeeds only when the whole text is a number, so "12.5%" fails here and falls through
    // to the pattern.
    const double whole = text.toDouble(&ok);
    if (ok)
        return whole;
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    // "12.5%" matches "12.5", which gives 12.5; "abc" has no match and gives 0.
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

} // namespace

ItemSortByNumber::ItemSortByNumber(const QString &text)
    : QStandardItem(text)
{
}

bool ItemSortByNumber::operator<(const QStandardItem &other) const
{
    QString a = text();
    QString b = other.text();
    const QChar percent(QLatin1Char('%'));
    if (a.contains(percent) && b.contains(percent)) {
        a.remove(a.indexOf(percent), 1);
        b.remove(b.indexOf(percent), 1);
    }
    const double x = leadingNumber(a);
    const double y = leadingNumber(b);
    // With NaN on either side, neither item is less than the other.
    if (std::isnan(x) || std::isnan(y))
        return false;
    // Equal numbers, such as "5" and "5.0", are ordered by their bytes, so "5" comes first.
    if (x == y)
        return a.toLocal8Bit() < b.toLocal8Bit();
    return x < y;
}
