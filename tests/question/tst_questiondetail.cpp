// The question detail form against the demo school: showing a question with
// its chat, answering in text, levels, delay, finishing, online teachers,
// server text shown as typed, the picture viewer, the answer panel and
// deleting the recommended answer.

#include "QuestionDeskTest.h"

#include "AVPlayerForm.h"
#include "FileCache.h"
#include "ImageViewer.h"
#include "PictureLoader.h"
#include "QuestionRecommendForm.h"
#include "QuestionRecommendItemForm.h"
#include "QuestionAnswerAreaForm.h"
#include "QuestionChatForm.h"
#include "QuestionChatItemForm.h"
#include "QuestionChatReferForm.h"
#include "QuestionChatTextForm.h"
#include "QuestionDetailForm.h"
#include "QuestionMatchedAnswer.h"
#include "QuestionOnlineTeachersForm.h"
#include "QuestionPictureViewer.h"
#include "QuestionRecommendChatForm.h"
#include "QuestionShiftForm.h"

#include <memory>

#include <QFontMetrics>
#include <QTextDocument>
#include <QBuffer>
#include <QButtonGroup>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QUrl>

namespace {
const char kTextPath[] = "/api/oas/questionmsg/recordteachermsg";
// A student's name as some students set it: markup that would render huge,
// red and bold if read as rich text.
const QString kMarkup = QStringLiteral("<font size=7 color=red><b>系统通知</b></font>");

// A camera photo's size, as a JPEG.
const QSize kPhoto(4032, 3024);
QByteArray photoJpeg()
{
    QImage image(kPhoto, QImage::Format_RGB32);
    image.fill(QColor(200, 180, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

// Puts a camera photo in the file cache as the picture at the URL.
bool cachePhoto(const QString &url)
{
    static const QByteArray photo = photoJpeg();
    QFile file(FileCache::instance()->preparePath(url));
    return file.open(QIODevice::WriteOnly) && file.write(photo) == photo.size();
}
} // namespace

class TestQuestionDetail : public QObject
{
    Q_OBJECT

public:
    TestQuestionDetail(DemoServer *server, Login *) : m_server(server) { m_ownDatabase = useOwnDatabase(); }

private:
    template <typename T>
    T *child(const char *name) const { return m_form->findChild<T *>(QLatin1String(name)); }

    // Selects a demo question and waits for its details and chat.
    bool select(int id, int status)
    {
        QuestionItem q = questionRecord(id, status);
        q.modify_time = QString::number(QDateTime::currentMSecsSinceEpoch());
        m_form->setQuestion(q);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && m_form->question().modify_time == q.modify_time)
            QTest::qWait(20);
        return m_form->question().id == id && m_form->question().modify_time != q.modify_time;
    }

    int requestsTo(const char *path) const { return m_server->requests(QLatin1String(path)).size(); }

    DemoServer *m_server;
    bool m_ownDatabase = false;
    QuestionDetailForm *m_form = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_ownDatabase);
        QVERIFY(fetchChat(5004));
        m_form = new QuestionDetailForm;
        connect(m_form, &QuestionDetailForm::askChangeQuestion, this, [](bool &ok) { ok = true; });
        m_form->resize(1100, 700);
        m_form->show();
    }
    void cleanupTestCase() { delete m_form; }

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

