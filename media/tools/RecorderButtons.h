#ifndef RECORDERBUTTONS_H
#define RECORDERBUTTONS_H

#include <QObject>

class QAbstractButton;

// The recorder bar's buttons in every state of the take, from one table.
// Pressed fast, they do what each press meant: a button that takes the
// place of another as the take goes on (录制 and 暂停, 播放 and 停止播放)
// also takes the keyboard from it, and one that goes off hands the keyboard
// to what comes next in the take's course (停止 to 保存), never to the
// button beside it; the second click of a double-click on the bar presses
// nothing, so a double-click on 录制 starts the take and does not pause it
// at once.
class RecorderButtons : public QObject
{
    Q_OBJECT

public:
    struct Buttons
    {
        QAbstractButton *retake;
        QAbstractButton *start;
        QAbstractButton *pause;
        QAbstractButton *stop;
        QAbstractButton *play;
        QAbstractButton *playStop;
        QAbstractButton *send;
    };

    RecorderButtons(const Buttons &buttons, QObject *parent);

    // Sets the buttons for a state of RecorderFormBase (states 1 and 4
    // change nothing); play and playStop are shown in turn for a sound take
    // only.
    void apply(int state, bool sound);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Buttons m_buttons;
};

#endif // RECORDERBUTTONS_H
