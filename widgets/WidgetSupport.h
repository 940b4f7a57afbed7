#ifndef WIDGETSUPPORT_H
#define WIDGETSUPPORT_H

#include <QAccessible>
#include <QPoint>
#include <QString>

#include <initializer_list>

class KivFileDownloader;
class QLabel;
class QWidget;

// The few services of the rest of the program that the shared widgets use,
// reached through one place.
namespace WidgetSupport {

// The point that transient indicators centre themselves on: the centre of
// the active visible top-level window, or else of the largest screen.
QPoint activeScreenCentre();

// Page-display log of a dialog being shown.
void logDisplay(QWidget *widget);

// Display log of a tip window showing a text under the given page name.
void logTip(QWidget *widget, const QString &pageName, const QString &text);

// The cached file downloader that pictures come through: the one named with
// setFileDownloader, else the application's (null without either).
KivFileDownloader *fileDownloader();
// Names the downloader for programs that run without the application object.
void setFileDownloader(KivFileDownloader *downloader);

// Labels that show names and texts from the server, pages or the teacher:
// their text is shown as typed, never read as markup.
void showAsTyped(std::initializer_list<QLabel *> labels);

// True when the screen blends see-through windows with what lies behind
// them (a compositing window manager, or a platform that always does);
// without it a see-through area shows as an opaque block.
bool screenBlends();

// Screen readers see every widget of that class (by its meta-object class
// name) in the given role, e.g. a popup's window as a window, a toast as an
// alert, where Qt would report a plain client area.
void readAs(const char *className, QAccessible::Role role);

// A tool tip that shows the text as typed, line breaks kept.
QString plainToolTip(const QString &text);

// The text with a zero-width space after each character of a long run
// without a place to break (a link, a long number), so that a
// word-wrapping label breaks such a run where its line ends instead of
// growing as wide as the run.
QString breakableText(const QString &text);

} // namespace WidgetSupport

#endif // WIDGETSUPPORT_H
