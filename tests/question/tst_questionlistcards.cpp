// The question list's cards: their marks, pictures and texts as the rows
// and the width change, the cards a long list holds, and the last message
// popup.

#include "QuestionListFixture.h"

#include "FileCache.h"
#include "PictureLoader.h"
#include "QuestionLastMsgForm.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QUuid>
#include <functional>

namespace {

// Calls back for each event of a type an object gets, while it lives.
class EventWatcher : public QObject
{
public:
    EventWatcher(QObject *watched, QEvent::Type type, std::function<void(QEvent *)> call)
        : m_type(type)
        , m_call(std::move(call))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type)
            m_call(event);
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    std::function<void(QEvent *)> m_call;
};

// A URL of this run that no cache holds yet.
QString freshPicture(DemoServer *server, int n)
{
    static const QString run = QUuid::createUuid().toString(QUuid::Id128);
    return server->url(QStringLiteral("/media/q0%1.png?run=%2&n=%3").arg(1 + n % 4).arg(run).arg(n)).toString();
}

int pictureRequests(DemoServer *server)
{
    int n = 0;
    for (int i = 1; i <= 4; ++i)
        n += server->requests(QStringLiteral("/media/q0%1.png").arg(i)).size();
    return n;
}

} // namespace

class TstQuestionListCards : public QuestionListFixture
{
    Q_OBJECT

public:
    using QuestionListFixture::QuestionListFixture;

private slots:
    void cardMarks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("talkType");
        QTest::addColumn<int>("msgStatus");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("selectedMark");

