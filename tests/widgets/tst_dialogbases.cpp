/*
 * Checks four dialog building blocks against fixed expectations. BaseDialog writes one LogRows
 * record per show, and ItemSortByNumber and ItemSortByText order items through operator<.
 * StyledMessageDialog builds its background from corner, border and centre pictures, and
 * CustomPopupForm hides on a press elsewhere or when its window is deactivated. LogRows is opened
 * once in initTestCase and shared by every test, so the logging test counts new records against
 * the count it finds first.
 */
#include <QtTest>
#include <QApplication>
#include <QPainter>

#include "BaseDialog.h"
#include "CustomPopupForm.h"
#include "ItemSortByNumber.h"
#include "ItemSortByText.h"
#include "LogRows.h"
#include "StyledMessageDialog.h"

class TestDialogBases : public QObject
{
    Q_OBJECT

    LogRows m_logs;

private slots:
    void initTestCase();
    void displayLogPerShow();
    void sortByNumber_data();
    void sortByNumber();
    void sortByText_data();
    void sortByText();
    void sortsTableColumn();
    void ninepiecePicture();
    void popupHidesOnOutsidePress();
};

void TestDialogBases::initTestCase()
{
    m_logs.open();
}

void TestDialogBases::displayLogPerShow()
{
    const int before = m_logs.records(0).size();
    BaseDialog dialog;
    dialog.setProperty("instanceof", "QuestionDetail");
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.repaint();
    dialog.activateWindow();
    dialog.hide();
    dialog.show();
    // Two shows, the second after a hide, must give exactly two new records; the repaint and
    // activateWindow between them must add none.
    QTRY_COMPARE(m_logs.records(0).size(), before + 2);
    // The wait gives any late extra record time to arrive before the count is checked again for
    // equality.
    QTest::qWait(100);
    const QList<QJsonObject> records = m_logs.records(0);
    QCOMPARE(records.size(), before + 2);
    // pageid carries the "instanceof" property set before the first show.
    QCOMPARE(records.last().value("pageid").toString(), QString("QuestionDetail"));
    // The dialog was resized to 300 x 200 and the expected text is "200*300", with the height
    // written first.
    QCOMPARE(records.last().value("data").toObject().value("screen_solution").toString(), QString("200*300"));
}

void TestDialogBases::sortByNumber_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    // The percent sign is dropped and the rest compared as numbers, so 3 sorts before 12.5 even
    // though "12.5%" comes first as text.
    QTest::newRow("3% before 12.5%") << "3%" << "12.5%" << true;
    QTest::newRow("12.5% after 3%") << "12.5%" << "3%" << false;
    QTest::newRow("9 before 10") << "9" << "10" << true;
    // Text that is no number counts as 0, as the row names state.
    QTest::newRow("12.5% against abc: 12.5 with 0") << "12.5%" << "abc" << false;
    QTest::newRow("abc against 12.5%: 0 with 12.5") << "abc" << "12.5%" << true;
    // Equal values are still ordered: "5" and "5.0" both give 5, yet "5" is less and "5.0" is not,
    // while identical text is never less than itself.
    QTest::newRow("equal numbers: 5 before 5.0") << "5" << "5.0" << true;
    QTest::newRow("equal numbers: 5.0 after 5") << "5.0" << "5" << false;
    QTest::newRow("same text") << "7" << "7" << false;
    // A NaN on either side makes the comparison false both ways.
    QTest::newRow("NaN left") << "nan" << "1" << false;
    QTest::newRow("NaN right") << "1" << "nan" << false;
    QTest::newRow("negative") << "-2" << "1" << true;
}

void TestDialogBases::sortByNumber()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(ItemSortByNumber(a) < ItemSortByNumber(b), less);
}

void TestDialogBases::sortByText_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    // Plain character order: "1" is below "9", so "10" comes first.
    QTest::newRow("10 before 9 as text") << "10" << "9" << true;
    QTest::newRow("prefix first") << "ab" << "abc" << true;
    QTest::newRow("equal") << "王" << "王" << false;
    QTest::newRow("ascii before cjk") << "z" << "王" << true;
}

