#pragma once

#include <QAccessibleWidget>

// How a screen reader sees the widget that holds a browser view
// (EngineView::create's parent): as any widget, but while it is hidden
// (a module page put aside in its stack) without its view. The engine says
// of every page's document that it is on show and has the focus, whatever
// the widgets around it do; a page put aside would be announced over the
// one on show. Its document comes back with the page.
class EngineHolderAccessible : public QAccessibleWidget
{
public:
    explicit EngineHolderAccessible(QWidget *holder);

    // Has the holder shown through this interface from now on (an interface
    // Qt made for it before is dropped).
    static void attach(QWidget *holder);
    // Tells screen readers that the holder's view came or went with it.
    static void viewShown(QWidget *view, bool shown);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    bool onShow() const;
};
