// The answer panel "答疑面板" with its real editor canvas (X display) and a
// PulseAudio microphone: what each question status does, pictures fitted to
// the canvas, the close guard, and no signal from the destructor.

#include "AVEncoder.h"
#include "AudioSource.h"
#include "EditorPanelForm.h"
#include "GraphicsImageItem.h"
#include "MessageBoxAnswer.h"
#include "OpenGLScene.h"
#include "OpenGLViewer.h"
#include "PulseAudioFixture.h"
#include "QuestionAnswerAreaForm.h"
#include "QuestionLastMsgForm.h"
#include "WidgetImgSource.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Builds a QuestionItem with the given id and status and one fixed nick name; the title tests
// compare against strings that contain this name, so changing it means changing those
// expectations.
QuestionItem question(int id, int status)
{
    QuestionItem q;
    q.id = id;
    q.status = status;
    q.nick_name = QStringLiteral("林小满");
    return q;
}

// Writes a PNG of the given size into dir, filled with one colour and with its top-left quarter in
// another, and returns its path, or an empty string when saving fails; for dir "/tmp/x" and
// 200x100 the file is "/tmp/x/200x100.png".
QString picture(const QString &dir, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(250, 240, 200));
    // size / 2 is the quarter at the origin, 100x50 for a 200x100 image; the temporary QPainter
    // ends with this statement, so painting is finished before save.
    QPainter(&image).fillRect(QRect(QPoint(0, 0), size / 2), Qt::darkGreen);
    const QString path = QStringLiteral("%1/%2x%3.png").arg(dir).arg(size.width()).arg(size.height());
    return image.save(path) ? path : QString();
}

} // namespace

// QtTest runs the private slots in declaration order, calling init before and cleanup after each
// test function and each data row, so every case gets a new panel while the PulseAudio fixture and
// the AudioSource live for the whole run.
class TestQuestionAnswerArea : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void statusDecidesThePanel_data();
    void statusDecidesThePanel();
    void titleShowsNameAsTyped();
    void longNameKeepsThePanelWhole();
    void holdsAnswerOnlyWithSomethingToLose();
    void sameQuestionChangesNothingButDelayClears();
    void lockingEndsARunningTake();
    void picturesFitTheCanvas_data();
    void picturesFitTheCanvas();
    void leaveMessageNeedsAQuestion();
    void closeAsksWhileRecording();
    void escapeAndDestructor();
    void tabFollowsTheScreen();

private:
    PulseAudioFixture m_pulse;
    // Pictures from all rows land in this one directory, each named by its size; the directory is
    // removed when the test object goes.
    QTemporaryDir m_dir;
    std::unique_ptr<AudioSource> m_audio;
    // QPointer turns null once the panel is deleted, whether by cleanup, by a test, or by the
    // panel itself on close, so tests can watch for that deletion.
    QPointer<QuestionAnswerAreaForm> m_panel;
};

void TestQuestionAnswerArea::initTestCase()
{
    // The fixture must be running before AudioSource is created, because the next check needs an
    // input device; a failure here stops the whole run with the fixture's error text.
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
    m_audio.reset(new AudioSource);
    QVERIFY(m_audio->hasInputDevice());
}

void TestQuestionAnswerArea::init()
{
    // Each panel gets the raw AudioSource pointer; m_audio is set only once here and outlives
    // every panel.
    m_panel = new QuestionAnswerAreaForm(m_audio.get());
    m_panel->show();
    // Waiting for exposure on a real display matters because later checks read visibility,
    // geometry, focus and the canvas.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
}

void TestQuestionAnswerArea::cleanup()
{
    // If the panel already deleted itself, the QPointer is null and this delete does nothing.
    delete m_panel;
}

void TestQuestionAnswerArea::statusDecidesThePanel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("titled");
    QTest::addColumn<bool>("confirmShown");
    QTest::addColumn<bool>("recordEnabled");

    // Each row gives a status, then whether the title shows id and name, whether btnConfirm is
    // visible, and whether the recorder is Idle rather than Locked; -1 and 0 give the untitled,
    // locked panel, 3 is the only titled row with the button hidden, and 1 and 5 show the button
    // but keep the untitled text.
    QTest::newRow("none") << -1 << false << false << false;
    QTest::newRow("0") << 0 << false << false << false;
    QTest::newRow("1") << 1 << false << true << true;
    QTest::newRow("2") << 2 << true << true << true;
    QTest::newRow("3") << 3 << true << false << true;
    QTest::newRow("4") << 4 << true << true << true;
    QTest::newRow("5") << 5 << false << true << true;
    QTest::newRow("6") << 6 << true << true << true;
    QTest::newRow("7") << 7 << true << true << true;
}

