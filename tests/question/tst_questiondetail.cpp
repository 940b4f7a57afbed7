// The question detail form against the demo school: showing a question with
// its chat, answering in text, levels, online teachers, delay and finishing.
// (tst_questiondetailpictures: what it shows of the school's text and
// pictures, the answer panel and the recommended answer.)

#include "QuestionDetailFixture.h"

#include "AVPlayerForm.h"
#include "FileCache.h"
#include "QuestionChatForm.h"
#include "QuestionChatItemForm.h"
#include "QuestionOnlineTeachersForm.h"
#include "StyledMessageBox.h"
#include "ToastForm.h"

#include <QFontMetrics>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTimer>

namespace {
const char kTextPath[] = "/api/oas/questionmsg/recordteachermsg";
} // namespace

class TestQuestionDetail : public QuestionDetailFixture
{
    Q_OBJECT

public:
    using QuestionDetailFixture::QuestionDetailFixture;

private slots:
    // A claimed question shows every kind of message of its chat.
    void showsQuestion()
    {
        QVERIFY(select(5004, 6));
        QuestionChatForm *chat = m_form->chat();
        QTRY_VERIFY(chat->model()->rowCount() >= 9);
        QMap<int, int> kinds;
        QStringList notices;
        for (int row = 0; row < chat->model()->rowCount(); ++row) {
            if (QuestionChatItemForm *form = chat->rowForm(row))
                kinds[form->message().content_type] += form->bubble() ? 1 : 0;
            else if (!chat->model()->item(row)->text().isEmpty())
                notices << chat->model()->item(row)->text();
        }
        for (int kind : {1, 2, 3, 6})
            QVERIFY2(kinds.value(kind) > 0, qPrintable(QString::number(kind)));
        QVERIFY(notices.contains(QStringLiteral("孙嘉怡撤回了一条消息")));
        QVERIFY(!child<QPushButton>("btnReject")->isVisible());
        QVERIFY(!child<QPushButton>("btnDelay")->isVisible());
        QVERIFY(child<QPushButton>("confirmBtn")->isVisible());
        QVERIFY(!child<QPushButton>("btnShift")->isVisible());
        // The recording tools are there.
        QVERIFY(child<QPushButton>("openRecord")->isVisible());
        QVERIFY(child<QPushButton>("openRecord")->isEnabled());
    }

    // Details that another form of the desk asked for leave the shown
    // question alone.
    void othersDetailsIgnored()
    {
        const int rows = m_form->chat()->model()->rowCount();
        emit NetQuestionHelper::instance()->loadQuestionDetailsFinished(
            true, QJsonObject{{"id", 5007}, {"status", 0}, {"text_remark", "别的问题"}}, QString());
        QCOMPARE(m_form->question().id, 5004);
        QCOMPARE(m_form->question().status, 6);
        QCOMPARE(m_form->chat()->model()->rowCount(), rows);
    }

    // The student takes back the newest message: the chat says so in its place.
    void studentRevokes()
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(m_server->url(QStringLiteral("/__demo/student-revoke")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = manager.post(request, QByteArray("question_id=5004"));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(20000));
        const QJsonObject notice = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")).toObject();
        reply->deleteLater();
        QCOMPARE(notice.value(QStringLiteral("content_type")).toString(), QStringLiteral("4"));
        const int revoked = notice.value(QStringLiteral("content")).toString().toInt();
        QVERIFY(revoked > 0);
        QVERIFY(fetchChat(5004));
        QuestionChatForm *chat = m_form->chat();
        int row = 0;
        while (row < chat->model()->rowCount()
               && chat->model()->item(row)->data(QuestionChatForm::IncreaseIdRole).toInt() != revoked)
            ++row;
        QVERIFY(row < chat->model()->rowCount());
        QCOMPARE(chat->model()->item(row)->text(), QStringLiteral("孙嘉怡撤回了一条消息"));
        QTRY_VERIFY(!chat->rowForm(row));
    }

