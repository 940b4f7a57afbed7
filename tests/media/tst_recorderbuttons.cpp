// The recording panel's bar pressed fast, with real X input: a double-click
// on 录制 starts the take and leaves it running (the second click lands on
// 暂停, which took 录制's place); the keyboard stays on the button in 录制's
// place as the take starts, pauses and resumes, and goes to 保存 once 停止
// has ended the take: Space pressed twice on 录制 never stops the take it
// has just begun.

#include "KivTestApp.h"
#include "PulseAudioFixture.h"
#include "WindowManager.h"

#include "RecorderFormBase.h"
#include "ToolAnswerAreaForm.h"
#include "ToolAudioRecordForm.h"

#include <QAbstractButton>
#include <QPointer>
#include <QtTest>

namespace {

// counts the mouse buttons let go and the keys pressed on the bar's buttons
class InputCount : public QObject
{
public:
    int releases = 0;
    int keys = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A release is counted wherever it lands: on a busy machine the
        // second click of a double click can come before 暂停 is shown.
        // (One that no widget takes is seen once for each parent.)
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType())
            ++releases;
        else if (event->type() == QEvent::KeyRelease && qobject_cast<QAbstractButton *>(watched))
            ++keys;
        return false;
    }
};

} // namespace

class TestRecorderButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void doubleClickOnRecordStartsTheTake();
    void keyboardFollowsTheTake();

private:
    QAbstractButton *button(const char *name) const
    {
        return m_panel->recorder()->findChild<QAbstractButton *>(QLatin1String(name));
    }
    QString focused() const
    {
        const QWidget *w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }
    // Space on the keyboard, as many times as given, read by the bar
    bool space(int times);

    PulseAudioFixture m_pulse;
    QPointer<ToolAnswerAreaForm> m_panel;
    InputCount m_input;
};

void TestRecorderButtons::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
    QVERIFY2(WindowManager::xdotool({QStringLiteral("version")}), "xdotool is needed (scripts/setup installs it)");
}

void TestRecorderButtons::init()
{
    m_panel = new ToolAnswerAreaForm;
    m_panel->move(40, 40);
    m_panel->show();
    m_panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_panel));
    QTRY_VERIFY(m_panel->audioSource() && m_panel->audioSource()->isRunning());
    qApp->installEventFilter(&m_input);
    m_input.releases = m_input.keys = 0;
}

void TestRecorderButtons::cleanup()
{
    qApp->removeEventFilter(&m_input);
    if (m_panel) {
        m_panel->recorder()->reset();
        m_panel->close();
    }
    QTRY_VERIFY(m_panel.isNull());
}

bool TestRecorderButtons::space(int times)
{
    const int before = m_input.keys;
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")};
    for (int i = 0; i < times; ++i)
        args << QStringLiteral("space");
    return WindowManager::xdotool(args) && QTest::qWaitFor([&] { return m_input.keys >= before + times; }, 20000);
}

void TestRecorderButtons::doubleClickOnRecordStartsTheTake()
{
    ToolAudioRecordForm *bar = m_panel->recorder();
    QAbstractButton *start = button("btnStart");
    const QPoint at = WindowManager::onScreen(start, start->rect().center());
    QVERIFY(WindowManager::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                    QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")}));
    // both clicks were read, and the second did not pause the take
    QTRY_VERIFY_WITH_TIMEOUT(m_input.releases >= 2, 20000);
    QTRY_VERIFY(button("btnPause")->isVisible());
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= 1, 30000);
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    // a single click pauses it
    const QPoint pause = WindowManager::onScreen(button("btnPause"), button("btnPause")->rect().center());
    QVERIFY(WindowManager::xdotool({QStringLiteral("mousemove"), QString::number(pause.x()),
                                    QString::number(pause.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_COMPARE_WITH_TIMEOUT(bar->state(), int(RecorderFormBase::StatePaused), 20000);
}

void TestRecorderButtons::keyboardFollowsTheTake()
{
    ToolAudioRecordForm *bar = m_panel->recorder();
    button("btnStart")->setFocus(Qt::TabFocusReason);
    QCOMPARE(focused(), QStringLiteral("btnStart"));
    // pressed twice: started, then paused by the button in its place
    QVERIFY(space(2));
    QCOMPARE(bar->state(), int(RecorderFormBase::StatePaused));
    QCOMPARE(focused(), QStringLiteral("btnStart"));
    QVERIFY(space(1));
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    QCOMPARE(focused(), QStringLiteral("btnPause"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= 1, 30000);
    // 停止 ends the take and hands the keyboard to 保存
    button("btnSave")->setFocus(Qt::TabFocusReason);
    QVERIFY(space(1));
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QCOMPARE(focused(), QStringLiteral("btnSend"));
    QVERIFY(bar->recordedSeconds() >= 1);
}

KIV_TEST_APP_MAIN(TestRecorderButtons)
#include "tst_recorderbuttons.moc"