void TestDialogBases::sortByText()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(ItemSortByText(a) < ItemSortByText(b), less);
}

void TestDialogBases::sortsTableColumn()
{
    QStandardItemModel model;
    for (const char *t : {"12.5%", "3%", "100%", "0.5%"})
        model.appendRow(new ItemSortByNumber(QString::fromLatin1(t)));
    // QStandardItemModel::sort calls each item's operator<, so the subclass's numeric order is
    // used; text order would give 0.5%, 100%, 12.5%, 3%.
    model.sort(0);
    QStringList order;
    for (int r = 0; r < model.rowCount(); ++r)
        order << model.item(r)->text();
    QCOMPARE(order, QStringList({"0.5%", "3%", "12.5%", "100%"}));
}

void TestDialogBases::ninepiecePicture()
{
    const QImage lt(":/style/style/styled_message_dialog_corner_left_top.png");
    const QImage rb(":/style/style/styled_message_dialog_corner_right_bottom.png");
    const QImage centre(":/style/style/styled_message_dialog_center.png");
    QVERIFY(!lt.isNull() && !rb.isNull() && !centre.isNull());
    const int cw = lt.width();
    const int ch = lt.height();

    StyledMessageDialog dialog;
    QCOMPARE(dialog.size(), QSize(385, 359));
    for (const QSize size : {QSize(200, 150), QSize(420, 300)}) {
        dialog.resize(size);
        // The dialog is never shown, so the resize event is sent by hand to make it rebuild its
        // background. One size is below the default and one above it.
        QResizeEvent ev(size, QSize());
        QApplication::sendEvent(&dialog, &ev);
        const QImage bg = dialog.background().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(bg.size(), size);
        // Corners keep their picture size; only borders and centre stretch.
        QCOMPARE(bg.pixel(0, 0), lt.convertToFormat(QImage::Format_ARGB32).pixel(0, 0));
        // The left-top picture's last pixel must appear unstretched at (cw - 1, ch - 1).
        QCOMPARE(bg.pixel(cw - 1, ch - 1), lt.convertToFormat(QImage::Format_ARGB32).pixel(cw - 1, ch - 1));
        // The bottom-right pixel is compared with the right-bottom picture's pixel at (cw - 1, ch
        // - 1), taking that picture to be as large as the left-top one.
        QCOMPARE(bg.pixel(size.width() - 1, size.height() - 1),
                 rb.convertToFormat(QImage::Format_ARGB32).pixel(cw - 1, ch - 1));
        // The middle of the background falls inside the stretched centre and is compared with the
        // centre picture's first pixel.
        QCOMPARE(bg.pixel(size.width() / 2, size.height() / 2),
                 centre.convertToFormat(QImage::Format_ARGB32).pixel(0, 0));
    }
}

void TestDialogBases::popupHidesOnOutsidePress()
{
    QWidget host;
    host.setGeometry(100, 100, 600, 400);
    auto *popup = new CustomPopupForm(&host);
    popup->setGeometry(10, 10, 200, 150);
    auto *other = new QWidget(&host);
    other->setGeometry(300, 200, 100, 100);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The popup is a child of the host, so showing the host shows it too.
    QVERIFY(popup->isVisible());

    // Moves the real cursor to the same global point the event carries, then delivers the press
    // straight to the given widget.
    auto press = [](QWidget *w, const QPoint &local) {
        const QPoint global = w->mapToGlobal(local);
        QCursor::setPos(global);
        QMouseEvent e(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    press(popup, QPoint(50, 50));
    QVERIFY(popup->isVisible());
    press(popup, QPoint(199, 149)); // the border counts as inside
    QVERIFY(popup->isVisible());
    // A press on a sibling widget, outside the popup's rectangle, hides the popup.
    press(other, QPoint(20, 20));
    QVERIFY(!popup->isVisible());

    // Shown again so the deactivation check starts from a visible popup.
    popup->show();
    QEvent deactivate(QEvent::WindowDeactivate);
    // Deactivating the host window alone must hide the popup.
    QApplication::sendEvent(&host, &deactivate);
    QVERIFY(!popup->isVisible());

}

QTEST_MAIN(TestDialogBases)
#include "tst_dialogbases.moc"
