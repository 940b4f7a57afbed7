// The player window as a teacher sees it on a desktop with a window manager:
// styled, with its buttons drawn, and kept above the window it came from.

#include "AVPlayerForm.h"
#include "Application.h"
#include "TestClips.h"
#include "VideoSurface_Opengl.h"
#include "WindowManager.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestPlayerLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void styledAndAboveItsOwner();
    void longTitleStaysInItsBar_data();
    void longTitleStaysInItsBar();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

void TestPlayerLook::initTestCase()
{
    QVERIFY(WindowManager::waitUntilRunning());
    qApp->setStyleSheet(Application::programStyleSheets());
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");
    m_clip = TestClips::make(m_dir.path(), "clip.mp4", QSize(320, 240), 4.0);
    QVERIFY(!m_clip.isEmpty());
}

void TestPlayerLook::styledAndAboveItsOwner()
{
    // The main window stands in as a plain large window.
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("岚翎师桌系统"));
    owner.setGeometry(50, 50, 1200, 800);
    owner.show();
    QVERIFY(QTest::qWaitForWindowActive(&owner));

    AVPlayerForm player;
    player.setUrl(m_clip);
    player.move(250, 150);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    QVERIFY(player.play());
    auto *surface = player.findChild<VideoSurface_Opengl *>("widgetSurface");
    QTRY_COMPARE(surface->textureSize(), QSize(320, 240));
    QTRY_VERIFY(player.findChild<QLabel *>("labelPlayTime")->text().startsWith("00:01"));

    // The title bar and the controls are drawn, not left see-through.
    auto *title = player.findChild<QWidget *>("widgetTitle");
    auto *controller = player.findChild<QWidget *>("widgetController");
    auto *frame = player.findChild<QWidget *>("frameContainter");
    QTRY_COMPARE(WindowManager::screenColour(title, QPoint(title->width() / 2, 5)), QColor(38, 38, 41));
    QCOMPARE(WindowManager::screenColour(controller, QPoint(controller->width() - 2, 2)), QColor(38, 38, 41));
    // The controls are one slim row right below the picture; the picture
    // takes the rest.
    QVERIFY2(controller->height() <= 40, qPrintable(QString::number(controller->height())));
    QCOMPARE(frame->mapTo(&player, QPoint(0, frame->height())).y(), controller->mapTo(&player, QPoint(0, 0)).y());
    QCOMPARE(surface->height(), frame->height());
    // The play button shows its icon: pause while playing, in light grey.
    auto *play = player.findChild<QPushButton *>("btnPlay");
    QVERIFY(play->isChecked());
    QCOMPARE(play->size(), QSize(16, 16));
    QCOMPARE(WindowManager::screenColour(play, QPoint(4, 8)), QColor(230, 230, 230));
    QCOMPARE(WindowManager::screenColour(play, QPoint(8, 8)), QColor(38, 38, 41));
    QCOMPARE(WindowManager::screenColour(player.findChild<QPushButton *>("btnStop"), QPoint(8, 8)),
             QColor(230, 230, 230));
    WindowManager::screenshot(QStringLiteral("player_window"));

    // A click on the main window leaves the player on top.
    QTRY_VERIFY(WindowManager::isAbove(&player, &owner));
    QTest::mouseClick(&owner, Qt::LeftButton, {}, QPoint(20, 700));
    owner.activateWindow();
    owner.raise();
    QTRY_COMPARE(QApplication::activeWindow(), &owner);
    QTRY_VERIFY(WindowManager::isAbove(&player, &owner));
    WindowManager::screenshot(QStringLiteral("player_above_main_window"));
    player.stop();
}

void TestPlayerLook::longTitleStaysInItsBar_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("words") << QStringLiteral("二次函数的图像与性质：").repeated(12);
    QTest::newRow("no spaces") << QStringLiteral("x").repeated(300);
}

// A long title neither widens the player past its usual size nor reaches
// the close button: it ends in "…", with the whole title as its tool tip
// and accessible name.
void TestPlayerLook::longTitleStaysInItsBar()
{
    QFETCH(QString, title);
    AVPlayerForm player;
    player.setUrl(m_clip, QStringLiteral("短标题"));
    const QSize usual = player.size();
    const int least = player.minimumSizeHint().width();
    player.setUrl(m_clip, title);
    player.move(100, 100);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    QCoreApplication::processEvents();
    QVERIFY2(player.minimumSizeHint().width() <= least,
             qPrintable(QStringLiteral("%1, with a short title %2").arg(player.minimumSizeHint().width()).arg(least)));
    QCOMPARE(player.size(), usual);
    auto *label = player.findChild<QLabel *>("labelUrl");
    auto *close = player.findChild<QPushButton *>("btnClose");
    WindowManager::screenshot(QStringLiteral("player_long_title_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(QStringLiteral("%1 in %2").arg(label->fontMetrics().horizontalAdvance(label->text())).arg(label->contentsRect().width())));
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QCOMPARE(label->toolTip(), title);
    QCOMPARE(label->accessibleName(), title);
    const QRect closeRect(close->mapTo(&player, QPoint(0, 0)), close->size());
    QVERIFY(player.rect().contains(closeRect));
    QVERIFY(!closeRect.intersects(QRect(label->mapTo(&player, QPoint(0, 0)), label->size())));
}

QTEST_MAIN(TestPlayerLook)
#include "tst_playerlook.moc"