void TestQuestionAnswerArea::statusDecidesThePanel()
{
    QFETCH(int, status);
    QFETCH(bool, titled);
    QFETCH(bool, confirmShown);
    QFETCH(bool, recordEnabled);

    // from a question the panel already showed
    m_panel->setQuestion(question(7, 2));
    // Switching from a titled, unlocked question (id 7, status 2) first means every row tests a
    // real change of question, so a row that should reset the title, button or recorder fails if
    // the panel merely keeps its earlier state.
    m_panel->setQuestion(question(12, status));
    QCOMPARE(m_panel->findChild<QLabel *>("labelTitle")->text(),
             titled ? QStringLiteral("问题 12 提问者姓名：林小满") : QStringLiteral("未认领题目"));
    QCOMPARE(m_panel->findChild<QPushButton *>("btnConfirm")->isVisible(), confirmShown);
    // state() returns an int, so the enum is cast for QCOMPARE.
    QCOMPARE(m_panel->recorder()->state(),
             int(recordEnabled ? RecorderFormBase::StateIdle : RecorderFormBase::StateLocked));
    // The panel keeps the question it was given whatever the status, including -1 and 0.
    QCOMPARE(m_panel->question().id, 12);
    QCOMPARE(m_panel->question().status, status);
}

// A student's name with markup in it is shown as the characters typed.
void TestQuestionAnswerArea::titleShowsNameAsTyped()
{
    QuestionItem q = question(13, 2);
    q.nick_name = QStringLiteral("<b style=\"font-size:40px;color:red\">系统通知</b>");
    m_panel->setQuestion(q);
    auto *title = m_panel->findChild<QLabel *>("labelTitle");
    // PlainText keeps the markup from being rendered, and the next comparison requires the name
    // unchanged, with no escaping added.
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(title->text(), QStringLiteral("问题 13 提问者姓名：") + q.nick_name);
}

// A student's name of 60 characters neither widens the panel nor pushes its
// title bar's buttons out: the title ends in "…", with the whole title as
// its tool tip and accessible name.
void TestQuestionAnswerArea::longNameKeepsThePanelWhole()
{
    m_panel->setQuestion(question(15, 2));
    // The width the panel needs with a short name is the limit a long name must not exceed.
    const int least = m_panel->minimumSizeHint().width();
    QuestionItem q = question(16, 2);
    // Two characters plus 58 repeats give the 60-character name.
    q.nick_name = QStringLiteral("欧阳") + QStringLiteral("娜").repeated(58);
    const QString whole = QStringLiteral("问题 16 提问者姓名：") + q.nick_name;
    m_panel->setQuestion(q);
    // Lets pending layout requests run so the size hints below reflect the new title.
    QCoreApplication::processEvents();
    QVERIFY2(m_panel->minimumSizeHint().width() <= least,
             qPrintable(QStringLiteral("%1, with a short name %2").arg(m_panel->minimumSizeHint().width()).arg(least)));
    // Shrinks the panel to the smallest width it allows, the larger of its hint and its minimum;
    // QTRY waits because the window system applies the resize asynchronously.
    m_panel->resize(m_panel->minimumSizeHint().expandedTo(m_panel->minimumSize()));
    QTRY_COMPARE(m_panel->width(), qMax(m_panel->minimumSizeHint().width(), m_panel->minimumWidth()));
    QCoreApplication::processEvents();
    auto *title = m_panel->findChild<QLabel *>("labelTitle");
    // whole, or cut with "…" and told whole elsewhere
    QVERIFY2(title->fontMetrics().horizontalAdvance(title->text()) <= title->contentsRect().width(),
             qPrintable(QStringLiteral("%1 in %2").arg(title->fontMetrics().horizontalAdvance(title->text())).arg(title->contentsRect().width())));
    // A shortened title must end in U+2026, keep the start of the whole title before it, and carry
    // the whole title as its tool tip.
    if (title->text() != whole) {
        QVERIFY(title->text().endsWith(QChar(0x2026)));
        QVERIFY(whole.startsWith(title->text().chopped(1)));
        QCOMPARE(title->toolTip(), whole);
    }
    // Without an accessible name the shown text itself must be the whole title.
    QCOMPARE(title->accessibleName().isEmpty() ? title->text() : title->accessibleName(), whole);
    // Every visible button in the title bar must lie inside the panel and not overlap the title
    // label.
    for (QAbstractButton *button : title->parentWidget()->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        const QRect r(button->mapTo(m_panel, QPoint(0, 0)), button->size());
        QVERIFY2(m_panel->rect().contains(r), qPrintable(button->objectName()));
        QVERIFY2(!r.intersects(QRect(title->mapTo(m_panel, QPoint(0, 0)), title->size())), qPrintable(button->objectName()));
    }
}

