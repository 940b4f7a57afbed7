// The question desk in the main window as a teacher sees it on a desktop
// with a window manager and no compositor, at the window's smallest size
// and at a large one: the voice recorder under the chat shows every button
// its state calls for, the reply box keeps room for its hint, the cards fill
// their row, the matched answer and the quoted chat record show whole, the
// reject dialog has no black frame, the detail fits the smallest window, and
// a notice asks for attention when the window is not active. Screenshots in
// build/screenshots. The chat's texts: tst_questionchatlook.

#include "DeskLookFixture.h"

#include "QuestionChatItemForm.h"
#include "QuestionChatReferForm.h"
#include "QuestionItemListForm.h"
#include "QuestionOnlineTeachersForm.h"
#include "QuestionRejectForm.h"

#include "LoadingDialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextEdit>
#include <QWindow>

namespace {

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

} // namespace

class TstQuestionDeskLook : public DeskLookFixture
{
    Q_OBJECT

public:
    using DeskLookFixture::DeskLookFixture;

private slots:
    void recorderShowsItsButtons_data();
    void recorderShowsItsButtons();
    void cardsFillTheirRow();
    void matchedAnswerShowsWhole();
    void quotedRecordIsNotCut();
    void rejectDialogHasNoBlackFrame();
    void onlineTeachersStayOnTheScreen();
    void emptyDetailTipShowsWhole();
    void deskFitsTheSmallestWindow_data();
    void deskFitsTheSmallestWindow();
    void noticeAsksForAttention();
    // last: it leaves the waiting list with one question
    void longNameStaysInItsCard();

private:
    void checkRecorder(const QString &state);

    QString m_size;
};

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
    // On a busy machine the microphone, the encoder's end of the take and the
    // player host may each take seconds.
    const int kTakeWaitMs = 30000;
    QFETCH(QSize, size);
    m_size = QTest::currentDataTag();
    setWindowSize(size);
    QuestionRecordForm *bar = detail()->audioRecorder();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateIdle));
    checkRecorder(QStringLiteral("ready"));
    if (QTest::currentTestFailed())
        return;

    bar->findChild<QPushButton *>("btnStart")->click();
    QTRY_COMPARE_WITH_TIMEOUT(bar->state(), int(RecorderFormBase::StateRecording), kTakeWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= 1, kTakeWaitMs);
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
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= 2, kTakeWaitMs);
    bar->findChild<QAbstractButton *>("btnSave")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    checkRecorder(QStringLiteral("recorded"));
    if (QTest::currentTestFailed())
        return;
    bar->findChild<QPushButton *>("btnPlay")->click();
    QTRY_COMPARE_WITH_TIMEOUT(bar->state(), int(RecorderFormBase::StatePlaying), kTakeWaitMs);
    checkRecorder(QStringLiteral("playing"));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(bar->state(), int(RecorderFormBase::StatePlayEnded), kTakeWaitMs);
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
