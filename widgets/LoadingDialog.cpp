#include "LoadingDialog.h"
#include "ui_LoadingDialog.h"

#include "WidgetSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

QPointer<LoadingDialog> LoadingDialog::s_instance;

LoadingDialog::LoadingDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::LoadingDialog)
{
    ui->setupUi(this);
    for (int i = 1; i <= 15; ++i) {
        QPixmap frame(QStringLiteral(":/loading/loading/sync_animation_progress_%1.png").arg(i));
        if (!frame.isNull())
            m_frames.append(frame);
    }
    connect(&m_frameTimer, &QTimer::timeout, this, &LoadingDialog::timeout);
    // An indicator: it never takes the keyboard, so every key typed while it
    // shows goes to the widget that had it. It is not a modal window: the
    // window system is asked to activate a modal window each time it shows,
    // and the spinner would take the display's input focus; each time it
    // hides the focus would fall to the root window until the window
    // manager gives it back, and a key typed in that moment would reach no
    // window of the program. The mouse is held back by eventFilter instead.
    setWindowModality(Qt::NonModal);
    setWindowFlags(Qt::ToolTip | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(64, 64);
    // what a screen reader calls it
    setWindowTitle(QStringLiteral("正在加载"));
}

LoadingDialog::~LoadingDialog()
{
    delete ui;
}

LoadingDialog *LoadingDialog::existing()
{
    return s_instance;
}

void LoadingDialog::showLoading(int intervalMs, QWidget *anchor)
{
    if (!s_instance)
        s_instance = new LoadingDialog;
    LoadingDialog *d = s_instance;
    d->m_frameIndex = 0;
    d->m_frameTimer.start(intervalMs);
    // The spinner stays a window of its own: taking the anchor as its
    // parent would make a new native window each time, and the keyboard
    // of the anchor's window would not come back after it.
    const bool shown = d->isVisible() || d->isStandingAside();
    if (!shown)
        d->m_focus.remember(d, anchor);
    // A window that goes while its request runs takes the spinner down with
    // it: nobody is left to hide it.
    if (d->m_anchor != anchor) {
        if (d->m_anchor)
            disconnect(d->m_anchor, &QObject::destroyed, d, &LoadingDialog::onAnchorDestroyed);
        d->m_anchor = anchor;
        if (anchor)
            connect(anchor, &QObject::destroyed, d, &LoadingDialog::onAnchorDestroyed);
    }
    QRect r = d->geometry();
    r.moveCenter(anchor ? anchor->window()->frameGeometry().center() : WidgetSupport::activeScreenCentre());
    d->setGeometry(r);
    if (!shown)
        qApp->installEventFilter(d);
    if (!d->isStandingAside())
        d->show();
    d->timeout();
}

void LoadingDialog::hideLoading()
{
    if (!s_instance)
        return;
    s_instance->m_frameTimer.stop();
    s_instance->m_asideFor = nullptr;
    qApp->removeEventFilter(s_instance);
    s_instance->hide();
    s_instance->m_focus.restore();
}

bool LoadingDialog::eventFilter(QObject *watched, QEvent *event)
{
    // While the request runs, a click or a turn of the wheel in another
    // window of the program is dropped, as a modal window drops it: at the
    // window, before it gives focus to what was clicked. Keys go on as they
    // came; popups and modal dialogs (a message box over the spinner) still
    // take the mouse.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide: {
        // A modal window asking something while the request runs is what
        // the teacher must see and click whole: the spinner, drawn above
        // every window, steps aside until it goes.
        if (!watched->isWidgetType())
            break;
        auto *window = static_cast<QWidget *>(watched);
        if (window == this || !window->isWindow() || window->windowModality() == Qt::NonModal)
            break;
        if (event->type() == QEvent::Show && isVisible() && m_asideFor.isNull()) {
            m_asideFor = window;
            QDialog::hide();
            // a window deleted while it shows may tell of no hiding
            connect(window, &QObject::destroyed, this, [this] {
                if (m_asideFor.isNull() && m_frameTimer.isActive() && !isVisible())
                    show();
            });
        } else if (event->type() == QEvent::Hide && window == m_asideFor) {
            m_asideFor = nullptr;
            if (m_frameTimer.isActive())
                show();
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin: {
        const QWindow *window = nullptr;
        if (watched->isWindowType())
            window = static_cast<QWindow *>(watched);
        else if (watched->isWidgetType())
            window = static_cast<QWidget *>(watched)->window()->windowHandle();
        if (!window || !isVisible() || window == windowHandle() || window->modality() != Qt::NonModal
            || window->type() == Qt::Popup)
            break;
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void LoadingDialog::onAnchorDestroyed()
{
    m_anchor = nullptr;
    hideLoading();
}

void LoadingDialog::timeout()
{
    if (m_frames.isEmpty())
        return;
    m_frameIndex = (m_frameIndex + 1) % m_frames.size();
    ui->label->setPixmap(m_frames.at(m_frameIndex));
}

void LoadingDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

bool LoadingDialog::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // The window system may still make the spinner Qt's active window,
        // also after it went: Qt hands the keyboard straight back to the
        // window noted, which the display's focus never left.
        if (QWidget *window = m_focus.notedWindow(); window && window->isVisible() && !window->isMinimized()) {
            QApplication::setActiveWindow(window);
            if (QWidget *focus = m_focus.notedFocus(); focus && focus->isVisible() && focus->isEnabled())
                focus->setFocus(Qt::OtherFocusReason);
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        // A key that reaches the spinner meanwhile is the teacher's typing:
        // it goes on to the widget that had the keyboard.
        if (QWidget *focus = m_focus.notedFocus(); focus && focus->isVisible() && focus->isEnabled()) {
            QCoreApplication::sendEvent(focus, event);
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::event(event);
}