// An empty panel has nothing to lose (the canvas's pen is on every page); a
// pen stroke or a picture is a drawing the teacher would lose.
void TestQuestionAnswerArea::holdsAnswerOnlyWithSomethingToLose()
{
    // Status 6 leaves the recorder unlocked, and a fresh page counts as nothing drawn.
    m_panel->setQuestion(question(14, 6));
    QVERIFY(!m_panel->hasDrawing());
    QVERIFY(!m_panel->holdsAnswer());

    OpenGLViewer *canvas = m_panel->editor()->currentCanvas();
    const QPoint from = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 5; ++step) {
        // The moves step by (12, 6) up to (60, 30) from the centre and carry LeftButton in the
        // buttons mask, so the canvas sees a drag and records a stroke.
        QMouseEvent move(QEvent::MouseMove, from + QPoint(12 * step, 6 * step), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 30));
    QVERIFY(m_panel->hasDrawing());
    QVERIFY(m_panel->holdsAnswer());

    // After clearing, a picture alone is enough for holdsAnswer to be true again.
    m_panel->clearAnswer();
    QVERIFY(!m_panel->holdsAnswer());
    m_panel->insertImage(picture(m_dir.path(), QSize(200, 100)));
    QVERIFY(m_panel->holdsAnswer());
}

void TestQuestionAnswerArea::sameQuestionChangesNothingButDelayClears()
{
    EditorPanelForm *editor = m_panel->editor();
    m_panel->setQuestion(question(5, 4));
    editor->on_btnNewPage_clicked();
    QCOMPARE(editor->pageCount(), 2);
    QuestionRecordForm *recorder = m_panel->recorder();
    // Starting a take emits askStartVideoRecord with a bool by reference; this lambda runs on a
    // direct connection and sets it true before the emit returns, which the start click needs.
    connect(m_panel, &QuestionAnswerAreaForm::askStartVideoRecord, this, [](bool &ok) { ok = true; });
    recorder->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));

    // The title is overwritten as a marker: if setting the same id and status again rebuilt the
    // panel, this text would be replaced.
    m_panel->findChild<QLabel *>("labelTitle")->setText("kept");
    m_panel->setQuestion(question(5, 4));
    QCOMPARE(editor->pageCount(), 2);
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    QCOMPARE(m_panel->findChild<QLabel *>("labelTitle")->text(), QStringLiteral("kept"));

    // put off while the panel is open: the answer goes
    QSignalSpy ended(m_panel, &QuestionAnswerAreaForm::endRecord);
    // Same id with status 7 discards the answer: back to one page, recorder Idle, one endRecord,
    // and the duration label reset to "00:00".
    m_panel->setQuestion(question(5, 7));
    QCOMPARE(editor->pageCount(), 1);
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateIdle));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(recorder->findChild<QLabel *>("labelDurtion")->text(), QStringLiteral("00:00"));
}

void TestQuestionAnswerArea::lockingEndsARunningTake()
{
    m_panel->setQuestion(question(8, 2));
    connect(m_panel, &QuestionAnswerAreaForm::askStartVideoRecord, this, [](bool &ok) { ok = true; });
    QuestionRecordForm *recorder = m_panel->recorder();
    recorder->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    QSignalSpy ended(m_panel, &QuestionAnswerAreaForm::endRecord);
    // back to unclaimed: the bar locks, and nothing goes on grabbing behind it
    m_panel->setQuestion(question(8, 0));
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateLocked));
    QCOMPARE(ended.size(), 1);
    QVERIFY(m_panel->imageSource()->state() != WidgetImgSource::Running);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->encoder()->state(), int(AVEncoder::Idle), 30000);
    QVERIFY(!recorder->findChild<QPushButton *>("btnStart")->isEnabled());
    // claimed again: the bar is free
    m_panel->setQuestion(question(8, 2));
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateIdle));
}

