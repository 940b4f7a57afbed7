// The two editor panels (the answer panel "答疑面板" and the recording panel
// "录制面板") on a screen of 1024x768 with a window manager (CTest runs this
// test on such a screen, KIV_TEST_SCREEN): opened where the window manager
// puts them, or where they stood last near the screen's corner, each lies
// whole on the screen, with its title bar's buttons and its recorder
// bar on it; the canvas keeps the recorded size and scrolls, and a control
// of the editor beyond the screen's edge is scrolled into view when Tab
// reaches it. Screenshots go to build/screenshots.

#include "Application.h"
#include "EditorPanelForm.h"
#include "EditorPanelHost.h"
#include "KivTestApp.h"
#include "OpenGLViewer.h"
#include "WindowManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>

#include <memory>

class TestPanelSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void panelLiesWholeOnTheScreen_data();
    void panelLiesWholeOnTheScreen();
};

void TestPanelSmallScreen::initTestCase()
{
    QVERIFY(WindowManager::waitUntilRunning());
    qApp->setStyleSheet(Application::programStyleSheets());
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
}

void TestPanelSmallScreen::panelLiesWholeOnTheScreen_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("nearEdge");
    for (const char *host : {"answer", "tool"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 placed").arg(host))) << host << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 near the edge").arg(host))) << host << true;
    }
}

void TestPanelSmallScreen::panelLiesWholeOnTheScreen()
{
    QFETCH(QString, host);
    QFETCH(bool, nearEdge);
    EditorPanelForm *editor = nullptr;
    const std::unique_ptr<QDialog> window = makeEditorPanel(host, &editor);
    // opened where it stood last, mostly off the screen
    if (nearEdge)
        window->move(900, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(WindowManager::waitUntilPlaced(window.get()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    WindowManager::screenshot(QStringLiteral("small-screen-%1%2").arg(host, nearEdge ? "-edge" : ""));

    QTRY_VERIFY2(screen.contains(WindowManager::serverGeometry(window.get())),
                 qPrintable(QStringLiteral("the panel at %1,%2 %3x%4")
                                .arg(WindowManager::serverGeometry(window.get()).x())
                                .arg(WindowManager::serverGeometry(window.get()).y())
                                .arg(WindowManager::serverGeometry(window.get()).width())
                                .arg(WindowManager::serverGeometry(window.get()).height())));
    // every showing button outside the editor (the title bar's minimise and
    // close, the recorder's) is whole on the screen
    int outside = 0;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || editor->isAncestorOf(button))
            continue;
        ++outside;
        const QRect r(WindowManager::onScreen(button, QPoint(0, 0)), button->size());
        QVERIFY2(screen.contains(r), qPrintable(button->objectName()));
    }
    QVERIFY(outside >= 4);
    // the recording keeps its size
    QCOMPARE(editor->currentCanvas()->size(), editor->canvasSize());

    // Tab reaches the new page button beyond the edge, which scrolls into view
    auto *area = window->findChild<QScrollArea *>();
    QVERIFY(area);
    auto *newPage = editor->findChild<QAbstractButton *>(QStringLiteral("btnNewPage"));
    QVERIFY(newPage);
    QVERIFY(!area->viewport()->rect().contains(QRect(newPage->mapTo(area->viewport(), QPoint(0, 0)), newPage->size())));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // from the editor's first tool on
    editor->findChild<QAbstractButton *>(QStringLiteral("editorSelect"))->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 80 && !newPage->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
    QVERIFY2(newPage->hasFocus(), QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                                              : "no focus");
    QTRY_VERIFY(area->viewport()->rect().contains(QRect(newPage->mapTo(area->viewport(), QPoint(0, 0)), newPage->size())));
    WindowManager::screenshot(QStringLiteral("small-screen-%1%2-new-page").arg(host, nearEdge ? "-edge" : ""));
}

KIV_TEST_APP_MAIN(TestPanelSmallScreen)
#include "tst_panelsmallscreen.moc"
