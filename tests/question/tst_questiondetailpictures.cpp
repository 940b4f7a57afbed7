// The question detail form against the demo school: text from the server
// shown as typed, the picture viewer and the pictures the form reads scaled,
// the answer panel and deleting the recommended answer.

#include "QuestionDetailFixture.h"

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
#include "QuestionMatchedAnswer.h"
#include "QuestionPictureViewer.h"
#include "QuestionRecommendChatForm.h"
#include "QuestionShiftForm.h"

#include <memory>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QUrl>

namespace {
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

class TestQuestionDetailPictures : public QuestionDetailFixture
{
    Q_OBJECT

public:
    using QuestionDetailFixture::QuestionDetailFixture;

private slots:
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

    // Half a photo in the file cache under a picture's address (a school
    // that once sent half of it as the whole): the viewer never shows it as
    // the picture, with grey rows, but fetches the picture and shows it whole.
    void halfAPhotoCachedIsFetchedAgain()
    {
        QVERIFY(select(5004, 6));
        const QString url = m_server->url(QStringLiteral("/media/q02.png")).toString();
        const QImage school(QStringLiteral(KIV_DEMO_DATA "/media/q02.png"));
        QVERIFY(!school.isNull() && school.size() != kPhoto);
        const QByteArray half = photoJpeg().left(photoJpeg().size() / 2);
        {
            QFile file(FileCache::instance()->preparePath(url));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(half) == half.size());
        }
        QVERIFY(FileCache::instance()->contains(url));
        const int before = m_server->requests(QStringLiteral("/media/q02.png")).size();
        m_form->showImageViewer(url);
        ImageViewer *viewer = m_form->pictureViewer()->viewer();
        QVERIFY(viewer);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->pictureViewer()->isLoading(), 30000);
        QCOMPARE(viewer->picture().size(), school.size());
        QVERIFY(m_server->requests(QStringLiteral("/media/q02.png")).size() > before);
        QTest::keyClick(viewer, Qt::Key_Escape);
        QTRY_VERIFY(!viewer->isVisible());
        QFile::remove(FileCache::instance()->filePath(url));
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
};

SHELL_FORMS_TEST_MAIN(TestQuestionDetailPictures)
#include "tst_questiondetailpictures.moc"
