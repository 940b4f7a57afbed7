#include <QtTest>
#include <QApplication>
#include <QLabel>

#include "LoadingDialog.h"
#include "LogRows.h"
#include "MaskForm.h"
#include "WaitingDialog.h"

#include <QAccessible>

namespace {
// The window's name as a screen reader reads it.
QString accessibleName(QWidget *window)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window);
    return face ? face->text(QAccessible::Name) : QStringLiteral("no interface");
}
} // namespace

class TestIndicators : public QObject
{
    Q_OBJECT

    LogRows m_logs;

private slots:
    void initTestCase() { m_logs.open(); }
    void hideLoadingBeforeShowDoesNothing();
    void tipRecordsDisplayLog();
    void loadingSpinner();
    void waitingTipTexts();
    void laterTipIsNotHiddenEarly();
    void clickHidesTip();
    void waitingFramesCycle();
    void tipCentresOnActiveWindow();
    void maskFollowsWatchedWidget();
    void spinnerGoesWithItsAnchor();
    void spinnerStepsAsideForAQuestion();
};

void TestIndicators::hideLoadingBeforeShowDoesNothing()
{
    QVERIFY(!LoadingDialog::existing());
    LoadingDialog::hideLoading();
    QVERIFY(!LoadingDialog::existing());
}

void TestIndicators::tipRecordsDisplayLog()
{
    WaitingDialog::instance()->showTip("发送成功", false, 1000);
    WaitingDialog::instance()->hideDialog();
    QTRY_COMPARE(m_logs.records(0).size(), 1);
    const QJsonObject record = m_logs.records(0).first();
    QCOMPARE(record.value("pageid").toString(), QString("WaitingDialog"));
    QCOMPARE(record.value("data").toObject().value("msg").toString(), QString("发送成功"));
    QCOMPARE(WaitingDialog::instance()->property("instanceof").toString(), QString("WaitingDialog"));
}

void TestIndicators::loadingSpinner()
{
    LoadingDialog::showLoading(500, nullptr);
    LoadingDialog *d = LoadingDialog::existing();
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->size(), QSize(64, 64));
    QCOMPARE(d->windowType(), Qt::ToolTip);
    QCOMPARE(accessibleName(d), QString("正在加载"));
    // The bundle holds 12 of the 15 names; showing steps one frame at once.
    QCOMPARE(d->frameCount(), 12);
    QCOMPARE(d->frameIndex(), 1);
    QVERIFY(d->isSpinning());
    for (int i = 0; i < 11; ++i)
        d->timeout();
    QCOMPARE(d->frameIndex(), 0);
    // The window system cannot close it.
    QVERIFY(!d->close());
    QVERIFY(d->isVisible());

    LoadingDialog::hideLoading();
    QVERIFY(!d->isVisible());
    QVERIFY(!d->isSpinning());

    // A second show reuses the one spinner and starts from the second picture again.
    LoadingDialog::showLoading(500, nullptr);
    QCOMPARE(LoadingDialog::existing(), d);
    QCOMPARE(d->frameIndex(), 1);
    QCOMPARE(d->windowType(), Qt::ToolTip);
    LoadingDialog::hideLoading();
}

void TestIndicators::waitingTipTexts()
{
    WaitingDialog *d = WaitingDialog::instance();
    QCOMPARE(WaitingDialog::instance(), d);
    d->showTip("保存成功", false, 1000);
    QVERIFY(d->isVisible());
    QVERIFY(d->isModal());
    QCOMPARE(d->size(), QSize(500, 220));
    QCOMPARE(d->text(), QString("保存成功"));
    QVERIFY(!d->findChild<QLabel *>("icon")->isVisible());
    d->showTip("发送成功", true, 1000);
    QCOMPARE(d->text(), QString("发送成功"));
    QVERIFY(d->findChild<QLabel *>("icon")->isVisible());
    QCOMPARE(accessibleName(d), QString("发送成功"));
    d->hideDialog();
    QVERIFY(!d->isVisible());
}

void TestIndicators::laterTipIsNotHiddenEarly()
{
    WaitingDialog *d = WaitingDialog::instance();
    d->showTip("保存成功", false, 200);
    d->showTip("请重新进入答疑模块！", false, 5000);
    QTest::qWait(600);
    QVERIFY(d->isVisible());
    QCOMPARE(d->text(), QString("请重新进入答疑模块！"));
    d->hideDialog();

    d->showTip("发送成功", false, 200);
    QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 3000);

    // A waiting text after a tip stays until it is hidden.
    d->showTip("保存成功", false, 200);
    d->showWaiting("加载中", true);
    QTest::qWait(600);
    QVERIFY(d->isVisible());
    QCOMPARE(d->text(), QString("加载中"));
    d->hideDialog();
}

