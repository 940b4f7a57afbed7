/*
 * Small helpers for windows and screens, the home folder, the network hardware address, table
 * headers, clock text, event-pumping waits and version parsing. Most of them stand alone.
 * activeScreenGeometry falls back on largestScreenIndex, and programVersion parses kProgramVersion
 * once through parseVersion.
 */
#include "GlobalUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QNetworkInterface>
#include <QScreen>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStringList>
#include <QTableView>
#include <QWidget>

QPoint activeScreenGeometry()
{
    // The first top-level widget that is both visible and active wins, and its centre is pos()
    // plus half its width and height.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (const QWidget *widget : widgets) {
        if (widget->isVisible() && widget->isActiveWindow())
            return widget->pos() + QPoint(widget->width() / 2, widget->height() / 2);
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int index = largestScreenIndex();
    // With no screens, largestScreenIndex still returns 0, and this check turns that into
    // QPoint().
    if (index < 0 || index >= screens.size())
        return QPoint();
    const QRect rect = screens.at(index)->geometry();
    // QRect::right() is left+width-1, so a 1920-wide screen at x 0 gives (0+1919)/2 = 959.
    return QPoint((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
}

int largestScreenIndex()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Zero screens and one screen both give 0.
    if (screens.size() < 2)
        return 0;
    int best = 0;
    // Areas are computed in 64 bits, and the strict '>' below keeps the earlier of two equal
    // screens.
    qint64 bestArea = qint64(screens.at(0)->size().width()) * screens.at(0)->size().height();
    for (int i = 1; i < screens.size(); ++i) {
        const qint64 area = qint64(screens.at(i)->size().width()) * screens.at(i)->size().height();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

QString homeDir()
{
    QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    if (home.isEmpty()) {
        qDebug() << "home dir is null.";
        return QString();
    }
    home += QStringLiteral("/pavik");
    qDebug() << "home dir=" << home;
    return home;
}

QString macAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        // Interfaces are checked in QNetworkInterface::allInterfaces() order, and the first match
        // wins.
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            return iface.hardwareAddress();
    }
    return QString();
}

void initTableHeader(QTableView *view, const TableHeaderItem *columns, int count, bool stretchLast)
{
    if (!view)
        return;
    // A new model replaces any model the view had; it is parented to the view, so it is freed with
    // it. columns must hold at least count entries.
    auto *model = new QStandardItemModel(view);
    view->setModel(model);
    for (int i = 0; i < count; ++i) {
        model->setHorizontalHeaderItem(i, new QStandardItem(columns[i].text));
        view->setColumnWidth(i, columns[i].width);
    }
    if (stretchLast)
        view->horizontalHeader()->setStretchLastSection(true);
}

QString formatClockText(int minutes, int seconds, const QString &separator)
{
    // A "0" is prefixed and the last two characters are kept: 5 → "05", 12 → "012" → "12", 125 →
    // "25".
    auto twoDigits = [](int n) { return QStringLiteral("0%1").arg(n).right(2); };
    return QStringLiteral("%1%2%3").arg(twoDigits(minutes), separator, twoDigits(seconds));
}

void waitProcessingEvents(qint64 milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // Spins until the time is up, running every pending event, so slots and user actions can run
    // inside the caller; zero or less returns at once.
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString windowsVersionWordFor(int windowsVersion)
{
    switch (windowsVersion) {
    case 0x30:
        return QStringLiteral("winxp");
    case 0x90:
        return QStringLiteral("win7");
    case 0xa0:
        return QStringLiteral("win8");
    case 0xc0:
        return QStringLiteral("win10");
    // Any other value, 0 included, gives "winelse".
    default:
        return QStringLiteral("winelse");
    }
}

QString windowsVersionWord()
{
    return windowsVersionWordFor(0); // not a Windows system
}

ProgramVersion parseVersion(const QString &text)
{
    // Missing parts default to "0", and empty or non-numeric parts parse as 0: "4.4.5" → 4,4,5;
    // "4" → 4,0,0; "4..5" → 4,0,5. A fourth part is ignored.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    auto part = [&parts](int i) { return parts.value(i, QStringLiteral("0")).toInt(nullptr, 10); };
    ProgramVersion version;
    version.major = part(0);
    version.minor = part(1);
    version.patch = part(2);
    return version;
}

const ProgramVersion *programVersion()
{
    // Parsed on the first call; the returned pointer stays valid for the rest of the program.
    static const ProgramVersion version = parseVersion(QString::fromLatin1(kProgramVersion));
    return &version;
}

QString versionText(const ProgramVersion &version)
{
    // Leading zeros do not survive: "4.04" parses and prints back as "4.4.0".
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}
