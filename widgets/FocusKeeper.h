#ifndef FOCUSKEEPER_H
#define FOCUSKEEPER_H

#include <QPointer>

class QWidget;

// Keeps the keyboard where the teacher left it while a transient indicator
// (the spinner, the waiting tip) comes and goes. A modal indicator takes the
// input focus of the display when it shows; once it is hidden the window
// that was active is activated again and its focus widget takes the
// keyboard back, unless the teacher went to another window meanwhile.
class FocusKeeper
{
public:
    // Notes the active window and its focus widget, unless a note is
    // already held (an indicator shown again before it was hidden). The
    // fallback window is used when no window of the program is active.
    void remember(const QWidget *indicator, QWidget *fallback = nullptr);
    // Gives the keyboard back to what was noted and forgets the note.
    void restore();
    bool isHolding() const { return m_holding; }
    // The window last noted and the widget that had the keyboard in it
    // (null when none or gone), kept after restore() for a late activation
    // of the indicator.
    QWidget *notedWindow() const { return m_window.data(); }
    QWidget *notedFocus() const { return m_focus.data(); }

private:
    bool m_holding = false;
    QPointer<const QWidget> m_indicator;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};

#endif // FOCUSKEEPER_H
