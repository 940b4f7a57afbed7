#include <QtTest>
#include <QAccessible>
#include <QLabel>
#include <QPointer>

#include "ToastForm.h"

class TestToastForm : public QObject
{
    Q_OBJECT

private slots:
    void showsTextAndWindow();
    void durations_data();
    void durations();
    void parentTakesToastAlong();
    void textShowsAsTyped();
};

void TestToastForm::showsTextAndWindow()
{
    QWidget parent;
    parent.setGeometry(100, 100, 600, 400);
    parent.show();
    QPointer<ToastForm> toast = ToastForm::showToast(&parent, "复制成功", 1800);
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->findChild<QLabel *>("labelInfo")->text(), QString("复制成功"));
    // a window the window manager leaves alone and that takes no keyboard
    QCOMPARE(toast->windowType(), Qt::ToolTip);
    QVERIFY(toast->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(toast->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(qAbs(toast->windowOpacity() - 0.7) < 0.01);
    QCOMPARE(toast->geometry().center(), parent.frameGeometry().center());
    // a screen reader hears it as an alert with its text
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toast.data());
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::AlertMessage);
    QCOMPARE(face->text(QAccessible::Name), QString("复制成功"));
}

void TestToastForm::durations_data()
{
    QTest::addColumn<int>("msec");
    QTest::addColumn<int>("alive"); // still there after this long
    QTest::newRow("zero means 1800") << 0 << 1300;
    QTest::newRow("negative means 1800") << -5 << 1300;
    QTest::newRow("300 ms") << 300 << 0;
}

void TestToastForm::durations()
{
    QFETCH(int, msec);
    QFETCH(int, alive);
    QPointer<ToastForm> toast = new ToastForm(nullptr);
    toast->showText("下载成功", msec);
    QTest::qWait(alive);
    QVERIFY(!toast.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 3000);
}

void TestToastForm::parentTakesToastAlong()
{
    auto *parent = new QWidget;
    QPointer<ToastForm> toast = ToastForm::showToast(parent, "修改成功");
    delete parent;
    QVERIFY(toast.isNull());
}

// A text from the server or a page (an error message, say) is shown as
// typed, never as markup.
void TestToastForm::textShowsAsTyped()
{
    const QString text = QStringLiteral("<img src=\"x.png\">手机号<b>已被</b>占用");
    QPointer<ToastForm> toast = ToastForm::showToast(nullptr, text, 1000);
    auto *label = toast->findChild<QLabel *>("labelInfo");
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(toast->text(), text);
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    delete toast;
}

QTEST_MAIN(TestToastForm)
#include "tst_toastform.moc"