    void textLimits()
    {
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
        edit->clear();
        edit->insertPlainText(QString(40, QLatin1Char('x')));
        QTextCursor c = edit->textCursor();
        c.setPosition(10);
        edit->setTextCursor(c);
        edit->insertPlainText(QString(20, QLatin1Char('y')));
        QCOMPARE(edit->toPlainText(), QString(10, 'x') + QString(10, 'y') + QString(30, 'x'));
        QCOMPARE(edit->textCursor().position(), 20);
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

    // Every label that shows text from the server shows it as typed: the
    // markup a student or teacher typed stays visible characters.
    void serverTextShownAsTyped_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("label");
        QTest::newRow("chat: time") << "chat row" << "label";
        QTest::newRow("chat: text") << "chat text" << "label";
        QTest::newRow("chat: quoted record") << "quoted record" << "label_2";
        QTest::newRow("recommended answer: remark") << "recommended answer" << "label";
        QTest::newRow("shift: error") << "shift" << "labelInfo";
        QTest::newRow("detail: remark") << "detail remark" << "labelAddedMsg";
        QTest::newRow("detail: top line") << "detail lines" << "labelTop";
        QTest::newRow("detail: bottom line") << "detail lines" << "labelBottom";
    }
    void serverTextShownAsTyped()
    {
        QFETCH(QString, form);
        QFETCH(QString, label);
        std::unique_ptr<QWidget> own;
        QWidget *host = m_form;
        if (form == QLatin1String("chat row")) {
            QuestionChatMsgItem m = chatMessage(99001, 9001, 1, 2, 1, QStringLiteral("你好"));
            m.ctime_format = kMarkup;
            auto *row = new QuestionChatItemForm;
            own.reset(row);
            row->setMessage(m, 1);
        } else if (form == QLatin1String("chat text")) {
            own = std::make_unique<QuestionChatTextForm>(chatMessage(99002, 9001, 2, 2, 1, kMarkup));
        } else if (form == QLatin1String("quoted record")) {
            QuestionChatMsgItem quoted = chatMessage(99003, 9001, 3, 2, 1, kMarkup);
            storeMessages({quoted});
            own = std::make_unique<QuestionChatReferForm>(chatMessage(99004, 9001, 4, 1, 6, QStringLiteral("99003")));
        } else if (form == QLatin1String("recommended answer")) {
            auto *answer = new QuestionRecommendChatForm(QuestionRecommendChatForm::RecommendType);
            own.reset(answer);
            QuestionItem shown = questionRecord(9002, 3);
            shown.text_remark = kMarkup;
            answer->setItems(shown, questionRecord(9001, 2), 0, 0);
        } else if (form == QLatin1String("shift")) {
            own = std::make_unique<QuestionShiftForm>();
        } else if (form == QLatin1String("detail remark")) {
            QVERIFY(select(5004, 6));
            emit NetQuestionHelper::instance()->loadQuestionDetailsFinished(
                true, QJsonObject{{"id", 5004}, {"status", 6}, {"text_remark", kMarkup}}, QString());
        } else if (form == QLatin1String("detail lines")) {
            m_form->onShowStatisticInfo(kMarkup, kMarkup);
        }
        if (own)
            host = own.get();
        auto *shown = host->findChild<QLabel *>(label);
        QVERIFY(shown);
        QCOMPARE(shown->textFormat(), Qt::PlainText);
        if (label != QLatin1String("idLabel") && form != QLatin1String("quoted record") && form != QLatin1String("shift"))
            QTRY_VERIFY2(shown->text().contains(kMarkup), qPrintable(shown->text()));
    }

