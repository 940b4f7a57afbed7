/*
 * Tests a styled message box and its form: the code showMessage returns for each way out, which
 * button Enter presses, how mode bits show buttons and spacer labels, the texts and window flags,
 * geometry when look is 1, dragging, the style sheet and very long texts. Tests of the modal box
 * go through runBox, whose queued action finds the box once it is the active modal widget while
 * show() blocks in the box's loop. The other tests build the box directly, set buttons through
 * form()->setButtons and call show() before checking visibility, since children of a hidden window
 * never report visible.
 */
#include <QtTest>
#include <QApplication>
#include <QDesktopWidget>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <functional>

#include "StyledMessageBox.h"
#include "StyledMessageForm.h"

// Runs the action on the modal box as soon as it is up, then returns the
// result of showMessage.
static int runBox(std::function<void(StyledMessageBox *)> action,
                  std::function<int()> show)
{
    // A zero-delay single shot only fires once an event loop runs, so it is queued here before
    // show() and then runs inside the modal loop that show() starts.
    QTimer::singleShot(0, [action] {
        // QTRY_VERIFY polls until the box is the active modal widget; if it fails it returns from
        // the lambda, so action is never called with a null box.
        QTRY_VERIFY(qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget()));
        action(qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget()));
    });
    return show();
}

class TestStyledMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void resultCodes_data();
    void resultCodes();
    void enterPressesTheDefault_data();
    void enterPressesTheDefault();
    void modeBits_data();
    void modeBits();
    void textsAndLooks();
    void parentBeforeLookOverload();
    void lookOneCoversParent();
    void normalLookMovesButDoesNotResize();
    void styleSheetPaintsTitleBar();
    void longTextsStayWithinTheBox_data();
    void longTextsStayWithinTheBox();
};

// The first button gives 2 and the second gives 4, matching mode bits 2 and 4; every other way of
// closing gives 1.
void TestStyledMessageBox::resultCodes_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("code");
    QTest::newRow("first button") << "btn1" << 2;
    QTest::newRow("second button") << "btn2" << 4;
    QTest::newRow("close button") << "btnClose" << 1;
    QTest::newRow("escape") << "escape" << 1;
    QTest::newRow("window system") << "close" << 1;
}

void TestStyledMessageBox::resultCodes()
{
    QFETCH(QString, action);
    QFETCH(int, code);
    // Every row makes the same call with mode 6, which shows both buttons, so only the way out
    // differs between rows.
    const int got = runBox(
        [action](StyledMessageBox *box) {
            // "escape" presses the key on the box and "close" closes it as the window system
            // would; any other action is the object name of the button to click.
            if (action == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else if (action == "close")
                box->close();
            else
                box->findChild<QPushButton *>(action)->click();
        },
        [] { return StyledMessageBox::showMessage("提示", "是否继续？", 6, "继续", "取消", 0, nullptr); });
    QCOMPARE(got, code);
}

void TestStyledMessageBox::enterPressesTheDefault_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("code");
    // Each row gives the kind of box, the button expected to hold focus and the code Enter should
    // return. With mode 4 only btn2 exists, so it takes the focus.
    QTest::newRow("one button") << "mode 2" << "btn1" << 2;
    QTest::newRow("two buttons") << "mode 6" << "btn1" << 2;
    QTest::newRow("second only") << "mode 4" << "btn2" << 4;
    // a question before an act: Enter keeps things as they are
    QTest::newRow("confirm") << "confirm" << "btn2" << 4;
}

void TestStyledMessageBox::enterPressesTheDefault()
{
    QFETCH(QString, box);
    QFETCH(QString, focused);
    QFETCH(int, code);
    // Captured by reference and written inside the modal loop, so it is already set when show()
    // returns and the comparison runs.
    QString hadKeyboard;
    const int got = runBox(
        [&hadKeyboard](StyledMessageBox *shown) {
            QTRY_VERIFY(shown->focusWidget());
            hadKeyboard = shown->focusWidget()->objectName();
            QTest::keyClick(shown->focusWidget(), Qt::Key_Return);
        },
        [box] {
            // confirm returns a bool, mapped to 2 or 4 so its row shares the code column; Enter on
            // btn2 gives false, so 4.
            if (box == "confirm")
                return StyledMessageBox::confirm("提示", "丢弃这段录制？", "丢弃", "取消") ? 2 : 4;
            // "mode 6".mid(5) is "6", so mode is 6.
            const int mode = box.mid(5).toInt();
            return StyledMessageBox::showMessage("提示", "内容", mode, "确定", "取消", 0, nullptr);
        });
    QCOMPARE(hadKeyboard, focused);
    QCOMPARE(got, code);
}