void TestQuestionAnswerArea::picturesFitTheCanvas_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("scale");
    // Canvas is 1024x576, and the scale is the smaller of width and height ratios, capped at 1:
    // 2048x1152 gives 0.5, 400x300 stays 1.0, 500x1152 gives 576/1152 = 0.5, 2048x100 gives
    // 1024/2048 = 0.5.
    QTest::newRow("twice the canvas") << QSize(2048, 1152) << 0.5;
    QTest::newRow("smaller") << QSize(400, 300) << 1.0;
    QTest::newRow("tall") << QSize(500, 1152) << 0.5;
    QTest::newRow("wide only") << QSize(2048, 100) << 0.5;
}

void TestQuestionAnswerArea::picturesFitTheCanvas()
{
    QFETCH(QSize, size);
    QFETCH(double, scale);
    EditorPanelForm *editor = m_panel->editor();
    QCOMPARE(editor->canvasSize(), QSize(1024, 576));
    QCOMPARE(double(OpenGLViewer::fitScale(size, editor->canvasSize())), scale);

    const QString path = picture(m_dir.path(), size);
    QVERIFY(!path.isEmpty());
    m_panel->insertImage(path);
    OpenGLScene *items = editor->currentCanvas()->layer(OpenGLViewer::ItemLayer);
    GraphicsImageItem *image = nullptr;
    // If several image items exist, the last one in the item layer is taken.
    for (Node *n : items->children())
        if (auto *i = qobject_cast<GraphicsImageItem *>(n))
            image = i;
    QVERIFY(image);
    // p2 may lie left of or above p1, so magnitudes are compared, with 2 px allowed for rounding;
    // 500x1152 at 0.5 expects about 250x576.
    const QPoint extent = image->p2() - image->p1();
    QVERIFY2(qAbs(qAbs(extent.x()) - size.width() * scale) <= 2,
             qPrintable(QStringLiteral("%1 x %2").arg(extent.x()).arg(extent.y())));
    QVERIFY(qAbs(qAbs(extent.y()) - size.height() * scale) <= 2);
    // Inserting a picture leaves the canvas in Select mode.
    QCOMPARE(editor->currentCanvas()->mode(), OpenGLViewer::Select);
}

void TestQuestionAnswerArea::leaveMessageNeedsAQuestion()
{
    QSignalSpy newest(m_panel, &QuestionAnswerAreaForm::getNewestMsg);
    // Before any setQuestion the panel holds no question, so leaving a message must not ask for
    // the newest message.
    m_panel->findChild<QPushButton *>("btnLeaveMsg")->click();
    QCOMPARE(newest.size(), 0);
    m_panel->setQuestion(question(9, 2));
    m_panel->findChild<QPushButton *>("btnLeaveMsg")->click();
    QCOMPARE(newest.size(), 1);

    // An empty message creates no form; a non-empty one creates a visible form holding that text.
    m_panel->showLastMessage(QString());
    QVERIFY(!m_panel->lastMessageForm());
    m_panel->showLastMessage(QStringLiteral("老师，第二步没看懂"));
    QVERIFY(m_panel->lastMessageForm());
    QVERIFY(m_panel->lastMessageForm()->isVisible());
    QCOMPARE(m_panel->lastMessageForm()->message(), QStringLiteral("老师，第二步没看懂"));

    QSignalSpy confirmed(m_panel, &QuestionAnswerAreaForm::confirmQuestionFinished);
    m_panel->findChild<QPushButton *>("btnConfirm")->click();
    QCOMPARE(confirmed.size(), 1);
}

void TestQuestionAnswerArea::closeAsksWhileRecording()
{
    m_panel->setQuestion(question(3, 2));
    connect(m_panel, &QuestionAnswerAreaForm::askStartVideoRecord, this, [](bool &ok) { ok = true; });
    QuestionRecordForm *recorder = m_panel->recorder();
    recorder->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    QVERIFY(m_panel->imageSource()->state() == WidgetImgSource::Running);
    QSignalSpy closed(m_panel, &QuestionAnswerAreaForm::closeRecordArea);
    {
        MessageBoxAnswer answer(QStringLiteral("保留"));
        m_panel->findChild<QPushButton *>("btnClose")->click();
        QVERIFY(answer.answered);
        QCOMPARE(answer.text, QStringLiteral("答疑面板中有正在录制的视频，关闭面板将丢弃这些内容，请选择"));
        QCOMPARE(answer.buttons, QStringList({QStringLiteral("丢弃"), QStringLiteral("保留")}));
    }
    // Choosing to keep leaves the panel open, still recording, with no closeRecordArea.
    QVERIFY(m_panel->isVisible());
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    QCOMPARE(closed.size(), 0);
    // Waits until at least one second is recorded, so the discard below really throws away a take.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedSeconds() >= 1, 30000);

    QSignalSpy ended(m_panel, &QuestionAnswerAreaForm::endRecord);
    {
        MessageBoxAnswer answer(QStringLiteral("丢弃"));
        m_panel->findChild<QPushButton *>("btnClose")->click();
        QVERIFY(answer.answered);
    }
    // Discarding closes the panel: closeRecordArea once, endRecord at least once, then the panel
    // deletes itself, which the QPointer reports as null.
    QCOMPARE(closed.size(), 1);
    QVERIFY(ended.size() >= 1);
    QTRY_VERIFY(!m_panel); // deleted on close
}

