#pragma once

// The two sides of the waiting-list benchmark (bench_questionlist): the
// question column as the desk makes it, handed the replies as the network
// layer hands them, and the plain QListView it is measured against; and
// the waits between them (pictures in view, the machine quiet again).

#include "BenchChild.h"
#include "BenchFigures.h"
#include "BenchListPaint.h"
#include "FileCache.h"
#include "NetBaseHelper.h"
#include "NetQuestionHelper.h"
#include "PictureLoader.h"
#include "QuestionItemListForm.h"
#include "QuestionListForm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include <cstdio>

namespace benchlist {

inline const QSize kWindow(480, 900);

// The reply as the network layer hands it to the column.
inline void deliver(QuestionListForm &column, const QByteArray &body)
{
    QJsonValue data;
    QString error;
    const int result = NetBaseHelper::parseReply(body, data, error);
    column.onLoadNeedReplyListFinished(result == 0, data, error);
}

// A column made as the desk makes it, with its timers running: its own first
// poll goes out at once, the list poll every 40 s and the message poll every
// 10 s, as in the real program. Left out, and only this: the demo school's
// answers to its list polls are not applied (the column is disconnected from
// them), because they would replace the reply made here with the school's
// own list (which has no waiting question); the polls are still sent and
// their replies read on the GUI thread.
//
// The window stands for the desk's form: in the program the column is that
// form's, named by it and under its style sheet (one rule, for its
// splitter), on top of the application's. Named so, the column paints no
// ground of its own (one standing alone under its own name does: a white
// ground and a line on its right that the desk's never shows).
// BENCH_COLUMN_ALONE=1 makes it as it stands alone: its own name, no sheet
// above it.
struct Column
{
    QWidget window;
    QuestionListForm *form;
    explicit Column()
    {
        const bool alone = qEnvironmentVariableIsSet("BENCH_COLUMN_ALONE");
        if (!alone) {
            window.setObjectName(QStringLiteral("MainQuestionForm"));
            window.setStyleSheet(QStringLiteral("QSplitter::handle {\n  background-color: transparent;\n}"));
        }
        window.resize(kWindow);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        form = new QuestionListForm(&window);
        if (!alone)
            form->setObjectName(QStringLiteral("widgetQuestionList"));
        QObject::disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::loadNeedReplyListFinished, form,
                            &QuestionListForm::onLoadNeedReplyListFinished);
        layout->addWidget(form);
        window.show();
    }
    QListView *table() const { return form->needReplyList()->listView(); }
    QuestionItemListForm *list() const { return form->needReplyList(); }
};

inline QPair<int, int> rowsInView(QAbstractItemView *table)
{
    const int first = table->indexAt(QPoint(0, 0)).row();
    int last = table->indexAt(QPoint(0, table->viewport()->height() - 1)).row();
    if (last < 0)
        last = table->model()->rowCount() - 1;
    return qMakePair(first, last);
}

// Waits until every row in view shows its picture; false after the limit.
inline bool waitForPicturesInView(Column &column, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < limitMs) {
        const QPair<int, int> rows = rowsInView(column.table());
        bool all = rows.first >= 0;
        for (int row = rows.first; all && row <= rows.second; ++row) {
            all = column.list()->hasPicture(row);
        }
        if (all)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

// Every row scrolled into view once, waiting for its pictures.
inline bool scrollThrough(Column &column)
{
    QListView *table = column.table();
    const int rows = table->model()->rowCount();
    int row = 0;
    while (row < rows) {
        table->scrollTo(table->model()->index(row, 0), QAbstractItemView::PositionAtTop);
        settle(column.window);
        if (!waitForPicturesInView(column, 60000))
            return false;
        const QPair<int, int> seen = rowsInView(table);
        row = qMax(row + 1, seen.second + 1);
    }
    return true;
}

// The reference for the first list: a window like the column's with a plain
// QListView in it, made and shown, the reply parsed by QJsonDocument and a
// row per question (its student's name) put in the view, painted: from the
// same point (nothing made yet) to the same end (the window painted).
// Negative when the view did not get a row per question.
inline double plainListView(const QByteArray &body, int n, double *cpuMs = nullptr)
{
    // (the warm-up's, with no cpuMs, is not counted)
    if (cpuMs)
        callgrindSpanStart();
    const double cpuFrom = bench::threadCpuMs();
    QElapsedTimer t;
    t.start();
    QWidget window;
    window.resize(kWindow);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QListView(&window);
    layout->addWidget(view);
    window.show();
    QStringList rows;
    firstList(window, [&] {
        const QJsonObject data = QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject();
        rows.reserve(n);
        for (const char *key : {"replyQuestionList", "continueAskQuestionList"}) {
            for (const QJsonValue &q : data.value(QLatin1String(key)).toArray())
                rows.append(q.toObject().value(QStringLiteral("nick_name")).toString());
        }
        auto *model = new QStringListModel(rows, view);
        view->setModel(model);
    });
    const double ms = bench::msSince(t);
    if (cpuMs) {
        *cpuMs = bench::threadCpuMs() - cpuFrom;
        callgrindSpanEnd("reference");
    }
    if (rows.size() != n || view->model()->rowCount() != n) {
        std::printf(">   the reference shows %d rows, not %d\n", view->model()->rowCount(), n);
        return -1;
    }
    return ms;
}

// Lets what a side left behind finish before the next side's clock starts:
// the pictures being fetched and read, the replies on their way and what
// was deleted later, so that neither side's span carries the other's work.
inline void quiet(int ms = 300)
{
    benchWaitFor([] { return PictureLoader::instance()->pendingCount() == 0; }, 30000);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void removeCachedFiles(const QString &pictureUrl, int n)
{
    FileCache *cache = FileCache::instance();
    for (int i = 0; i < n; ++i) {
        const QString path = cache->filePath(pictureUrl.arg(i));
        QFile::remove(path);
        QDir dir = QFileInfo(path).dir();
        for (int up = 0; up < 3 && dir.rmdir(dir.absolutePath()); ++up)
            dir.cdUp();
    }
}

} // namespace benchlist
