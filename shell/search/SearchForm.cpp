#include "SearchForm.h"
#include "ui_SearchForm.h"

#include "WidgetSupport.h"

#include "Application.h"
#include "SearchHelper.h"
#include "SearchItemForm.h"
#include "UserInfo.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {
const int kRowsPerPage = 20;
const int kRowsInAllMode = 3;
// Paging starts when the list is scrolled to within this many pixels of its end.
const int kPagingMargin = 64;

UserInfo *currentUser()
{
    Application *app = Application::instance();
    return app ? app->userInfo() : nullptr;
}

// The text as the body of a double-quoted JavaScript string: a quote or a
// backslash in an account name stays text and cannot end the script's string.
QString scriptText(const QString &text)
{
    const QByteArray literal = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(literal.mid(2, literal.size() - 4));
}

KivNetwork *applicationNetwork()
{
    Application *app = Application::instance();
    return app ? app->network() : nullptr;
}
} // namespace

SearchForm::SearchForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::SearchForm)
{
    // a screen reader sees the popup as a window of its own, by its title
    WidgetSupport::readAs("SearchForm", QAccessible::Window);
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelClass, ui->labelWX});
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("debounceTimer"));
    m_helper = new SearchHelper(applicationNetwork(), this);
    const UserInfo *user = currentUser();
    setMatrixEnabled(user && user->matrixLoggedIn);

    connect(m_helper, &SearchHelper::searchStudentFinished, this, &SearchForm::onSearchStudentFinished);
    connect(m_helper, &SearchHelper::searchContactsFinished, this, &SearchForm::onSearchContactsFinished);
    connect(m_timer, &QTimer::timeout, this, &SearchForm::onSearch);
    connect(ui->btnGroup, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), this,
            &SearchForm::onBtnGroupClicked);
    QScrollBar *bar = ui->scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &SearchForm::onSliderMoved);
    // Hits that have just arrived take their places over several turns of
    // the event loop; the list's length changes once they have, and a
    // highlight the keys moved onto them is brought into view then. A
    // scroll of the teacher's own leaves the view where it is.
    connect(bar, &QScrollBar::rangeChanged, this, &SearchForm::showHighlight);
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_showHighlight = false; });

    clearResults();
    m_timer->setSingleShot(true);
}

SearchForm::~SearchForm()
{
    delete ui;
}

void SearchForm::setMatrixEnabled(bool on)
{
    ui->btnAll->setVisible(on);
    ui->btnWX->setVisible(on);
    if (on)
        ui->btnAll->setChecked(true);
    else
        ui->btnClass->setChecked(true);
}

int SearchForm::setSearchText(const QString &text)
{
    m_typedKeys.clear();
    m_helper->studentRequestId = -1;
    m_helper->contactRequestId = -1;
    m_text = text;
    if (!text.isEmpty()) {
        m_timer->start(DebounceMsec);
        return 0;
    }
    clearResults();
    return -1;
}

QString SearchForm::takePendingScript()
{
    const QString script = m_pendingScript;
    m_pendingScript.clear();
    return script;
}

void SearchForm::clearResults()
{
    setHighlight(nullptr);
    m_results.clear();
    ui->frameClass->hide();
    ui->frameWX->hide();
    clearLayout(ui->frameStudent->layout());
    clearLayout(ui->frameContacts->layout());
}

void SearchForm::clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void SearchForm::onSearch()
{
    m_timer->stop();
    clearResults();
    // On a Chinese system one CJK character is enough, one Latin letter is not.
    if (m_text.toLocal8Bit().size() >= 2) {
        if (ui->btnClass->isChecked()) {
            startStudentSearch();
        } else if (ui->btnWX->isChecked()) {
            startContactSearch();
        } else {
            startStudentSearch();
            startContactSearch();
        }
    }
    // No search went out (too short a word, no network): the keys typed
    // ahead find nothing to act on.
    replayTypedKeys();
}

bool SearchForm::searchPending() const
{
    return m_timer->isActive() || m_helper->studentRequestId > 0 || m_helper->contactRequestId > 0;
}

void SearchForm::replayTypedKeys()
{
    // A key that starts another search (Enter on 查看更多) leaves the keys
    // after it to that search's hits.
    while (!m_typedKeys.isEmpty() && !searchPending() && !isHidden())
        actOnKey(m_typedKeys.takeFirst());
}

void SearchForm::startStudentSearch()
{
    if (m_helper->searchStudent(currentUser(), m_text) > 0)
        ui->labelClass->setText(QStringLiteral("班级：正在搜索\"%1\"...").arg(m_text));
    else
        ui->labelClass->setText(QStringLiteral("班级：查找失败，请稍后重试!"));
    ui->frameClass->show();
}

