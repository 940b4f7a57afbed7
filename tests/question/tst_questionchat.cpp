// The chat list, its rows and bubbles, on the local store and the demo
// school. (tst_questionrecommend: the recommended answers, their chat preview
// and the online teachers popup.)

#include "QuestionChatFixture.h"

#include "FileCache.h"
#include "QuestionChatAudioForm.h"
#include "QuestionChatForm.h"
#include "QuestionChatItemForm.h"
#include "QuestionChatReferForm.h"
#include "QuestionChatTextForm.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

// Counts the row widgets a chat's view takes in per turn of the event loop
// (a zero-interval timer fires once per turn) and keeps the most.
class RowsMadePerTurn : public QObject
{
public:
    explicit RowsMadePerTurn(QuestionChatForm &chat)
        : m_table(chat.table())
        , m_viewport(chat.table()->viewport())
    {
        m_viewport->installEventFilter(this);
        m_turn.setInterval(0);
        QObject::connect(&m_turn, &QTimer::timeout, [this] {
            m_made = 0;
            m_inView.clear();
        });
        m_turn.start();
    }
    ~RowsMadePerTurn() override { m_viewport->removeEventFilter(this); }
    // the most row widgets made in one turn, and the most made beyond the
    // rows that were in view in that turn (rows without their widget yet
    // are lower, so more of them are in view until their widgets come; a
    // turn that follows the view to the end may see two sets of rows, and
    // a busy loop may take two of the chat's steps in one turn)
    int most() const { return m_most; }
    int mostBeyondView() const { return m_beyond; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_viewport && event->type() == QEvent::ChildAdded
            && qobject_cast<QuestionChatItemForm *>(static_cast<QChildEvent *>(event)->child())) {
            const int top = m_table->rowAt(0);
            int bottom = m_table->rowAt(m_viewport->height() - 1);
            if (bottom < 0)
                bottom = m_table->model()->rowCount() - 1;
            for (int row = qMax(top, 0); top >= 0 && row <= bottom; ++row)
                m_inView.insert(row);
            m_most = qMax(m_most, ++m_made);
            m_beyond = qMax(m_beyond, m_made - m_inView.size());
        }
        return false;
    }

private:
    QTableView *m_table;
    QWidget *m_viewport;
    QTimer m_turn;
    int m_made = 0;
    QSet<int> m_inView;
    int m_most = 0;
    int m_beyond = 0;
};

