#pragma once

#include "Global.h"

#include <QPoint>
#include <QString>

class QTableView;

// Where transient popups centre themselves: the centre of the visible active
// top-level window, else the centre of the largest screen.
QPoint activeScreenGeometry();
// Index of the largest screen by area; the first of equal screens wins.
int largestScreenIndex();

// The program's home folder: the user's home + "/pavik"; empty without a home.
QString homeDir();

// Hardware address of the first interface that is up, running and not a
// loopback; empty when there is none.
QString macAddress();

// Gives the view a header model with the columns' texts and widths. The
// model belongs to the view.
void initTableHeader(QTableView *view, const TableHeaderItem *columns, int count, bool stretchLast);

// "mm<separator>ss", each number as its last two digits.
QString formatClockText(int minutes, int seconds, const QString &separator);

// Keeps handling events (user input included) for the given time.
void waitProcessingEvents(qint64 milliseconds);

// The Windows release word the log collector expects: "winxp", "win7",
// "win8", "win10" or "winelse" (every other system, this one included).
QString windowsVersionWord();
QString windowsVersionWordFor(int windowsVersion);

// The program version as three numbers.
struct ProgramVersion
{
    int minor = 0;
    int major = 0;
    int patch = 0;
};
ProgramVersion parseVersion(const QString &text);
const ProgramVersion *programVersion();
QString versionText(const ProgramVersion &version);
