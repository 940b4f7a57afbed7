#ifndef AVATARFORM_H
#define AVATARFORM_H

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace Ui {
class AvatarForm;
}

class AvatarHelper;
class QAbstractButton;
class QPushButton;
class QTimer;
class UserInfo;
class WxCodeForm;

// The user card under the main window's avatar button: the signed-in
// teacher's name, number and phone (editable in place), the messenger
// account with its QR code, the messenger menu whose entries run scripts in
// the messenger page, and the exit button. It also makes the top bar's
// avatar: two characters of the name until the picture has loaded.
class AvatarForm : public QWidget
{
    Q_OBJECT
public:
    static const int ToastMsec = 1800;
    // How long the QR code waits for the pointer that left its label over
    // the card's margin towards it.
    static const int WxCodeGraceMsec = 400;

    explicit AvatarForm(QWidget *parent = nullptr);
    ~AvatarForm() override;

    // Fills the card from the signed-in teacher.
    void refresh();
    QString avatarText() const;
    void loadAvatar();
    QPixmap avatarPixmap() const;
    // The menu script kept while the messenger page had not loaded its
    // data; empty when none. Taking it clears it.
    QString takePendingScript();
    void setOperateEnabled(bool enabled);
    // The messenger has signed in: the menu and the QR code's retry appear.
    void onMatrixLogin();
    // The card's window was deactivated: hide it unless the pointer is on
    // the card or on its QR-code popup.
    void onCardDeactivated();

    WxCodeForm *wxCodeForm() const { return m_wxCode; }
    AvatarHelper *helper() const { return m_helper; }

signals:
    void runJS(int menuId, QString js, bool activate = true);
    void loadAvatarFinished(bool ok);

public slots:
    void on_btnLogout_clicked();
    void on_btnOk_clicked();
    void on_btnEdit_clicked();
    void on_editPhone_returnPressed();
    void on_editPhone_textChanged(const QString &text);
    void onBtnGroupClicked(QAbstractButton *button);
    void onLoadImageFinished(bool ok);
    void onModifyPhoneFinished(int ok, QString message, QString phone);
    void onLeaveWxCode();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape closes the card as it is; Up and Down move between its controls.
    void keyPressEvent(QKeyEvent *event) override;
    // Keys typed while the card opens come to it (OpeningKeys).
    void showEvent(QShowEvent *event) override;

private:
    void setMenu(QPushButton *button, int menuId, const QString &script);
    void submitPhone();
    void setPhoneEditable(bool editable);
    void leaveEdit(bool reset);
    // Tells screen readers what Enter on the QR code's label does.
    void describeWxCodeLabel();
    // The strip of the card's margin between the shown QR code and its
    // label (global; empty while the code is hidden).
    QRect wxCodeBridge() const;

    Ui::AvatarForm *ui;
    UserInfo *m_user = nullptr;
    AvatarHelper *m_helper = nullptr;
    WxCodeForm *m_wxCode = nullptr;
    QTimer *m_wxCodeGrace = nullptr;
    QString m_pendingScript;
};

#endif // AVATARFORM_H
