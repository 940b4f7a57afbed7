// The drawing editor's settings as the editor panel reads them from the
// settings file (the "editor" group): whatever the file holds, the style read
// is one the panel offers, and writing it back and reading again gives the
// same style.
#include "EditorStyleSettings.h"
#include "FuzzQt.h"
#include "KivConfig.h"
#include "WidgetLineWidth.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

bool sameStyle(const EditorStyleSettings &a, const EditorStyleSettings &b)
{
    return a.fgColor.rgba() == b.fgColor.rgba() && a.bgColor.rgba() == b.bgColor.rgba()
        && a.lineWidth == b.lineWidth && a.dashStyle == b.dashStyle && a.fillStyle == b.fillStyle
        && a.pressure == b.pressure;
}

void check(const EditorStyleSettings &s)
{
    if (!s.fgColor.isValid() || !s.bgColor.isValid() || !WidgetLineWidth::widths().contains(s.lineWidth)
        || (s.dashStyle != 1 && s.dashStyle != 2) || s.fillStyle < 0 || s.fillStyle > 2)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pavik.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    {
        KivConfig config(path);
        const EditorStyleSettings read = EditorStyleSettings::read(&config);
        check(read);
        read.write(&config);
        const EditorStyleSettings again = EditorStyleSettings::read(&config);
        if (!sameStyle(read, again))
            std::abort();
    }
    QFile::remove(path);
    return 0;
}
