#pragma once

// Shared set-up of the chat's tests: a database of the test's own, and
// questions and messages of the local store only (the school has none of
// them).

#include "QuestionDeskTest.h"

inline int Q(int n) { return 9000 + n; }
inline int M(int n) { return 900000 + n; }

class QuestionChatFixture : public QObject
{
    Q_OBJECT

public:
    QuestionChatFixture(DemoServer *server, Login *) : m_server(server) { m_ownDatabase = useOwnDatabase(); }

private slots:
    void initTestCase() { QVERIFY(m_ownDatabase); }

protected:
    DemoServer *m_server;
    bool m_ownDatabase = false;
};
