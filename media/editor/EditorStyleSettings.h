#ifndef EDITORSTYLESETTINGS_H
#define EDITORSTYLESETTINGS_H

#include <QColor>
#include <QString>

class KivConfig;

// The drawing style that the editor keeps in the settings group "editor".
// Reading never fails: a missing, malformed or out-of-range value takes its
// default, and colour parts beyond 0..255 are clamped.
struct EditorStyleSettings
{
    QColor fgColor = QColor(176, 3, 3);
    QColor bgColor = QColor(0, 0, 0);
    int lineWidth = 2;
    int dashStyle = 1;
    int fillStyle = 0;
    bool pressure = false;

    static EditorStyleSettings read(const KivConfig *config);
    void write(KivConfig *config) const;

    // "rgb(r,g,b)" or "rgba(r,g,b,a)" with numbers; otherwise the fallback.
    static QColor parseColor(const QString &text, const QColor &fallback);
    // The settings file of the running program, or null.
    static KivConfig *programConfig();
};

#endif // EDITORSTYLESETTINGS_H
