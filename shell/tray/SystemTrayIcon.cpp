/*
 * Wraps a QSystemTrayIcon with a two-entry context menu and reports icon clicks and menu choices
 * through the single actvivated signal. Without a system tray the constructor returns before
 * creating the icon and leaves m_tray null. Every slot that touches the icon checks for that
 * first. Each menu action carries its event code in a "key" property, which onTrayMenuTrigger
 * reads back. fitBytes trims the tool tip and balloon texts to their byte limits.
 */
#include "SystemTrayIcon.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>

namespace {
const char kKeyProperty[] = "key";
}

SystemTrayIcon::SystemTrayIcon(const QString &iconPath, const QString &toolTip, QObject *parent)
    : QObject(parent)
{
    // The event travels queued too (windows of other threads, tests).
    qRegisterMetaType<SystemTrayIcon::TrayEventType>("SystemTrayIcon::TrayEventType");
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;

    m_icon = QIcon(iconPath);
    m_tray = new QSystemTrayIcon(this);
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(fitBytes(toolTip, kToolTipBytes));
    connect(m_tray, &QSystemTrayIcon::activated, this, &SystemTrayIcon::onActivated);

    auto *minimize = new QAction(QStringLiteral("最小化（&N）"), this);
    minimize->setProperty(kKeyProperty, int(Minimize));
    connect(minimize, &QAction::triggered, this, &SystemTrayIcon::onTrayMenuTrigger);
    auto *close = new QAction(QStringLiteral("关闭（&C）"), this);
    close->setProperty(kKeyProperty, int(Close));
    connect(close, &QAction::triggered, this, &SystemTrayIcon::onTrayMenuTrigger);

    m_menu.reset(new QMenu);
    m_menu->addAction(minimize);
    m_menu->addSeparator();
    m_menu->addAction(close);
    m_tray->setContextMenu(m_menu.data());
    m_tray->show();
}

SystemTrayIcon::~SystemTrayIcon()
{
    // The tray is deleted here in the body, before m_menu's scoped pointer frees the context menu
    // the tray still points at.
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
}

QString SystemTrayIcon::fitBytes(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    if (text.toUtf8().size() <= maxBytes)
        return text;
    // Whole characters only: a surrogate pair counts as one.
    QString cut;
    int bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate takes its low partner along; one left at the end of the text stands
        // alone.
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int size = text.mid(i, length).toUtf8().size();
        // With maxBytes 4, "ab中文" keeps "ab" (2 bytes) and stops at 中, whose 3 bytes would make 5.
        if (bytes + size > maxBytes)
            break;
        cut += text.mid(i, length);
        bytes += size;
        i += length - 1;
    }
    return cut;
}

void SystemTrayIcon::showMessage(const QString &title, const QString &message, int ms)
{
    // The balloon always stays kMessageTimeout ms, whatever ms asks for.
    Q_UNUSED(ms)
    if (!m_tray)
        return;
    m_tray->showMessage(fitBytes(title, kTitleBytes), fitBytes(message, kMessageBytes), m_icon,
                        kMessageTimeout);
}

void SystemTrayIcon::iconDisappear()
{
    if (m_tray)
        m_tray->hide();
}

void SystemTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    // A double click is told as its first click and then a second (the
    // double click, or on some desktops a click again): the first showed
    // (or hid) the window, and the second must not take that back.
    const bool second = m_sinceClick.isValid()
                        && m_sinceClick.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Swallowing the second click and invalidating the timer means a third click starts a new
    // gesture.
    if (second) {
        m_sinceClick.invalidate();
        return;
    }
    m_sinceClick.start();
    emit actvivated(Show);
}

void SystemTrayIcon::onTrayMenuTrigger()
{
    const QObject *action = sender();
    if (!action)
        return;
    bool ok = false;
    const int key = action->property(kKeyProperty).toInt(&ok);
    // An action without the property, or with a code outside 0 to 4, emits nothing.
    if (ok && key >= 0 && key <= 4)
        emit actvivated(static_cast<TrayEventType>(key));
}
