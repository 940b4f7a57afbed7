// The teacher's place in the chat while the student writes: the list's poll
// hands the shown question over again whenever it changed (every new message
// changes it); the detail is then refreshed in the background and the chat
// only adds what is new. Against the demo school.

#include "QuestionDeskTest.h"

#include "AVPlayer.h"
#include "AVPlayerForm.h"
#include "LoadingDialog.h"
#include "QuestionChatForm.h"
#include "QuestionChatItemForm.h"
#include "QuestionDetailForm.h"

#include <QAccessible>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

namespace {

const int kQuestion = 5004; // 孙嘉怡, status 6, a chat longer than a page

bool spinnerShown()
{
    LoadingDialog *spinner = LoadingDialog::existing();
    return spinner && spinner->isVisible();
}

// What screen readers are told while it lives: the notifications that come
// on show (a screen reader speaks them as they do), by the names they come
// with.
class ToldScreenReaders : public QObject
{
public:
    ToldScreenReaders() { qApp->installEventFilter(this); }
    QStringList told() const { return m_told; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(watched);
            if (shown && shown->role() == QAccessible::Notification)
                m_told << shown->text(QAccessible::Name);
        }
        return false;
    }

private:
    QStringList m_told;
};

} // namespace

class TestChatPlace : public QObject
{
    Q_OBJECT

public:
    TestChatPlace(DemoServer *server, Login *) : m_server(server) { m_ownDatabase = useOwnDatabase(); }

private:
    // The question as the list hands it over: modify_time as the list last saw it.
    QuestionItem handedOver(const QString &modifyTime) const
    {
        QuestionItem q = questionRecord(kQuestion, 6, 200111);
        q.modify_time = modifyTime;
        return q;
    }

