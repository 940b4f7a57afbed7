// The browser's own windows as a teacher sees them on a desktop with a window
// manager: the context menu, the prompt dialog, a page's popup window, and
// keys typed on the keyboard into a page's text box.

#include "Application.h"
#include "BrowserFixture.h"
#include "BrowserForm.h"
#include "EngineBrowser.h"
#include "EngineView.h"
#include "KivTestApp.h"
#include "WebView.h"
#include "WindowManager.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

class TestBrowserLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contextMenuSpeaksChinese();
    void promptHasOurTitle();
    void popupWindowButtonsAreDrawn();
    void typedKeysReachThePage();

private:
    TestEngine m_engine;
    QWidget m_window;
    WebView *m_view = nullptr;
};

void TestBrowserLook::initTestCase()
{
    QVERIFY(WindowManager::waitUntilRunning());
    qApp->setStyleSheet(Application::programStyleSheets());
    m_engine.start(this, {
        {"frontend/oa_web/index.html",
         "<html><head><meta charset=\"utf-8\"><title>首页</title></head>"
         "<body style=\"margin:0\"><p id=\"text\" style=\"font-size:40px\">班级学员</p>"
         "<a href=\"other.html\" style=\"font-size:40px\">链接</a></body></html>"},
        {"frontend/oa_web/note.html",
         "<html><head><meta charset=\"utf-8\"><title>工资条</title></head><body style=\"margin:0\">"
         "<input id=\"note\" aria-label=\"核对备注\" style=\"position:absolute;left:100px;top:100px;"
         "width:400px;height:40px;font-size:24px\"></body></html>"},
        {"frontend/oa_web/other.html",
         "<html><head><meta charset=\"utf-8\"><title>学员详情</title></head><body>详情</body></html>"},
    });
    QVERIFY(!QTest::currentTestFailed());
    m_window.setGeometry(60, 60, 1000, 700);
    m_view = new WebView(&m_window);
    m_view->resize(1000, 700);
    m_window.show();
    QSignalSpy created(m_view, &WebView::webviewCreated);
    m_view->openUrl(TestEngine::url("/frontend/oa_web/index.html"), false);
    QVERIFY(created.wait(30000));
    // The view shows a blank page first, whose document is complete at once:
    // wait for the element of index.html itself.
    QTRY_VERIFY_WITH_TIMEOUT(runScript(m_view->view()->browser(),
                                       "document.readyState == 'complete' && !!document.getElementById('text')")
                                 .toBool(),
                             30000);
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

// Every entry of the menu is Chinese, beside our own "图片另存为".
void TestBrowserLook::contextMenuSpeaksChinese()
{
    QWidget *target = m_view->view()->focusProxy();
    QTRY_VERIFY_WITH_TIMEOUT(target, 10000);
    // A selection gives the copy entries.
    runScript(m_view->view()->browser(), "getSelection().selectAllChildren(document.getElementById('text')); 0");
    QTest::mouseClick(target, Qt::RightButton, {}, QPoint(60, 30));
    QMenu *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = [] () -> QMenu * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                return m;
        }
        return nullptr;
    }()) != nullptr, 15000);
    QTRY_VERIFY(menu->isVisible());
    WindowManager::screenshot(QStringLiteral("browser_context_menu"));
    QStringList english;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible() && action->text().contains(QRegularExpression("[A-Za-z]")))
            english << action->text();
    }
    menu->close();
    QVERIFY2(english.isEmpty(), qPrintable(english.join(", ")));
}

void TestBrowserLook::promptHasOurTitle()
{
    QString title;
    QTimer answer;
    answer.setInterval(50);
    connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !title.isEmpty())
            return;
        title = dialog->windowTitle();
        WindowManager::screenshot(QStringLiteral("browser_prompt"));
        dialog->setTextValue(QStringLiteral("初二（3）班"));
        dialog->accept();
    });
    answer.start();
    // The prompt holds the page's script until it is answered: not waited on.
    m_view->view()->browser()->runJavaScript("window.answer = prompt('请输入班级名称', '初二');");
    QTRY_VERIFY_WITH_TIMEOUT(!title.isEmpty(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(runScript(m_view->view()->browser(), "window.answer").toString(),
                              QString("初二（3）班"), 30000);
    QCOMPARE(title, QString("提示"));
}

// The window buttons of a page's popup window show their pictures.
void TestBrowserLook::popupWindowButtonsAreDrawn()
{
    runScript(m_view->view()->browser(), "window.open('/frontend/oa_web/other.html', 'details'); 0");
    QTRY_COMPARE_WITH_TIMEOUT(m_view->popupForms().size(), 1, 15000);
    BrowserForm *form = m_view->popupForms().first();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QString("学员详情"), 15000);
    for (const char *name : {"btnMin", "btnMax", "btnClose"}) {
        auto *button = form->findChild<QPushButton *>(name);
        QTRY_VERIFY2([&] {
            const QImage shot = button->grab().toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    colours.insert(shot.pixel(x, y));
            // A picture, not a plain square in the button colour.
            return colours.size() > 3 && shot.pixelColor(shot.width() / 2, shot.height() / 2)
                                             != QApplication::palette().button().color();
        }(), name);
    }
    WindowManager::screenshot(QStringLiteral("browser_popup_window"));
    form->close();
}

// Keys typed on the keyboard into a page's text box reach the page, also
// when the form holding the page takes the keyboard focus as soon as the
// page reports it has it (as the program's module pages and its student
// page do): the page keeps the keyboard, as a window of its own would.
void TestBrowserLook::typedKeysReachThePage()
{
    bool taken = false;
    const QMetaObject::Connection holder = connect(m_view, &WebView::webviewFocused, &m_window, [&] {
        QTimer::singleShot(0, &m_window, [&] {
            m_window.setFocus(Qt::OtherFocusReason);
            taken = true;
        });
    });
    QWebEnginePage *page = m_view->view()->browser();
    m_view->loadUrl(TestEngine::url("/frontend/oa_web/note.html"));
    QTRY_VERIFY_WITH_TIMEOUT(
        runScript(page, "document.readyState == 'complete' && !!document.getElementById('note')").toBool(), 30000);
    m_window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
    QWidget *target = m_view->view()->focusProxy();
    QVERIFY(target);
    // the box's middle in the view, at the page's zoom
    const QStringList middle =
        runScript(page, "var r = document.getElementById('note').getBoundingClientRect();"
                        "[(r.left + r.width / 2) * devicePixelRatio, (r.top + r.height / 2) * devicePixelRatio].join(' ')")
            .toString()
            .split(QLatin1Char(' '));
    QCOMPARE(middle.size(), 2);
    const QPoint onBox = target->mapToGlobal(QPoint(int(middle.at(0).toDouble()), int(middle.at(1).toDouble())));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(onBox.x()),
                                QString::number(onBox.y()), QStringLiteral("click"), QStringLiteral("1")}),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(taken, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(runScript(page, "document.activeElement.id == 'note' && document.hasFocus()").toBool(),
                             15000);
    QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), 15000);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                QStringLiteral("second week checked")}),
             0);
    QTRY_COMPARE_WITH_TIMEOUT(runScript(page, "document.getElementById('note').value").toString(),
                              QStringLiteral("second week checked"), 15000);
    disconnect(holder);
}

KIV_TEST_APP_MAIN(TestBrowserLook)
#include "tst_browserlook.moc"