void TestStyledMessageBox::modeBits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("leftSpacer");
    QTest::addColumn<bool>("rightSpacer");
    // The low bits pick the buttons (2 first, 4 second). A high word of 1 hides leftSpacer and 2
    // hides rightSpacer, while 3 (row 0x30002) hides neither.
    QTest::newRow("0: no button") << 0 << false << false << true << true;
    QTest::newRow("2: first only") << 2 << true << false << true << true;
    QTest::newRow("4: second only") << 4 << false << true << true << true;
    QTest::newRow("6: both") << 6 << true << true << true << true;
    QTest::newRow("0x10002: no left label") << 0x10002 << true << false << false << true;
    QTest::newRow("0x20006: no right label") << 0x20006 << true << true << true << false;
    QTest::newRow("0x30002: other value keeps both") << 0x30002 << true << false << true << true;
}

void TestStyledMessageBox::modeBits()
{
    QFETCH(int, mode);
    QFETCH(bool, first);
    QFETCH(bool, second);
    QFETCH(bool, leftSpacer);
    QFETCH(bool, rightSpacer);
    StyledMessageBox box("提示", "内容", 0, nullptr);
    box.form()->setButtons(mode, "确定", "取消");
    box.show();
    QCOMPARE(box.findChild<QPushButton *>("btn1")->isVisible(), first);
    QCOMPARE(box.findChild<QPushButton *>("btn2")->isVisible(), second);
    QCOMPARE(box.findChild<QLabel *>("leftSpacer")->isVisible(), leftSpacer);
    QCOMPARE(box.findChild<QLabel *>("rightSpacer")->isVisible(), rightSpacer);
}

void TestStyledMessageBox::textsAndLooks()
{
    StyledMessageBox box("错误", "用户名或密码不能为空", 0, nullptr);
    // Mode 2 with empty texts, to check that a set bit shows the button even with no text.
    box.form()->setButtons(2, "", "");
    QCOMPARE(box.findChild<QLabel *>("labelTitle")->text(), QString("错误"));
    QCOMPARE(box.findChild<QLabel *>("labelContent")->text(), QString("用户名或密码不能为空"));
    QCOMPARE(box.windowTitle(), QString("错误"));
    QVERIFY(!box.windowIcon().isNull());
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(box.testAttribute(Qt::WA_TranslucentBackground));
    // Look 0 gives a form named widgetBoxNormal; look 7 below gives widgetMsgBox.
    QCOMPARE(box.form()->objectName(), QString("widgetBoxNormal"));
    QCOMPARE(box.findChild<QPushButton *>("btnClose")->toolTip(), QString("关闭"));
    box.show();
    // A button whose bit is set but whose text is empty is shown without text.
    QVERIFY(box.findChild<QPushButton *>("btn1")->isVisible());
    QVERIFY(box.findChild<QPushButton *>("btn1")->text().isEmpty());

    StyledMessageBox other("提示", "", 7, nullptr);
    QCOMPARE(other.form()->objectName(), QString("widgetMsgBox"));
}

// The parent comes before the look in this showMessage call; literal zeros in both places, in
// either order, must still compile and show the box.
void TestStyledMessageBox::parentBeforeLookOverload()
{
    QWidget parent;
    parent.setGeometry(30, 40, 500, 400);
    auto clickFirst = [](StyledMessageBox *box) { box->findChild<QPushButton *>("btn1")->click(); };
    // Mode 2 shows only btn1, so an empty second text is never seen.
    QCOMPARE(runBox(clickFirst, [&] { return StyledMessageBox::showMessage("提示", "保存失败", 2, "确定", "", &parent, 0); }), 2);
    QCOMPARE(runBox(clickFirst, [&] { return StyledMessageBox::showMessage("提示", "保存失败", 2, "确定", "", nullptr, 0); }), 2);
    // Both orders with literal zeros, and the parent-first order with look 1.
    QCOMPARE(runBox(clickFirst, [&] { return StyledMessageBox::showMessage("提示", "保存失败", 2, "确定", "", 0, 0); }), 2);
    QCOMPARE(runBox([&](StyledMessageBox *box) {
                        // With look 1 and a parent, the shown box takes the parent's geometry,
                        // (30, 40, 500, 400).
                        QCOMPARE(box->geometry(), parent.geometry());
                        box->findChild<QPushButton *>("btn2")->click();
                    },
                    [&] { return StyledMessageBox::showMessage("提示", "是否继续？", 6, "继续", "取消", &parent, 1); }),
             4);
}

// With look 1 the box takes the parent's geometry yet is not parented to it; without a parent it
// covers the whole desktop.
void TestStyledMessageBox::lookOneCoversParent()
{
    QWidget parent;
    parent.setGeometry(40, 50, 700, 500);
    StyledMessageBox box("提示", "内容", 1, &parent);
    QCOMPARE(box.geometry(), parent.geometry());
    QCOMPARE(box.form()->objectName(), QString("widgetBoxAsthenia"));
    QVERIFY(box.parent() == nullptr);

    StyledMessageBox desk("提示", "内容", 1, nullptr);
    QCOMPARE(desk.geometry(), QApplication::desktop()->geometry());
}