    // A voice message is fetched into the cache and played to its end; a
    // video plays in the player window.
    void playsMedia()
    {
        QuestionChatForm *chat = m_form->chat();
        QuestionChatItemForm *voice = nullptr;
        QuestionChatItemForm *video = nullptr;
        for (int row = 0; row < chat->model()->rowCount(); ++row) {
            QuestionChatItemForm *form = chat->rowForm(row);
            if (form && form->message().content_type == 2)
                voice = form;
            if (form && form->message().content_type == 3)
                video = form;
        }
        QVERIFY(voice && video);
        AVPlayer::setHostProgram(QStringLiteral(KIV_APP_DIR "/kivavp"));
        voice->findChild<QPushButton *>(QStringLiteral("btnPlay"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_form->playingState(), 1, 30000);
        QVERIFY(chat->playingRow() == voice);
        QVERIFY(FileCache::instance()->contains(voice->message().content));
        QTRY_COMPARE_WITH_TIMEOUT(m_form->playingState(), 0, 60000);
        QVERIFY(!voice->isPlaying());

        video->findChild<QPushButton *>(QStringLiteral("btnPlay"))->click();
        QCOMPARE(m_form->playingState(), 2);
        QVERIFY(m_form->playerForm()->isVisible());
        m_form->onStopResource();
        QCOMPARE(m_form->playingState(), 0);
        m_form->playerForm()->hide();
    }

    // A second voice asked for while one plays: the box asks, 继续 plays the
    // second and its bubble shows it playing, also when the first ended
    // while the teacher read the box; the first bubble is idle again.
    void secondVoice_data()
    {
        QTest::addColumn<bool>("firstEndsMeanwhile");
        QTest::newRow("first still playing") << false;
        QTest::newRow("first ended while asked") << true;
    }
    void secondVoice()
    {
        QFETCH(bool, firstEndsMeanwhile);
        QuestionChatForm *chat = m_form->chat();
        QList<QuestionChatItemForm *> voices;
        for (int row = 0; row < chat->model()->rowCount(); ++row) {
            QuestionChatItemForm *form = chat->rowForm(row);
            if (form && form->message().content_type == QuestionChatMsgItem::Audio
                && form->message().content_length >= 5)
                voices << form;
        }
        QVERIFY(voices.size() >= 2);
        QPointer<QuestionChatItemForm> first = voices.at(0);
        QPointer<QuestionChatItemForm> second = voices.at(1);
        AVPlayer::setHostProgram(QStringLiteral(KIV_APP_DIR "/kivavp"));
        first->findChild<QPushButton *>(QStringLiteral("btnPlay"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_form->playingState(), 1, 30000);
        QVERIFY(first->isPlaying());

        // The box is answered once the first has ended, when it is to.
        QTimer answer;
        bool answered = false;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || answered || (firstEndsMeanwhile && m_form->playingState() != 0))
                return;
            answered = true;
            for (QPushButton *b : box->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("继续"))
                    b->click();
        });
        answer.start(50);
        second->findChild<QPushButton *>(QStringLiteral("btnPlay"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->playingState(), 1, 30000);
        QVERIFY(first && second);
        QCOMPARE(chat->playingRow(), second.data());
        QVERIFY(second->isPlaying());
        QVERIFY(!first->isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(m_form->playingState(), 0, 60000);
        QVERIFY(!second->isPlaying());
    }

    void textLimits()
    {
        // the notices of what the box's limit took, on show now
        const auto notices = [this] {
            QStringList shown;
            for (ToastForm *toast : m_form->findChildren<ToastForm *>())
                if (toast->isVisible())
                    shown << toast->text();
            return shown;
        };
        auto *edit = child<QTextEdit>("textEdit");
        edit->setPlainText(QStringLiteral("   \n  "));
        MessageBoxAnswer answer(QStringLiteral("确定"));
        m_server->clearRequests();
        child<QPushButton>("btnTextSend")->click();
        QVERIFY(answer.answered);
        QCOMPARE(answer.title, QStringLiteral("提示"));
        QCOMPARE(answer.text, QStringLiteral("发送文本不能为空!"));
        QVERIFY(edit->toPlainText().isEmpty());
        QCOMPARE(requestsTo("/api/oas/questionmsg/recordteachermsg"), 0);

        edit->setFocus();
        edit->insertPlainText(QString(60, QLatin1Char('a')));
        QCOMPARE(edit->toPlainText().size(), 50);
        QCOMPARE(edit->textCursor().position(), 50);
        QCOMPARE(notices(), QStringList({QStringLiteral("回复最多可输入50个字，超出的10个字未输入")}));
        edit->clear();
        edit->insertPlainText(QString(40, QLatin1Char('x')));
        QTextCursor c = edit->textCursor();
        c.setPosition(10);
        edit->setTextCursor(c);
        edit->insertPlainText(QString(20, QLatin1Char('y')));
        QCOMPARE(edit->toPlainText(), QString(10, 'x') + QString(10, 'y') + QString(30, 'x'));
        QCOMPARE(edit->textCursor().position(), 20);
        edit->clear();

        // A 5,000-character answer pasted: the box keeps what it takes and
        // the teacher is told how much did not go in (one notice at a time).
        edit->insertPlainText(QString(5000, QChar(0x9898)));
        QCOMPARE(edit->toPlainText(), QString(50, QChar(0x9898)));
        QCOMPARE(notices(), QStringList({QStringLiteral("回复最多可输入50个字，超出的4950个字未输入")}));
        edit->clear();
        edit->insertPlainText(QString(48, QLatin1Char('a')));
        edit->insertPlainText(QStringLiteral("b😀"));
        QCOMPARE(edit->toPlainText(), QString(48, QLatin1Char('a')) + QStringLiteral("b"));
        QCOMPARE(notices(), QStringList({QStringLiteral("回复最多可输入50个字，超出的1个字未输入")}));
        edit->clear();
    }

    // Long pastes by Ctrl+V, as a teacher pastes from elsewhere: the box
    // keeps its fifty characters, the caret after them, and says how many
    // did not go in; nothing goes to the school.
    void longPastes_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("lost");
        const QString chinese = QStringLiteral("两边同时乘以三");
        QTest::newRow("100 KB") << chinese.repeated(102400 / chinese.toUtf8().size()) << chinese.repeated(8).left(50)
                                << chinese.size() * (102400 / chinese.toUtf8().size()) - 50;
        QTest::newRow("2,000 without spaces") << QString(2000, QLatin1Char('w')) << QString(50, QLatin1Char('w'))
                                              << 1950;
        QTest::newRow("lines of blanks and words") << QStringLiteral("  \n\n  a  \n").repeated(500)
                                                   << QStringLiteral("  \n\n  a  \n").repeated(5) << 5000 - 50;
    }

