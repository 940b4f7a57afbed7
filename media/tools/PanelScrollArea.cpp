#include "PanelScrollArea.h"

#include <QDialog>
#include <QGuiApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

PanelScrollArea::PanelScrollArea(QDialog *panel, QWidget *editor) : QScrollArea(editor->parentWidget()), m_panel(panel)
{
    setObjectName(QStringLiteral("scrollEditor"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    // the panel's own colour shows around the editor, as without the area
    setStyleSheet(QStringLiteral("#scrollEditor, #scrollEditorViewport { background: transparent; }"));
    viewport()->setObjectName(QStringLiteral("scrollEditorViewport"));
    viewport()->setAutoFillBackground(false);
    setSizePolicy(editor->sizePolicy());
    if (QLayout *layout = editor->parentWidget() ? editor->parentWidget()->layout() : nullptr)
        delete layout->replaceWidget(editor, this);
    setWidget(editor);
    editor->setAutoFillBackground(false);
    panel->installEventFilter(this);
}

QSize PanelScrollArea::sizeHint() const
{
    const int f = 2 * frameWidth();
    return widget() ? widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(f, f)
                    : QScrollArea::sizeHint();
}

QSize PanelScrollArea::minimumSizeHint() const
{
    // room for the scroll bars and a little of what they scroll
    const int bar = qMax(horizontalScrollBar()->sizeHint().height(), verticalScrollBar()->sizeHint().width());
    return QSize(4 * bar, 4 * bar);
}

void PanelScrollArea::fitPanel()
{
    QDialog *panel = m_panel;
    if (!panel)
        return;
    QScreen *screen = panel->windowHandle() ? panel->windowHandle()->screen() : nullptr;
    if (!screen && panel->parentWidget())
        screen = panel->parentWidget()->window()->windowHandle()
                     ? panel->parentWidget()->window()->windowHandle()->screen()
                     : nullptr;
    const QRect free = (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
    // what a window manager's frame adds (none for a frameless panel)
    const QSize frame = panel->frameGeometry().size() - panel->size();
    const QSize whole = panel->sizeHint().expandedTo(panel->minimumSizeHint());
    const QSize most = free.size() - frame;
    // the window system is told too: nothing makes the panel larger again
    if (panel->maximumSize() != most)
        panel->setMaximumSize(most);
    const QSize fitted = whole.boundedTo(most).expandedTo(panel->minimumSize());
    if (panel->size() != fitted)
        panel->resize(fitted);
    QRect placed(panel->pos(), fitted + frame);
    if (free.contains(placed))
        return;
    placed.moveLeft(qBound(free.left(), placed.left(), qMax(free.left(), free.right() + 1 - placed.width())));
    placed.moveTop(qBound(free.top(), placed.top(), qMax(free.top(), free.bottom() + 1 - placed.height())));
    panel->move(placed.topLeft());
}

bool PanelScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // the type first: the panel tells of its children leaving while it is
    // destroyed, when it is no dialog any more to compare with
    if (event->type() == QEvent::Show && watched == m_panel)
        fitPanel();
    return QScrollArea::eventFilter(watched, event);
}
