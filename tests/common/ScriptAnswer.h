#pragma once

// The answer of a script run in a page, waited for on the event loop. The
// page may answer after the wait has given up (a slow build, a page that is
// loading): its late answer goes to a place of its own, never to the frame
// of the call that has already returned.

#include <QSharedPointer>
#include <QString>
#include <QTest>
#include <QVariant>

template <typename Page>
QVariant scriptAnswer(Page *page, const QString &script, int timeoutMs, bool *answered = nullptr)
{
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    const auto answer = QSharedPointer<Answer>::create();
    page->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    const bool done = QTest::qWaitFor([&] { return answer->done; }, timeoutMs);
    if (answered)
        *answered = done;
    return answer->value;
}
