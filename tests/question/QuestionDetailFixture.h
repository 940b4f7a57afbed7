#pragma once

// Shared set-up of the question detail form's tests: the form shown against
// the demo school, with a database of its own and the chat of question 5004
// in the store, and demo questions selected as the desk's list would.

#include "QuestionDeskTest.h"

#include "QuestionDetailForm.h"

#include <QDateTime>
#include <QElapsedTimer>

class QuestionDetailFixture : public QObject
{
    Q_OBJECT

public:
    QuestionDetailFixture(DemoServer *server, Login *) : m_server(server) { m_ownDatabase = useOwnDatabase(); }

protected:
    template <typename T>
    T *child(const char *name) const { return m_form->findChild<T *>(QLatin1String(name)); }

    // Selects a demo question and waits for its details and chat.
    bool select(int id, int status)
    {
        QuestionItem q = questionRecord(id, status);
        q.modify_time = QString::number(QDateTime::currentMSecsSinceEpoch());
        m_form->setQuestion(q);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && m_form->question().modify_time == q.modify_time)
            QTest::qWait(20);
        return m_form->question().id == id && m_form->question().modify_time != q.modify_time;
    }

    int requestsTo(const char *path) const { return m_server->requests(QLatin1String(path)).size(); }

    DemoServer *m_server;
    bool m_ownDatabase = false;
    QuestionDetailForm *m_form = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_ownDatabase);
        QVERIFY(fetchChat(5004));
        m_form = new QuestionDetailForm;
        connect(m_form, &QuestionDetailForm::askChangeQuestion, this, [](bool &ok) { ok = true; });
        m_form->resize(1100, 700);
        m_form->show();
    }
    void cleanupTestCase() { delete m_form; }
};
