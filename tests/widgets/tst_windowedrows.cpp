#include "WindowedRows.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

const int kRowHeight = 50;
const int kLimit = 40;

// A table of n rows whose row widgets are labels saying their row.
struct Table
{
    explicit Table(int rows)
    {
        view.setModel(&model);
        view.horizontalHeader()->hide();
        view.horizontalHeader()->setStretchLastSection(true);
        view.verticalHeader()->hide();
        view.verticalHeader()->setDefaultSectionSize(kRowHeight);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        addRows(0, rows);
        window = new WindowedRows(&view, kLimit, &view);
        window->setBuilder([this](int row) -> QWidget * {
            ++built;
            auto *label = new QLabel(model.item(row)->data(Qt::UserRole).toString());
            return label;
        });
        view.resize(300, 600);
        view.show();
        window->fit();
    }

    void addRows(int at, int n)
    {
        QList<QStandardItem *> items;
        for (int i = 0; i < n; ++i) {
            auto *item = new QStandardItem;
            item->setData(QStringLiteral("row %1").arg(next++), Qt::UserRole);
            items.append(item);
        }
        model.invisibleRootItem()->insertRows(at, items);
    }

    QString label(int row) const
    {
        auto *l = qobject_cast<QLabel *>(window->widget(row));
        return l ? l->text() : QString();
    }

    QStandardItemModel model;
    QTableView view;
    WindowedRows *window;
    int built = 0;
    int next = 0;
};

} // namespace

class TstWindowedRows : public QObject
{
    Q_OBJECT

private slots:
    void onlyRowsInAndNearViewHoldWidgets()
    {
        Table table(10000);
        QTRY_VERIFY(table.view.viewport()->height() > 0);
        const QPair<int, int> visible = table.window->visibleRows();
        QCOMPARE(visible.first, 0);
        QVERIFY(visible.second >= 10);
        for (int row = visible.first; row <= visible.second; ++row)
            QCOMPARE(table.label(row), QStringLiteral("row %1").arg(row));
        QVERIFY(table.window->liveCount() <= kLimit);
        QVERIFY(!table.window->widget(500));

        // Far down: the rows there get widgets, the top rows give theirs up.
        QScrollBar *bar = table.view.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const QPair<int, int> bottom = table.window->visibleRows();
        QCOMPARE(bottom.second, 9999);
        for (int row = bottom.first; row <= bottom.second; ++row)
            QCOMPARE(table.label(row), QStringLiteral("row %1").arg(row));
        QVERIFY(table.window->liveCount() <= kLimit);
        QVERIFY(!table.window->widget(0));
        // What a round trip costs is the rows in view, not the rows in the list.
        QVERIFY(table.built < 4 * kLimit);
    }

    void marginReachesBeyondTheView()
    {
        Table table(100);
        table.window->setMargin(10 * kRowHeight);
        table.window->fit();
        const QPair<int, int> near = table.window->nearRows();
        QVERIFY(near.second >= table.window->visibleRows().second + 10);
        QVERIFY(table.window->widget(near.second));
    }

    void keptWidgetsStayFarOutOfView()
    {
        Table table(2000);
        QPointer<QWidget> first = table.window->widget(0);
        QVERIFY(first);
        table.window->setKeeper([&](QWidget *w) { return w == first; });
        table.view.verticalScrollBar()->setValue(table.view.verticalScrollBar()->maximum());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);
        QCOMPARE(table.window->rowOf(first), 0);
        QVERIFY(!table.window->widget(1));
    }

    void rowsThatGoTakeTheirWidgets()
    {
        Table table(300);
        QPointer<QWidget> second = table.window->widget(1);
        QPointer<QWidget> fifth = table.window->widget(4);
        QVERIFY(second && fifth);
        const int live = table.window->liveCount();
        table.model.removeRows(1, 2);
        QCOMPARE(table.window->rowOf(second), -1);
        QCOMPARE(table.window->rowOf(fifth), 2);
        QVERIFY(table.window->liveCount() < live);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);
        // Rows that come shift the rows below with their widgets.
        table.addRows(0, 5);
        QCOMPARE(table.window->rowOf(fifth), 7);
        table.window->fit();
        QVERIFY(table.window->widget(0));
        table.model.clear();
        QCOMPARE(table.window->liveCount(), 0);
    }

    void batchFitsOnceAtItsEnd()
    {
        Table table(0);
        QSignalSpy fitted(table.window, &WindowedRows::fitted);
        {
            WindowedRows::Batch batch(table.window);
            table.addRows(0, 100);
            table.window->fit();
            QCOMPARE(table.built, 0);
        }
        QCOMPARE(fitted.size(), 1);
        QVERIFY(table.built > 0);
        QVERIFY(table.window->widget(0));
    }

    void releasedWidgetGoesOnceBackInTheLoop()
    {
        Table table(50);
        QPointer<QWidget> row = table.window->widget(3);
        table.window->release(row);
        QVERIFY(row);
        QVERIFY(row->isHidden());
        QCOMPARE(table.window->rowOf(row), -1);
        QVERIFY(!table.view.indexWidget(table.model.index(3, 0)));
        QTRY_VERIFY(!row);
        // The row gets a new one on the next fit.
        table.window->fit();
        QCOMPARE(table.label(3), QStringLiteral("row 3"));
    }
};

QTEST_MAIN(TstWindowedRows)
#include "tst_windowedrows.moc"