void TestIndicators::clickHidesTip()
{
    WaitingDialog *d = WaitingDialog::instance();
    d->showTip("保存成功", true, 60000);
    QVERIFY(d->isVisible());
    QTest::mouseClick(d, Qt::LeftButton, Qt::NoModifier, QPoint(250, 110));
    QVERIFY(!d->isVisible());
}

void TestIndicators::waitingFramesCycle()
{
    WaitingDialog *d = WaitingDialog::instance();
    d->showWaiting("加载中", true);
    QCOMPARE(d->frameIndex(), 1);
    QVERIFY(!d->findChild<QLabel *>("icon")->pixmap(Qt::ReturnByValue).isNull());
    for (int i = 0; i < 11; ++i)
        d->onTimeout();
    QCOMPARE(d->frameIndex(), 12);
    d->onTimeout();
    QCOMPARE(d->frameIndex(), 1);
    d->hideDialog();
}

void TestIndicators::tipCentresOnActiveWindow()
{
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    WaitingDialog *d = WaitingDialog::instance();
    d->showTip("保存成功", false, 1000);
    QCOMPARE(d->geometry().center(), window.pos() + QPoint(300, 200));
    d->hideDialog();
}

void TestIndicators::maskFollowsWatchedWidget()
{
    QWidget covered;
    covered.setGeometry(50, 60, 320, 240);
    QWidget watched;
    MaskForm mask(&covered);
    mask.setCoveredWidget(&covered);
    mask.setWatchedWidget(&watched);
    QVERIFY(!mask.isVisible());

    watched.show();
    QVERIFY(mask.isVisible());
    QCOMPARE(mask.geometry(), covered.geometry());
    QVERIFY(qAbs(mask.windowOpacity() - 0.5) < 0.01);

    // Moving the covered widget afterwards does not move the mask.
    covered.move(200, 200);
    QCOMPARE(mask.geometry(), QRect(50, 60, 320, 240));

    watched.hide();
    QVERIFY(!mask.isVisible());
    watched.show();
    QCOMPARE(mask.geometry(), covered.geometry());
}

// The spinner shown over a window stays a window of its own, and goes away
// when that window goes while the spinner runs.
void TestIndicators::spinnerGoesWithItsAnchor()
{
    auto *anchor = new QWidget;
    anchor->setGeometry(100, 100, 400, 300);
    anchor->show();
    LoadingDialog::showLoading(500, anchor);
    LoadingDialog *spinner = LoadingDialog::existing();
    QVERIFY(spinner->isVisible());
    QCOMPARE(spinner->windowType(), Qt::ToolTip);
    QVERIFY(!spinner->parentWidget());
    QCOMPARE(spinner->geometry().center(), anchor->frameGeometry().center());
    delete anchor;
    QCOMPARE(LoadingDialog::existing(), spinner);
    QVERIFY(!spinner->isVisible());
    QVERIFY(!spinner->isSpinning());

    LoadingDialog::showLoading(500, nullptr);
    QVERIFY(LoadingDialog::existing()->isVisible());
    QCOMPARE(LoadingDialog::existing()->frameIndex(), 1);
    LoadingDialog::hideLoading();
}

QTEST_MAIN(TestIndicators)
// A question asked while a request runs is not covered by the spinner,
// drawn above every window: it steps aside, and comes back when the question
// goes if the request still runs.
void TestIndicators::spinnerStepsAsideForAQuestion()
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    LoadingDialog::showLoading(500, &window);
    LoadingDialog *spinner = LoadingDialog::existing();
    QVERIFY(spinner->isVisible());

    auto *question = new QDialog(&window);
    question->setWindowModality(Qt::ApplicationModal);
    question->show();
    QVERIFY(!spinner->isVisible());
    QVERIFY(spinner->isStandingAside());
    // the request goes on meanwhile: still no spinner over the question
    LoadingDialog::showLoading(500, &window);
    QVERIFY(!spinner->isVisible());
    question->hide();
    QVERIFY(spinner->isVisible());
    QVERIFY(!spinner->isStandingAside());

    // deleted while it shows
    question->show();
    QVERIFY(!spinner->isVisible());
    delete question;
    QTRY_VERIFY(spinner->isVisible());

    // the request ends under the question: nothing comes back after it
    auto *other = new QDialog(&window);
    other->setWindowModality(Qt::WindowModal);
    other->show();
    LoadingDialog::hideLoading();
    other->hide();
    QVERIFY(!spinner->isVisible());
    delete other;

    // a window that is no question leaves the spinner where it is
    LoadingDialog::showLoading(500, &window);
    QWidget plain;
    plain.show();
    QVERIFY(spinner->isVisible());
    LoadingDialog::hideLoading();
}

#include "tst_indicators.moc"