class TestQuestionChat : public QuestionChatFixture
{
    Q_OBJECT

public:
    using QuestionChatFixture::QuestionChatFixture;

private slots:
    void formatters_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("time") << QuestionChatItemForm::timeText(QStringLiteral("2019-03-27 12:58:01"))
                              << QStringLiteral("2019/03/27 12:58:01");
        QTest::newRow("voice 5 s") << QuestionChatAudioForm::timeText(5) << QStringLiteral("0:05");
        QTest::newRow("voice 75 s") << QuestionChatAudioForm::timeText(75) << QStringLiteral("1:15");
        QTest::newRow("negative") << QuestionChatAudioForm::timeText(-1) << QStringLiteral("0:00");
        QTest::newRow("quoted ids") << QuestionChatReferForm::previewIds(QStringLiteral("3,9,7")) << QStringLiteral("3,9");
        QTest::newRow("quoted ids with a gap") << QuestionChatReferForm::previewIds(QStringLiteral("3,,9"))
                                               << QStringLiteral("3,9");
    }
    void formatters()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    void audioBubbleTime()
    {
        QuestionChatAudioForm bubble(chatMessage(1, 1, 1, 2, 2, QStringLiteral("x")));
        QCOMPARE(bubble.timeLabel(), QStringLiteral("0:05"));
        // the play button, where the keyboard goes, tells its length
        QAccessibleInterface *button =
            QAccessible::queryAccessibleInterface(bubble.findChild<QPushButton *>(QStringLiteral("btnPlay")));
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("播放语音"));
        QCOMPARE(button->text(QAccessible::Description), QStringLiteral("时长 0:05"));
        bubble.setTime(-300);
        QCOMPARE(bubble.timeLabel(), QStringLiteral("0:00"));
    }

    // A chat of 25 messages: the newest 10 first, then two pages.
    void paging()
    {
        QList<QuestionChatMsgItem> messages;
        for (int i = 1; i <= 25; ++i)
            messages << chatMessage(M(0) + i, Q(1), i, i % 2 + 1, 1, QStringLiteral("消息%1").arg(i));
        storeMessages(messages);
        QuestionChatForm chat;
        chat.setQuestion(questionRecord(Q(1), 2));
        chat.show();
        chat.showChat();
        auto *more = chat.findChild<QPushButton *>(QStringLiteral("btnMore"));
        QCOMPARE(chat.model()->rowCount(), 10);
        QCOMPARE(chat.model()->item(0)->data(QuestionChatForm::IncreaseIdRole).toInt(), 16);
        QVERIFY(more->isVisible());
        more->click();
        QCOMPARE(chat.model()->rowCount(), 20);
        QVERIFY(more->isVisible());
        more->click();
        QCOMPARE(chat.model()->rowCount(), 25);
        QVERIFY(!more->isVisible());
        for (int row = 0; row < 25; ++row)
            QCOMPARE(chat.model()->item(row)->data(QuestionChatForm::IncreaseIdRole).toInt(), row + 1);
    }

    // Revoked messages, seen stored and announced.
    void revocation()
    {
        storeMessages({chatMessage(M(1001), Q(2), 1, 1, 1, QStringLiteral("老师的话"), 3),
                       chatMessage(M(1002), Q(2), 2, 2, 1, QStringLiteral("学生的话")),
                       chatMessage(M(1003), Q(2), 3, 2, 2, QStringLiteral("http://127.0.0.1:9/v.aac"))});
        QuestionChatForm chat;
        chat.setQuestion(questionRecord(Q(2), 2));
        chat.showChat();
        QCOMPARE(chat.model()->rowCount(), 3);
        QCOMPARE(chat.model()->item(0)->text(), QStringLiteral("您撤回了一条消息"));
        QVERIFY(!chat.rowForm(0));
        QVERIFY(chat.rowForm(1));
        QCOMPARE(chat.checkableCount(), 2);

        QSignalSpy revoked(QuestionMessageManager::instance(), &QuestionMessageManager::revokeMessages);
        storeMessages({chatMessage(M(1004), Q(2), 4, 2, 4, QStringLiteral("2"))});
        QCOMPARE(revoked.count(), 1);
        QCOMPARE(chat.model()->rowCount(), 4);
        QVERIFY(chat.table()->isRowHidden(3));
        QCOMPARE(chat.model()->item(1)->text(), QStringLiteral("徐若曦撤回了一条消息"));
        QTRY_VERIFY(!chat.rowForm(1));
        QCOMPARE(chat.checkableCount(), 1);
        QList<QuestionChatMsgItem> stored;
        QuestionMessageManager::instance()->loadMessagesByIds(QString::number(M(1002)), &stored);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().status, 3);
    }

    // Words of a chat are shown as written, never as markup.
    void textIsPlain()
    {
        const QString html = QStringLiteral("a<b 且 <img src=\"x.png\"><b>粗</b>");
        QuestionChatTextForm bubble(chatMessage(1, 1, 1, 2, 1, html));
        QCOMPARE(bubble.findChild<QLabel *>(QStringLiteral("label"))->textFormat(), Qt::PlainText);
        QCOMPARE(bubble.text(), html);
        QuestionChatMsgItem quoted = chatMessage(2, 1, 2, 2, 1, html);
        // The quoted record's preview is plain text too: one line a message.
        const QString preview = QuestionChatReferForm::previewText({quoted});
        QCOMPARE(preview, QStringLiteral("\u00a0\u00a0秒懂同学: ") + html);
    }

    // What a bubble shows of a text: at most its first 5,000 characters.
    void shownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString ellipsis(QChar(0x2026));
        const QString full(5000, QChar(0x5B57));
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("short") << QStringLiteral("好的") << QStringLiteral("好的");
        QTest::newRow("exactly the limit") << full << full;
        QTest::newRow("one more") << full + QStringLiteral("x") << full + ellipsis;
        QTest::newRow("two million") << QString(2000000, QChar(0x5B57)) << full + ellipsis;
        QTest::newRow("pair across the limit") << QString(4999, QChar(0x5B57)) + pair
                                               << QString(4999, QChar(0x5B57)) + ellipsis;
    }

    void shownText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(QuestionChatTextForm::shownText(text), shown);
    }

    // Rows out of view are only measured: the height measured for a text
    // on another bubble is the height of that text's own bubble, also for
    // texts about one line wide, with line breaks, and wrapped.
    void textHeightMatchesBubble_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("Chinese") << QStringLiteral("字");
        QTest::newRow("Latin words") << QStringLiteral("ab ");
        QTest::newRow("one long word") << QStringLiteral("w");
        QTest::newRow("mixed") << QStringLiteral("移项x=1，");
        QTest::newRow("line breaks") << QStringLiteral("好\n");
    }

    void textHeightMatchesBubble()
    {
        QFETCH(QString, unit);
        QuestionChatMsgItem blank = chatMessage(M(7100), Q(10), 1, 2, 1, QString());
        QuestionChatTextForm measure(blank);
        for (int n = 1; n <= 120; ++n) {
            QuestionChatMsgItem m = blank;
            m.content = unit.repeated(n);
            const QuestionChatTextForm own(m);
            QVERIFY2(measure.textHeight(m.content) == own.shownTextHeight(), qPrintable(QString::number(n)));
        }
    }

    // A long text: the chat reads and shows its beginning, the store keeps
    // it whole.
    void longText()
    {
        const QString text = QString(12000, QChar(0x5B57)) + QStringLiteral("完");
        storeMessages({chatMessage(M(7001), Q(10), 1, 2, 1, text)});
        QuestionChatForm chat;
        chat.resize(480, 600);
        chat.setQuestion(questionRecord(Q(10), 2));
        chat.show();
        chat.showChat();
        QCOMPARE(chat.model()->rowCount(), 1);
        auto *bubble = qobject_cast<QuestionChatTextForm *>(chat.rowForm(0)->bubble());
        QVERIFY(bubble);
        QCOMPARE(bubble->text().size(), QuestionChatTextForm::maxShownChars + 1);
        QVERIFY(bubble->text().endsWith(QChar(0x2026)));
        QList<QuestionChatMsgItem> page;
        QuestionMessageManager::instance()->loadPage(&page, Q(10), -10, -1, 1, 100);
        QCOMPARE(page.first().content.size(), 100);
        QList<QuestionChatMsgItem> stored;
        QuestionMessageManager::instance()->loadMessagesByIds(QString::number(M(7001)), &stored);
        QCOMPARE(stored.first().content, text);
    }

    // A voice file the server does not have: a warning, nothing cached,
    // the bubble idle again.
    void voiceDownloadFailure()
    {
        const QString url = m_server->url(QStringLiteral("/media/missing-voice.aac")).toString();
        storeMessages({chatMessage(M(2001), Q(3), 1, 2, 2, url)});
        QuestionChatForm chat;
        chat.setQuestion(questionRecord(Q(3), 2));
        chat.show();
        chat.showChat();
        QuestionChatItemForm *row = chat.rowForm(0);
        QVERIFY(row);
        QSignalSpy played(&chat, &QuestionChatForm::playResource);
        MessageBoxAnswer answer(QStringLiteral("确定"));
        row->findChild<QPushButton *>(QStringLiteral("btnPlay"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 30000);
        QCOMPARE(answer.title, QStringLiteral("警告"));
        QCOMPARE(answer.text, QStringLiteral("下载声音文件失败。"));
        QCOMPARE(played.count(), 0);
        QVERIFY(!FileCache::instance()->contains(url));
        QVERIFY(!QFile::exists(FileCache::instance()->filePath(url)));
        QVERIFY(!row->isPlaying());
        QVERIFY(!chat.playingRow());
    }

    // A second voice pressed while the first one downloads: the first
    // bubble is idle again and its late file does not play.
    void supersededVoice()
    {
        const QString first = m_server->url(QStringLiteral("/voice/voice01.aac?superseded=1")).toString();
        const QString second = m_server->url(QStringLiteral("/voice/voice02.aac?superseded=2")).toString();
        storeMessages({chatMessage(M(2101), Q(8), 1, 2, 2, first), chatMessage(M(2102), Q(8), 2, 2, 2, second)});
        QuestionChatForm chat;
        connect(&chat, &QuestionChatForm::askStartPlay, this, [](bool &ok) { ok = true; });
        QSignalSpy played(&chat, &QuestionChatForm::playResource);
        chat.setQuestion(questionRecord(Q(8), 2));
        chat.showChat();
        QuestionChatItemForm *a = chat.rowForm(0);
        QuestionChatItemForm *b = chat.rowForm(1);
        a->findChild<QPushButton *>(QStringLiteral("btnPlay"))->click();
        QVERIFY(a->isPlaying());
        b->findChild<QPushButton *>(QStringLiteral("btnPlay"))->click();
        QVERIFY(!a->isPlaying());
        QVERIFY(b->isPlaying());
        QVERIFY(played.wait(20000));
        QTest::qWait(500);
        QCOMPARE(played.count(), 1);
        QCOMPARE(played.first().at(1).toString(), FileCache::instance()->filePath(second));
        QVERIFY(chat.playingRow() == b);
        QVERIFY(!a->isPlaying());
    }

    // The row that plays is forgotten when its row goes.
    void playingRowRemoved()
    {
        storeMessages({chatMessage(M(3001), Q(4), 1, 1, 3, QStringLiteral("http://127.0.0.1:9/a.mp4")),
                       chatMessage(M(3002), Q(4), 2, 2, 1, QStringLiteral("好"))});
        QuestionChatForm chat;
        connect(&chat, &QuestionChatForm::askStartPlay, this, [](bool &ok) { ok = true; });
        QSignalSpy played(&chat, &QuestionChatForm::playResource);
        QSignalSpy stopped(&chat, &QuestionChatForm::stopResource);
        chat.setQuestion(questionRecord(Q(4), 2));
        chat.showChat();
        chat.rowForm(0)->findChild<QPushButton *>(QStringLiteral("btnPlay"))->click();
        QCOMPARE(played.count(), 1);
        QCOMPARE(played.first().at(0).toBool(), false);
        QVERIFY(chat.playingRow() == chat.rowForm(0));
        const int stopsBefore = stopped.count();
        storeMessages({chatMessage(M(3003), Q(4), 3, 1, 4, QStringLiteral("1"))});
        QVERIFY(!chat.playingRow());
        QVERIFY(!chat.pendingRow());
        QCOMPARE(stopped.count(), stopsBefore + 1);
        chat.updatePlayProgress(1000, 5000); // no row to update
        chat.stopPlaying();
        chat.showChat();
        QVERIFY(!chat.playingRow());
    }

    void tickState()
    {
        storeMessages({chatMessage(M(4001), Q(5), 1, 1, 1, QStringLiteral("一")),
                       chatMessage(M(4002), Q(5), 2, 2, 1, QStringLiteral("二")),
                       chatMessage(M(4003), Q(5), 3, 1, 1, QStringLiteral("三"))});
        QuestionChatForm chat;
        chat.setViewMode(2);
        chat.setQuestion(questionRecord(Q(5), 3));
        QCOMPARE(chat.reloadAll(), 3);
        QSignalSpy state(&chat, &QuestionChatForm::selectStateChanged);
        chat.rowForm(1)->setChecked(false);
        QCOMPARE(state.last().at(0).toInt(), 1);
        chat.setAllChecked(false);
        QCOMPARE(state.last().at(0).toInt(), 0);
        chat.setAllChecked(true);
        QCOMPARE(state.last().at(0).toInt(), 2);
    }

    // Every message of a long chat listed at once: the rows come in a part
    // at a time, all of them in the chat's order, the view stays at the top,
    // and the ticks hold for the rows still to come.
    void listAll()
    {
        const int n = 1200;
        QList<QuestionChatMsgItem> messages;
        QList<int> listed;
        for (int i = 1; i <= n; ++i) {
            // Now and then a voice, a revoked text, a quote and its revocation
            // notice (neither listed) and an internal message (never listed).
            const int type = i % 97 == 0 ? QuestionChatMsgItem::Reference
                : i % 89 == 0            ? QuestionChatMsgItem::Revocation
                : i % 83 == 0            ? QuestionChatMsgItem::Internal
                : i % 7 == 0             ? QuestionChatMsgItem::Audio
                                         : QuestionChatMsgItem::Text;
            const int status = i % 50 == 0 ? 3 : 0;
            messages << chatMessage(M(20000) + i, Q(12), i, i % 2 + 1, type, QStringLiteral("全部%1").arg(i), status);
            if (type == QuestionChatMsgItem::Text || type == QuestionChatMsgItem::Audio)
                listed << M(20000) + i;
        }
        storeMessages(messages);
        auto rowIds = [](QuestionChatForm &chat) {
            QList<int> ids;
            for (int row = 0; row < chat.model()->rowCount(); ++row)
                ids << chat.model()->item(row)->data(QuestionChatForm::IdRole).toInt();
            return ids;
        };

        QuestionChatForm chat;
        chat.resize(420, 400);
        chat.setViewMode(2);
        chat.setQuestion(questionRecord(Q(12), 3));
        chat.show();
        // Listed again while the first listing is under way: once only.
        QVERIFY(chat.reloadAll() > 0);
        QVERIFY(chat.isListing());
        QVERIFY(chat.reloadAll() > 0);
        QVERIFY(chat.model()->rowCount() < listed.size());
        QCOMPARE(rowIds(chat), listed.mid(0, chat.model()->rowCount()));
        // Sent before the listing ends, the ticked messages are all of them.
        QList<int> ticked;
        chat.checkedIds(&ticked);
        QList<int> tickable;
        for (const QuestionChatMsgItem &m : qAsConst(messages)) {
            if (listed.contains(m.id) && m.status != 3)
                tickable << m.id;
        }
        QCOMPARE(ticked, tickable);
        QSignalSpy state(&chat, &QuestionChatForm::selectStateChanged);
        chat.setAllChecked(false);
        QCOMPARE(state.last().at(0).toInt(), 0);
        QTRY_VERIFY(!chat.isListing());
        QCOMPARE(rowIds(chat), listed);
        QCOMPARE(chat.table()->verticalScrollBar()->value(), 0);
        QVERIFY(chat.rowForm(0));
        QCOMPARE(chat.rowForm(0)->message().id, listed.first());
        ticked.clear();
        chat.checkedIds(&ticked);
        QVERIFY(ticked.isEmpty());
        chat.setAllChecked(true);
        QCOMPARE(state.last().at(0).toInt(), 2);
        ticked.clear();
        chat.checkedIds(&ticked);
        QCOMPARE(ticked, tickable);
    }

    // A chat longer than the rows kept with widgets: rows far out of view
    // give theirs up and get their own message and tick back in view.
    void longChat()
    {
        const int n = 3 * QuestionChatForm::liveRowLimit;
        QList<QuestionChatMsgItem> messages;
        for (int i = 1; i <= n; ++i)
            messages << chatMessage(M(6000) + i, Q(9), i, i % 2 + 1, 1, QStringLiteral("长聊%1").arg(i));
        storeMessages(messages);
        auto shownRight = [](QuestionChatForm &chat) {
            int live = 0;
            for (int row = 0; row < chat.model()->rowCount(); ++row) {
                if (QuestionChatItemForm *form = chat.rowForm(row)) {
                    ++live;
                    if (form->message().id != chat.model()->item(row)->data(QuestionChatForm::IdRole).toInt())
                        return false;
                }
            }
            return live == chat.liveRowCount() && live <= QuestionChatForm::liveRowLimit;
        };

        QuestionChatForm chat;
        chat.resize(420, 400);
        chat.setViewMode(2);
        chat.setQuestion(questionRecord(Q(9), 3));
        chat.show();
        QVERIFY(chat.reloadAll() > 0);
        QTRY_VERIFY(!chat.isListing());
        QCOMPARE(chat.model()->rowCount(), n);
        QVERIFY(shownRight(chat));
        QSignalSpy state(&chat, &QuestionChatForm::selectStateChanged);
        chat.rowForm(1)->setChecked(false);
        QScrollBar *bar = chat.table()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Read through to the end: more rows than are kept with widgets come
        // into view on the way.
        for (int value = 0; value < bar->maximum(); value += bar->pageStep())
            bar->setValue(value);
        bar->setValue(bar->maximum());
        QVERIFY(!chat.rowForm(1));
        // the rows that came into view get their widgets as the view lays out
        QTRY_VERIFY(chat.rowForm(n - 1));
        QVERIFY(shownRight(chat));
        QList<int> ids;
        chat.checkedIds(&ids);
        QCOMPARE(ids.size(), n - 1);
        QVERIFY(!ids.contains(M(6002)));
        bar->setValue(0);
        QVERIFY(chat.rowForm(1));
        QVERIFY(!chat.rowForm(1)->isChecked());
        QVERIFY(shownRight(chat));
        bar->setValue(bar->maximum());
        chat.setAllChecked(true);
        QCOMPARE(state.last().at(0).toInt(), 2);
        bar->setValue(0);
        QVERIFY(chat.rowForm(1)->isChecked());

        // Paged in and followed: the newest rows keep their widgets.
        QuestionChatForm paged;
        paged.resize(420, 400);
        paged.setQuestion(questionRecord(Q(9), 2));
        paged.show();
        paged.showChat();
        auto *more = paged.findChild<QPushButton *>(QStringLiteral("btnMore"));
        while (more->isVisible())
            more->click();
        QCOMPARE(paged.model()->rowCount(), n);
        QVERIFY(paged.rowForm(0));
        QVERIFY(shownRight(paged));
        // a new message while the teacher reads the oldest: the view stays
        QScrollBar *pagedBar = paged.table()->verticalScrollBar();
        const int at = pagedBar->value();
        QVERIFY(at < pagedBar->maximum());
        storeMessages({chatMessage(M(6000) + n + 1, Q(9), n + 1, 1, 1, QStringLiteral("新的"))});
        QCOMPARE(paged.model()->rowCount(), n + 1);
        QCOMPARE(pagedBar->value(), at);
        QVERIFY(shownRight(paged));
        pagedBar->setValue(pagedBar->maximum());
        QVERIFY(paged.rowForm(n));
        QCOMPARE(paged.rowForm(n)->message().content, QStringLiteral("新的"));
        QVERIFY(shownRight(paged));
        // at the newest message, the next one is followed into view
        storeMessages({chatMessage(M(6000) + n + 2, Q(9), n + 2, 2, 1, QStringLiteral("再新的"))});
        // the rows get their widgets over a few turns, the range growing as
        // they do; the view follows to the end
        QTRY_COMPARE(pagedBar->value(), pagedBar->maximum());
        QVERIFY(paged.rowForm(n + 1));
        QVERIFY(shownRight(paged));
    }

    // A long run of new messages is added a part at a time: a view at the
    // newest row ends at the newest of the run, a view on older rows stays.
    void longRunOfNewMessages_data()
    {
        QTest::addColumn<bool>("atBottom");
        QTest::newRow("at the newest message") << true;
        QTest::newRow("reading older messages") << false;
    }

    void longRunOfNewMessages()
    {
        QFETCH(bool, atBottom);
        const int question = atBottom ? Q(21) : Q(22);
        const int base = atBottom ? M(8000) : M(12000);
        QList<QuestionChatMsgItem> first;
        for (int i = 1; i <= 30; ++i)
            first << chatMessage(base + i, question, i, i % 2 + 1, 1, QStringLiteral("第%1条").arg(i));
        storeMessages(first);
        QuestionChatForm chat;
        chat.resize(420, 400);
        chat.setQuestion(questionRecord(question, 2));
        chat.show();
        chat.showChat();
        auto *more = chat.findChild<QPushButton *>(QStringLiteral("btnMore"));
        while (more->isVisible())
            more->click();
        QScrollBar *bar = chat.table()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(atBottom ? bar->maximum() : 0);
        QCoreApplication::processEvents();
        const int value = bar->value();

        const int n = 3000;
        QList<QuestionChatMsgItem> run;
        for (int i = 31; i <= 30 + n; ++i)
            run << chatMessage(base + i, question, i, i % 2 + 1, 1, QStringLiteral("新%1").arg(i));
        RowsMadePerTurn made(chat);
        storeMessages(run);
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isAddingNewMessages(), 60000);
        QCoreApplication::processEvents();
        QCOMPARE(chat.model()->rowCount(), 30 + n);
        QVERIFY(chat.liveRowCount() <= QuestionChatForm::liveRowLimit);
        if (atBottom) {
            QTRY_COMPARE(bar->value(), bar->maximum());
            QVERIFY(chat.rowForm(29 + n));
            QCOMPARE(chat.rowForm(29 + n)->message().content, QStringLiteral("新%1").arg(30 + n));
            // Each move to the newest row made the widgets of the rows then
            // in view, and of a few rows near it only: the others come on
            // the next turns (each widget costs the window a millisecond).
            const int top = chat.table()->rowAt(0);
            const QString seen = QStringLiteral("%1 row widgets made in one turn, up to %2 beyond the rows then in view")
                                     .arg(made.most())
                                     .arg(made.mostBeyondView());
            QVERIFY2(made.mostBeyondView() <= QuestionChatForm::nearRowsPerTurn, qPrintable(seen));
            QTRY_VERIFY(chat.rowForm(top - 1));
            QTRY_VERIFY(chat.rowForm(top - 6));
            // and the next message is followed as well
            storeMessages({chatMessage(base + 31 + n, question, 31 + n, 1, 1, QStringLiteral("最后"))});
            QTRY_VERIFY(!chat.isAddingNewMessages());
            QTRY_COMPARE(bar->value(), bar->maximum());
            QVERIFY(chat.rowForm(30 + n));
        } else {
            QCOMPARE(bar->value(), value);
            QVERIFY(chat.rowForm(0));
        }
    }
};

SHELL_FORMS_TEST_MAIN(TestQuestionChat)
#include "tst_questionchat.moc"
