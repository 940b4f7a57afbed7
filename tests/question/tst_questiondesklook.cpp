// The question desk in the main window as a teacher sees it on a desktop
// with a window manager and no compositor, at the window's smallest size
// and at a large one: the voice recorder under the chat shows every button
// its state calls for, the reply box keeps room for its hint, the cards fill
// their row, the matched answer and the quoted chat record show whole, the
// reject dialog has no black frame, and a notice asks for attention when
// the window is not active. Screenshots in build/screenshots.

#include "QuestionDeskTest.h"
#include "PulseAudioFixture.h"
#include "WindowManager.h"

#include "AVPlayer.h"
#include "MainNaviForm.h"
#include "MainQuestionForm.h"
#include "MainWindow.h"
#include "QuestionChatForm.h"
#include "QuestionChatItemForm.h"
#include "QuestionChatReferForm.h"
#include "QuestionChatTextForm.h"
#include "QuestionDetailForm.h"
#include "QuestionDialog.h"
#include "QuestionItemListForm.h"
#include "QuestionListForm.h"
#include "QuestionOnlineTeachersForm.h"
#include "QuestionRecordForm.h"
#include "QuestionRejectForm.h"
#include "SimpleHandler.h"

#include "LoadingDialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QWindow>

namespace {

const int kQuestionPage = 40001;

QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// The buttons and text boxes of the bar that are meant to show but do not
// lie whole in the visible part of the scroll area (or are clipped by the
// bar's parents).
QStringList clippedButtons(const QWidget *bar, const QScrollArea *area)
{
    const QWidget *window = bar->window();
    const QRect visible = rectIn(area->viewport(), window);
    QStringList clipped;
    for (const QWidget *button : bar->findChildren<QWidget *>()) {
        if (!button->isVisible() || !(qobject_cast<const QAbstractButton *>(button) || qobject_cast<const QTextEdit *>(button)))
            continue;
        const QRect r = rectIn(button, window);
        if (!visible.contains(r) || button->visibleRegion() != QRegion(button->rect()))
            clipped << QStringLiteral("%1 at %2,%3 %4x%5 (visible %6,%7 %8x%9)")
                           .arg(button->objectName())
                           .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                           .arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height());
    }
    return clipped;
}

// Whether the reply box shows its whole hint: the wrapped hint fits the
// box's height.
bool hintFits(const QTextEdit *edit, QString *why)
{
    const QString hint = edit->property("placeHolder").toString();
    const int margin = int(edit->document()->documentMargin());
    const QRect room = edit->viewport()->rect().adjusted(margin, margin, -margin, -margin);
    const QRect needed = QFontMetrics(edit->font()).boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, hint);
    *why = QStringLiteral("hint needs %1x%2, box has %3x%4").arg(needed.width()).arg(needed.height()).arg(room.width()).arg(room.height());
    return !hint.isEmpty() && needed.height() <= room.height() && needed.width() <= room.width();
}

// The window manager's state atoms of a window.
QList<quint32> netWmState(const QWidget *window)
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), WindowManager::atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32),
        nullptr);
    QList<quint32> atoms;
    if (reply) {
        const int n = xcb_get_property_value_length(reply) / 4;
        const auto *values = static_cast<quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < n; ++i)
            atoms << values[i];
    }
    std::free(reply);
    return atoms;
}

// What of a text bubble's text does not show: its label needs more height
// for its width than it has, or the label reaches past the bubble.
QString textCut(const QuestionChatTextForm *bubble)
{
    const auto *label = bubble->findChild<QLabel *>(QStringLiteral("label"));
    const int needed = label->heightForWidth(label->width());
    // the text as the label lays it out with the font it draws with
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect().adjusted(label->indent(), 0, 0, 0);
    const QRect drawn = metrics.boundingRect(QRect(0, 0, room.width(), 1000000), Qt::TextWordWrap | Qt::AlignLeft,
                                             label->text());
    QStringList cut;
    if (needed > label->height())
        cut << QStringLiteral("the label needs %1 of height for %2 of width and has %3 (%4, limit %5)")
                   .arg(needed).arg(label->width()).arg(label->height()).arg(label->font().toString()).arg(bubble->widthLimit());
    if (drawn.height() > room.height() || drawn.width() > room.width())
        cut << QStringLiteral("the text takes %1x%2 in %3x%4")
                   .arg(drawn.width()).arg(drawn.height()).arg(room.width()).arg(room.height());
    if (!bubble->rect().contains(label->geometry()))
        cut << QStringLiteral("the label (%1,%2 %3x%4) reaches past the bubble (%5x%6)")
                   .arg(label->x()).arg(label->y()).arg(label->width()).arg(label->height())
                   .arg(bubble->width()).arg(bubble->height());
    return cut.join(QStringLiteral("; "));
}

} // namespace