    // Shows the question freshly and waits for its details and chat.
    bool showFresh()
    {
        m_form->onNoQuestion();
        m_form->setQuestion(handedOver(QStringLiteral("fresh-%1").arg(++m_selections)));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && (m_form->question().modify_time.startsWith(QLatin1String("fresh-"))
                                       || m_form->chat()->model()->rowCount() == 0))
            QTest::qWait(20);
        return m_form->chat()->model()->rowCount() > 0;
    }

    // The student writes; the poll brings the message into the store.
    bool studentWrites(const QString &text)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(m_server->url(QStringLiteral("/__demo/student-message")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = manager.post(request, "question_id=" + QByteArray::number(kQuestion)
                                                         + "&content=" + QUrl::toPercentEncoding(text));
        QSignalSpy done(reply, &QNetworkReply::finished);
        const bool ok = done.wait(20000) && reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        return ok && fetchChat(kQuestion);
    }

    DemoServer *m_server;
    bool m_ownDatabase = false;
    int m_selections = 0;
    QuestionDetailForm *m_form = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_ownDatabase);
        QVERIFY(fetchChat(kQuestion));
        AVPlayer::setHostProgram(QStringLiteral(KIV_APP_DIR "/kivavp"));
        m_form = new QuestionDetailForm;
        connect(m_form, &QuestionDetailForm::askChangeQuestion, this, [](bool &ok) { ok = true; });
        m_form->resize(1100, 560);
        m_form->show();
    }
    void cleanupTestCase() { delete m_form; }

    // A question chosen shows its newest message, also once the detail's
    // other parts have taken their room.
    void newestInViewWhenShown()
    {
        QVERIFY(showFresh());
        QScrollBar *bar = m_form->chat()->table()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        m_form->resize(1100, 700);
        QTRY_COMPARE(bar->value(), bar->maximum());
        m_form->resize(1100, 500);
        QTRY_COMPARE(bar->value(), bar->maximum());
        m_form->resize(1100, 560);
    }

    void keepsThePlace_data()
    {
        QTest::addColumn<QString>("where"); // where the teacher is when the student writes
        QTest::addColumn<int>("olderPages"); // "加载更多" pressed before
        QTest::addColumn<int>("length"); // of what the student writes (0: a short question)
        QTest::newRow("reading paged-in history at the top") << "top" << 1 << 0;
        QTest::newRow("in the middle of the first page") << "middle" << 0 << 0;
        QTest::newRow("at the newest message") << "bottom" << 1 << 0;
        QTest::newRow("at the newest message, a long message") << "bottom" << 0 << 600;
        QTest::newRow("a voice message playing") << "voice" << 1 << 0;
    }

    void keepsThePlace()
    {
        QFETCH(QString, where);
        QFETCH(int, olderPages);
        QFETCH(int, length);
        QVERIFY(showFresh());
        QuestionChatForm *chat = m_form->chat();
        QScrollBar *bar = chat->table()->verticalScrollBar();
        auto *more = chat->findChild<QPushButton *>(QStringLiteral("btnMore"));
        for (int i = 0; i < olderPages; ++i) {
            QVERIFY(more->isVisible());
            more->click();
        }
        QTRY_VERIFY(bar->maximum() > 0);
        // the view takes the new rows' heights into its range from the event loop
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        QPointer<QuestionChatItemForm> voice;
        if (where == QLatin1String("top")) {
            bar->setValue(0);
        } else if (where == QLatin1String("middle")) {
            bar->setValue(bar->maximum() / 2);
        } else if (where == QLatin1String("bottom")) {
            bar->setValue(bar->maximum());
        } else {
            // the longest voice message
            for (int row = chat->model()->rowCount() - 1; row >= 0; --row) {
                QuestionChatItemForm *form = chat->rowForm(row);
                if (form && form->message().content_type == 2
                    && (!voice || form->message().content_length > voice->message().content_length))
                    voice = form;
            }
            QVERIFY(voice);
            chat->table()->scrollTo(chat->model()->index(0, 0));
            voice->findChild<QPushButton *>(QStringLiteral("btnPlay"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(m_form->playingState(), 1, 30000);
            // held paused, so that it still plays when the poll comes
            AVPlayer *player = m_form->playerForm()->player();
            QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0, 30000); // the host plays
            QCOMPARE(player->status(), AVPlayer::PlayStatus_Playing);
            player->pauseOrResume(true);
            QTRY_COMPARE_WITH_TIMEOUT(player->status(), AVPlayer::PlayStatus_Paused, 30000);
        }
        const int rows = chat->model()->rowCount();
        const int firstIncrease = chat->model()->item(0)->data(QuestionChatForm::IncreaseIdRole).toInt();
        const int value = bar->value();
        const bool atBottom = value == bar->maximum();
        QPointer<QuestionChatItemForm> lastRow = chat->rowForm(rows - 1);
        QVERIFY(lastRow);

        // The student writes; the poll stores the message and then hands the
        // changed question over again.
        ToldScreenReaders screenReaders;
        QString written = QStringLiteral("老师，第%1步我还是不懂").arg(rows);
        if (length > 0)
            written += QString(length - written.size(), QChar(0x61));
        QVERIFY(studentWrites(written));
        m_form->setQuestion(handedOver(QStringLiteral("poll-%1").arg(++m_selections)));
        QVERIFY(!spinnerShown());
        QTRY_VERIFY_WITH_TIMEOUT(m_form->question().modify_time != QStringLiteral("poll-%1").arg(m_selections), 20000);
        QVERIFY(!spinnerShown());
        QTRY_VERIFY(!chat->isAddingNewMessages());

        // Only the new message was added; nothing else moved. A screen
        // reader is told of it wherever the teacher is.
        QCOMPARE(chat->model()->rowCount(), rows + 1);
        // (a long one by its beginning)
        const QString told = length > 0 ? written.left(QuestionChatForm::toldChars) + QChar(0x2026) : written;
        QCOMPARE(screenReaders.told(), QStringList{QStringLiteral("孙嘉怡发来新消息：") + told});
        QCOMPARE(chat->model()->item(0)->data(QuestionChatForm::IncreaseIdRole).toInt(), firstIncrease);
        QVERIFY(lastRow);
        QVERIFY(chat->rowForm(rows - 1) == lastRow);
        // Below the view it is offered, and a press on the offer goes to it.
        auto *offer = chat->findChild<QPushButton *>(QStringLiteral("btnNewMessages"));
        QVERIFY(offer);
        if (atBottom) {
            QTRY_COMPARE(bar->value(), bar->maximum()); // the newest message in view
            QVERIFY(!offer->isVisible());
        } else {
            QCOMPARE(bar->value(), value);
            QVERIFY(offer->isVisible());
            QCOMPARE(offer->accessibleName(), QStringLiteral("1条新消息"));
        }
        if (voice) {
            QCOMPARE(m_form->playingState(), 1);
            QVERIFY(chat->playingRow() == voice);
            QVERIFY(voice->isPlaying());
            QCOMPARE(m_form->playerForm()->player()->status(), AVPlayer::PlayStatus_Paused);
            m_form->onStopResource();
            chat->stopPlaying();
        }
        if (!atBottom) {
            // by the keyboard (the keyboard goes on to the newest message)
            // or by the mouse
            const bool byKeys = where == QLatin1String("middle");
            if (byKeys) {
                offer->setFocus(Qt::TabFocusReason);
                QTest::keyClick(offer, Qt::Key_Space);
            } else {
                offer->click();
            }
            QTRY_COMPARE(bar->value(), bar->maximum());
            QVERIFY(!offer->isVisible());
            if (byKeys) {
                QCOMPARE(m_form->window()->focusWidget(), chat->table());
                QCOMPARE(chat->table()->currentIndex().row(), rows);
            }
        }
        // the new row is the student's message
        chat->table()->scrollTo(chat->model()->index(rows, 0));
        QVERIFY(chat->rowForm(rows));
        QCOMPARE(chat->rowForm(rows)->message().content, written);
    }

    // Another question chosen and this one chosen again: a fresh chat, behind
    // the spinner.
    void anotherQuestionRebuilds()
    {
        QVERIFY(showFresh());
        QuestionChatForm *chat = m_form->chat();
        auto *more = chat->findChild<QPushButton *>(QStringLiteral("btnMore"));
        more->click();
        QVERIFY(chat->model()->rowCount() > QuestionChatForm::pageSize);
        QuestionItem other = questionRecord(5003, 4, 200110);
        other.modify_time = QStringLiteral("other");
        m_form->setQuestion(other);
        QVERIFY(spinnerShown());
        QTRY_VERIFY_WITH_TIMEOUT(m_form->question().modify_time != QLatin1String("other"), 20000);
        QVERIFY(!spinnerShown());
        m_form->setQuestion(handedOver(QStringLiteral("back")));
        QVERIFY(spinnerShown());
        QTRY_VERIFY_WITH_TIMEOUT(m_form->question().modify_time != QLatin1String("back"), 20000);
        QCOMPARE(chat->model()->rowCount(), QuestionChatForm::pageSize);
        // Away and back before the other question's details came: the
        // spinner goes when this question's details are in.
        m_form->setQuestion(other);
        m_form->setQuestion(handedOver(QStringLiteral("quick")));
        QVERIFY(spinnerShown());
        QTRY_VERIFY_WITH_TIMEOUT(m_form->question().modify_time != QLatin1String("quick"), 20000);
        QVERIFY(!spinnerShown());
        QCOMPARE(m_form->question().id, kQuestion);
    }

    // A background refresh that fails leaves what is shown, without a box.
    void failedRefreshIsQuiet()
    {
        QVERIFY(showFresh());
        const int rows = m_form->chat()->model()->rowCount();
        MessageBoxAnswer answer(QStringLiteral("取消"));
        m_form->setQuestion(handedOver(QStringLiteral("refresh")));
        emit NetQuestionHelper::instance()->loadQuestionDetailsFinished(false, QJsonValue(), QStringLiteral("超时"));
        QVERIFY(!answer.answered);
        QCOMPARE(m_form->chat()->model()->rowCount(), rows);
        QCOMPARE(m_form->question().id, kQuestion);
        QTest::qWait(500); // the real reply, whatever it brings, shows no box either
        QVERIFY(!answer.answered);
    }
};

SHELL_FORMS_TEST_MAIN(TestChatPlace)
#include "tst_chatplace.moc"
