#pragma once

// The question desk in the main window, signed in to the demo school, on a
// desktop with a window manager and no compositor: question 5004 (in hand,
// with every kind of chat message and a matched answer) on show, and the
// window made a given size. The desk's look tests build on it.

#include "QuestionDeskTest.h"
#include "PulseAudioFixture.h"
#include "WindowManager.h"

#include "AVPlayer.h"
#include "MainNaviForm.h"
#include "MainQuestionForm.h"
#include "MainWindow.h"
#include "QuestionChatForm.h"
#include "QuestionDetailForm.h"
#include "QuestionDialog.h"
#include "QuestionListForm.h"
#include "QuestionRecordForm.h"
#include "SimpleHandler.h"

#include <QScrollArea>
#include <QStandardItemModel>

inline const int kQuestionPage = 40001;

inline QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

class DeskLookFixture : public QObject
{
    Q_OBJECT

public:
    DeskLookFixture(DemoServer *server, Login *login) : m_server(server), m_login(login)
    {
        m_ownDatabase = useOwnDatabase();
        m_pulseStarted = m_pulse.start();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_pulseStarted, qPrintable(m_pulse.errorString()));
        QVERIFY(m_ownDatabase);
        QVERIFY(WindowManager::waitUntilRunning());
        QVERIFY(!QX11Info::isCompositingManagerRunning());
        QApplication::setQuitOnLastWindowClosed(false);
        // takes are played back by the build's player host
        AVPlayer::setHostProgram(QStringLiteral(KIV_APP_DIR "/kivavp"));
        Application::instance()->handler()->setSessionCookies();
        m_window = new MainWindow(m_login);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_window->findChild<MainNaviForm *>()->selectMenu(kQuestionPage);
        QTRY_VERIFY(page());
        QuestionListForm *list = page()->listForm();
        QTRY_VERIFY(!list->isRefreshing());
        // 5004: in hand, with every kind of chat message and a matched answer.
        list->setCurrentIndex(5004);
        QTRY_COMPARE(detail()->question().id, 5004);
        QTRY_VERIFY(detail()->chat()->model()->rowCount() > 0);
    }

    void cleanupTestCase()
    {
        delete m_window;
    }

    // A take left by a failed check is dropped, so the next test starts idle.
    void cleanup()
    {
        QuestionRecordForm *bar = detail()->audioRecorder();
        if (bar->state() == RecorderFormBase::StateIdle)
            return;
        const QString take = bar->filePath();
        bar->stopAndReset();
        page()->onRecordFinished();
        QFile::remove(take);
    }

protected:
    template <typename T>
    T *child(const char *name) const { return m_window->findChild<T *>(QLatin1String(name)); }
    QuestionDetailForm *detail() const { return page()->detailForm(); }
    MainQuestionForm *page() const
    {
        auto *desk = qobject_cast<QuestionDialog *>(m_window->page(kQuestionPage));
        return desk ? desk->mainForm() : nullptr;
    }

    QScrollArea *detailArea() const
    {
        for (QWidget *w = detail()->parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w))
                return area;
        }
        return nullptr;
    }

    void setWindowSize(const QSize &size)
    {
        if (m_window->isMaximized())
            m_window->showNormal();
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size.expandedTo(m_window->minimumSize()));
        QTest::qWait(100); // layouts settle after the window manager's configure
        QCoreApplication::processEvents();
    }

    DemoServer *m_server;
    Login *m_login;
    PulseAudioFixture m_pulse;
    bool m_pulseStarted = false;
    bool m_ownDatabase = false;
    MainWindow *m_window = nullptr;
};