class TstQuestionDeskLook : public QObject
{
    Q_OBJECT

public:
    TstQuestionDeskLook(DemoServer *server, Login *login) : m_server(server), m_login(login)
    {
        m_ownDatabase = useOwnDatabase();
        m_pulseStarted = m_pulse.start();
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void recorderShowsItsButtons_data();
    void recorderShowsItsButtons();
    void cardsFillTheirRow();
    void matchedAnswerShowsWhole();
    void quotedRecordIsNotCut();
    void rejectDialogHasNoBlackFrame();
    void chatTextsShowWhole_data();
    void chatTextsShowWhole();
    void chatRowsShowTheirWholeText();
    void onlineTeachersStayOnTheScreen();
    void emptyDetailTipShowsWhole();
    void deskFitsTheSmallestWindow_data();
    void deskFitsTheSmallestWindow();
    void noticeAsksForAttention();
    // last: it leaves the waiting list with one question
    void longNameStaysInItsCard();

private:
    template <typename T>
    T *child(const char *name) const { return m_window->findChild<T *>(QLatin1String(name)); }
    MainQuestionForm *page() const;
    QuestionDetailForm *detail() const { return page()->detailForm(); }
    QScrollArea *detailArea() const;
    void setWindowSize(const QSize &size);
    void checkRecorder(const QString &state);

    DemoServer *m_server;
    Login *m_login;
    PulseAudioFixture m_pulse;
    bool m_pulseStarted = false;
    bool m_ownDatabase = false;
    MainWindow *m_window = nullptr;
    QString m_size;
};

MainQuestionForm *TstQuestionDeskLook::page() const
{
    auto *desk = qobject_cast<QuestionDialog *>(m_window->page(kQuestionPage));
    return desk ? desk->mainForm() : nullptr;
}

QScrollArea *TstQuestionDeskLook::detailArea() const
{
    for (QWidget *w = detail()->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w))
            return area;
    }
    return nullptr;
}

void TstQuestionDeskLook::initTestCase()
{
    QVERIFY2(m_pulseStarted, qPrintable(m_pulse.errorString()));
    QVERIFY(m_ownDatabase);
    QVERIFY(WindowManager::waitUntilRunning());
    QVERIFY(!QX11Info::isCompositingManagerRunning());
    QApplication::setQuitOnLastWindowClosed(false);
    // takes are played back by the build's player host
    AVPlayer::setHostProgram(QStringLiteral(KIV_APP_DIR "/kivavp"));
    Application::instance()->handler()->setSessionCookies();
    m_window = new MainWindow(m_login);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_window->findChild<MainNaviForm *>()->selectMenu(kQuestionPage);
    QTRY_VERIFY(page());
    QuestionListForm *list = page()->listForm();
    QTRY_VERIFY(!list->isRefreshing());
    // 5004: in hand, with every kind of chat message and a matched answer.
    list->setCurrentIndex(5004);
    QTRY_COMPARE(detail()->question().id, 5004);
    QTRY_VERIFY(detail()->chat()->model()->rowCount() > 0);
}

void TstQuestionDeskLook::cleanupTestCase()
{
    delete m_window;
}

// A take left by a failed check is dropped, so the next test starts idle.
void TstQuestionDeskLook::cleanup()
{
    QuestionRecordForm *bar = detail()->audioRecorder();
    if (bar->state() == RecorderFormBase::StateIdle)
        return;
    const QString take = bar->filePath();
    bar->stopAndReset();
    page()->onRecordFinished();
    QFile::remove(take);
}

void TstQuestionDeskLook::setWindowSize(const QSize &size)
{
    if (m_window->isMaximized())
        m_window->showNormal();
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size.expandedTo(m_window->minimumSize()));
    QTest::qWait(100); // layouts settle after the window manager's configure
    QCoreApplication::processEvents();
}

void TstQuestionDeskLook::recorderShowsItsButtons_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("smallest") << QSize(1024, 640);
    QTest::newRow("large") << QSize(1600, 1000);
}

void TstQuestionDeskLook::checkRecorder(const QString &state)
{
    QCoreApplication::processEvents();
    WindowManager::screenshot(QStringLiteral("desk_recorder_%1_%2").arg(m_size, state));
    // The whole answer area: the recorder's buttons, the reply box and the
    // buttons beside it.
    // The bar lays itself out again after a change of state or size, a turn
    // of the event loop or more later on a slow machine.
    const QWidget *bar = detail()->findChild<QWidget *>(QStringLiteral("btnChatTool"));
    const bool settled = QTest::qWaitFor([&] { return clippedButtons(bar, detailArea()).isEmpty(); });
    const QStringList clipped = settled ? QStringList() : clippedButtons(bar, detailArea());
    if (!clipped.isEmpty()) {
        // where the room went
        for (const char *name : {"widgetTask", "splitter", "widgetAnswerChat", "widgetRight", "widgetAnswer", "widgetChat",
                                 "widgetHard", "btnChatTool", "widgetAudioSend", "frameTextSend", "scrollArea", "widgetRecommend"}) {
            QWidget *w = detail()->findChild<QWidget *>(QLatin1String(name));
            if (w)
                qWarning("LAYOUT %s size %dx%d min %dx%d hint %dx%d", name, w->width(), w->height(), w->minimumSizeHint().width(),
                         w->minimumSizeHint().height(), w->sizeHint().width(), w->sizeHint().height());
        }
        qWarning("LAYOUT detail %dx%d min %dx%d viewport %dx%d", detail()->width(), detail()->height(),
                 detail()->minimumSizeHint().width(), detail()->minimumSizeHint().height(), detailArea()->viewport()->width(),
                 detailArea()->viewport()->height());
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(state + QStringLiteral(": ") + clipped.join(QStringLiteral("; "))));
    QString why;
    QVERIFY2(hintFits(child<QTextEdit>("textEdit"), &why), qPrintable(state + QStringLiteral(": ") + why));
}

