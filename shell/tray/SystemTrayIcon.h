#ifndef SYSTEMTRAYICON_H
#define SYSTEMTRAYICON_H

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QScopedPointer>
#include <QSystemTrayIcon>

class QMenu;

// The program's icon in the desktop's notification area with its two-entry
// menu. Clicks and menu choices arrive as one signal with an event code;
// balloon messages show the new-question reminders. Where the desktop has no
// notification area the object exists without an icon and does nothing
// visible.
class SystemTrayIcon : public QObject
{
    Q_OBJECT

public:
    enum TrayEventType {
        Minimize = 0, // menu entry "最小化（&N）"
        Show = 3,     // a click or double click on the icon
        Close = 4,    // menu entry "关闭（&C）"
    };
    Q_ENUM(TrayEventType)

    // Field widths of a balloon, in bytes of UTF-8 text (the encoding of
    // the desktop's notification protocols).
    static constexpr int kToolTipBytes = 127;
    static constexpr int kMessageBytes = 255;
    static constexpr int kTitleBytes = 63;
    static constexpr int kMessageTimeout = 5000;

    SystemTrayIcon(const QString &iconPath, const QString &toolTip, QObject *parent = nullptr);
    ~SystemTrayIcon() override;

    // The icon in the notification area; null when the desktop has none.
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QIcon icon() const { return m_icon; }

    // text cut to at most maxBytes bytes of UTF-8, never inside a character.
    static QString fitBytes(const QString &text, int maxBytes);

signals:
    void actvivated(SystemTrayIcon::TrayEventType type);

public slots:
    void showMessage(const QString &title, const QString &message, int ms);
    void iconDisappear();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void onTrayMenuTrigger();

private:
    QSystemTrayIcon *m_tray = nullptr;
    QIcon m_icon;
    QScopedPointer<QMenu> m_menu;
    // since the icon's last click: a double click is that click and its
    // second, one gesture
    QElapsedTimer m_sinceClick;
};

#endif // SYSTEMTRAYICON_H