        const QString claim = QStringLiteral(":/question/question/question_claim.png");
        const QString reAsk = QStringLiteral(":/question/question/question_re_inquiry.png");
        const QString delay = QStringLiteral(":/question/question/question_delay.png");
        const QString delayReAsk = QStringLiteral(":/question/question/question_delay_reask.png");
        QTest::newRow("claimed") << 2 << 1 << 1 << claim << claim;
        QTest::newRow("claimed 6") << 6 << 2 << 0 << claim << claim;
        QTest::newRow("re-asked") << 4 << 2 << 0 << reAsk << QString();
        QTest::newRow("re-ask answered") << 4 << 1 << 1 << QString() << QString();
        QTest::newRow("delayed") << 7 << 1 << 1 << delay << delay;
        QTest::newRow("delayed re-ask") << 7 << 2 << 0 << delayReAsk << delay;
        QTest::newRow("finished") << 3 << 2 << 0 << QString() << QString();
    }

    void cardMarks()
    {
        QFETCH(int, status);
        QFETCH(int, talkType);
        QFETCH(int, msgStatus);
        QFETCH(QString, mark);
        QFETCH(QString, selectedMark);

        QuestionItemListForm view;
        view.resize(320, 600);
        QuestionItem q = item(42, status, 3, talkType, msgStatus);
        q.recommend_answer = QStringLiteral("x");
        view.setQuestionList({item(41, 3), q}, 41);
        QuestionCardDelegate *cards = view.cardDelegate();
        QCOMPARE(view.cardMark(1), mark);
        QVERIFY(!cards->layoutOf(view.rowIndex(1)).tag.isEmpty());
        QVERIFY(cards->layoutOf(view.rowIndex(0)).tag.isEmpty());
        QCOMPARE(view.rowIndex(1).data(QuestionItemListForm::IdRole).toInt(), 42);
        QVERIFY(!cards->isCurrent(view.rowIndex(1)));
        view.selectQuestionById(42);
        QVERIFY(cards->isCurrent(view.rowIndex(1)));
        QCOMPARE(view.cardMark(1), selectedMark);
        // Not selected any more, the card shows its question's own mark again.
        view.selectQuestionById(41);
        QCOMPARE(view.cardMark(1), mark);
        view.selectQuestionById(42);
        QCOMPARE(view.cardMark(1), selectedMark);
        // A poll with the same list leaves the selected card as it is.
        QSignalSpy changed(view.listView()->model(), &QAbstractItemModel::dataChanged);
        view.setQuestionList({item(41, 3), q}, -1);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(view.cardMark(1), selectedMark);
    }

    void cardPictures()
    {
        FileCache *cache = FileCache::instance();
        QVERIFY(cache);
        PictureLoader *loader = PictureLoader::instance();
        // A picture that cannot be fetched leaves no partial file behind.
        {
            QuestionItemListForm view;
            view.resize(330, 700);
            view.show();
            QuestionItem q = item(77, 2);
            q.pic_url = m_server->url(QStringLiteral("/media/no-such-picture.png")).toString();
            QSignalSpy failed(loader, &PictureLoader::pictureFailed);
            view.setQuestionList({q}, -1);
            QCOMPARE(view.cardDelegate()->pictureComing(view.rowIndex(0)), false);
            // Asked for when its card is painted.
            QTRY_VERIFY(view.cardDelegate()->pictureComing(view.rowIndex(0)));
            QTRY_VERIFY_WITH_TIMEOUT(!view.cardDelegate()->pictureComing(view.rowIndex(0)), 20000);
            QCOMPARE(failed.size(), 1);
            const QString path = cache->filePath(q.pic_url);
            QVERIFY(!QFile::exists(path + QStringLiteral(".temp")));
            QVERIFY(!QFile::exists(path));
            QVERIFY(!view.hasPicture(0));
            QCOMPARE(view.cardMark(0), QStringLiteral(":/question/question/question_claim.png"));
            // Repainted, the card does not ask again by itself.
            view.listView()->viewport()->repaint();
            QVERIFY(!view.cardDelegate()->pictureComing(view.rowIndex(0)));
            // The list's next polls ask for it again: answered without a
            // request until its back-off ends.
            for (int poll = 2; poll <= 4; ++poll) {
                view.setQuestionList({q}, -1);
                QVERIFY(view.cardDelegate()->pictureComing(view.rowIndex(0)));
                QTRY_VERIFY_WITH_TIMEOUT(!view.cardDelegate()->pictureComing(view.rowIndex(0)), 20000);
                QCOMPARE(failed.size(), poll);
            }
            QCOMPARE(m_server->requests(QStringLiteral("/media/no-such-picture.png")).size(), 1);
        }
        // A cached file that no longer loads as a picture is fetched again;
        // the card keeps the picture at its own size, not the file's.
        {
            QuestionItemListForm view;
            view.resize(330, 700);
            view.show();
            QuestionItem q = item(78, 4, 3, 2, 0);
            q.xueba_answer = QStringLiteral("x");
            q.pic_url = freshPicture(m_server, 0);
            QVERIFY(cache->save(q.pic_url, "not a picture"));
            QVERIFY(cache->contains(q.pic_url));
            m_server->clearRequests();
            view.setQuestionList({q}, -1);
            QCOMPARE(view.rowIndex(0).data(QuestionCardDelegate::MarkRole).toString(),
                     QStringLiteral(":/question/question/question_re_inquiry.png"));
            QVERIFY(!view.cardDelegate()->layoutOf(view.rowIndex(0)).tag.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(view.hasPicture(0), 20000);
            QCOMPARE(pictureRequests(m_server), 1);
            const QPixmap file(cache->filePath(q.pic_url));
            QVERIFY(file.width() > 0);
            const QPixmap shown = view.cardDelegate()->picture(view.rowIndex(0));
            const QSize box = view.cardDelegate()->pictureBox(view.rowIndex(0));
            QCOMPARE(box.width() % 64, 0);
            QVERIFY(box.width() >= view.cardDelegate()->layoutOf(view.rowIndex(0)).picture.width());
            QCOMPARE(shown.size(), file.size().boundedTo(box));
        }
    }

    // A picture that comes paints its own place again, not its card's texts
    // (they stay as painted).
    void pictureThatComesRepaintsItsPlaceOnly()
    {
        QuestionItemListForm view;
        view.resize(330, 700);
        QList<QuestionItem> list;
        for (int i = 0; i < 2; ++i) {
            list << item(9200 + i, 6);
            list.last().pic_url = freshPicture(m_server, 3000 + i);
        }
        // Each paint of the viewport: what it covered and which pictures the
        // cards had by then.
        struct Paint
        {
            QRegion region;
            int pictures;
        };
        QList<Paint> paints;
        QWidget *viewport = view.listView()->viewport();
        EventWatcher watcher(viewport, QEvent::Paint, [&](QEvent *event) {
            paints.append({static_cast<QPaintEvent *>(event)->region(),
                           int(view.hasPicture(0)) + int(view.hasPicture(1))});
        });
        view.setQuestionList(list, -1);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.hasPicture(0) && view.hasPicture(1), 20000);
        QTRY_VERIFY(!paints.isEmpty() && paints.constLast().pictures == 2);
        const QuestionCardDelegate::Layout first = view.cardDelegate()->layoutOf(view.rowIndex(0));
        const QuestionCardDelegate::Layout second = view.cardDelegate()->layoutOf(view.rowIndex(1));
        QVERIFY(paints.constFirst().region.contains(first.name));
        QCOMPARE(paints.constFirst().pictures, 0);
        const QRegion pictures = QRegion(first.picture) + QRegion(second.picture);
        int grew = 0;
        for (int i = 1; i < paints.size(); ++i) {
            if (paints.at(i).pictures <= paints.at(i - 1).pictures)
                continue;
            ++grew;
            QVERIFY2((paints.at(i).region - pictures).isEmpty(),
                     qPrintable(QStringLiteral("paint %1 covers more than the pictures").arg(i)));
        }
        QVERIFY(grew > 0);
    }

    // A card's texts follow its row's name and tag and the card's width.
    void cardTextsFollowTheRowAndTheWidth()
    {
        QuestionItemListForm view;
        view.resize(330, 700);
        view.show();
        QuestionItem q = item(9300, 6);
        q.nick_name = QStringLiteral("名").repeated(40);
        view.setQuestionList({q}, -1);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QuestionCardDelegate *cards = view.cardDelegate();
        const QuestionCardDelegate::Layout narrow = cards->layoutOf(view.rowIndex(0));
        QVERIFY(narrow.shownName.endsWith(QChar(0x2026)));
        view.resize(600, 700);
        QTRY_VERIFY(cards->layoutOf(view.rowIndex(0)).card.width() > narrow.card.width());
        const QuestionCardDelegate::Layout wide = cards->layoutOf(view.rowIndex(0));
        QVERIFY2(wide.shownName.size() > narrow.shownName.size(), qPrintable(wide.shownName));
        QCOMPARE(wide.name.width(), narrow.name.width() + wide.card.width() - narrow.card.width());
        // A tag takes room from the name.
        q.recommend_answer = QStringLiteral("x");
        view.setQuestionList({q}, -1);
        const QuestionCardDelegate::Layout tagged = cards->layoutOf(view.rowIndex(0));
        QVERIFY(!tagged.tag.isEmpty());
        QVERIFY(tagged.name.width() < wide.name.width());
        QVERIFY(tagged.shownName.size() < wide.shownName.size());
        q.nick_name = QStringLiteral("新名字");
        view.setQuestionList({q}, -1);
        QCOMPARE(cards->layoutOf(view.rowIndex(0)).shownName, QStringLiteral("新名字"));
    }

    // A card painted again shows its texts as they are now: renamed, given
    // another time or made current, it is not the card painted before.
    void cardTextsPaintedAgainAreTheRowsNow()
    {
        QuestionItem a = item(9400, 6);
        QuestionItem b = item(9401, 6);
        auto textsOf = [](QuestionItemListForm &view, int row) {
            const QuestionCardDelegate::Layout card = view.cardDelegate()->layoutOf(view.rowIndex(row));
            return view.listView()->viewport()->grab(card.id | card.name | card.time).toImage();
        };
        QuestionItemListForm view;
        view.resize(330, 700);
        view.show();
        view.setQuestionList({a, b}, 9400);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage first = textsOf(view, 1);
        view.listView()->viewport()->repaint();
        QCOMPARE(textsOf(view, 1), first);

        b.nick_name = QStringLiteral("新名字");
        b.ctime_format = QStringLiteral("2026-12-13 09:41");
        view.setQuestionList({a, b}, -1);
        view.selectQuestionById(9401);
        const QImage changed = textsOf(view, 1);
        QVERIFY(changed != first);
        // As a card never painted before shows the same row.
        QuestionItemListForm fresh;
        fresh.resize(330, 700);
        fresh.show();
        fresh.setQuestionList({a, b}, 9401);
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QCOMPARE(textsOf(fresh, 1), changed);
        // On the current card's background.
        QCOMPARE(QColor(changed.pixel(0, 0)), QColor(238, 247, 252));
        view.selectQuestionById(9400);
        QCOMPARE(QColor(textsOf(view, 1).pixel(0, 0)), QColor(255, 255, 255));
    }

    // Rows that overflow the view bring its scroll bar before their cards
    // are painted: the cards are laid out at the width they keep, and their
    // pictures asked for once at that size.
    void cardsAreMadeAtTheWidthTheyKeep()
    {
        QuestionItemListForm view;
        view.resize(330, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<QuestionItem> list;
        // (every other card tagged: its picture's place is its own)
        for (int i = 0; i < 10; ++i) {
            list << item(9100 + i, 6);
            list.last().pic_url = freshPicture(m_server, 2000 + i);
            if (i % 2)
                list.last().xueba_answer = QStringLiteral("x");
        }
        PictureLoader *loader = PictureLoader::instance();
        QSignalSpy ready(loader, &PictureLoader::pictureReady);
        view.setQuestionList(list, -1);
        QListView *table = view.listView();
        QVERIFY(table->verticalScrollBar()->isVisible());
        QCOMPARE(view.cardRect(0).width(), table->viewport()->width());
        QTRY_VERIFY_WITH_TIMEOUT(view.hasPicture(0) && view.hasPicture(1), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(loader->pendingCount() == 0, 20000);
        QHash<QString, QSize> boxes;
        for (int row = 0; row < list.size(); ++row) {
            const QModelIndex index = view.rowIndex(row);
            const QSize box = view.cardDelegate()->pictureBox(index);
            // the box the card's painted place asks for
            QCOMPARE(box, QuestionCardDelegate::boxFor(view.cardDelegate()->layoutOf(index).picture.size(),
                                                       table->devicePixelRatioF()));
            boxes.insert(list.at(row).pic_url, box);
        }
        QVERIFY(!ready.isEmpty());
        for (const QList<QVariant> &answer : qAsConst(ready))
            QCOMPARE(answer.at(1).toSize(), boxes.value(answer.at(0).toString()));
    }

    // A new list in a view already on show: its cards are painted before
    // any of their pictures is asked for; the pictures come after.
    void picturesAskedOnceTheCardsArePainted()
    {
        QuestionItemListForm view;
        view.resize(330, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListView *table = view.listView();
        table->viewport()->repaint(); // the empty view painted
        QList<QuestionItem> list;
        for (int i = 0; i < 10; ++i) {
            list << item(9200 + i, 6);
            list.last().pic_url = freshPicture(m_server, 3000 + i);
        }
        PictureLoader *loader = PictureLoader::instance();
        QTRY_VERIFY_WITH_TIMEOUT(loader->pendingCount() == 0, 20000);
        // what was asked for when the view painted the cards
        int askedAtPaint = -1;
        EventWatcher cards(table->viewport(), QEvent::Paint, [&askedAtPaint, loader](QEvent *) {
            if (askedAtPaint < 0)
                askedAtPaint = loader->pendingCount();
        });
        view.setQuestionList(list, -1);
        QCOMPARE(loader->pendingCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(askedAtPaint >= 0, 20000);
        QCOMPARE(askedAtPaint, 0);
        for (int row = 0; row < 3; ++row)
            QTRY_VERIFY2_WITH_TIMEOUT(view.hasPicture(row), qPrintable(QString::number(row)), 20000);
    }

    void longListHoldsCardsOnlyNearTheView()
    {
        QuestionItemListForm view;
        view.resize(330, 700);
        view.show();
        QList<QuestionItem> list = itemsOf({});
        for (int i = 0; i < 1000; ++i) {
            QuestionItem q = item(8000 + i, 6);
            q.pic_url = freshPicture(m_server, 1000 + i);
            list << q;
        }
        m_server->clearRequests();
        QSignalSpy selected(&view, &QuestionItemListForm::itemSelected);
        view.setQuestionList(list, -1);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(currentId(view), 8000);
        QCOMPARE(view.listView()->model()->rowCount(), 1000);
        // Every row carries its question and the name a screen reader reads.
        const QModelIndex last = view.listView()->model()->index(999, 0);
        QCOMPARE(last.data(QuestionItemListForm::IdRole).toInt(), 8999);
        QCOMPARE(last.data(Qt::AccessibleTextRole).toString(), QStringLiteral("问题 8999 学生8999"));
        QCOMPARE(view.rowIndex(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("问题 8000 学生8000"));
        // No row holds a widget.
        QVERIFY(view.listView()->viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)
                    .isEmpty());

        // Only the pictures of rows in and near the view are fetched.
        QTRY_VERIFY_WITH_TIMEOUT(view.hasPicture(0), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(PictureLoader::instance()->pendingCount() == 0, 20000);
        const int inView = view.listView()->indexAt(QPoint(0, view.listView()->viewport()->height() - 1)).row() + 1;
        QVERIFY(inView > 1);
        const int near = inView + 4;
        for (int row = 0; row < near; ++row)
            QTRY_VERIFY2_WITH_TIMEOUT(view.hasPicture(row), qPrintable(QString::number(row)), 20000);
        QVERIFY(!view.hasPicture(near + 1));
        QVERIFY(!view.hasPicture(500));
        QCOMPARE(pictureRequests(m_server), near);

        // Jumps through the list: the rows jumped to get their pictures, the
        // card keeps a bounded number of pictures.
        for (int id : {8999, 8500, 8200, 8700}) {
            view.selectQuestionById(id);
            QCOMPARE(currentId(view), id);
            QTRY_VERIFY_WITH_TIMEOUT(view.hasPicture(id - 8000), 20000);
            QVERIFY(view.cardDelegate()->keptCount() <= QuestionCardDelegate::pictureLimit);
        }
        QCOMPARE(selected.size(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(PictureLoader::instance()->pendingCount() == 0, 20000);
        QVERIFY2(pictureRequests(m_server) <= 5 * (inView + 2 * 4),
                 qPrintable(QString::number(pictureRequests(m_server))));
    }

    void sameListChangesNothing()
    {
        QuestionItemListForm view;
        view.resize(330, 700);
        view.show();
        QList<QuestionItem> list = itemsOf({101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112});
        view.setQuestionList(list, 103);
        QSignalSpy selected(&view, &QuestionItemListForm::itemSelected);
        auto *model = static_cast<QStandardItemModel *>(view.listView()->model());
        QList<QStandardItem *> items;
        for (int row = 0; row < model->rowCount(); ++row)
            items << model->item(row);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy laidOut(model, &QAbstractItemModel::layoutChanged);
        QScrollBar *bar = view.listView()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The teacher scrolled away from the selected question.
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();

        view.setQuestionList(list, -1);
        QCOMPARE(selected.size(), 0);
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(changed.size() + inserted.size() + removed.size() + laidOut.size(), 0);
        bar->setValue(0);
        for (int row = 0; row < items.size(); ++row)
            QCOMPARE(model->item(row), items.at(row));

        // A student renamed: only that row changes, nothing is announced.
        list[1].nick_name = QStringLiteral("新名字");
        view.setQuestionList(list, -1);
        QCOMPARE(selected.size(), 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(model->item(1), items.at(1));
        QCOMPARE(view.rowIndex(1).data(QuestionCardDelegate::NameRole).toString(), QStringLiteral("新名字"));
        QCOMPARE(view.cardDelegate()->layoutOf(view.rowIndex(1)).shownName, QStringLiteral("新名字"));
        QCOMPARE(view.rowIndex(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("问题 102 新名字"));
        QCOMPARE(view.questionList().at(1).nick_name, QStringLiteral("新名字"));

        // The selected question changed: the page hears of it once.
        list[2].last_increase_id = 9;
        view.setQuestionList(list, -1);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(currentId(view), 103);
        QCOMPARE(model->item(2), items.at(2));
        QuestionItem current;
        view.currentQuestion(current);
        QCOMPARE(current.last_increase_id, 9);
        QCOMPARE(inserted.size() + removed.size() + laidOut.size(), 0);
    }

    // What the school sends is shown as typed: markup in a name or a time
    // stays visible characters, on the card and in its tool tip.
    void cardTextsShownAsTyped()
    {
        const QString markup = QStringLiteral("<font size=7 color=red><b>系统通知</b></font>");
        QuestionItemListForm view;
        view.resize(330, 700);
        view.show();
        QuestionItem q = item(9001, 2);
        q.nick_name = markup.repeated(4);
        q.ctime_format = markup;
        view.setQuestionList({q}, -1);
        const QuestionCardDelegate::Layout card = view.cardDelegate()->layoutOf(view.rowIndex(0));
        QVERIFY2(card.shownName.startsWith(QStringLiteral("<font size=7")), qPrintable(card.shownName));
        QVERIFY(card.shownName.endsWith(QChar(0x2026)));
        QCOMPARE(view.rowIndex(0).data(QuestionCardDelegate::TimeRole).toString(), markup);
        const QString tip = view.cardDelegate()->toolTipAt(view.rowIndex(0), card.name.center());
        QVERIFY2(tip.contains(markup.toHtmlEscaped()), qPrintable(tip));
    }


    void lastMessagePopup()
    {
        QuestionLastMsgForm popup;
        QCOMPARE(popup.size(), QSize(440, 205));
        popup.setMessage(QString());
        QCOMPARE(popup.message(), QStringLiteral("没有消息哦~"));
        popup.setMessage(QStringLiteral("老师，这一步为什么要移项？"));
        QCOMPARE(popup.message(), QStringLiteral("老师，这一步为什么要移项？"));
    }
};

QUESTION_DESK_TEST_MAIN(TstQuestionListCards)
#include "tst_questionlistcards.moc"