// Down to the main window's smallest size, the bar shows every button of
// each state whole, with the reply box beside or below it.
void TstQuestionDeskLook::recorderShowsItsButtons()
{
    QFETCH(QSize, size);
    m_size = QTest::currentDataTag();
    setWindowSize(size);
    QuestionRecordForm *bar = detail()->audioRecorder();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateIdle));
    checkRecorder(QStringLiteral("ready"));
    if (QTest::currentTestFailed())
        return;

    bar->findChild<QPushButton *>("btnStart")->click();
    QTRY_COMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY(bar->recordedSeconds() >= 1);
    checkRecorder(QStringLiteral("recording"));
    if (QTest::currentTestFailed())
        return;
    bar->findChild<QPushButton *>("btnPause")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StatePaused));
    checkRecorder(QStringLiteral("paused"));
    if (QTest::currentTestFailed())
        return;
    bar->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY(bar->recordedSeconds() >= 2);
    bar->findChild<QAbstractButton *>("btnSave")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    checkRecorder(QStringLiteral("recorded"));
    if (QTest::currentTestFailed())
        return;
    bar->findChild<QPushButton *>("btnPlay")->click();
    QTRY_COMPARE(bar->state(), int(RecorderFormBase::StatePlaying));
    checkRecorder(QStringLiteral("playing"));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(bar->state(), int(RecorderFormBase::StatePlayEnded));
    checkRecorder(QStringLiteral("played"));
    // The take is not sent: cleanup() drops it.
}

// A card takes the whole width of its row, and the selected card is marked
// on the card itself.
void TstQuestionDeskLook::cardsFillTheirRow()
{
    setWindowSize(QSize(1600, 1000));
    QuestionItemListForm *list = page()->listForm()->needReplyList();
    QListView *table = list->listView();
    QTRY_VERIFY(list->cardRect(0).isValid());
    int selected = 0;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QRect card = list->cardRect(row);
        if (!card.intersects(table->viewport()->rect()))
            continue;
        QVERIFY2(card.width() >= table->viewport()->width() - 1,
                 qPrintable(QStringLiteral("card %1 of %2").arg(card.width()).arg(table->viewport()->width())));
        const bool isCurrent = table->currentIndex().row() == row;
        QCOMPARE(list->cardDelegate()->isCurrent(list->rowIndex(row)), isCurrent);
        selected += isCurrent ? 1 : 0;
    }
    QCOMPARE(selected, 1);
    WindowManager::screenshot(QStringLiteral("desk_cards"));
}

// The matched answer picture is shown scaled to its area's width; with
// room (the large window) the area is as tall as the picture, so the whole
// picture shows; in the smallest window it scrolls and the chat keeps its
// room.
void TstQuestionDeskLook::matchedAnswerShowsWhole()
{
    for (const QSize &size : {QSize(1600, 1000), QSize(1024, 640)}) {
        setWindowSize(size);
        auto *area = detail()->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
        auto *label = detail()->findChild<QLabel *>(QStringLiteral("labelAnswer"));
        QTRY_VERIFY(!label->pixmap(Qt::ReturnByValue).isNull());
        QTRY_VERIFY2(label->pixmap(Qt::ReturnByValue).width() <= area->viewport()->width(),
                     qPrintable(QStringLiteral("%1 in %2").arg(label->pixmap(Qt::ReturnByValue).width()).arg(area->viewport()->width())));
        QVERIFY(label->pixmap(Qt::ReturnByValue).width() >= area->viewport()->width() - 2);
        const int shown = label->pixmap(Qt::ReturnByValue).height();
        if (size.height() >= 1000)
            QVERIFY2(shown <= area->viewport()->height(), qPrintable(QStringLiteral("%1 of %2").arg(shown).arg(area->viewport()->height())));
        else if (shown > area->viewport()->height())
            QVERIFY(area->verticalScrollBar()->isVisible());
        QVERIFY(area->height() <= detailArea()->viewport()->height() / 2);
        WindowManager::screenshot(QStringLiteral("desk_matched_answer_%1x%2").arg(size.width()).arg(size.height()));
    }
}

// The quoted chat record's preview lines end in "…" rather than being cut.
void TstQuestionDeskLook::quotedRecordIsNotCut()
{
    setWindowSize(QSize(1600, 1000));
    QuestionChatForm *chat = detail()->chat();
    QuestionChatReferForm *quote = nullptr;
    for (int row = 0; row < chat->model()->rowCount() && !quote; ++row) {
        chat->table()->scrollTo(chat->model()->index(row, 0));
        QCoreApplication::processEvents();
        if (QuestionChatItemForm *form = chat->rowForm(row))
            quote = qobject_cast<QuestionChatReferForm *>(form->bubble());
    }
    QVERIFY(quote);
    QTRY_VERIFY(quote->isVisible());
    auto *label = quote->findChild<QLabel *>(QStringLiteral("label_2"));
    WindowManager::screenshot(QStringLiteral("desk_quoted_record"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    const QFontMetrics metrics(label->font());
    const QStringList lines = quote->shownPreview().split(QLatin1Char('\n'));
    const QStringList whole = quote->preview().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), whole.size());
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(metrics.horizontalAdvance(lines.at(i)) <= label->width(), qPrintable(lines.at(i)));
        QVERIFY2(lines.at(i) == whole.at(i) || lines.at(i).endsWith(QChar(0x2026)), qPrintable(lines.at(i)));
    }
}

