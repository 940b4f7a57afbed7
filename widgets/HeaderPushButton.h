#ifndef HEADERPUSHBUTTON_H
#define HEADERPUSHBUTTON_H

#include <QPushButton>

// A push button for a header row under its page's style sheet.
//
// A push button made as a child of a widget with a style sheet works out
// its style sheet rules while it is being made (its layout margins ask the
// style), and works them out again when it is polished before it first
// shows: the first time is thrown away. This one is made without a parent
// and then put in its parent's care; the style change that brings it under
// the style sheet is left to its polish, which reads the rules once.
class HeaderPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit HeaderPushButton(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    // Being put in its parent's care (within the constructor).
    bool m_joining = false;
};

#endif // HEADERPUSHBUTTON_H
