// Every question asked before an act that loses, removes or sends something,
// answered every way a teacher can: Escape, the box's own close button, the
// window system's close, the button that keeps things and the button that
// names the act. Only the act's button carries it out; every other answer
// keeps things as they were. The recorders run on a PulseAudio microphone
// of the test's own.

#include "AudioSource.h"
#include "EditorPanelForm.h"
#include "MessageBoxAnswer.h"
#include "OpenGLViewer.h"
#include "PulseAudioFixture.h"
#include "QuestionAnswerAreaForm.h"
#include "QuestionRecordForm.h"
#include "SaveVideoDialog.h"
#include "StyledMessageBox.h"
#include "ToolAnswerAreaForm.h"
#include "ToolAudioRecordForm.h"
#include "WindowManager.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Only the id, the status and the student's nickname are set; panel() gives every answer panel it
// builds question 21 in status 2.
QuestionItem question(int id, int status)
{
    QuestionItem q;
    q.id = id;
    q.status = status;
    q.nick_name = QStringLiteral("林小满");
    return q;
}

// Yields nullptr when no child has that object name; every caller clicks the result at once, so
// the names here must match the forms' own.
QPushButton *button(QWidget *parent, const char *name)
{
    return parent->findChild<QPushButton *>(name);
}

// Notes that a close event reached the window it watches: once the test
// sees the note, the window's handling of the close is over.
class CloseWatch : public QObject
{
public:
    // Set by eventFilter() and read by the qWaitFor in ask(); it is never reset, so each watch
    // serves a single close.
    bool came = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            came = true;
        // Returning false passes the close on to the panel, so the panel's own handling, and the
        // box it asks, still runs.
        return false;
    }
};

// One confirmation: its text and its buttons, the act's first.
struct Confirmation
{
    // text is the box's whole message as onlyTheActButtonActs() compares it; act and keep are the
    // two button labels, act expected as the first.
    QString text;
    QString act;
    QString keep;
};

} // namespace

// Each data row pairs a scene with one answer; ask() builds the scene and raises the box, and a
// MessageBoxAnswer set up beforehand answers whichever box comes.
class TestConfirmations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void onlyTheActButtonActs_data();
    void onlyTheActButtonActs();

private:
    // Sets up what is at stake, asks (the box is answered meanwhile) and
    // tells whether the act was carried out.
    bool ask(const QString &name);
    QuestionAnswerAreaForm *panel();
    void drawOn(EditorPanelForm *editor);
    void strokeOn(QuestionAnswerAreaForm *panel);
    // With stop false the take is left running; with stop true it is saved after at least one
    // recorded second, so it is held but not sent.
    void recordInto(RecorderFormBase *bar, bool stop);

    PulseAudioFixture m_pulse;
    // Holds drawing.png for drawOn(); it lives for the whole test case, so each scene overwrites
    // the same file.
    QTemporaryDir m_dir;
    std::unique_ptr<AudioSource> m_audio;
    // QPointer, so a window already gone by cleanup() reads as null, and deleting null does
    // nothing.
    QList<QPointer<QWidget>> m_windows;
};

void TestConfirmations::initTestCase()
{
    // The sound server starts first, so the AudioSource made next finds an input device; no
    // recorder scene can record without one.
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
    m_audio.reset(new AudioSource);
    QVERIFY(m_audio->hasInputDevice());
}

void TestConfirmations::cleanup()
{
    for (const QPointer<QWidget> &w : m_windows)
        delete w.data();
    m_windows.clear();
}

QuestionAnswerAreaForm *TestConfirmations::panel()
{
    auto *p = new QuestionAnswerAreaForm(m_audio.get());
    m_windows << p;
    // The lambda says yes to every start, so recordInto()'s click on btnStart goes straight to
    // StateRecording without a host.
    p->setQuestion(question(21, 2));
    connect(p, &QuestionAnswerAreaForm::askStartVideoRecord, p, [](bool &ok) { ok = true; });
    p->show();
    // Drawings and strokes need a shown canvas; a panel never exposed gives nullptr, and ask()
    // then reports the act as not done.
    return QTest::qWaitForWindowExposed(p) ? p : nullptr;
}