// Without a compositor the reject dialog is drawn plain: no dark band
// where the frame's shadow would be.
void TstQuestionDeskLook::rejectDialogHasNoBlackFrame()
{
    setWindowSize(QSize(1600, 1000));
    QuestionItem q = questionRecord(5004, 2);
    QColor edge;
    QString shot;
    QTimer::singleShot(0, this, [&] {
        QuestionRejectForm *dialog = nullptr;
        QTRY_VERIFY(dialog = qobject_cast<QuestionRejectForm *>(QApplication::activeModalWidget()));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::qWait(200);
        edge = WindowManager::screenColour(dialog, QPoint(3, dialog->height() / 2));
        shot = WindowManager::screenshot(QStringLiteral("desk_reject_dialog"));
        dialog->reject();
    });
    QuestionRejectForm dialog(m_window);
    dialog.setQuestion(q);
    dialog.exec();
    QVERIFY(!shot.isEmpty());
    QVERIFY2(edge.lightness() > 150, qPrintable(edge.name()));
}

// A new question while the window is not active: besides the sound and the
// tray message, the window asks for attention.
void TstQuestionDeskLook::noticeAsksForAttention()
{
    QuestionListForm *list = page()->listForm();
    auto waitList = [](int id) {
        return QJsonObject{{"replyQuestionList", QJsonArray{QJsonObject{{"id", id}, {"status", 2}, {"stu_id", 200100}}}},
                           {"continueAskQuestionList", QJsonArray()}, {"delayQuestionList", QJsonArray()}};
    };
    const quint32 attention = WindowManager::atom("_NET_WM_STATE_DEMANDS_ATTENTION");
    // The teacher brings the window up through the window manager, as from
    // its taskbar entry (a program's own request may be turned down by the
    // window manager, or ignored by X for its older time, on a busy machine),
    // and the window hears that it is active.
    auto bringUp = [this] {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                               QString::number(m_window->winId())}),
                 0);
        QTRY_VERIFY2(m_window->isActiveWindow(),
                     qPrintable(QStringLiteral("active: %1 %2, modal: %3")
                                    .arg(QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none",
                                         QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle() : QString(),
                                         QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none")));
    };
    // Active: no call for attention.
    bringUp();
    if (QTest::currentTestFailed())
        return;
    list->onLoadNeedReplyListFinished(true, waitList(5001), QString());
    list->onLoadNeedReplyListFinished(true, waitList(5002), QString());
    QTest::qWait(300);
    QVERIFY(!netWmState(m_window).contains(attention));

    QWidget other;
    other.setWindowTitle(QStringLiteral("其他程序"));
    other.setGeometry(300, 300, 300, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!m_window->isActiveWindow());
    QSignalSpy tray(list, &QuestionListForm::showSystemTrayMsg);
    list->onLoadNeedReplyListFinished(true, waitList(5003), QString());
    QCOMPARE(tray.size(), 1);
    QTRY_VERIFY(netWmState(m_window).contains(attention));
    WindowManager::screenshot(QStringLiteral("desk_notice_attention"));
    // the new question's details are in before the teacher comes back
    QTRY_VERIFY_WITH_TIMEOUT(!LoadingDialog::existing() || !LoadingDialog::existing()->isVisible(), 20000);
    // The teacher comes back through the taskbar entry: that ends it.
    bringUp();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(!netWmState(m_window).contains(attention));
}

void TstQuestionDeskLook::chatTextsShowWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("full-width punctuation") << QStringLiteral("这里用配方法，两边同时加上一次项系数一半的平方。");
    QTest::newRow("short with full stop") << QStringLiteral("懂了，我再自己算一遍。");
    QTest::newRow("question mark") << QStringLiteral("那这个不等式在 x 取负数的时候也一定成立吗？");
    QTest::newRow("mixed latin") << QStringLiteral("把 f(x) = x^2 + 2x + 1 写成 (x + 1)^2，再看 Δ = b² − 4ac 的符号。");
    QTest::newRow("emoji") << QStringLiteral("谢谢老师！👍😀 我懂了🎉🎉");
    QTest::newRow("long unbroken") << QStringLiteral("https://example.com/").append(QString(QStringLiteral("abcdefghij")).repeated(30));
    QTest::newRow("many lines") << QStringLiteral("第一步：移项\n第二步：配方\n\n第三步：开平方，得到 x = -1 ± √2。");
    QTest::newRow("long paragraph") << QStringLiteral("这道题的关键是先把二次项系数化成一，然后配方。").repeated(14);
    QTest::newRow("longer than a bubble shows") << QStringLiteral("配方法。").repeated(1400);
}

