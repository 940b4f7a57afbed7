/*
 * Gathers the helpers the shared widgets call: logging through a LogsHelper, a file downloader
 * that a named one overrides, text rewrites for labels and tool tips, and a registry of accessible
 * roles by class name that one Qt accessibility factory reads.
 */
#include "WidgetSupport.h"

#include "AppContext.h"
#include "GlobalUtils.h"
#include "KivFileDownloader.h"
#include "LogsHelper.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QX11Info>

namespace {
// The roles given by WidgetSupport::readAs, by class name.
QHash<QString, QAccessible::Role> &readRoles()
{
    static QHash<QString, QAccessible::Role> roles;
    return roles;
}

// Qt calls this factory with a class name; names not given to readAs, and non-widget objects, get
// null so Qt falls back to its own interfaces.
QAccessibleInterface *readAsRole(const QString &key, QObject *object)
{
    const auto found = readRoles().constFind(key);
    if (found == readRoles().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), found.value());
}
} // namespace

namespace WidgetSupport {

namespace {
QPointer<KivFileDownloader> &namedDownloader()
{
    // A QPointer, so a deleted named downloader reads as null and fileDownloader falls back to the
    // application's.
    static QPointer<KivFileDownloader> downloader;
    return downloader;
}
} // namespace

QPoint activeScreenCentre()
{
    return activeScreenGeometry();
}

void logDisplay(QWidget *widget)
{
    LogsHelper().logDisplay(widget);
}

void logTip(QWidget *widget, const QString &pageName, const QString &text)
{
    QVariantMap data;
    data.insert(QStringLiteral("msg"), text);
    LogsHelper().log(data, LogsHelper::DisplayLog, pageName, widget);
}

KivFileDownloader *fileDownloader()
{
    if (KivFileDownloader *named = namedDownloader())
        return named;
    AppContext *app = AppContext::instance();
    return app ? app->fileDownloader() : nullptr;
}

void setFileDownloader(KivFileDownloader *downloader)
{
    namedDownloader() = downloader;
}

bool screenBlends()
{
    // Only X11 is asked whether a compositing manager runs; every other platform counts as
    // blending.
    if (!QX11Info::isPlatformX11())
        return true;
    return QX11Info::isCompositingManagerRunning();
}

void showAsTyped(std::initializer_list<QLabel *> labels)
{
    for (QLabel *label : labels)
        label->setTextFormat(Qt::PlainText);
}

QString plainToolTip(const QString &text)
{
    // Text Qt would show as plain needs no change; text that looks like markup is escaped and
    // wrapped in a white-space:pre paragraph, so its spaces and line breaks stay.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

QString breakableText(const QString &text)
{
    // a run this long may be wider than a narrow label's line
    constexpr int longRun = 24;
    QString out;
    out.reserve(text.size());
    int run = 0;
    // Example: thirty letters in a row get a zero-width space after the 24th through the 29th, and
    // none after the last character of the text; a space, or a character from U+2E80 up, resets
    // the count.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out.append(c);
        // spaces and CJK characters: lines break there already
        if (c.isSpace() || c.unicode() >= 0x2e80) {
            run = 0;
            continue;
        }
        ++run;
        const bool pairGoesOn = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (run >= longRun && !pairGoesOn && i + 1 < text.size())
            out.append(QChar(0x200b));
    }
    return out;
}

void readAs(const char *className, QAccessible::Role role)
{
    // The static's initialiser installs the factory on the first call only; later calls only add a
    // class's role or replace it.
    static const bool installed = (QAccessible::installFactory(readAsRole), true);
    Q_UNUSED(installed)
    readRoles().insert(QString::fromLatin1(className), role);
}

} // namespace WidgetSupport