void TestConfirmations::drawOn(EditorPanelForm *editor)
{
    QImage image(QSize(200, 100), QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = m_dir.filePath(QStringLiteral("drawing.png"));
    image.save(path);
    // A solid 200×100 image inserted from a file is enough for the panel to count content on its
    // board.
    editor->insertImage(path, 1.0f, 1.0f, false);
}

void TestConfirmations::strokeOn(QuestionAnswerAreaForm *p)
{
    OpenGLViewer *canvas = p->editor()->currentCanvas();
    const QPoint from = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    // A drag in five steps of (12, 6): step 5 reaches from + (60, 30), the point of the release
    // below, and each move carries the left button as held so the canvas draws.
    for (int step = 1; step <= 5; ++step) {
        QMouseEvent move(QEvent::MouseMove, from + QPoint(12 * step, 6 * step), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 30));
}

void TestConfirmations::recordInto(RecorderFormBase *bar, bool stop)
{
    button(bar, "btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    if (!stop)
        return;
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= 1, 30000);
    bar->findChild<QAbstractButton *>("btnSave")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
}

// The confirmations of the program; each scene leaves what it made to cleanup().
void TestConfirmations::onlyTheActButtonActs_data()
{
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("answer");

    const QList<QPair<QString, Confirmation>> confirmations = {
        {"answer panel: Escape with a drawing",
         {"答疑面板中有画板上的内容，关闭面板将丢弃这些内容，请选择", "丢弃", "保留"}},
        {"answer panel: close button during a take",
         {"答疑面板中有正在录制的视频，关闭面板将丢弃这些内容，请选择", "丢弃", "保留"}},
        {"answer panel: Escape with an unsent take and a drawing",
         {"答疑面板中有未发送的视频和画板上的内容，关闭面板将丢弃这些内容，请选择", "丢弃", "保留"}},
        {"recorder bar: its panel closes during a voice take", {"有正在录制的语音，是否关闭面板？", "关闭", "取消"}},
        {"program: quit with an unsent voice take", {"有未发送的语音，是否关闭？", "关闭", "取消"}},
        {"program: quit with a drawing in a panel", {"有画板上的内容，是否关闭？", "关闭", "取消"}},
        {"recording tool: a new take over an unsaved one", {"是否放弃本次录制重新录制？", "确定", "取消"}},
        {"recording tool: a new take over one whose title was left unsaid",
         {"是否放弃本次录制重新录制？", "确定", "取消"}},
        {"recording tool: its panel closed by the window system during a take",
         {"有正在录制的视频，是否关闭面板？", "关闭", "取消"}},
        {"recording tool: its panel closed by the window system with an unsaved take",
         {"有未保存的视频，是否关闭面板？", "关闭", "取消"}},
        {"recording tool: its panel closed by the window system with a drawing",
         {"有画板上的内容，是否关闭面板？", "关闭", "取消"}},
        {"recording tool: its panel closed by Escape with an unsaved take and a drawing",
         {"有未保存的视频和画板上的内容，是否关闭面板？", "关闭", "取消"}},
        {"editor: clear every drawing", {"确定删除全部痕迹？", "确定", "取消"}},
    };
    // Thirteen confirmations times five answers make 65 rows, named "scene / answer"; the act's
    // own label is always the last answer tried.
    for (const auto &c : confirmations) {
        const QStringList answers = {MessageBoxAnswer::escape(), MessageBoxAnswer::closeButton(),
                                     MessageBoxAnswer::windowClose(), c.second.keep, c.second.act};
        for (const QString &answer : answers)
            QTest::newRow(qPrintable(c.first + " / " + answer))
                << c.first << c.second.text << c.second.act << answer;
    }
}

bool TestConfirmations::ask(const QString &name)
{
    // Words in the scene name pick what is at stake: "drawing" inserts an image, "take" starts a
    // recording, and "unsent" also saves it.
    if (name.startsWith(QLatin1String("answer panel"))) {
        QuestionAnswerAreaForm *p = panel();
        if (!p)
            return false;
        if (name.contains(QLatin1String("drawing")))
            drawOn(p->editor());
        if (name.contains(QLatin1String("take")))
            recordInto(p->recorder(), name.contains(QLatin1String("unsent")));
        QSignalSpy closed(p, &QuestionAnswerAreaForm::closeRecordArea);
        if (name.contains(QLatin1String("Escape")))
            QTest::keyClick(p, Qt::Key_Escape);
        else
            button(p, "btnClose")->click();
        // kept: the panel stays with all it held
        return closed.size() > 0 || p->answerAtRisk().isEmpty();
    }
    // A voice take left running; confirmClose() returns the teacher's answer directly, true for
    // the act.
    if (name.startsWith(QLatin1String("recorder bar"))) {
        auto *bar = new QuestionRecordForm;
        m_windows << bar;
        bar->setRecordType(QuestionRecordForm::Audio);
        bar->setAudioSource(m_audio.get(), nullptr);
        connect(bar, &QuestionRecordForm::askStartRecord, bar, [](bool &ok) { ok = true; });
        recordInto(bar, false);
        return bar->confirmClose();
    }
    // Must stay before the plain "program" branch, since both names start with "program"; swapped,
    // this scene would record a voice take instead.
    if (name.startsWith(QLatin1String("program: quit with a drawing"))) {
        QuestionAnswerAreaForm *p = panel();
        if (!p)
            return false;
        drawOn(p->editor());
        return RecorderFormBase::confirmQuit();
    }
    if (name.startsWith(QLatin1String("program"))) {
        auto *bar = new QuestionRecordForm;
        m_windows << bar;
        bar->setRecordType(QuestionRecordForm::Audio);
        bar->setAudioSource(m_audio.get(), nullptr);
        connect(bar, &QuestionRecordForm::askStartRecord, bar, [](bool &ok) { ok = true; });
        recordInto(bar, true);
        return RecorderFormBase::confirmQuit();
    }
    // Must stay before the plain "recording tool" branch for the same reason: that branch would
    // catch these names first.
    if (name.startsWith(QLatin1String("recording tool: its panel"))) {
        auto *p = new ToolAnswerAreaForm(m_audio.get());
        m_windows << p;
        p->show();
        if (!QTest::qWaitForWindowExposed(p))
            return false;
        if (name.contains(QLatin1String("drawing")))
            drawOn(p->editor());
        if (name.contains(QLatin1String("take")))
            recordInto(p->recorder(), name.contains(QLatin1String("unsaved")));
        QSignalSpy closed(p, &ToolAnswerAreaForm::closeRecordArea);
        if (name.contains(QLatin1String("Escape"))) {
            QTest::keyClick(p, Qt::Key_Escape);
            return closed.size() > 0;
        }
        // The window system's close reaches the panel through the event loop, not within the call,
        // so the test waits for the close event before reading the signal spy.
        CloseWatch watch;
        p->installEventFilter(&watch);
        // Alt+F4, as it comes from the window manager
        WindowManager::closeAsWindowManager(p);
        if (!QTest::qWaitFor([&] { return watch.came; }, 30000))
            qFatal("the window system's close did not reach the panel");
        return closed.size() > 0;
    }
    if (name.startsWith(QLatin1String("recording tool"))) {
        auto *bar = new ToolAudioRecordForm;
        m_windows << bar;
        bar->setRecordType(ToolAudioRecordForm::Audio);
        bar->setAudioSource(m_audio.get(), nullptr);
        bar->show();
        // A new take over a saved one: the act counts as done only when btnStart really starts
        // recording again.
        recordInto(bar, true);
        if (name.contains(QLatin1String("title"))) {
            // 保存 asks for the title; Escape leaves the dialog, the take kept
            button(bar, "btnSend")->click();
            SaveVideoDialog *dialog = bar->saveDialog();
            // (once the encoder has finished the file)
            if (!QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 30000)
                || !QTest::qWaitForWindowExposed(dialog))
                return false;
            QTest::keyClick(dialog->titleEdit(), Qt::Key_Escape);
            if (dialog->isVisible())
                return false;
        }
        button(bar, "btnStart")->click();
        return bar->state() == RecorderFormBase::StateRecording;
    }
    if (name.startsWith(QLatin1String("editor"))) {
        QuestionAnswerAreaForm *p = panel();
        if (!p)
            return false;
        // The stroke goes through the mouse so the clear works on a drawing made as a teacher
        // makes one; qFatal stops the whole run if it drew nothing, since no answer could then be
        // told apart.
        strokeOn(p);
        if (!p->hasDrawing())
            qFatal("the stroke drew nothing");
        p->editor()->on_editorClear_clicked();
        // The act is the clearing itself: true once no drawing remains.
        return !p->hasDrawing();
    }
    // Every data row name must fall into a branch above; a new confirmation needs its own scene
    // here.
    qFatal("no scene for %s", qPrintable(name));
}

void TestConfirmations::onlyTheActButtonActs()
{
    QFETCH(QString, confirmation);
    QFETCH(QString, text);
    QFETCH(QString, act);
    QFETCH(QString, answer);

    // Made before ask() so it is already waiting when the box opens inside the scene.
    MessageBoxAnswer box(answer);
    const bool acted = ask(confirmation);
    // QTRY, because for the window system's close the box comes only once the close event has
    // arrived.
    QTRY_VERIFY(box.answered);
    QCOMPARE(box.text, text);
    // value(0) gives an empty string for a box without buttons, so such a box fails here instead
    // of crashing.
    QCOMPARE(box.buttons.value(0), act);
    QVERIFY2(acted == (answer == act),
             qPrintable(QStringLiteral("answered %1: the act was %2").arg(answer, acted ? "done" : "not done")));
}

QTEST_MAIN(TestConfirmations)
#include "tst_confirmations.moc"
