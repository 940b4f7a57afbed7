#ifndef OPENINGKEYS_H
#define OPENINGKEYS_H

#include <QObject>
#include <QPointer>

class QWidget;

// Keys typed while a popup window opens. The window system activates a
// window a moment after it is shown; until then the keys still go to the
// window it was opened from, where they would be lost or land in the wrong
// place. From follow() until the popup is active (or hidden, or a mouse
// button is pressed elsewhere), the keys that reach the opener go to the
// popup's focus widget instead, in the order typed. Shortcuts are left to
// the opener.
class OpeningKeys : public QObject
{
    Q_OBJECT

public:
    // Call right after the popup's show(); nothing happens when it is
    // already active. One follower per popup (a child of it).
    static void follow(QWidget *popup);
    // True while keys are being sent on to the popup.
    static bool isFollowing(const QWidget *popup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OpeningKeys(QWidget *popup);
    void start(QWidget *opener);
    void stop();

    QWidget *m_popup;
    QPointer<QWidget> m_opener;
    bool m_following = false;
};

#endif // OPENINGKEYS_H
