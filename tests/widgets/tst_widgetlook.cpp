// Toasts and message boxes as a teacher sees them on a desktop with a window
// manager and no compositor.

#include "Application.h"
#include "StyledMessageBox.h"
#include "StyledMessageForm.h"
#include "ToastForm.h"
#include "WindowManager.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestWidgetLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void toastsHavePadding_data();
    void toastsHavePadding();
    void messageBoxesFitTheirText_data();
    void messageBoxesFitTheirText();

private:
    QWidget m_window;
};

void TestWidgetLook::initTestCase()
{
    QVERIFY(WindowManager::waitUntilRunning());
    QVERIFY(!QX11Info::isCompositingManagerRunning());
    qApp->setStyleSheet(Application::programStyleSheets());
    m_window.setWindowTitle(QStringLiteral("岚翎师桌系统"));
    m_window.setStyleSheet(QStringLiteral("background-color: rgb(240, 242, 245);"));
    m_window.setGeometry(100, 100, 1200, 760);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

void TestWidgetLook::toastsHavePadding_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << "复制成功";
    QTest::newRow("error from the server") << "手机号格式不正确，请重新输入";
    QTest::newRow("latin") << "Upload failed (503)";
}

// The text keeps a margin all round inside the dark box.
void TestWidgetLook::toastsHavePadding()
{
    QFETCH(QString, text);
    QPointer<ToastForm> toast = ToastForm::showToast(&m_window, text, 5000);
    QVERIFY(QTest::qWaitForWindowExposed(toast));
    auto *label = toast->findChild<QLabel *>("labelInfo");
    const QFontMetrics metrics(label->font());
    const QRect textRect = metrics.boundingRect(text);
    QVERIFY2(toast->width() >= textRect.width() + 2 * 16,
             qPrintable(QStringLiteral("%1 for %2").arg(toast->width()).arg(textRect.width())));
    QVERIFY2(toast->height() >= metrics.height() + 2 * 8,
             qPrintable(QStringLiteral("%1 for %2").arg(toast->height()).arg(metrics.height())));
    WindowManager::screenshot(QStringLiteral("toast_") + QTest::currentDataTag());
    delete toast;
}

void TestWidgetLook::messageBoxesFitTheirText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // at most; 0: any
    QTest::newRow("short question") << "正在播放数据，是否继续？" << 1;
    QTest::newRow("error with code") << "播放过程中发生错误: 找不到文件\n错误码:404" << 2;
    QTest::newRow("long text") << QString("这是一段很长的提示文字，").repeated(12) << 0;
}

// A box is as wide as its text needs, within bounds: short sentences stay on
// one line, long ones wrap inside a box that stays on the screen. Without a
// compositor, nothing is drawn around the box.
void TestWidgetLook::messageBoxesFitTheirText()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QString problem;
    bool checked = false;
    QTimer look;
    look.setInterval(50);
    connect(&look, &QTimer::timeout, [&] {
        auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || checked)
            return;
        checked = true;
        auto *content = box->findChild<QLabel *>("labelContent");
        const QFontMetrics metrics(content->font());
        const QRect drawn = metrics.boundingRect(QRect(0, 0, content->contentsRect().width(), 10000),
                                                 Qt::TextWordWrap | Qt::AlignCenter, text);
        const int shown = drawn.height() / metrics.lineSpacing();
        if (lines > 0 && shown > lines)
            problem += QStringLiteral("%1 lines instead of %2; ").arg(shown).arg(lines);
        const QRect screen = box->screen()->availableGeometry();
        if (!screen.contains(box->frameGeometry()))
            problem += QStringLiteral("box off the screen; ");
        if (box->width() > screen.width() * 3 / 4)
            problem += QStringLiteral("box %1 wide; ").arg(box->width());
        // The white box is the whole window: no surround that would show
        // as a dark block.
        auto *frame = box->findChild<QWidget *>("frameBox");
        if (qAbs(box->width() - frame->width()) > 2 || qAbs(box->height() - frame->height()) > 2)
            problem += QStringLiteral("surround around %1x%2 in %3x%4; ")
                           .arg(frame->width()).arg(frame->height()).arg(box->width()).arg(box->height());
        WindowManager::screenshot(QStringLiteral("message_box_") + QTest::currentDataTag());
        box->findChild<QPushButton *>("btn1")->click();
    });
    look.start();
    StyledMessageBox::showMessage(QStringLiteral("提示"), text, 6, QStringLiteral("继续"), QStringLiteral("取消"),
                                  StyledMessageBox::LookNormal, &m_window);
    QVERIFY(checked);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_MAIN(TestWidgetLook)
#include "tst_widgetlook.moc"
