#include "RecorderButtons.h"

#include "RecorderFormBase.h"

#include <QAbstractButton>
#include <QEvent>
#include <QVector>

namespace {

struct Look
{
    QAbstractButton *button;
    bool enabled;
    // whether the state shows or hides the button; false leaves it as it is
    bool managed;
    bool shown;
    // where the keyboard goes when the button goes off while it has it
    QAbstractButton *next;
};

bool usable(const Look &look)
{
    return look.enabled && (look.managed ? look.shown : !look.button->isHidden());
}

} // namespace

RecorderButtons::RecorderButtons(const Buttons &buttons, QObject *parent)
    : QObject(parent)
    , m_buttons(buttons)
{
    for (QAbstractButton *b : {buttons.retake, buttons.start, buttons.pause, buttons.stop, buttons.play,
                               buttons.playStop, buttons.send})
        b->installEventFilter(this);
}

void RecorderButtons::apply(int state, bool sound)
{
    bool stop = false, startOn = true, startShown = true, pause = false, retake = false, send = false,
         play = false, playShown = true;
    switch (state) {
    case RecorderFormBase::StateIdle:
        break;
    case RecorderFormBase::StateRecording:
        stop = true;
        startShown = false;
        pause = true;
        retake = true;
        break;
    case RecorderFormBase::StatePaused:
        stop = true;
        retake = true;
        break;
    case RecorderFormBase::StateRecorded:
    case RecorderFormBase::StatePlayEnded:
        send = true;
        play = true;
        break;
    case RecorderFormBase::StatePlaying:
        startOn = false;
        play = true;
        playShown = false;
        break;
    case RecorderFormBase::StateLocked:
        startOn = false;
        break;
    default: // starting and stopping are never shown
        return;
    }
    const Buttons &b = m_buttons;
    const QVector<Look> looks{
        {b.stop, stop, false, true, b.send},
        {b.start, startOn, true, startShown, b.pause},
        {b.pause, true, true, pause, b.start},
        {b.retake, retake, false, true, b.start},
        {b.send, send, false, true, b.start},
        {b.play, play, sound, playShown, b.playStop},
        {b.playStop, true, sound, !playShown, b.play},
    };
    // What comes on first, so that the keyboard can move to it before the
    // button that had it goes.
    for (const Look &look : looks) {
        if (look.enabled)
            look.button->setEnabled(true);
        if (look.managed && look.shown)
            look.button->setVisible(true);
    }
    for (const Look &look : looks) {
        if (!look.button->hasFocus() || usable(look))
            continue;
        for (const Look &next : looks) {
            if (next.button == look.next && usable(next))
                next.button->setFocus(Qt::OtherFocusReason);
        }
    }
    for (const Look &look : looks) {
        look.button->setEnabled(look.enabled);
        if (look.managed)
            look.button->setVisible(look.shown);
    }
}

bool RecorderButtons::eventFilter(QObject *watched, QEvent *event)
{
    // The second press of a double-click lands on whatever button now sits
    // under the mouse: it is no press of its own.
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    return QObject::eventFilter(watched, event);
}