    void longPastes()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QFETCH(int, lost);
        auto *edit = child<QTextEdit>("textEdit");
        edit->clear();
        m_server->clearRequests();
        QApplication::clipboard()->setText(pasted);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->toPlainText(), kept);
        QCOMPARE(edit->textCursor().position(), 50);
        QStringList shown;
        for (ToastForm *toast : m_form->findChildren<ToastForm *>())
            if (toast->isVisible())
                shown << toast->text();
        QCOMPARE(shown, QStringList({QStringLiteral("回复最多可输入50个字，超出的%1个字未输入").arg(lost)}));
        QCOMPARE(requestsTo("/api/oas/questionmsg/recordteachermsg"), 0);
        edit->clear();
    }

    void cutToLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("at");
        QTest::newRow("short") << QStringLiteral("abc") << 3 << QStringLiteral("abc") << 3;
        QTest::newRow("typed at end") << QStringLiteral("abcdef") << 6 << QStringLiteral("abcd") << 4;
        QTest::newRow("pasted inside") << QStringLiteral("abXYcd") << 4 << QStringLiteral("abcd") << 2;
        QTest::newRow("cursor at start") << QStringLiteral("abcdef") << 0 << QStringLiteral("cdef") << 0;
        // an emoji (two code units) is never cut in half
        QTest::newRow("pasted emoji over the limit") << QStringLiteral("abc😀") << 5 << QStringLiteral("abc") << 3;
        QTest::newRow("pasted emoji and more") << QStringLiteral("abc😀x") << 6 << QStringLiteral("abc") << 3;
        QTest::newRow("pasted text then emoji") << QStringLiteral("abcx😀") << 6 << QStringLiteral("abcx") << 4;
        QTest::newRow("cursor at start before an emoji") << QStringLiteral("😀abc") << 0 << QStringLiteral("abc") << 0;
    }
    void cutToLength()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, kept);
        QFETCH(int, at);
        QCOMPARE(QuestionDetailForm::cutToLength(&text, cursor, 4), at);
        QCOMPARE(text, kept);
    }

    // A text longer than the box's line: the box follows the caret, so the
    // teacher always sees where the next key goes. The box is made just wide
    // enough for its hint: the scroll bar a long text brings would leave too
    // little room for it (the box had then flipped between one line and two,
    // and the caret's line stayed out of sight below the frame).
    void replyBoxFollowsTheCaret()
    {
        QVERIFY(select(5004, 6));
        auto *edit = child<QTextEdit>("textEdit");
        QWidget *frame = edit->parentWidget();
        const QString hint = edit->property("placeHolder").toString();
        const int chrome = 2 * int(edit->document()->documentMargin()) + 2 * edit->frameWidth();
        const int boxWidth = QFontMetrics(edit->font()).horizontalAdvance(hint) + chrome + 4;
        frame->setFixedWidth(frame->width() - edit->width() + boxWidth);
        QTRY_COMPARE(edit->width(), boxWidth);
        edit->clear();
        QTRY_VERIFY(frame->rect().contains(edit->geometry()));
        const int oneLine = edit->height();

        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("WMWMWMWMW ").repeated(5));
        QCOMPARE(edit->toPlainText().size(), 50);
        QVERIFY(edit->document()->size().height() > oneLine);
        QTRY_VERIFY2(edit->viewport()->rect().contains(edit->cursorRect()) && frame->rect().contains(edit->geometry()),
                     qPrintable(QStringLiteral("caret at %1 (height %2) in a view of %3, box %4 high at %5 in a frame %6 high")
                                    .arg(edit->cursorRect().y()).arg(edit->cursorRect().height())
                                    .arg(edit->viewport()->height()).arg(edit->height()).arg(edit->y())
                                    .arg(frame->height())));
        QCOMPARE(edit->height(), oneLine);
        edit->clear();
        frame->setMinimumWidth(0);
        frame->setMaximumWidth(QWIDGETSIZE_MAX);
    }

    void sendText()
    {
        auto *edit = child<QTextEdit>("textEdit");
        edit->setPlainText(QStringLiteral("  a<b 的时候看第二步  "));
        QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
        m_server->clearRequests();
        child<QPushButton>("btnTextSend")->click();
        QVERIFY(sent.wait(20000));
        const QJsonArray r = m_server->requests(QStringLiteral("/api/oas/questionmsg/recordteachermsg"));
        QCOMPARE(r.size(), 1);
        QCOMPARE(DemoServer::field(r.first().toObject(), "content"), QStringLiteral("a<b 的时候看第二步"));
        QCOMPARE(DemoServer::field(r.first().toObject(), "content_type"), QStringLiteral("1"));
        QVERIFY(!DemoServer::fieldNames(r.first().toObject()).contains(QStringLiteral("ref_question_id")));
        QVERIFY(edit->toPlainText().isEmpty());
        // The new message reaches the chat through the store.
        QVERIFY(fetchChat(5004));
        QuestionChatForm *chat = m_form->chat();
        QuestionChatItemForm *last = chat->rowForm(chat->model()->rowCount() - 1);
        QVERIFY(last);
        QCOMPARE(last->message().content, QStringLiteral("a<b 的时候看第二步"));
    }

    // Typing on at full speed while the answers go: Enter pressed twice is
    // no empty answer (no box takes the next keys), and the answers reach
    // the school one after another in the order typed, also when the first
    // is answered late.
    void textAnswersGoInTheOrderTyped()
    {
        QVERIFY(select(5004, 6));
        auto *edit = child<QTextEdit>("textEdit");
        edit->clear();
        edit->setFocus();
        QVERIFY(demoTrouble(m_server, QLatin1String(kTextPath), QStringLiteral("hold"), 1, 1500));
        m_server->clearRequests();
        QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
        MessageBoxAnswer answer(QStringLiteral("确定"));
        QTest::keyClicks(edit, QStringLiteral("first"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("second"));
        QTest::keyClick(edit, Qt::Key_Enter);
        QTest::keyClicks(edit, QStringLiteral("third"));
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, 20000);
        QVERIFY2(!answer.answered, qPrintable(answer.text));
        QCOMPARE(edit->toPlainText(), QStringLiteral("third"));
        QStringList contents;
        for (const QJsonValue &r : m_server->requests(QLatin1String(kTextPath)))
            contents << DemoServer::field(r.toObject(), "content");
        QCOMPARE(contents, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
        edit->clear();
    }

    // Enter pressed twice at the end of an answer that reached the school
    // (at once, or late): the second Enter asks nothing (a box would take
    // the keys typed next), and the words typed next stay in the box.
    void enterTwiceAfterAnAnswerThatWent_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("taken at once") << 0;
        QTest::newRow("taken late") << 1500;
    }

    void enterTwiceAfterAnAnswerThatWent()
    {
        QFETCH(int, lateMs);
        QVERIFY(select(5004, 6));
        auto *edit = child<QTextEdit>("textEdit");
        edit->clear();
        edit->setFocus();
        if (lateMs > 0)
            QVERIFY(demoTrouble(m_server, QLatin1String(kTextPath), QStringLiteral("hold"), 1, lateMs));
        m_server->clearRequests();
        QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
        MessageBoxAnswer answer(QStringLiteral("确定"));
        QTest::keyClicks(edit, QStringLiteral("first"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(sent.wait(20000));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("next"));
        QVERIFY2(!answer.answered, qPrintable(answer.text));
        QCOMPARE(edit->toPlainText(), QStringLiteral("next"));
        QCOMPARE(m_server->requests(QLatin1String(kTextPath)).size(), 1);
        edit->clear();
    }

    // The school refuses an answer late: it and the answer typed after it
    // (which never went) come back in their order before what was typed
    // meanwhile, each character of them, though more than the box takes;
    // such a box does not grow and is not sent before it is cut down.
    void failedTextsComeBackWhole()
    {
        QVERIFY(select(5004, 6));
        auto *edit = child<QTextEdit>("textEdit");
        edit->clear();
        edit->setFocus();
        QVERIFY(demoTrouble(m_server, QLatin1String(kTextPath), QStringLiteral("error"), 1, 1500));
        m_server->clearRequests();
        const QString first = QStringLiteral("先看第一步").repeated(6);
        const QString second = QStringLiteral("再看第二步").repeated(3);
        const QString typed = QStringLiteral("abcdefghij");
        MessageBoxAnswer answer(QStringLiteral("确定"));
        edit->insertPlainText(first);
        QTest::keyClick(edit, Qt::Key_Return);
        edit->insertPlainText(second);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, typed);
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 20000);
        QCOMPARE(answer.text, QStringLiteral("发送失败:服务器繁忙，请稍后再试"));
        QCOMPARE(edit->toPlainText(), first + second + typed);
        QCOMPARE(m_server->requests(QLatin1String(kTextPath)).size(), 1);
        QTest::keyClicks(edit, QStringLiteral("xy"));
        QCOMPARE(edit->toPlainText(), first + second + typed);

        MessageBoxAnswer tooLong(QStringLiteral("确定"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(tooLong.answered);
        QCOMPARE(tooLong.text, QStringLiteral("回复最多可输入50个字，请删减后再发送"));
        QCOMPARE(edit->toPlainText(), first + second + typed);
        QCOMPARE(m_server->requests(QLatin1String(kTextPath)).size(), 1);
        edit->clear();
    }

    // An answer refused after the teacher went on to another question goes
    // into no other question's box: the teacher is told, and finds it in
    // its own box on coming back.
    void failedTextWaitsForItsQuestion()
    {
        QVERIFY(select(5004, 6));
        auto *edit = child<QTextEdit>("textEdit");
        edit->clear();
        QVERIFY(demoTrouble(m_server, QLatin1String(kTextPath), QStringLiteral("error"), 1, 1500));
        MessageBoxAnswer answer(QStringLiteral("确定"));
        edit->setPlainText(QStringLiteral("两边同时乘以三"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(select(5001, 2));
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 20000);
        QCOMPARE(answer.text, QStringLiteral("发送失败:服务器繁忙，请稍后再试\n问题 5004 未发送的回复已保留，回到该问题时放回输入框"));
        QVERIFY(edit->toPlainText().isEmpty());
        QVERIFY(select(5004, 6));
        QCOMPARE(edit->toPlainText(), QStringLiteral("两边同时乘以三"));
        edit->clear();
    }

    // The school refuses an answer while the teacher types the next one: the
    // box that says so waits for a pause in the typing (a box coming up
    // then would take the next keys away from the reply box), and Enter
    // meanwhile shows it rather than sending; the refused text and the
    // words typed after it are in the box, in that order.
    void textFailureWaitsForAPauseInTheTyping()
    {
        QVERIFY(select(5004, 6));
        auto *edit = child<QTextEdit>("textEdit");
        edit->clear();
        m_form->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        const QString path = QLatin1String(kTextPath);
        // (held until the trouble is cleared, then refused)
        const auto refusedWhileTyping = [&](const QString &sent, const QString &typed) {
            m_server->clearRequests();
            QVERIFY(demoTrouble(m_server, path, QStringLiteral("stall"), 1));
            QTest::keyClicks(edit, sent);
            QTest::keyClick(edit, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(path).size(), 1, 20000);
            QTest::keyClicks(edit, typed);
            QVERIFY(demoTrouble(m_server, path, QString()));
            QTRY_COMPARE_WITH_TIMEOUT(edit->toPlainText(), sent + typed, 20000);
        };
        {
            MessageBoxAnswer answer(QStringLiteral("确定"));
            refusedWhileTyping(QStringLiteral("alpha"), QStringLiteral("beta"));
            QVERIFY2(!answer.answered, qPrintable(answer.text));
            QTest::keyClick(edit, Qt::Key_Return);
            QVERIFY(answer.answered);
            QCOMPARE(answer.text, QStringLiteral("发送失败:服务器繁忙，请稍后再试"));
            QCOMPARE(edit->toPlainText(), QStringLiteral("alphabeta"));
            QCOMPARE(m_server->requests(path).size(), 1);
        }
        edit->clear();
        // the typing pauses: the box comes by itself
        {
            MessageBoxAnswer answer(QStringLiteral("确定"));
            refusedWhileTyping(QStringLiteral("gamma"), QStringLiteral("delta"));
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 20000);
            QCOMPARE(answer.text, QStringLiteral("发送失败:服务器繁忙，请稍后再试"));
            QCOMPARE(edit->toPlainText(), QStringLiteral("gammadelta"));
            QCOMPARE(m_server->requests(path).size(), 1);
        }
        edit->clear();
    }

    void levels()
    {
        auto *hard = child<QButtonGroup>("btnGroupHard");
        const QString path = QStringLiteral("/api/oas/question/setlabel");
        m_server->clearRequests();
        hard->button(2)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(path).size(), 1, 20000);
        QCOMPARE(DemoServer::field(m_server->requests(path).first().toObject(), "hard_level"), QStringLiteral("3"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(hard->button(i)->isChecked(), i < 3);
        hard->button(2)->click(); // the level it has: nothing sent
        QTest::qWait(300);
        QCOMPARE(m_server->requests(path).size(), 1);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(hard->button(i)->isChecked(), i < 3);
    }

    void onlineTeachers()
    {
        child<QPushButton>("btnOnlineTeachers")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_form->onlineTeachersPopup() && m_form->onlineTeachersPopup()->isVisible(), 20000);
        const QString count = m_form->onlineTeachersPopup()->findChild<QLabel *>(QStringLiteral("label"))->text();
        QVERIFY(count.startsWith(QStringLiteral("当前组内在线答疑老师<span style=\"color:#ff0000;\">")));
        QVERIFY(m_form->onlineTeachersPopup()->model()->rowCount() > 0);
        m_form->onlineTeachersPopup()->hide();
    }

    void browsableUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("browsable");
        QTest::newRow("https") << QStringLiteral("https://oa.pavik.example/frontend/a.html") << true;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8080/x") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("program") << QStringLiteral("/usr/bin/xterm") << false;
        QTest::newRow("other scheme") << QStringLiteral("smb://host/share") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void browsableUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, browsable);
        QCOMPARE(QuestionDetailForm::isBrowsableUrl(url), browsable);
    }

    // A question not in hand is not finished, and nothing is sent.
    void finishRefusedWhenNotInHand()
    {
        QVERIFY(select(5007, 0));
        m_server->clearRequests();
        MessageBoxAnswer answer(QStringLiteral("确定"));
        child<QPushButton>("confirmBtn")->click();
        QVERIFY(answer.answered);
        QCOMPARE(answer.title, QStringLiteral("警告"));
        QCOMPARE(answer.text, QStringLiteral("未认领问题，无法结束作答！"));
        QVERIFY(!m_form->isFinishing());
        QTest::qWait(300);
        QCOMPARE(requestsTo("/api/oas/question/completereply"), 0);
    }

    void finishReAsked()
    {
        QVERIFY(select(5002, 4));
        NetQuestionHelper *net = NetQuestionHelper::instance();
        QSignalSpy reAsk(net, &NetQuestionHelper::finishedReAskAnswer);
        QSignalSpy plain(net, &NetQuestionHelper::finishedAnswer);
        QSignalSpy changed(m_form, &QuestionDetailForm::questionChanged);
        child<QPushButton>("confirmBtn")->click();
        QVERIFY(changed.wait(20000));
        QCOMPARE(reAsk.count(), 1);
        QCOMPARE(plain.count(), 0);
        QCOMPARE(changed.first().at(0).toBool(), false);
        QCOMPARE(m_form->question().status, -1);
        QVERIFY(!child<QPushButton>("confirmBtn")->isVisible());
    }

    // Delay, then finish the delayed question with a second click while the
    // first is under way.
    void delayThenFinishOnce()
    {
        QVERIFY(select(5001, 2));
        QSignalSpy changed(m_form, &QuestionDetailForm::questionChanged);
        MessageBoxAnswer confirm(QStringLiteral("确定"));
        child<QPushButton>("btnDelay")->click();
        QVERIFY(confirm.answered);
        QVERIFY(changed.wait(20000));
        QCOMPARE(changed.first().at(0).toBool(), true);
        QCOMPARE(m_form->question().status, -1);

        QVERIFY(select(5001, 7));
        QCOMPARE(child<QPushButton>("btnDelay")->text(), QStringLiteral("已延时"));
        QVERIFY(!child<QPushButton>("btnDelay")->isEnabled());
        m_server->clearRequests();
        changed.clear();
        child<QPushButton>("confirmBtn")->click();
        QVERIFY(m_form->isFinishing());
        child<QPushButton>("confirmBtn")->click();
        QVERIFY(changed.wait(20000));
        QCOMPARE(changed.first().at(0).toBool(), false); // it was delayed
        QTest::qWait(300);
        QCOMPARE(requestsTo("/api/oas/question/completereply"), 1);
        QVERIFY(!m_form->isFinishing());
    }


    // The school away: the teacher reads why the text was not sent in
    // Chinese (the system's "Connection refused" only in the log) and keeps
    // the text; back on the same port, it goes.
    void sendWithTheSchoolAway()
    {
        QVERIFY(select(5004, 6));
        auto *edit = child<QTextEdit>("textEdit");
        edit->setPlainText(QStringLiteral("先把方程两边同时除以二"));
        m_server->stop();
        {
            MessageBoxAnswer answer(QStringLiteral("确定"));
            child<QPushButton>("btnTextSend")->click();
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 20000);
            QCOMPARE(answer.title, QStringLiteral("提示"));
            QCOMPARE(answer.text, QStringLiteral("发送失败:网络异常，请稍后重试"));
        }
        QCOMPARE(edit->toPlainText(), QStringLiteral("先把方程两边同时除以二"));
        QVERIFY(m_server->restart());
        QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
        child<QPushButton>("btnTextSend")->click();
        QVERIFY(sent.wait(20000));
        QCOMPARE(m_server->requests(QStringLiteral("/api/oas/questionmsg/recordteachermsg")).size(), 1);
    }
};

SHELL_FORMS_TEST_MAIN(TestQuestionDetail)
#include "tst_questiondetail.moc"