// A text bubble shows its whole text (up to the part it shows of a very
// long one) with the font it draws with, in the chat's style, in a large
// window and in the smallest, from either side.
void TstQuestionDeskLook::chatTextsShowWhole()
{
    QFETCH(QString, text);
    QuestionChatForm *chat = detail()->chat();
    for (const QSize &size : {QSize(1600, 1000), QSize(1024, 640)}) {
        setWindowSize(size);
        for (int talker : {1, 2}) {
            // a row made as the chat makes its rows, in the chat's table
            QuestionChatItemForm row(chat->table()->viewport());
            row.setMessage(chatMessage(99100 + talker, 5004, 9100 + talker, talker, 1, text), 1);
            row.fitWidth(chat->table()->viewport()->width());
            row.show();
            QVERIFY(QTest::qWaitForWindowExposed(row.window()));
            QCoreApplication::processEvents();
            auto *bubble = qobject_cast<QuestionChatTextForm *>(row.bubble());
            QVERIFY(bubble);
            QCOMPARE(bubble->text(), QuestionChatTextForm::shownText(text));
            const QString cut = textCut(bubble);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1x%2 talker %3: %4").arg(size.width()).arg(size.height()).arg(talker).arg(cut)));
            QVERIFY2(row.rect().contains(QRect(bubble->mapTo(&row, QPoint(0, 0)), bubble->size())),
                     qPrintable(QStringLiteral("bubble past its row at %1x%2").arg(size.width()).arg(size.height())));
        }
    }
}

// The rows of the chat (question 5004) show their whole text, in a large
// window and after the window is made as small as it goes.
void TstQuestionDeskLook::chatRowsShowTheirWholeText()
{
    QuestionChatForm *chat = detail()->chat();
    for (const QSize &size : {QSize(1600, 1000), QSize(1024, 640)}) {
        setWindowSize(size);
        int checked = 0;
        for (int row = 0; row < chat->model()->rowCount(); ++row) {
            // in view: on a busy machine the chat lays its rows out again
            // (their heights for the new width) a while after the resize
            const QModelIndex index = chat->model()->index(row, 0);
            QTableView *table = chat->table();
            if (table->isRowHidden(row) || table->rowHeight(row) == 0)
                continue;
            QTRY_VERIFY2(([&] {
                table->scrollTo(index);
                return table->viewport()->rect().intersects(table->visualRect(index));
            })(), qPrintable(QStringLiteral("%1x%2 row %3 at %4,%5 %6x%7 in %8x%9").arg(size.width()).arg(size.height()).arg(row)
                                 .arg(table->visualRect(index).x()).arg(table->visualRect(index).y())
                                 .arg(table->visualRect(index).width()).arg(table->visualRect(index).height())
                                 .arg(table->viewport()->width()).arg(table->viewport()->height())));
            QuestionChatItemForm *form = chat->rowForm(row);
            auto *bubble = form ? qobject_cast<QuestionChatTextForm *>(form->bubble()) : nullptr;
            if (!bubble)
                continue;
            ++checked;
            const QString cut = textCut(bubble);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1x%2 row %3 \"%4\": %5").arg(size.width()).arg(size.height())
                                                   .arg(row).arg(bubble->text(), cut)));
            // the row, avatars and all, lies inside the chat as it shows
            const QRect seen = rectIn(chat->table()->viewport(), m_window) & rectIn(detailArea()->viewport(), m_window);
            QVERIFY2(seen.contains(QRect(rectIn(form, m_window).x(), seen.y(), form->width(), 1)),
                     qPrintable(QStringLiteral("%1x%2 row %3 at %4 wide %5, the chat shows %6 to %7")
                                    .arg(size.width()).arg(size.height()).arg(row).arg(rectIn(form, m_window).x())
                                    .arg(form->width()).arg(seen.left()).arg(seen.right())));
            for (const char *name : {"labelLeftHeadImage", "labelRightHeadImage"}) {
                const QWidget *head = form->findChild<QWidget *>(QLatin1String(name));
                const QRect at = head && head->isVisible() ? rectIn(head, m_window) : QRect();
                // and nothing else lies over it, nor does any of the
                // widgets it lies in cut it at the sides (up and down the
                // chat scrolls)
                QRect clip = at;
                QStringList cutBy;
                for (const QWidget *w = head; w && w != m_window; w = w->parentWidget()) {
                    const QRect r = rectIn(w, m_window);
                    if (r.left() > at.left() || r.right() < at.right())
                        cutBy << QStringLiteral("%1 %2 (%3 wide %4)").arg(QLatin1String(w->metaObject()->className()), w->objectName())
                                     .arg(r.x()).arg(w->width());
                    clip.setLeft(qMax(clip.left(), r.left()));
                    clip.setRight(qMin(clip.right(), r.right()));
                }
                QVERIFY2(!at.isValid() || clip == at,
                         qPrintable(QStringLiteral("%1x%2 row %3: %4 at %5 wide %6 shows %7 wide %8, cut by %9")
                                        .arg(size.width()).arg(size.height()).arg(row).arg(QLatin1String(name))
                                        .arg(at.x()).arg(at.width()).arg(clip.x()).arg(clip.width())
                                        .arg(cutBy.join(QStringLiteral(", ")))));
                // looked at where it shows in the chat
                const QRect shown = at & seen;
                const QWidget *over = at.isValid() && shown.isValid() ? m_window->childAt(shown.center()) : head;
                QVERIFY2(!at.isValid() || over == head,
                         qPrintable(QStringLiteral("%1x%2 row %3: %4 under %5").arg(size.width()).arg(size.height())
                                        .arg(row).arg(QLatin1String(name))
                                        .arg(over ? over->objectName() + QLatin1Char(' ') + QLatin1String(over->metaObject()->className()) : QStringLiteral("nothing"))));
                QVERIFY2(!at.isValid() || seen.contains(QRect(at.x(), seen.y(), at.width(), 1)),
                         qPrintable(QStringLiteral("%1x%2 row %3: %4 at %5 wide %6, the chat shows %7 to %8")
                                        .arg(size.width()).arg(size.height()).arg(row).arg(QLatin1String(name))
                                        .arg(at.x()).arg(at.width()).arg(seen.left()).arg(seen.right())));
            }
            // its time shows whole, or shortened with the whole as its name
            auto *time = form->findChild<QLabel *>(QStringLiteral("label"));
            const QString whole = QuestionChatItemForm::timeText(form->message().ctime_format);
            QVERIFY2(time->fontMetrics().horizontalAdvance(time->text()) <= time->contentsRect().width()
                         && whole.endsWith(time->text()) && (time->text() == whole || time->accessibleName() == whole),
                     qPrintable(QStringLiteral("%1x%2 row %3: the time \"%4\" (%5) in %6 px").arg(size.width()).arg(size.height())
                                    .arg(row).arg(time->text(), whole).arg(time->contentsRect().width())));
            const int rowHeight = chat->table()->rowHeight(row);
            QVERIFY2(form->height() <= rowHeight && bubble->mapTo(form, QPoint(0, bubble->height())).y() <= rowHeight,
                     qPrintable(QStringLiteral("row %1 of %2 for a form of %3").arg(row).arg(rowHeight).arg(form->height())));
        }
        QVERIFY(checked > 0);
        chat->table()->scrollToBottom();
        QCoreApplication::processEvents();
        WindowManager::screenshot(QStringLiteral("desk_chat_texts_%1x%2").arg(size.width()).arg(size.height()));
    }
}

