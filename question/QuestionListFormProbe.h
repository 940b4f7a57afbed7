#ifndef QUESTIONLISTFORMPROBE_H
#define QUESTIONLISTFORMPROBE_H

#include <QElapsedTimer>
#include <QObject>

// The GUI thread's time for the question column's polls, when the program
// is started with PAVIK_GUI_PROBE set (off otherwise: then it does
// nothing). For each poll of the waiting list and, counted apart, of the
// selected question's messages: the GUI thread's CPU time from the request
// sent to the end of the window's repaint that taking the answer caused (the
// network layer's reading and records, the parse, the compare, the list's
// update and its painting), printed on standard error as
//   gui probe: list poll: 1000 questions, gui 12.34 ms, wall 56.78 ms
// A poll sent while one of its kind is under way counts from its own
// sending. A value of 1000 or more also sets the list poll's interval in
// milliseconds (40 s otherwise), so that a measurement need not wait.
class QuestionListFormProbe : public QObject
{
    Q_OBJECT

public:
    enum Kind { ListPoll = 0, MessagePoll = 1 };

    explicit QuestionListFormProbe(QObject *parent = nullptr);
    // On or off whatever the environment says (for the tests).
    QuestionListFormProbe(bool enabled, QObject *parent);

    static bool enabled();
    // The list poll's interval: the given one unless the probe sets its own.
    static int listInterval(int normal);
    // The request went out.
    void sent(Kind kind);
    // Its answer was taken (count: questions or messages); the poll ends
    // once what the answer posted has been handled, the windows' repaint
    // among it (Qt posts it at low priority; the end is posted lower still).
    void answered(Kind kind, int count);

signals:
    // A poll ended: the GUI thread's CPU time and the wall time it took.
    void finished(int kind, int count, double guiMs, double wallMs);

protected:
    void customEvent(QEvent *event) override;

private:
    void finish(Kind kind, int count);

    struct Poll
    {
        bool running = false;
        qint64 cpuNs = 0;
        QElapsedTimer wall;
    };
    Poll m_polls[2];
    bool m_enabled;
};

#endif // QUESTIONLISTFORMPROBE_H
