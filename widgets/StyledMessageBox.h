#ifndef STYLEDMESSAGEBOX_H
#define STYLEDMESSAGEBOX_H

#include <QDialog>

#include <type_traits>

namespace Ui {
class StyledMessageBox;
}
class StyledMessageForm;

// The program's one modal message box: a frameless dialog with its own title
// bar, a centred text and up to two buttons.
//
// showMessage returns 2 for the first button, 4 for the second, and 1 when
// the box was closed any other way (close button, window system, Escape).
// Pass mode 2 for one button, 6 for two. Look 0 is the movable box, look 1
// lies over the parent's geometry (the desktop when there is no parent).
//
// A question before an act that loses, removes or sends something goes
// through confirm(): only the button naming the act carries it out; the
// other button, the close button, Escape and the window system keep things
// as they are.
//
// The box opens with the keyboard on its default button, which Enter
// presses: the first button, but for confirm() the one that keeps things.
class StyledMessageBox : public QDialog
{
    Q_OBJECT

public:
    enum Result { Closed = 1, FirstButton = 2, SecondButton = 4 };
    enum Look { LookNormal = 0, LookAsthenia = 1 };

    StyledMessageBox(const QString &title, const QString &text, int look, QWidget *parent);
    ~StyledMessageBox() override;

    static int showMessage(const QString &title, const QString &text, int mode,
                           const QString &button1Text, const QString &button2Text,
                           int look = LookNormal, QWidget *parent = nullptr);
    // The same box for callers that name the parent before the look. Only a
    // pointer picks this order, so a call ending in (0, 0) stays unambiguous.
    template <typename Parent,
              typename = std::enable_if_t<!std::is_integral<Parent>::value
                                          && std::is_convertible<Parent, QWidget *>::value>>
    static int showMessage(const QString &title, const QString &text, int mode,
                           const QString &button1Text, const QString &button2Text,
                           Parent parent, int look = LookNormal)
    {
        return showMessage(title, text, mode, button1Text, button2Text, look,
                           static_cast<QWidget *>(parent));
    }

    // Asks before an act; true only when the button with actText was pressed.
    // The act's button comes first, the one that keeps things second.
    static bool confirm(const QString &title, const QString &text, const QString &actText,
                        const QString &keepText, QWidget *parent = nullptr, int look = LookNormal);

    // Shows this box as showMessage does (for a caller that must reach the
    // box while it shows, to take it away when it no longer holds).
    int ask(int mode, const QString &button1Text, const QString &button2Text, Result defaultButton = FirstButton);

    StyledMessageForm *form() const;
    int resultCode() const { return m_result; }

private slots:
    void on_btnClose_clicked();
    void on_btn1_clicked();
    void on_btn2_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    static int run(const QString &title, const QString &text, int mode, const QString &button1Text,
                   const QString &button2Text, int look, QWidget *parent, Result defaultButton);

    Ui::StyledMessageBox *ui;
    int m_result = Closed;
};

#endif // STYLEDMESSAGEBOX_H
