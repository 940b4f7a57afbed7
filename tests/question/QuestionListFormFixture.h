#pragma once

// What the list form's tests share: a form whose first waiting list has
// arrived, and the ids a list shows.

#include "QuestionItemListForm.h"
#include "QuestionListForm.h"

#include <QList>
#include <QTest>
#include <memory>

// A list form whose first waiting list has arrived.
inline std::unique_ptr<QuestionListForm> startedForm()
{
    auto form = std::make_unique<QuestionListForm>();
    form->resize(330, 700);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000); }();
    return form;
}

inline QList<int> ids(const QuestionItemListForm &view)
{
    QList<int> out;
    for (const QuestionItem &q : view.questionList())
        out << q.id;
    return out;
}