void SearchForm::startContactSearch()
{
    if (m_helper->searchContacts(currentUser(), m_text) > 0)
        ui->labelWX->setText(QStringLiteral("微信：正在搜索\"%1\"...").arg(m_text));
    else
        ui->labelWX->setText(QStringLiteral("微信：查找失败，请稍后重试!"));
    ui->frameWX->show();
}

void SearchForm::onSearchStudentFinished(bool ok, QString error, QList<SearchItem> *list)
{
    if (ok && list) {
        m_results = *list;
        addItems(SearchItemForm::Student, m_results, ui->frameStudent->layout());
        ui->labelClass->setText(QStringLiteral("班级：全部结果(%1)").arg(m_results.size()));
    } else {
        ui->labelClass->setText(QStringLiteral("班级：") + error);
    }
    replayTypedKeys();
}

void SearchForm::onSearchContactsFinished(bool ok, QString error, QList<SearchItem> *list)
{
    if (ok && list) {
        m_results = *list;
        addItems(SearchItemForm::Contact, m_results, ui->frameContacts->layout());
        ui->labelWX->setText(QStringLiteral("微信：全部结果(%1)").arg(m_results.size()));
    } else {
        ui->labelWX->setText(QStringLiteral("微信：") + error);
    }
    replayTypedKeys();
}

void SearchForm::addItems(int type, const QList<SearchItem> &list, QLayout *layout)
{
    if (!layout)
        return;
    const int shown = layout->count();
    const int total = list.size();
    int limit = total >= shown + kRowsPerPage ? shown + kRowsPerPage : total;
    const bool allMode = ui->btnAll->isChecked();
    if (allMode)
        limit = qMin(limit, kRowsInAllMode);
    for (int index = shown; index < limit; ++index) {
        auto *row = new SearchItemForm(type, this);
        row->setItem(list.at(index));
        connect(row, &SearchItemForm::itemFormClick, this, &SearchForm::onItemFormClick);
        layout->addWidget(row);
    }
    if (limit < total && allMode)
        addMoreButton(type, layout);
}

void SearchForm::addMoreButton(int type, QLayout *layout)
{
    auto *button = new QPushButton(QStringLiteral("查看更多"), this);
    button->setObjectName(type == SearchItemForm::Contact ? QStringLiteral("btnMoreWX")
                                                          : QStringLiteral("btnMoreClass"));
    button->setFixedHeight(30);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, &SearchForm::onBtnMoreClicked);
    layout->addWidget(button);
}

void SearchForm::onBtnMoreClicked()
{
    const QObject *button = sender();
    if (button && button->objectName() == QLatin1String("btnMoreClass"))
        ui->btnClass->setChecked(true);
    else
        ui->btnWX->setChecked(true);
}

void SearchForm::onBtnGroupClicked(QAbstractButton *button, bool checked)
{
    Q_UNUSED(button)
    if (!checked)
        return;
    // Keys typed for the section left behind do not act on this one's hits.
    m_typedKeys.clear();
    m_helper->studentRequestId = -1;
    m_helper->contactRequestId = -1;
    onSearch();
}

void SearchForm::watchKeys(QWidget *field)
{
    if (m_field)
        m_field->removeEventFilter(this);
    m_field = field;
    if (field)
        field->installEventFilter(this);
}

bool SearchForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || watched != m_field || isHidden())
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+Tab and Ctrl+Shift+Tab go through the sections' buttons on show,
    // as they go through the pages of tabs.
    if ((mods & ~Qt::ShiftModifier) == Qt::ControlModifier
        && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        switchSection(key->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier) ? 1 : -1);
        return true;
    }
    if (mods != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        break;
    case Qt::Key_Escape:
        // The popup goes, the text stays.
        hide();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!searchPending())
        return actOnKey(key->key());
    // Enter right after typing searches now instead of after the pause; an
    // Enter after Down or Up typed ahead opens what they reach.
    if (enter && m_timer->isActive()) {
        const bool typedAhead = !m_typedKeys.isEmpty();
        onSearch();
        if (!typedAhead || !searchPending())
            return true;
    }
    m_typedKeys.append(key->key());
    return true;
}

