#ifndef ENTERPRESS_H
#define ENTERPRESS_H

#include <QList>
#include <QObject>

class QAbstractButton;

// Lets Enter press a button that has the keyboard, as Space does. Buttons
// of dialogs get this from the dialog; those of the main window and its
// popups are given it here.
class EnterPress : public QObject
{
    Q_OBJECT

public:
    // Each button keeps its own filter (a child of the button).
    static void apply(const QList<QAbstractButton *> &buttons);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EnterPress(QAbstractButton *button);
};

#endif // ENTERPRESS_H