// The online teachers' list opens under its button, inside the screen.
void TstQuestionDeskLook::onlineTeachersStayOnTheScreen()
{
    setWindowSize(QSize(1600, 1000));
    auto *button = detail()->findChild<QPushButton *>(QStringLiteral("btnOnlineTeachers"));
    QVERIFY(button);
    // the window dragged so that the button sits near the screen's right edge
    const QRect screen = m_window->screen()->availableGeometry();
    const QPoint buttonAt = button->mapTo(m_window, QPoint(0, 0));
    m_window->move(screen.right() - buttonAt.x() - button->width() - 20, m_window->y());
    QTRY_COMPARE(WindowManager::serverPlace(m_window), m_window->pos());
    QCoreApplication::processEvents();
    QVERIFY(button->isVisible());
    button->click();
    QWidget *popup = nullptr;
    QTRY_VERIFY((popup = qobject_cast<QWidget *>(detail()->findChild<QuestionOnlineTeachersForm *>())) && popup->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCoreApplication::processEvents();
    const QRect shown = WindowManager::serverGeometry(popup);
    const QRect anchor(WindowManager::onScreen(button, QPoint(0, 0)), button->size());
    WindowManager::screenshot(QStringLiteral("desk_online_teachers_at_right_edge"));
    popup->hide();
    m_window->move(screen.topLeft());
    QVERIFY2(screen.contains(shown), qPrintable(QStringLiteral("popup at %1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                                    .arg(shown.width()).arg(shown.height())));
    QCOMPARE(shown.top(), anchor.bottom() + 11);
}

// With no matched answer, the tip in the answer area shows whole at the
// window's smallest size: wrapped inside its area, or ended with "…".
void TstQuestionDeskLook::emptyDetailTipShowsWhole()
{
    setWindowSize(QSize(1024, 640));
    // 5004 as the school sends it once its matched answer is gone: the
    // question bank's answer is left
    const QuestionItem shown = detail()->question();
    QuestionItem bare = shown;
    bare.recommend_answer.clear();
    bare.modify_time += QStringLiteral(" ");
    QVERIFY(!bare.xueba_answer.isEmpty());
    detail()->setQuestion(bare);
    detail()->setQuestion(bare); // shown again as it is: the answer area is built anew
    auto *label = detail()->findChild<QLabel *>(QStringLiteral("labelAnswer"));
    QTRY_VERIFY(label->isVisible() && label->text().contains(QStringLiteral("或查看题库解析")));
    // measured at once: the question's details from the school bring the
    // matched answer back
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    const QRect drawn = metrics.boundingRect(QRect(0, 0, room.width(), 100000),
                                             label->wordWrap() ? Qt::TextWordWrap : 0, label->text());
    // the text on the window, and the parts of the window that show it: the
    // answer's area and the detail's
    const QRect text(label->mapTo(m_window, room.topLeft()), drawn.size());
    auto *area = detail()->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    const QRect seen = rectIn(area->viewport(), m_window) & rectIn(detailArea()->viewport(), m_window);
    m_window->repaint(); // drawn now, before the details come
    WindowManager::screenshot(QStringLiteral("desk_empty_detail_tip_1024x640"));
    QVERIFY(label->text().contains(QStringLiteral("或查看题库解析")));
    QVERIFY2(seen.contains(text),
             qPrintable(QStringLiteral("the tip at %1,%2 %3x%4, seen %5,%6 %7x%8").arg(text.x()).arg(text.y()).arg(text.width())
                            .arg(text.height()).arg(seen.x()).arg(seen.y()).arg(seen.width()).arg(seen.height())));
    detail()->setQuestion(shown);
}

void TstQuestionDeskLook::deskFitsTheSmallestWindow_data()
{
    QTest::addColumn<int>("question");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");
    QTest::addColumn<QString>("remark");
    // 5004 answered (no 延时作答 or 驳回), 5001 in hand (both)
    QTest::newRow("answered") << 5004 << QString() << QString() << QString();
    QTest::newRow("in hand") << 5001 << QString() << QString() << QString();
    // figures of a large school, and a text without a place to break it
    QTest::newRow("long figures")
        << 5001 << QStringLiteral("学生提交题目总量：1234567   组内共答：1234567   剩余可答：1234567   组总驳回：1234567   组总延时：1234567   ")
        << QStringLiteral("今日我答：1234567   组内遗留：1234567   ") << QString();
    QTest::newRow("unbroken") << 5001 << QStringLiteral("题").repeated(120) << QStringLiteral("x").repeated(200) << QString();
    // the question's remark: a long text, and one without a place to break
    QTest::newRow("long remark") << 5004 << QString() << QString() << QStringLiteral("请老师讲一下第二问的思路，").repeated(20);
    QTest::newRow("unbroken remark") << 5004 << QString() << QString()
                                     << QStringLiteral("https://example.com/").append(QStringLiteral("abcdefghij").repeated(30));
}

// At the window's smallest size the detail fits its area: no sideways
// scroll bar, and every button of its bar (在线老师, 延时作答, 驳回...) and of
// the rows under the chat whole inside the window and reachable; a long
// figures line ends in "…" with its whole text as its tool tip and name.
void TstQuestionDeskLook::deskFitsTheSmallestWindow()
{
    QFETCH(int, question);
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    QFETCH(QString, remark);
    setWindowSize(QSize(1024, 640));
    QuestionListForm *list = page()->listForm();
    list->setCurrentIndex(question);
    QTRY_COMPARE(detail()->question().id, question);
    QTRY_VERIFY_WITH_TIMEOUT(!LoadingDialog::existing() || !LoadingDialog::existing()->isVisible(), 20000);
    auto *remarkLabel = detail()->findChild<QLabel *>(QStringLiteral("labelAddedMsg"));
    if (!remark.isEmpty()) {
        // the question's details as the school sends them, with the remark
        emit NetQuestionHelper::instance()->loadQuestionDetailsFinished(
            true, QJsonObject{{"id", question}, {"status", detail()->question().status}, {"text_remark", remark}}, QString());
        QTRY_VERIFY(remarkLabel->isVisible());
    }
    auto *labelTop = detail()->findChild<QLabel *>(QStringLiteral("labelTop"));
    auto *labelBottom = detail()->findChild<QLabel *>(QStringLiteral("labelBottom"));
    const QString keptTop = labelTop->text();
    const QString keptBottom = labelBottom->text();
    if (!top.isEmpty())
        detail()->onShowStatisticInfo(top, bottom);
    QTest::qWait(100);
    QCoreApplication::processEvents();
    const QString shot = WindowManager::screenshot(QStringLiteral("desk_fits_1024x640_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    QScrollArea *area = detailArea();
    const bool sideways = area->horizontalScrollBar()->isVisible();
    const QString sizes = QStringLiteral("detail %1 wide (needs %2), its area shows %3")
                              .arg(detail()->width()).arg(detail()->minimumSizeHint().width()).arg(area->viewport()->width());
    const QRect window = m_window->rect();
    const QRect visible = rectIn(area->viewport(), m_window);
    QStringList cut;
    for (const char *bar : {"widgetTask", "widgetHard", "btnChatTool"}) {
        for (const QAbstractButton *button : detail()->findChild<QWidget *>(QLatin1String(bar))->findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            const QRect r = rectIn(button, m_window);
            // whole inside the window; sideways inside the detail's area
            // (the area may scroll up and down)
            if (!window.contains(r) || r.left() < visible.left() || r.right() > visible.right()
                || (qstrcmp(bar, "widgetTask") == 0 && !visible.contains(r)))
                cut << QStringLiteral("%1 %2 at %3,%4 %5x%6").arg(QLatin1String(bar), button->objectName())
                           .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
    }
    // the figures lines: whole, or ended in "…" and told whole elsewhere
    QStringList labels;
    for (QLabel *label : {labelTop, labelBottom}) {
        const QString whole = top.isEmpty() ? (label == labelTop ? keptTop : keptBottom) : (label == labelTop ? top : bottom);
        const int room = label->contentsRect().width();
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        if (needed > room)
            labels << QStringLiteral("%1 needs %2 and has %3").arg(label->objectName()).arg(needed).arg(room);
        if (label->text() != whole
            && (!label->text().endsWith(QChar(0x2026)) || label->toolTip() != whole || label->accessibleName() != whole))
            labels << QStringLiteral("%1 shows \"%2\" with tip \"%3\" and name \"%4\"")
                          .arg(label->objectName(), label->text(), label->toolTip(), label->accessibleName());
        if (!rectIn(label, m_window).intersected(visible).isValid() || rectIn(label, m_window).right() > visible.right())
            labels << QStringLiteral("%1 reaches past the area").arg(label->objectName());
    }
    if (!remark.isEmpty()) {
        // the remark's lines as the label lays them out
        const QRect room = remarkLabel->contentsRect();
        const QRect drawn = remarkLabel->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap,
                                                                   remarkLabel->text());
        if (drawn.width() > room.width() || rectIn(remarkLabel, m_window).right() > visible.right())
            labels << QStringLiteral("the remark takes %1 of %2").arg(drawn.width()).arg(room.width());
        emit NetQuestionHelper::instance()->loadQuestionDetailsFinished(
            true, QJsonObject{{"id", question}, {"status", detail()->question().status}, {"text_remark", QString()}}, QString());
    }
    if (!top.isEmpty())
        detail()->onShowStatisticInfo(keptTop, keptBottom);
    const bool inHand = detail()->findChild<QWidget *>(QStringLiteral("btnReject"))->isVisible();
    list->setCurrentIndex(5004);
    QTRY_COMPARE(detail()->question().id, 5004);
    QVERIFY(question == 5004 || inHand);
    QVERIFY2(!sideways, qPrintable(sizes + QStringLiteral(" (") + shot + QLatin1Char(')')));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    QVERIFY2(labels.isEmpty(), qPrintable(labels.join(QStringLiteral("; "))));
    // 在线老师 is reachable: pressed where it shows, its list opens
    if (QTest::currentDataTag() != QByteArray("unbroken"))
        return;
    auto *online = detail()->findChild<QPushButton *>(QStringLiteral("btnOnlineTeachers"));
    // while the question's spinner shows the desk takes no clicks, as a
    // teacher's click then goes nowhere
    QTRY_VERIFY(!LoadingDialog::existing() || !LoadingDialog::existing()->isVisible());
    QTest::mouseClick(online, Qt::LeftButton, {}, online->rect().center());
    QWidget *popup = nullptr;
    QTRY_VERIFY((popup = qobject_cast<QWidget *>(detail()->findChild<QuestionOnlineTeachersForm *>())) && popup->isVisible());
    // Esc closes it and gives the keyboard back to the desk's window at once
    QTRY_VERIFY(popup->isActiveWindow());
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QVERIFY2(QApplication::activeWindow() == m_window,
             QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no active window");
}

// A student's name of 60 characters stays inside its card at the window's
// smallest size: it ends in "…" with the whole name as its tool tip and
// accessible name, and the card's other parts keep their place.
void TstQuestionDeskLook::longNameStaysInItsCard()
{
    setWindowSize(QSize(1024, 640));
    QuestionListForm *list = page()->listForm();
    QuestionItemListForm *waiting = list->needReplyList();
    const QString name = QStringLiteral("欧阳") + QStringLiteral("娜").repeated(58);
    list->onLoadNeedReplyListFinished(
        true,
        QJsonObject{{"replyQuestionList", QJsonArray{QJsonObject{{"id", 5001}, {"status", 2}, {"stu_id", 200100}, {"nick_name", name}}}},
                    {"continueAskQuestionList", QJsonArray()}, {"delayQuestionList", QJsonArray()}},
        QString());
    QListView *table = waiting->listView();
    QTRY_VERIFY(waiting->cardRect(0).isValid());
    QTRY_VERIFY(table->isVisible());
    QCoreApplication::processEvents();
    const QuestionCardDelegate::Layout card = waiting->cardDelegate()->layoutOf(waiting->rowIndex(0));
    QVERIFY(card.shownName.startsWith(QStringLiteral("欧阳")));
    WindowManager::screenshot(QStringLiteral("desk_long_student_name_1024x640"));
    QVERIFY2(card.card.width() <= table->viewport()->width(),
             qPrintable(QStringLiteral("card %1 in %2").arg(card.card.width()).arg(table->viewport()->width())));
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    QFont font = table->font();
    font.setFamily(QStringLiteral("微软雅黑"));
    const QFontMetrics metrics(font);
    QVERIFY2(metrics.horizontalAdvance(card.shownName) <= card.name.width(),
             qPrintable(QStringLiteral("%1 in %2").arg(metrics.horizontalAdvance(card.shownName)).arg(card.name.width())));
    QVERIFY(card.shownName.endsWith(QChar(0x2026)));
    QCOMPARE(waiting->cardDelegate()->toolTipAt(waiting->rowIndex(0), card.name.center()), name);
    QCOMPARE(waiting->rowIndex(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("问题 5001 ") + name);
    for (const QRect &part : {card.id, card.name, card.tag, card.time}) {
        if (part.isEmpty())
            continue;
        QVERIFY2(card.card.contains(part), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(part.x()).arg(part.y()).arg(part.width()).arg(part.height())));
    }
}

SHELL_FORMS_TEST_MAIN(TstQuestionDeskLook)
#include "tst_questiondesklook.moc"
