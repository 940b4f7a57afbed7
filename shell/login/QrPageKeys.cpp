#include "QrPageKeys.h"

#include "WebView.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QShortcut>
#include <QStackedWidget>

QrPageKeys::QrPageKeys(QWidget *dialog, QStackedWidget *pages, QWidget *page, QAbstractButton *back, QWidget *code,
                       QAbstractButton *refresh)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_pages(pages)
    , m_page(page)
    , m_back(back)
    , m_code(code)
    , m_refresh(refresh)
{
    code->setAccessibleName(QStringLiteral("登录二维码"));
    code->setAccessibleDescription(QStringLiteral("请使用钉钉扫码登录"));
    refresh->setAccessibleName(QStringLiteral("刷新二维码"));
    // The code's browser is made when the page first opens, and the widget
    // that draws its page later still, both at the end of the dialog's Tab
    // chain: they are put back before 刷新, where they stand on the screen.
    if (auto *view = qobject_cast<WebView *>(code)) {
        connect(view, &WebView::webviewCreated, this, [this, view] {
            view->view()->installEventFilter(this);
            placeCode();
        });
    }
    // Keys that the controls of the page leave reach the dialog, where
    // Escape would end it.
    dialog->installEventFilter(this);
    refresh->installEventFilter(this);
    // In the code's page the engine keeps the keys it is given: Escape
    // there is taken before it gets it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), page, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QrPageKeys::goBack);
}

void QrPageKeys::goBack()
{
    if (!m_pages || !m_page || m_pages->currentWidget() != m_page || !m_back)
        return;
    // back to the password page, the keyboard on the way buttons
    m_back->click();
    if (m_back->isVisible())
        m_back->setFocus(Qt::ShortcutFocusReason);
}

void QrPageKeys::placeCode()
{
    if (!m_code || !m_refresh)
        return;
    QWidget *previous = m_code;
    const QList<QWidget *> inside = m_code->findChildren<QWidget *>();
    for (QWidget *w : inside) {
        if (w->focusPolicy() & Qt::TabFocus) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    QWidget::setTabOrder(previous, m_refresh);
}

bool QrPageKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded && watched != m_dialog && watched != m_refresh) {
        // the child is made yet: placed once it is
        QMetaObject::invokeMethod(this, &QrPageKeys::placeCode, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (watched == m_refresh && plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (m_refresh->isEnabled())
            m_refresh->animateClick();
        return true;
    }
    if (watched == m_dialog && plain && key->key() == Qt::Key_Escape && m_pages && m_page
        && m_pages->currentWidget() == m_page) {
        goBack();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