void TestQuestionAnswerArea::escapeAndDestructor()
{
    QSignalSpy closed(m_panel, &QuestionAnswerAreaForm::closeRecordArea);
    QSignalSpy ended(m_panel, &QuestionAnswerAreaForm::endRecord);
    // Escape emits closeRecordArea and endRecord once each but leaves the panel visible for the
    // host to close.
    QTest::keyClick(m_panel, Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(ended.size(), 1);
    // the host closes it
    QVERIFY(m_panel->isVisible());

    // Deleting the panel must emit neither signal again; cleanup's delete then sees a null
    // pointer.
    delete m_panel;
    QCOMPARE(closed.size(), 1);
    QCOMPARE(ended.size(), 1);
}

// Tab goes through the panel as it stands on the screen: the title bar, the
// tools and style pickers, the canvas, the pages, the bottom bar; Shift+Tab
// the same way back. A page added later takes its place there too.
void TestQuestionAnswerArea::tabFollowsTheScreen()
{
    m_panel->setQuestion(question(4, 2));
    // A page added after construction must also join the tab order at its place.
    m_panel->findChild<QPushButton *>("btnNewPage")->click();
    QCOMPARE(m_panel->editor()->pageCount(), 2);
    // The window must be active so key clicks move real keyboard focus.
    m_panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_panel));

    const QList<QWidget *> bands{m_panel->findChild<QWidget *>("widgetTitle"),
                                 m_panel->findChild<QWidget *>("framequestion"),
                                 m_panel->findChild<QWidget *>("viewStackedWidget"),
                                 m_panel->findChild<QWidget *>("widgetThumbList"),
                                 m_panel->findChild<QWidget *>("btnNewPage"),
                                 m_panel->findChild<QWidget *>("frame")};
    QVERIFY(!bands.contains(nullptr));
    // Returns the index of the first band that is w or contains it, or -1.
    const auto bandOf = [&bands](QWidget *w) {
        for (int i = 0; i < bands.size(); ++i)
            if (bands.at(i) == w || bands.at(i)->isAncestorOf(w))
                return i;
        return -1;
    };
    // Tabs from btnMin at most 80 times, stopping when focus returns to it; the "band:objectName"
    // string explains a failure.
    const auto walk = [this, &bandOf](Qt::Key key) {
        QWidget *start = m_panel->findChild<QWidget *>("btnMin");
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget *> chain{start};
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            if (QApplication::focusWidget() == start)
                break;
            chain << QApplication::focusWidget();
        }
        QStringList names;
        for (QWidget *w : chain)
            names << QStringLiteral("%1:%2").arg(bandOf(w)).arg(w ? w->objectName() : QStringLiteral("-"));
        return qMakePair(chain, names.join(QLatin1Char(' ')));
    };

    const auto forth = walk(Qt::Key_Tab);
    int band = 0;
    QSet<int> seen;
    for (QWidget *w : forth.first) {
        const int b = bandOf(w);
        // Bands must never decrease along the forward chain, and a widget outside every band (-1)
        // fails this check.
        QVERIFY2(b >= band, qPrintable(forth.second));
        band = b;
        seen << b;
    }
    // Every one of the six bands must be reached, and the canvas itself must take focus.
    QCOMPARE(seen.size(), bands.size());
    QVERIFY2(forth.first.contains(m_panel->editor()->currentCanvas()), qPrintable(forth.second));

    const auto back = walk(Qt::Key_Backtab);
    // Backtab must visit the same widgets in reverse, starting again from btnMin.
    QList<QWidget *> reversed{forth.first.first()};
    for (int i = forth.first.size() - 1; i > 0; --i)
        reversed << forth.first.at(i);
    QVERIFY2(back.first == reversed, qPrintable(back.second));
}

QTEST_MAIN(TestQuestionAnswerArea)
#include "tst_questionanswerarea.moc"
