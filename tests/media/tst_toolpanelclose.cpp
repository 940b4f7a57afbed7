// The recording panel closed during a take, with key presses waiting: no
// event reaches the panel while it is being destroyed (the microphone's input
// runs an event loop as it goes), and the panel leaves no capture behind.
// Repeated: the keys are read at whatever moment the loop runs.

#include "KivTestApp.h"
#include "PulseAudioFixture.h"

#include "AudioSource.h"
#include "RecorderFormBase.h"
#include "ToolAnswerAreaForm.h"
#include "ToolAudioRecordForm.h"

#include <QAudioInput>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

// true from the start of the panel's destruction to its very end
bool g_panelDying = false;

struct DyingMark
{
    ~DyingMark() { g_panelDying = false; }
};

// the panel with a mark of its destruction: the mark goes last, after every
// part of the panel
class WatchedPanel : private DyingMark, public ToolAnswerAreaForm
{
public:
    ~WatchedPanel() override { g_panelDying = true; }
};

// counts the input events delivered while a panel is being destroyed
class InputWatch : public QObject
{
public:
    int duringDestruction = 0;
    int keys = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            ++keys;
            if (g_panelDying)
                ++duringDestruction;
            break;
        default:
            break;
        }
        return false;
    }
};

int liveAudioInputs()
{
    int count = 0;
    for (QObject *o : qApp->children())
        count += qobject_cast<QAudioInput *>(o) ? 1 : 0;
    return count;
}

} // namespace

// Keys the teacher pressed on the panel, not read yet: from the X server,
// and as the platform queues them for the panel's window.
void queueKeys(ToolAnswerAreaForm *panel)
{
    const QString window = QString::number(panel->winId());
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), window,
                                                  QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Escape"),
                                                  QStringLiteral("space")});
    for (int i = 0; i < 10; ++i) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(panel->windowHandle(),
                                        new QKeyEvent(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    }
}

class TestToolPanelClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closedDuringATakeWithKeysWaiting_data();
    void closedDuringATakeWithKeysWaiting();

private:
    PulseAudioFixture m_pulse;
};

void TestToolPanelClose::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
    QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0,
             "xdotool is needed (scripts/setup installs it)");
}

void TestToolPanelClose::closedDuringATakeWithKeysWaiting_data()
{
    QTest::addColumn<bool>("closeFirst");
    // closed as by its close button (then deleted by the event loop), or
    // deleted without a close as its opener does when it goes
    for (int run = 0; run < 4; ++run) {
        QTest::newRow(qPrintable(QStringLiteral("closed %1").arg(run))) << true;
        QTest::newRow(qPrintable(QStringLiteral("deleted %1").arg(run))) << false;
    }
}

void TestToolPanelClose::closedDuringATakeWithKeysWaiting()
{
    QFETCH(bool, closeFirst);
    InputWatch watch;
    qApp->installEventFilter(&watch);

    auto *panel = new WatchedPanel;
    QPointer<ToolAnswerAreaForm> alive(panel);
    panel->move(40, 40);
    panel->show();
    panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QPointer<AudioSource> audio(panel->audioSource());
    QVERIFY(audio);
    QTRY_VERIFY(audio->isRunning());
    QPointer<QThread> captureThread(audio->captureThread());
    QVERIFY(captureThread);

    ToolAudioRecordForm *recorder = panel->recorder();
    recorder->findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedSeconds() >= 1, 30000);

    if (closeFirst) {
        // as the close button does once the teacher said "是": the panel is
        // deleted by the event loop, and the keys come after the close
        recorder->reset();
        panel->close();
        queueKeys(panel);
        QEventLoop loop;
        connect(alive.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        queueKeys(panel);
        delete panel;
    }
    QTRY_VERIFY(alive.isNull());
    QVERIFY(!g_panelDying);
    // the microphone went with the panel, and its input is deleted from the
    // event loop
    QVERIFY(audio.isNull());
    QTRY_COMPARE(liveAudioInputs(), 0);
    // its capture stopped on its own thread, which ended and went
    QTRY_VERIFY_WITH_TIMEOUT(captureThread.isNull(), 10000);
    qApp->removeEventFilter(&watch);
    QCOMPARE(watch.duringDestruction, 0);
}

KIV_TEST_APP_MAIN(TestToolPanelClose)
#include "tst_toolpanelclose.moc"
