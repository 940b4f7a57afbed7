#ifndef STYLEDMESSAGEFORM_H
#define STYLEDMESSAGEFORM_H

#include <QWidget>

namespace Ui {
class StyledMessageForm;
}

// The content of a styled message box: title bar, text and up to two buttons.
class StyledMessageForm : public QWidget
{
    Q_OBJECT

public:
    explicit StyledMessageForm(QWidget *parent = nullptr);
    ~StyledMessageForm() override;

    void setMessage(const QString &title, const QString &text);
    // Mode bits: 0x2 shows the first button, 0x4 the second; bits 16 to 23
    // equal to 1 hide the label left of the text, equal to 2 the one right of it.
    void setButtons(int mode, const QString &text1, const QString &text2);
    // The button (2 the first, 4 the second) that Enter presses and that has
    // the keyboard when the box opens; the other one when that is not shown.
    void setDefaultButton(int button);

private:
    // Widens the text area to the text's longest line, within bounds, so
    // short sentences stay whole and long ones wrap in a box that fits the
    // screen.
    void fitContent(const QString &text);

    Ui::StyledMessageForm *ui;
};

#endif // STYLEDMESSAGEFORM_H
