#include "WindowedRows.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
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

// A window with a line edit before and after a table of n rows; every row
// but each tenth holds a label and the buttons "甲 <row>" and "乙 <row>".
struct Form
{
    explicit Form(int rows)
    {
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        view = new QTableView(&window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(view);
        layout->addWidget(after);
        view->setModel(&model);
        view->horizontalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(kRowHeight);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setFocusPolicy(Qt::NoFocus);
        for (int row = 0; row < rows; ++row) {
            auto *item = new QStandardItem;
            item->setData(QStringLiteral("行 %1").arg(row), Qt::AccessibleTextRole);
            item->setData(QStringLiteral("第 %1 行").arg(row), Qt::AccessibleDescriptionRole);
            model.appendRow(item);
        }
        rows_ = new WindowedRows(view, kLimit, view);
        rows_->setBuilder([this](int row) -> QWidget * {
            auto *widget = new QWidget;
            auto *line = new QHBoxLayout(widget);
            line->addWidget(new QLabel(QStringLiteral("内容 %1").arg(row), widget));
            if (row % 10 != 0) {
                for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙")}) {
                    auto *button = new QPushButton(QStringLiteral("%1 %2").arg(name).arg(row), widget);
                    QObject::connect(button, &QPushButton::clicked, widget,
                                     [this, button] { pressed.append(button->text()); });
                    line->addWidget(button);
                }
            }
            return widget;
        });
        window.resize(400, 400);
        window.show();
        window.activateWindow();
        rows_->fit();
    }

    QString focused() const
    {
        auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
        return button ? button->text() : QString();
    }

    QWidget window;
    QStandardItemModel model;
    QLineEdit *before;
    QTableView *view;
    QLineEdit *after;
    WindowedRows *rows_;
    QStringList pressed;
};