bool SearchForm::actOnKey(int key)
{
    switch (key) {
    case Qt::Key_Down:
        moveHighlight(1);
        return true;
    case Qt::Key_Up:
        moveHighlight(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return openHighlighted();
    default:
        return false;
    }
}

void SearchForm::hideEvent(QHideEvent *event)
{
    // Keys typed ahead do not act on a popup the teacher no longer sees.
    m_typedKeys.clear();
    QWidget::hideEvent(event);
}

void SearchForm::keyPressEvent(QKeyEvent *event)
{
    // The window manager may give the keyboard to the popup as it opens on
    // the first letter, until the field's window takes it back: the keys
    // typed meanwhile belong to the field.
    if (m_field && m_field->isEnabled()) {
        QCoreApplication::sendEvent(m_field, event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SearchForm::switchSection(int step)
{
    QList<QAbstractButton *> shown = ui->btnGroup->buttons();
    shown.erase(std::remove_if(shown.begin(), shown.end(), [](QAbstractButton *b) { return b->isHidden(); }),
                shown.end());
    if (shown.isEmpty())
        return;
    const int at = shown.indexOf(ui->btnGroup->checkedButton());
    shown.at((at + step + shown.size()) % shown.size())->click();
}

QList<QWidget *> SearchForm::choices() const
{
    // The sections in the order they are shown, top to bottom, so that Down
    // moves down the popup.
    QList<QWidget *> found;
    for (int f = 0; f < ui->layoutContents->count(); ++f) {
        QWidget *frame = ui->layoutContents->itemAt(f)->widget();
        if ((frame != ui->frameClass && frame != ui->frameWX) || frame->isHidden())
            continue;
        QLayout *layout = frame == ui->frameClass ? ui->frameStudent->layout() : ui->frameContacts->layout();
        for (int i = 0; layout && i < layout->count(); ++i) {
            // A hit that has just arrived is shown by the next turn of the
            // event loop; a key pressed before that reaches it all the same.
            QWidget *widget = layout->itemAt(i)->widget();
            const bool hiddenOnPurpose = widget && widget->isHidden()
                                         && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (widget && !hiddenOnPurpose)
                found.append(widget);
        }
    }
    return found;
}

bool SearchForm::moveHighlight(int step)
{
    const QList<QWidget *> found = choices();
    if (found.isEmpty() || step == 0)
        return false;
    const int at = found.indexOf(m_highlight);
    int next;
    if (at < 0)
        next = step > 0 ? step - 1 : found.size() + step;
    else
        next = at + step;
    setHighlight(found.at(qBound(0, next, found.size() - 1)));
    return true;
}

void SearchForm::setHighlight(QWidget *choice)
{
    if (choice == m_highlight)
        return;
    for (QWidget *widget : {m_highlight.data(), choice}) {
        if (!widget)
            continue;
        widget->setProperty("highlighted", widget == choice);
        // The style sheet picks up the new state.
        QList<QWidget *> parts = widget->findChildren<QWidget *>();
        parts.append(widget);
        for (QWidget *part : qAsConst(parts)) {
            part->style()->unpolish(part);
            part->style()->polish(part);
        }
        widget->update();
    }
    m_highlight = choice;
    m_showHighlight = choice != nullptr;
    if (!choice)
        return;
    // Scrolled to once the hits just added have their places (see the
    // scroll bar's range above); those already placed, at once.
    QMetaObject::invokeMethod(this, &SearchForm::showHighlight, Qt::QueuedConnection);
    // A screen reader follows the highlight while the keyboard stays in the field.
    QAccessibleEvent focus(choice, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void SearchForm::showHighlight()
{
    if (m_highlight && m_showHighlight)
        ui->scrollArea->ensureWidgetVisible(m_highlight, 0, 0);
}

bool SearchForm::openHighlighted()
{
    QWidget *choice = m_highlight;
    if (!choice || !choices().contains(choice))
        return false;
    if (auto *row = qobject_cast<SearchItemForm *>(choice)) {
        SearchItem item = row->item();
        onItemFormClick(row->type(), &item);
    } else if (auto *button = qobject_cast<QPushButton *>(choice)) {
        button->click();
    }
    return true;
}

void SearchForm::onItemFormClick(int type, SearchItem *item)
{
    if (!item)
        return;
    // A choice closes the popup: the chosen page comes next.
    hide();
    if (type == SearchItemForm::Student) {
        emit studentSelected(item);
        return;
    }
    const QString script = QStringLiteral("window.topBar.cppContactClick(\"%1\")").arg(scriptText(item->username));
    const UserInfo *user = currentUser();
    if (user && user->matrixDataLoaded) {
        emit runJS(MessengerMenuId, script, true);
    } else {
        m_pendingScript = script;
    }
}

void SearchForm::onSliderMoved(int value)
{
    if (ui->btnAll->isChecked())
        return;
    if (value < ui->scrollArea->verticalScrollBar()->maximum() - kPagingMargin)
        return;
    if (ui->btnClass->isChecked())
        addItems(SearchItemForm::Student, m_results, ui->frameStudent->layout());
    else
        addItems(SearchItemForm::Contact, m_results, ui->frameContacts->layout());
}
