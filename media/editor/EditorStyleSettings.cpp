/*
 * Reads and writes the editor's drawing style as text under six keys in the program's settings.
 * read starts from the struct's defaults and replaces a field only with a value that parses and
 * lies in its allowed set, so one bad entry costs just that field. A null config reads as all
 * defaults and writes nothing; write stores numbers in decimal and pressure as "1" or "0".
 */
#include "EditorStyleSettings.h"

#include "KivApp.h"
#include "KivConfig.h"
#include "KivUtils.h"
#include "WidgetLineWidth.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
const QString kFg = QStringLiteral("editor.fgColor");
const QString kBg = QStringLiteral("editor.bgColor");
const QString kWidth = QStringLiteral("editor.lineWidth");
const QString kDash = QStringLiteral("editor.dashStyle");
const QString kFill = QStringLiteral("editor.fillStyle");
const QString kPressure = QStringLiteral("editor.ispressure");

// The whole text as a decimal number among the allowed values, else the fallback.
int readChoice(const QString &text, const QVector<int> &allowed, int fallback)
{
    bool ok = false;
    // Only a whole base-10 integer passes after trimming: " 2 " gives 2, while "2.0", "0x2" or ""
    // fail and take the fallback.
    const int v = text.trimmed().toInt(&ok);
    return ok && allowed.contains(v) ? v : fallback;
}
}

QColor EditorStyleSettings::parseColor(const QString &text, const QColor &fallback)
{
    // Static so it compiles once; matching the lowered, trimmed text admits "RGB( 1,2,3 )" and
    // captures the kind and the text inside the parentheses.
    static const QRegularExpression form(QStringLiteral("^(rgba?)\\s*\\(([^()]*)\\)$"));
    const QRegularExpressionMatch m = form.match(text.trimmed().toLower());
    if (!m.hasMatch())
        return fallback;
    const QStringList parts = m.captured(2).split(QLatin1Char(','));
    const bool withAlpha = m.captured(1) == QLatin1String("rgba");
    // The part count must suit the form: "rgb(1,2,3,4)" and "rgba(1,2,3)" both fall back.
    if (parts.size() != (withAlpha ? 4 : 3))
        return fallback;
    // Alpha stays 255 when the text is "rgb" with three parts.
    int values[4] = {0, 0, 0, 255};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const double v = parts.at(i).trimmed().toDouble(&ok);
        // A NaN would pass through the clamps below unchanged, so it is refused here.
        if (!ok || qIsNaN(v))
            return fallback;
        // The inner clamp keeps a huge value such as 1e20 in int range before rounding; then 300
        // gives 255, -5 gives 0 and 12.6 gives 13.
        values[i] = qBound(0, qRound(qBound(-1.0, v, 256.0)), 255);
    }
    return QColor(values[0], values[1], values[2], values[3]);
}

KivConfig *EditorStyleSettings::programConfig()
{
    KivApp *app = KivApp::instance();
    // Null when no application instance exists, which read and write treat as defaults and no
    // saving.
    return app ? app->config() : nullptr;
}

EditorStyleSettings EditorStyleSettings::read(const KivConfig *config)
{
    EditorStyleSettings s;
    if (!config)
        return s;
    s.fgColor = parseColor(config->read(kFg), s.fgColor);
    s.bgColor = parseColor(config->read(kBg), s.bgColor);
    // The width must be one of the picker's widths; any other number keeps the default.
    s.lineWidth = readChoice(config->read(kWidth), WidgetLineWidth::widths(), s.lineWidth);
    s.dashStyle = readChoice(config->read(kDash), {1, 2}, s.dashStyle);
    s.fillStyle = readChoice(config->read(kFill), {0, 1, 2}, s.fillStyle);
    // Anything but "1" reads as pressure off.
    s.pressure = readChoice(config->read(kPressure), {0, 1}, 0) == 1;
    return s;
}

void EditorStyleSettings::write(KivConfig *config) const
{
    if (!config)
        return;
    config->setValue(kFg, colorToString(fgColor));
    config->setValue(kBg, colorToString(bgColor));
    config->setValue(kWidth, QString::number(lineWidth));
    config->setValue(kDash, QString::number(dashStyle));
    config->setValue(kFill, QString::number(fillStyle));
    config->setValue(kPressure, pressure ? QStringLiteral("1") : QStringLiteral("0"));
}