// The accessible under root (root included) with that role and name.
QAccessibleInterface *findAccessible(QAccessibleInterface *root, QAccessible::Role role, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface *found = findAccessible(root->child(i), role, name))
            return found;
    }
    return nullptr;
}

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

    // With near rows after the paint: the rows in view get their widgets at
    // once, the rows only near the view once the view has painted.
    void nearRowsComeAfterTheViewPainted()
    {
        Table table(1000);
        table.window->setMargin(6 * kRowHeight);
        table.window->setNearRowsAfterPaint(true);
        QTRY_VERIFY(table.view.viewport()->height() > 0);
        QScrollBar *bar = table.view.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(300 * kRowHeight);
        const QPair<int, int> visible = table.window->visibleRows();
        const QPair<int, int> near = table.window->nearRows();
        QCOMPARE(visible.first, 300);
        QVERIFY(near.second > visible.second);
        for (int row = visible.first; row <= visible.second; ++row)
            QCOMPARE(table.label(row), QStringLiteral("row %1").arg(row));
        QVERIFY(!table.window->widget(visible.second + 1));
        QVERIFY(!table.window->widget(near.first));
        QTRY_COMPARE(table.label(near.second), QStringLiteral("row %1").arg(near.second));
        QCOMPARE(table.label(near.first), QStringLiteral("row %1").arg(near.first));
        QVERIFY(table.window->liveCount() <= kLimit);

        // A row the keyboard goes to has its widget at once, wherever it is.
        table.window->focusRow(800);
        QCOMPARE(table.label(800), QStringLiteral("row 800"));
        QCOMPARE(table.view.currentIndex().row(), 800);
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

    // The view hides its children while it is destroyed; what comes to the
    // rows then must not call into the half-destroyed view (a sanitizer
    // build reports such a call).
    void viewDestroyedWhileShown()
    {
        auto *view = new QTableView;
        QStandardItemModel model(30, 1);
        view->setModel(&model);
        auto *rows = new WindowedRows(view, kLimit, view);
        rows->setBuilder([](int row) -> QWidget * { return new QLabel(QString::number(row)); });
        view->resize(300, 300);
        view->show();
        rows->fit();
        QVERIFY(rows->widget(0));
        QPointer<WindowedRows> watching = rows;
        delete view;
        QVERIFY(!watching);
    }

    void keyboardReachesTheControlsOfRows()
    {
        Form form(2000);
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.before->setFocus();
        QTRY_VERIFY(form.before->hasFocus());

        // Tab: the list (its first row on show current), then the controls
        // of the current row in the order they show, then out of the list.
        QTest::keyClick(form.before, Qt::Key_Tab);
        QVERIFY(form.view->hasFocus());
        QCOMPARE(form.view->currentIndex().row(), 0);
        // Row 0 has no control: Tab goes on past the list.
        QTest::keyClick(form.view, Qt::Key_Tab);
        QVERIFY(form.after->hasFocus());
        QTest::keyClick(form.after, Qt::Key_Backtab);
        QVERIFY(form.view->hasFocus());
        QTest::keyClick(form.view, Qt::Key_Down);
        QCOMPARE(form.view->currentIndex().row(), 1);
        // A frame marks the current row while the list has the keyboard.
        auto *mark = form.view->viewport()->findChild<QFocusFrame *>();
        QVERIFY(mark);
        QCOMPARE(mark->widget(), form.rows_->widget(1));
        QVERIFY(mark->isVisible());
        QTest::keyClick(form.view, Qt::Key_Tab);
        QCOMPARE(form.focused(), QStringLiteral("甲 1"));
        QVERIFY(!mark->widget());
        QVERIFY(!mark->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(form.focused(), QStringLiteral("乙 1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(form.after->hasFocus());
        QTest::keyClick(form.after, Qt::Key_Backtab);
        QTest::keyClick(form.view, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(form.focused(), QStringLiteral("乙 1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(form.focused(), QStringLiteral("甲 1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(form.view->hasFocus());

        // Enter and Space press the focused control.
        QTest::keyClick(form.view, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(form.pressed, QStringList{QStringLiteral("甲 1")});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE(form.pressed.size(), 2);
        QCOMPARE(form.pressed.last(), QStringLiteral("乙 1"));

        // The arrows move between rows from a control too; rows far down
        // get their widgets as the keyboard brings them into view.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(form.view->hasFocus());
        QCOMPARE(form.view->currentIndex().row(), 2);
        QTest::keyClick(form.view, Qt::Key_End);
        QCOMPARE(form.view->currentIndex().row(), 1999);
        QTest::keyClick(form.view, Qt::Key_Tab);
        QCOMPARE(form.focused(), QStringLiteral("甲 1999"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(form.view, Qt::Key_Tab);
        QCOMPARE(form.focused(), QStringLiteral("甲 1998"));
        QVERIFY(form.rows_->liveCount() <= kLimit);

        form.rows_->focusRow(7);
        QCOMPARE(form.focused(), QStringLiteral("甲 7"));
        QCOMPARE(form.view->currentIndex().row(), 7);
        // The rows' controls stay out of the window's Tab chain.
        form.before->setFocus();
        QTest::keyClick(form.before, Qt::Key_Tab);
        QVERIFY(form.view->hasFocus());

        // The marked row goes: the mark lets go of its widget (the view
        // deletes it) and marks the row that is current then.
        QPointer<QWidget> marked = form.rows_->widget(7);
        QCOMPARE(mark->widget(), marked.data());
        form.model.removeRow(7);
        QTRY_VERIFY(!marked);
        QVERIFY(mark->widget() != nullptr);
        QCOMPARE(mark->widget(), form.rows_->widget(form.view->currentIndex().row()));
        form.model.clear();
        QVERIFY(!mark->widget());
    }

    // An interface Qt made for the view before the rows came is replaced;
    // the cell of the current row is focused while the list has the keyboard.
    void viewShownThroughRowsOnly()
    {
        {
            QTableView plain;
            QStandardItemModel model(3, 1);
            plain.setModel(&model);
            QAccessibleInterface *made = QAccessible::queryAccessibleInterface(&plain);
            QVERIFY(made);
            WindowedRows rows(&plain, kLimit);
            QAccessibleInterface *now = QAccessible::queryAccessibleInterface(&plain);
            QVERIFY(now);
            QCOMPARE(now->childCount(), 3);
            QCOMPARE(now->child(1)->role(), QAccessible::Cell);
        }

        Form form(200);
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.before->setFocus();
        QTest::keyClick(form.before, Qt::Key_Tab);
        QTest::keyClick(form.view, Qt::Key_End);
        QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(form.view)->child(199);
        QVERIFY(cell->state().focused);
        QVERIFY(!QAccessible::queryAccessibleInterface(form.view)->child(0)->state().focused);
        QTest::keyClick(form.view, Qt::Key_Tab);
        QCOMPARE(form.focused(), QStringLiteral("甲 199"));
        QVERIFY(!cell->state().focused);
    }

    void accessibleTreeHoldsTheControlsOfRows()
    {
        Form form(500);
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(form.view);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->childCount(), 500);

        QAccessibleInterface *cell = table->child(3);
        QVERIFY(cell);
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("行 3"));
        QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("第 3 行"));
        QCOMPARE(table->indexOfChild(cell), 3);
        QCOMPARE(cell->parent(), table);
        QVERIFY(!cell->state().invisible);
        QVERIFY(cell->rect().intersects(QRect(form.view->mapToGlobal(QPoint(0, 0)), form.view->size())));
        QCOMPARE(table->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        QCOMPARE(cell->childCount(), 1);
        QCOMPARE(cell->child(0)->object(), form.rows_->widget(3));

        // A row's controls are found by role and name, and pressed.
        QAccessibleInterface *button = findAccessible(table, QAccessible::Button, QStringLiteral("乙 3"));
        QVERIFY(button);
        QVERIFY(button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(form.pressed, QStringList{QStringLiteral("乙 3")});
        QVERIFY(findAccessible(cell, QAccessible::StaticText, QStringLiteral("内容 3")));

        // A far row is a cell without children until it comes into reach.
        QAccessibleInterface *far = table->child(401);
        QCOMPARE(far->text(QAccessible::Name), QStringLiteral("行 401"));
        QVERIFY(far->state().invisible);
        QCOMPARE(far->childCount(), 0);
        form.rows_->focusRow(401);
        QVERIFY(!far->state().invisible);
        QCOMPARE(far->childCount(), 1);
        QCOMPARE(far->child(0)->object(), form.rows_->widget(401));
        QVERIFY(findAccessible(far, QAccessible::Button, QStringLiteral("甲 401")));

        // Cells follow their rows; the cells of rows that went are gone.
        const QAccessible::Id farId = QAccessible::uniqueId(far);
        const QAccessible::Id gone = QAccessible::uniqueId(table->child(1));
        form.model.removeRows(0, 2);
        QCOMPARE(table->childCount(), 498);
        QCOMPARE(table->child(399), far);
        QCOMPARE(table->indexOfChild(far), 399);
        QCOMPARE(QAccessible::uniqueId(table->child(399)), farId);
        QCOMPARE(table->child(1)->text(QAccessible::Name), QStringLiteral("行 3"));
        QVERIFY(!QAccessible::accessibleInterface(gone));

        // The id of a cell that went is not handed to what is made next (a
        // screen reader keeps what it learnt under an id): the last cell
        // made goes with its row, and neither the next cell nor a label
        // made then takes its id.
        const QAccessible::Id last = QAccessible::uniqueId(table->child(450));
        form.model.removeRow(450);
        QAccessibleInterface *next = table->child(460);
        QVERIFY(next);
        QVERIFY(QAccessible::uniqueId(next) != last);
        QLabel label(QStringLiteral("新"));
        QVERIFY(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&label)) != last);
    }
};

QTEST_MAIN(TstWindowedRows)
#include "tst_windowedrows.moc"
