// The chat of the question desk in the main window, on a desktop with a
// window manager and no compositor: its text bubbles and rows show their
// whole text, avatars and times in a large window and in the smallest.
// Screenshots in build/screenshots.

#include "DeskLookFixture.h"

#include "QuestionChatItemForm.h"
#include "QuestionChatTextForm.h"

#include <QLabel>
#include <QTableView>

namespace {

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

class TstQuestionChatLook : public DeskLookFixture
{
    Q_OBJECT

public:
    using DeskLookFixture::DeskLookFixture;

private slots:
    void chatTextsShowWhole_data();
    void chatTextsShowWhole();
    void chatRowsShowTheirWholeText();
};

void TstQuestionChatLook::chatTextsShowWhole_data()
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
void TstQuestionChatLook::chatTextsShowWhole()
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
void TstQuestionChatLook::chatRowsShowTheirWholeText()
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

SHELL_FORMS_TEST_MAIN(TstQuestionChatLook)
#include "tst_questionchatlook.moc"