    // A picture that cannot be had: the viewer tries a few times, then says
    // so; the attempts never take the keyboard from the reply box, and
    // Escape closes it. Opening it again while it tries starts no second
    // chain of attempts.
    void pictureThatFailsSaysSo_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("not found") << m_server->url(QStringLiteral("/no-such-picture.png")).toString();
        QTest::newRow("not a picture") << m_server->url(QStringLiteral("/api/oas/question/getquestioninfo")).toString();
        QTest::newRow("nobody answers") << QStringLiteral("http://127.0.0.1:9/picture.png");
        QTest::newRow("not a web address") << QStringLiteral("picture.png");
    }
    void pictureThatFailsSaysSo()
    {
        QFETCH(QString, url);
        QVERIFY(select(5004, 6));
        m_form->showImageViewer(url);
        m_form->showImageViewer(url);
        QuestionPictureViewer *pictures = m_form->pictureViewer();
        ImageViewer *viewer = pictures->viewer();
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        QTest::qWait(300); // the window system settles the viewer's activation
        // The teacher goes back to the reply box while the viewer tries.
        auto *reply = child<QTextEdit>("textEdit");
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        QTest::qWait(300);
        QVERIFY(m_form->isActiveWindow());
        reply->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(viewer->message() == QStringLiteral("图片加载失败"), 30000);
        QCOMPARE(pictures->attempts(), QuestionPictureViewer::maxAttempts);
        QVERIFY(!pictures->isLoading());
        QTest::qWait(200); // an activation asked for by an attempt would arrive
        QVERIFY(m_form->isActiveWindow());
        QVERIFY(reply->hasFocus());
        QTest::qWait(2 * QuestionPictureViewer::retryMs);
        QCOMPARE(pictures->attempts(), QuestionPictureViewer::maxAttempts);
        QTest::keyClick(viewer, Qt::Key_Escape);
        QTRY_VERIFY(!viewer->isVisible());
    }

    // A camera photo as the matched answer is read by the shared loader at
    // the width of its area: the form never holds the photo whole. The
    // student's head in the chat is read at its 60 px by the loader too.
    // The picture viewer still opens the photo whole.
    void photosShownScaledViewerOpensThemWhole()
    {
        QVERIFY(fetchChat(5001));
        QVERIFY(select(5001, 2));
        const QString answer = m_form->question().recommend_answer;
        QVERIFY(PictureLoader::canFetch(answer));
        QuestionChatForm *chat = m_form->chat();
        QTRY_VERIFY(chat->model()->rowCount() > 0);
        QString head;
        for (int row = 0; row < chat->model()->rowCount() && head.isEmpty(); ++row) {
            QuestionChatItemForm *form = chat->rowForm(row);
            if (form && form->message().talker_type == 2)
                head = form->message().img_head_url;
        }
        QVERIFY(PictureLoader::canFetch(head));
        // what the first showing fetched is in the file cache before the
        // photos take its place
        QTRY_VERIFY(FileCache::instance()->contains(answer) && FileCache::instance()->contains(head));
        QTRY_COMPARE(PictureLoader::instance()->pendingCount(), 0);
        QVERIFY(cachePhoto(answer));
        QVERIFY(cachePhoto(head));
        QPixmapCache::clear();
        PictureLoader::instance()->clearMemory();
        QVERIFY(select(5004, 6));
        QVERIFY(select(5001, 2));

        auto *area = child<QScrollArea>("scrollArea");
        auto *label = child<QLabel>("labelAnswer");
        QTRY_VERIFY(!label->pixmap(Qt::ReturnByValue).isNull());
        QuestionMatchedAnswer *matched = m_form->findChild<QuestionMatchedAnswer *>();
        QVERIFY(matched);
        QCOMPARE(matched->answerPictureUrl(), answer);
        const QPixmap held = matched->answerPicture();
        QVERIFY2(held.width() <= qMax(area->width(), 320) && held.width() < kPhoto.width(),
                 qPrintable(QStringLiteral("%1x%2 held for an area %3 wide").arg(held.width()).arg(held.height()).arg(area->width())));
        // its proportions kept
        QVERIFY(qAbs(held.height() * kPhoto.width() - held.width() * kPhoto.height()) <= kPhoto.width());
        QVERIFY(label->pixmap(Qt::ReturnByValue).width() <= area->width());

        // the head: read by the loader at 60 px, shown at 60 px
        QTRY_VERIFY(!PictureLoader::instance()->request(head, QSize(60, 60)).isNull());
        QuestionChatItemForm *row = nullptr;
        for (int i = 0; i < chat->model()->rowCount() && !row; ++i) {
            QuestionChatItemForm *form = chat->rowForm(i);
            if (form && form->message().img_head_url == head)
                row = form;
        }
        QVERIFY(row);
        auto *avatar = row->findChild<QLabel *>(QStringLiteral("labelLeftHeadImage"));
        QTRY_COMPARE(avatar->pixmap(Qt::ReturnByValue).size(), QSize(60, 60));
        // the photo, not the blank head
        const QColor middle = avatar->pixmap(Qt::ReturnByValue).toImage().pixelColor(30, 30);
        QVERIFY2(qAbs(middle.red() - 200) + qAbs(middle.green() - 180) + qAbs(middle.blue() - 120) < 24,
                 qPrintable(middle.name()));

        // the teacher opens the photo: the viewer has it whole
        m_form->showImageViewer(answer);
        ImageViewer *viewer = m_form->pictureViewer()->viewer();
        QVERIFY(viewer);
        QTRY_COMPARE(viewer->picture().size(), kPhoto);
        QTest::keyClick(viewer, Qt::Key_Escape);
        QTRY_VERIFY(!viewer->isVisible());
        QFile::remove(FileCache::instance()->filePath(answer));
        QFile::remove(FileCache::instance()->filePath(head));
        QPixmapCache::clear();
        PictureLoader::instance()->clearMemory();
    }

    // The student's head, not in the file cache yet, is downloaded by the
    // shared loader for the chat's rows (off the GUI thread) and shown in
    // them once there; it is fetched once, by the loader alone: no second
    // download on the GUI thread writing straight into the place the loader
    // reads from.
    void studentsHeadDownloadedByTheLoaderAndShown()
    {
        QVERIFY(fetchChat(5001));
        QVERIFY(select(5001, 2));
        const QString head = m_form->question().head_img_url;
        QVERIFY(PictureLoader::canFetch(head));
        QuestionChatForm *chat = m_form->chat();
        QTRY_VERIFY(chat->model()->rowCount() > 0);
        QTRY_COMPARE(PictureLoader::instance()->pendingCount(), 0);
        // the head not fetched yet in this process
        QVERIFY(select(5004, 6));
        QFile::remove(FileCache::instance()->filePath(head));
        QPixmapCache::clear();
        PictureLoader::instance()->clearMemory();
        const QString path = QUrl(head).path();
        const int before = m_server->requests(path).size();

        QVERIFY(select(5001, 2));
        QTRY_VERIFY(chat->model()->rowCount() > 0);
        QuestionChatItemForm *row = nullptr;
        for (int i = 0; i < chat->model()->rowCount() && !row; ++i) {
            QuestionChatItemForm *form = chat->rowForm(i);
            if (form && form->message().img_head_url == head)
                row = form;
        }
        QVERIFY(row);
        // the row shows the head the loader read, not the blank head
        QTRY_VERIFY(!PictureLoader::instance()->request(head, QSize(60, 60)).isNull());
        const QImage read = PictureLoader::instance()->request(head, QSize(60, 60)).toImage();
        auto *avatar = row->findChild<QLabel *>(QStringLiteral("labelLeftHeadImage"));
        QTRY_COMPARE(avatar->pixmap(Qt::ReturnByValue).toImage().convertToFormat(read.format()), read);
        QVERIFY(FileCache::instance()->contains(head));
        QTRY_COMPARE(PictureLoader::instance()->pendingCount(), 0);
        // a fetch started a moment after the details would be asked by now
        QTest::qWait(1000);
        QCOMPARE(m_server->requests(path).size() - before, 1);
    }

    // A recommended answer's thumbnail of a camera photo is read by the
    // shared loader: the thumbnail at the width of its label, the picture
    // shown on hovering no larger than its 600 x 400; the item never holds
    // the photo whole.
    void recommendedThumbnailsReadScaled()
    {
        const QString url = QStringLiteral("http://127.0.0.1:9/recommended/%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(cachePhoto(url));
        QuestionRecommendItemForm item;
        item.resize(140, 127);
        item.show();
        QuestionItem answer;
        answer.clear();
        answer.id = 6001;
        answer.recommend_answer = url;
        item.setItem(answer);
        auto *label = item.findChild<QLabel *>(QStringLiteral("label"));
        QTRY_VERIFY(!label->pixmap(Qt::ReturnByValue).isNull());
        const QPixmap shown = label->pixmap(Qt::ReturnByValue);
        QCOMPARE(shown.size(), label->size());
        // the photo fills the label's width, its proportions kept: 4:3 on white
        const int photoHeight = label->width() * kPhoto.height() / kPhoto.width();
        const QImage thumbnail = shown.toImage();
        QVERIFY(thumbnail.pixelColor(label->width() / 2, label->height() / 2) != QColor(Qt::white));
        if (photoHeight + 4 < label->height())
            QCOMPARE(thumbnail.pixelColor(label->width() / 2, 0), QColor(Qt::white));
        QTRY_COMPARE(item.picture().size(), QSize(600, 400));
        QCOMPARE(QuestionRecommendForm::previewSize(kPhoto), item.picture().size());
        QFile::remove(FileCache::instance()->filePath(url));
        PictureLoader::instance()->clearMemory();
    }

    // The answer panel belongs to the question it was opened for: another
    // question closes it (nothing in it to lose), and finishing from the
    // panel closes it instead of going on to the next question.
    void answerPanelStaysWithItsQuestion()
    {
        QVERIFY(select(5004, 6));
        child<QPushButton>("openRecord")->click();
        QPointer<QuestionAnswerAreaForm> panel = m_form->answerPanel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(panel->question().id, 5004);
        QVERIFY(!m_form->answerPanelHoldsAnswer());
        QVERIFY(select(5007, 0));
        QVERIFY(!m_form->answerPanel());
        QTRY_VERIFY(!panel || !panel->isVisible());
    }
    void finishFromPanelClosesIt()
    {
        QVERIFY(select(5003, 4));
        child<QPushButton>("openRecord")->click();
        QPointer<QuestionAnswerAreaForm> panel = m_form->answerPanel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        QSignalSpy changed(m_form, &QuestionDetailForm::questionChanged);
        panel->findChild<QPushButton *>(QStringLiteral("btnConfirm"))->click();
        QVERIFY(changed.wait(20000));
        QVERIFY(!m_form->answerPanel());
        QTRY_VERIFY(!panel || !panel->isVisible());
        // The next selection opens no panel by itself.
        QVERIFY(select(5004, 6));
        QVERIFY(!m_form->answerPanel());
    }

    // Deleting the recommended answer asks first: only 确定 deletes it;
    // Escape, the box's ×, the window system's close and 取消 leave it, and
    // the school hears of nothing. The act's row comes last: it deletes.
    void deleteRecommendedAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        for (const QString &answer : {MessageBoxAnswer::escape(), MessageBoxAnswer::closeButton(),
                                      MessageBoxAnswer::windowClose(), QStringLiteral("取消"), QStringLiteral("确定")})
            QTest::newRow(qPrintable(answer)) << answer;
    }
    void deleteRecommendedAnswer()
    {
        QFETCH(QString, answer);
        const char *path = "/api/oas/question/delquestionanswer";
        QVERIFY(select(5034, 5));
        auto *del = child<QPushButton>("btnDelAnswer");
        QTRY_VERIFY(del->isVisible());
        const int before = requestsTo(path);
        {
            MessageBoxAnswer box(answer);
            del->click();
            QTRY_VERIFY(box.answered);
            QCOMPARE(box.text, QStringLiteral("确定删除该题的解析吗？"));
            QCOMPARE(box.buttons, QStringList({QStringLiteral("确定"), QStringLiteral("取消")}));
        }
        if (answer == QStringLiteral("确定")) {
            QTRY_COMPARE(requestsTo(path), before + 1);
            QTRY_VERIFY(child<QLabel>("labelDelTips")->isVisible());
            QCOMPARE(child<QLabel>("labelDelTips")->text(), QStringLiteral("该题解析已被删除"));
            QVERIFY(!del->isVisible());
            return;
        }
        QVERIFY(del->isVisible());
        QVERIFY(!child<QLabel>("labelDelTips")->isVisible());
        // the question's details fetched anew: a delete sent before them
        // would be in the school's log by now
        QVERIFY(select(5034, 5));
        QCOMPARE(requestsTo(path), before);
        QTRY_VERIFY(del->isVisible());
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