// A press on the right border followed by a drag of (30, 20) moves the box by exactly that offset
// and leaves its size as it was, so the border does not resize.
void TestStyledMessageBox::normalLookMovesButDoesNotResize()
{
    StyledMessageBox box("提示", "内容", 0, nullptr);
    box.setGeometry(100, 100, 450, 250);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QRect start = box.frameGeometry();
    // A point on the frame's right edge, halfway down.
    const QPoint onRightBorder(start.right(), start.center().y());

    auto send = [&](QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Each event carries both the local position (mapped from global) and the global one;
        // sendEvent delivers it at once, with no event loop needed.
        QMouseEvent e(type, box.mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&box, &e);
    };
    send(QEvent::MouseButtonPress, onRightBorder, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, onRightBorder + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, onRightBorder + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(box.size(), start.size());
    QCOMPARE(box.frameGeometry().topLeft(), start.topLeft() + QPoint(30, 20));
}

void TestStyledMessageBox::styleSheetPaintsTitleBar()
{
    // The style sheet comes from the resource file and is set on the whole application, so it is
    // cleared at the end to keep it from reaching other tests.
    QFile css(":/css/styled_message_box.css");
    QVERIFY(css.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    StyledMessageBox box("提示", "内容", 0, nullptr);
    box.form()->setButtons(2, "确定", "");
    box.resize(450, 250);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *title = box.findChild<QWidget *>("frameTitle");
    const QImage img = title->grab().toImage();
    // grab() renders the title frame; the pixel at its centre must be the sheet's title bar
    // colour.
    QCOMPARE(QColor(img.pixel(img.width() / 2, img.height() / 2)), QColor(47, 53, 65));
    auto *label = box.findChild<QLabel *>("labelTitle");
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestStyledMessageBox)
#include "tst_styledmessagebox.moc"

void TestStyledMessageBox::longTextsStayWithinTheBox_data()
{
    // Three rows: one sentence repeated 12 times, one long address with no blanks to break at, and
    // 60 short lines, each ending in a newline.
    QTest::addColumn<QString>("text");
    QString sentence;
    for (int i = 0; i < 12; ++i)
        sentence += QStringLiteral("上传失败，服务器暂时无法处理您的请求，请检查网络连接后再试一次。");
    QTest::newRow("long Chinese") << sentence;
    QTest::newRow("address without blanks")
        << QStringLiteral("下载失败：https://oa.pavik.example/frontend/oa_web/static/files/2026/12/15/"
                          "b8f0c6d2e4a1937f5c0d8e2b6a4f1c3e9d7b5a3f1e0c8d6b4a2f0e9c7d5b3a1f.mp4?token=abcdef0123456789abcdef0123456789");
    QString lines;
    for (int i = 1; i <= 60; ++i)
        lines += QStringLiteral("第%1行：录制文件尚未写完\n").arg(i);
    QTest::newRow("many lines") << lines;
}

// However long its text, the box keeps its width and shows every line
// whole within it (what does not fit below scrolls), never cut mid-glyph.
void TestStyledMessageBox::longTextsStayWithinTheBox()
{
    QFETCH(QString, text);
    StyledMessageBox box(QStringLiteral("提示"), text, 0, nullptr);
    box.form()->setButtons(2, QStringLiteral("确定"), QString());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *label = box.findChild<QLabel *>(QStringLiteral("labelContent"));
    QVERIFY(label);
    const QRect screen = QApplication::desktop()->availableGeometry(&box);
    // the label's 520 px at most, with the box's frame and a scroll bar
    QVERIFY2(box.width() <= qMin(screen.width(), 600), qPrintable(QString::number(box.width())));
    // No horizontal scroll bar: text that is too wide must wrap, not scroll sideways.
    QVERIFY(!box.findChild<QScrollArea *>()->horizontalScrollBar()->isVisible());
    // the label's lines, as laid out at its width, are no wider than the
    // part of it the box shows
    QWidget *viewport = label->parentWidget()->parentWidget();
    // The part of the label actually visible: its rectangle intersected with the viewport's, both
    // mapped into box coordinates.
    const QRect shown = QRect(label->mapTo(&box, QPoint(0, 0)), label->size()).intersected(
        QRect(viewport->mapTo(&box, QPoint(0, 0)), viewport->size()));
    const QFontMetrics metrics(label->font());
    // Text is laid out at the shown width minus the margin on each side, with a height of 100000
    // so height never limits it; wrapped width above the shown width would mean glyphs are cut.
    const QRect needed = metrics.boundingRect(QRect(0, 0, shown.width() - 2 * label->margin(), 100000),
                                              Qt::TextWordWrap | Qt::AlignCenter, label->text());
    QVERIFY2(needed.width() <= shown.width(),
             qPrintable(QStringLiteral("the text needs %1 px, %2 shown").arg(needed.width()).arg(shown.width())));
}
