#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>

class QFocusFrame;
class QKeyEvent;
class QAbstractItemView;
class QWidget;

// Keeps row widgets only for the rows of a one-column table view (or a list
// view) that lie in or near the view. Every row keeps its model item; a row scrolled into reach
// gets a widget from the builder, and while more than the live limit hold one,
// the rows farthest out of view give theirs up. A long list thus costs about
// what the rows in view cost, however many rows it has.
//
// The owner keeps what a row shows outside the widget (the widget may be gone
// and made again at any time) and calls fit() after changing rows; scrolling
// and resizing the view fit by themselves.
//
// The keyboard and screen readers reach into the rows: the view is one Tab
// stop, the arrow keys move between its rows (scrolling them into reach),
// Tab and Shift+Tab move between the controls of the current row and out of
// the list again, Enter presses a focused button as Space does. In the
// accessibility tree every row is a cell named by its Qt::AccessibleTextRole
// with its widget's controls under it (WindowedRowsAccessible).
class WindowedRows : public QObject
{
    Q_OBJECT

public:
    // A new widget for the row, or null for a row that shows none.
    using Builder = std::function<QWidget *(int row)>;
    // True for a widget that must not be given up now (it plays, it waits
    // for an answer...).
    using Keeper = std::function<bool(QWidget *widget)>;

    // Pauses fitting for its lifetime (while rows and the owner's records are
    // out of step) and fits once at its end.
    class Batch
    {
    public:
        explicit Batch(WindowedRows *rows);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        WindowedRows *m_rows;
    };

    // A QTableView (rows placed by its vertical header) or a QListView.
    WindowedRows(QAbstractItemView *view, int liveLimit, QObject *parent = nullptr);

    // Whether the view hides the row (a table's or a list's; false for others).
    static bool rowHidden(const QAbstractItemView *view, int row);

    void setBuilder(const Builder &builder) { m_builder = builder; }
    void setKeeper(const Keeper &keeper) { m_keeper = keeper; }
    // Rows this many pixels above and below the view count as near; never
    // less than the view's own height.
    void setMargin(int pixels) { m_margin = pixels; }
    // With true, a fit of a view on show gives widgets at once only to the
    // rows in view, and to the rows near it once the view has painted (the
    // first list shows without waiting for rows nobody sees yet). Off by
    // default.
    void setNearRowsAfterPaint(bool later) { m_nearLater = later; }

    int liveLimit() const { return m_liveLimit; }
    int liveCount() const { return m_live.size(); }
    QList<QWidget *> widgets() const { return m_live.keys(); }
    // The row's widget, null without one.
    QWidget *widget(int row) const;
    // The row that holds the widget, -1 when it holds none.
    int rowOf(QWidget *widget) const;

    // Sets the widget as the row's (the row's height is the owner's).
    void place(int row, QWidget *widget);
    // Takes the widget from its row; the view deletes it once back in the
    // event loop (it may be the one whose signal brought us here).
    void release(QWidget *widget);

    // Makes the row current, scrolls it into view and gives the keyboard to
    // its first control (to the view when it has none).
    void focusRow(int row);
    // The controls of the row's widget the keyboard reaches, in the order
    // they show (top to bottom, left to right).
    QList<QWidget *> controls(int row);

    // First and last row in the view, or in and near it; (-1, -1) without rows.
    QPair<int, int> visibleRows() const;
    QPair<int, int> nearRows() const;

public slots:
    // Gives rows in and near the view their widgets, and takes them from the
    // rows farthest out of view while more than the live limit hold one.
    void fit();

signals:
    // After every fit that ran.
    void fitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPair<int, int> rowsBetween(int top, int bottom) const;
    // Where the view's contents start above the viewport's top, in pixels.
    int contentOffset() const;
    void build(int first, int last);
    void fitNear();
    void forgetRows(int first, int last);
    void takeControls(QWidget *widget);
    bool viewKey(QKeyEvent *key);
    bool controlKey(QWidget *control, QKeyEvent *key);
    int rowHolding(QWidget *descendant) const;
    // Makes the row the view's current one without touching the selection.
    void makeCurrent(int row);
    // While the view has the keyboard, a frame marks the current row's widget.
    void markCurrent();
    void leaveForward();

    QAbstractItemView *m_view;
    // The view's viewport as it was when the filter went on: compared with,
    // never called (the view may be half destroyed when its events come).
    QWidget *m_viewport;
    bool m_passingTab = false;
    QPointer<QFocusFrame> m_mark;
    int m_liveLimit;
    int m_margin = 0;
    int m_paused = 0;
    bool m_fitting = false;
    bool m_nearLater = false;
    // Rows near the view wait for the view's next paint.
    bool m_nearPending = false;
    bool m_nearPosted = false;
    bool m_nearNow = false;
    // Rows came or went since the view was last laid out here.
    bool m_rowsChanged = false;
    Builder m_builder;
    Keeper m_keeper;
    // The rows that hold a widget now.
    QHash<QWidget *, QPersistentModelIndex> m_live;
};
