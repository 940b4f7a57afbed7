/*
 * Builds and drives the navigation bar: each module gets a checkable button, top-level modules in
 * one exclusive group and each module's sub modules in their own exclusive group, laid out right
 * below their parent and shown only while it is checked. Menu ids carry their group in the
 * ten-thousands, so 50002 belongs to 50000, and m_groups maps every id to the group holding its
 * button, which is how buttons are found again. Toggling emits selectChanged, clicking a leaf
 * emits moduleChosen, and arrow keys move focus and open or close groups. Counts the helper
 * reports become badges on fixed menu ids.
 */
#include "MainNaviForm.h"
#include "ui_MainNaviForm.h"

#include "Application.h"
#include "MainNaviHelper.h"
#include "MainNaviItemForm.h"
#include "SimpleHandler.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLayout>

#include <algorithm>

namespace {
const char kMenuId[] = "menuId";

int menuIdOf(const QAbstractButton *button)
{
    // Zero for a null button or one without the property, which findModule treats as no module
    // since it rejects ids below 1.
    return button ? button->property(kMenuId).toInt() : 0;
}

int groupIdOf(int id)
{
    // Integer division drops the sub part: 50002 / 10000 * 10000 gives 50000, and a top id maps to
    // itself.
    return id / 10000 * 10000;
}
} // namespace

MainNaviForm::MainNaviForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MainNaviForm)
{
    ui->setupUi(this);
    // The bar's colour comes from the style sheet.
    setAttribute(Qt::WA_StyledBackground);
    Application *app = Application::instance();
    // Without an application instance the helper gets a null network, and the delegate
    // registration below is skipped the same way.
    m_helper = new MainNaviHelper(app ? app->network() : nullptr, this);
    if (SimpleHandler *handler = app ? app->handler() : nullptr)
        handler->addResponseDelegate(m_helper);
    connect(m_helper, &MainNaviHelper::qcConfirmNumChanged, this, &MainNaviForm::onQcConfirmNumChanged);
    connect(m_helper, &MainNaviHelper::qcUnfinishedNumChanged, this, &MainNaviForm::onQcUnfinishedNumChanged);
}

MainNaviForm::~MainNaviForm()
{
    Application *app = Application::instance();
    // Unregisters the helper the constructor added, before the form and its child helper are
    // destroyed.
    if (SimpleHandler *handler = app ? app->handler() : nullptr)
        handler->removeResponseDelegate(m_helper);
    delete ui;
}

void MainNaviForm::setModules(const QList<NaviModule> &modules)
{
    m_modules = modules;
    // Cleared before rebuilding so that ids from the old list cannot resolve to groups that are
    // about to be deleted.
    m_groups.clear();
    // Count requests go out on every new module list; badges are set when the helper emits the
    // count signals connected in the constructor.
    m_helper->requestConfirmCount();
    m_helper->requestQcCount();
    rebuildButtons();
}

void MainNaviForm::rebuildButtons()
{
    QLayout *layout = ui->frameNavi->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the groups at once, so that no old button answers a
            // lookup before it is gone.
            if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                if (QButtonGroup *group = button->group())
                    group->removeButton(button);
            }
            // Hidden now because deleteLater destroys it only once control returns to the event
            // loop.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Only direct child groups are taken, which are the ones this method creates; each is deleted
    // later along with its buttons.
    const QList<QButtonGroup *> oldGroups = findChildren<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly);
    for (QButtonGroup *group : oldGroups)
        group->deleteLater();

    // Top buttons get their list index as group id and subs their index within the parent; lookups
    // go by the menuId property instead.
    auto *top = new QButtonGroup(this);
    top->setExclusive(true);
    for (int i = 0; i < m_modules.size(); ++i) {
        const NaviModule &module = m_modules.at(i);
        addButton(module, top, i);
        if (module.sub_modules.isEmpty())
            continue;
        auto *subs = new QButtonGroup(this);
        subs->setExclusive(true);
        for (int j = 0; j < module.sub_modules.size(); ++j)
            addButton(module.sub_modules.at(j), subs, j)->hide();
        connect(subs, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), this,
                &MainNaviForm::onSubMenuToggled);
        connect(subs, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
                [this](QAbstractButton *button) {
                    if (const NaviModule *chosen = findModule(menuIdOf(button)))
                        emit moduleChosen(chosen);
                });
    }
    connect(top, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), this,
            &MainNaviForm::onMainMenuToggled);
    connect(top, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &MainNaviForm::onMainMenuClicked);
}

MainNaviItemForm *MainNaviForm::addButton(const NaviModule &module, QButtonGroup *group, int buttonId)
{
    auto *button = new MainNaviItemForm(module.name, this);
    button->setObjectName(QStringLiteral("btnNaviModule_") + QString::number(module.id));
    button->setFixedHeight(50);
    button->setContentsMargins(0, 0, 0, 0);
    button->setCheckable(true);
    ui->frameNavi->layout()->addWidget(button);
    group->addButton(button, buttonId);
    button->setProperty(kMenuId, module.id);
    button->installEventFilter(this);
    m_groups.insert(module.id, group);
    return button;
}

NaviModule *MainNaviForm::findModule(int id)
{
    if (id < 1)
        return nullptr;
    for (NaviModule &module : m_modules) {
        // Only the top module with the same ten-thousands is searched; once it is reached, a miss
        // among its subs ends the search.
        if (module.id / 10000 != id / 10000)
            continue;
        if (module.id == id)
            return &module;
        for (NaviModule &sub : module.sub_modules) {
            if (sub.id == id)
                return &sub;
        }
        return nullptr;
    }
    return nullptr;
}

MainNaviItemForm *MainNaviForm::findButton(int id) const
{
    QButtonGroup *group = m_groups.value(id);
    if (!group)
        return nullptr;
    const QList<QAbstractButton *> buttons = group->buttons();
    for (QAbstractButton *button : buttons) {
        if (menuIdOf(button) == id)
            return qobject_cast<MainNaviItemForm *>(button);
    }
    return nullptr;
}

void MainNaviForm::onMainMenuToggled(QAbstractButton *button, bool checked)
{
    const NaviModule *module = findModule(menuIdOf(button));
    if (!module)
        return;
    if (module->sub_modules.isEmpty()) {
        if (checked)
            emit selectChanged(module);
        return;
    }
    // Every sub id maps to the same group, so the first sub's entry is enough to reach it.
    QButtonGroup *subs = m_groups.value(module->sub_modules.first().id);
    if (!subs || subs->buttons().isEmpty())
        return;
    const QList<QAbstractButton *> buttons = subs->buttons();
    for (QAbstractButton *sub : buttons) {
        if (checked && sub->isHidden())
            sub->show();
        else if (!checked && !sub->isHidden())
            sub->hide();
    }
    if (!checked)
        return;
    // Reopening a group re-emits selectChanged for its remembered sub; a group opened for the
    // first time checks its first sub, whose toggle emits it.
    if (QAbstractButton *current = subs->checkedButton())
        onSubMenuToggled(current, true);
    else
        buttons.first()->setChecked(true);
}

void MainNaviForm::onMainMenuClicked(QAbstractButton *button)
{
    // A group closed by the keyboard opens again on its button.
    if (button && button->isChecked())
        setGroupOpen(menuIdOf(button), true);
    const NaviModule *module = findModule(menuIdOf(button));
    // Groups with subs report their choice through the sub buttons instead.
    if (module && module->sub_modules.isEmpty())
        emit moduleChosen(module);
}

QList<MainNaviItemForm *> MainNaviForm::buttons() const
{
    // Layout order with hidden buttons included, which is the top-to-bottom order the arrow keys
    // walk.
    QList<MainNaviItemForm *> found;
    QLayout *layout = ui->frameNavi->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *button = qobject_cast<MainNaviItemForm *>(layout->itemAt(i)->widget()))
            found.append(button);
    }
    return found;
}

QList<QAbstractButton *> MainNaviForm::subButtons(int id) const
{
    // Empty for a sub id, an unknown id or a module without subs.
    for (const NaviModule &module : m_modules) {
        if (module.id != id || module.sub_modules.isEmpty())
            continue;
        QButtonGroup *subs = m_groups.value(module.sub_modules.first().id);
        return subs ? subs->buttons() : QList<QAbstractButton *>();
    }
    return {};
}

bool MainNaviForm::isGroupOpen(int id) const
{
    const QList<QAbstractButton *> subs = subButtons(id);
    // A group's subs are shown and hidden together, so the first one stands for all of them.
    return !subs.isEmpty() && !subs.first()->isHidden();
}

void MainNaviForm::setGroupOpen(int id, bool open)
{
    MainNaviItemForm *group = findButton(id);
    // An unchecked group cannot be opened, so subs never show under an unselected parent; closing
    // is always allowed.
    if (!group || (open && !group->isChecked()))
        return;
    const QList<QAbstractButton *> subs = subButtons(id);
    const bool focusInside = std::any_of(subs.begin(), subs.end(), [](QAbstractButton *b) { return b->hasFocus(); });
    for (QAbstractButton *sub : subs)
        sub->setVisible(open);
    // Focus would otherwise stay on a now hidden sub, so it moves to the parent button.
    if (focusInside && !open)
        group->setFocus(Qt::OtherFocusReason);
}

bool MainNaviForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *button = qobject_cast<MainNaviItemForm *>(watched);
        // Keys held with Ctrl, Alt or Shift pass through; keypad arrows count as plain ones.
        if (button && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && navigateByKey(button, key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool MainNaviForm::navigateByKey(MainNaviItemForm *button, int key)
{
    const int id = menuIdOf(button);
    const int groupId = groupIdOf(id);
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        QList<MainNaviItemForm *> shown = buttons();
        // Subs of closed groups and disabled buttons are skipped.
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [](MainNaviItemForm *b) { return b->isHidden() || !b->isEnabled(); }),
                    shown.end());
        const int next = shown.indexOf(button) + (key == Qt::Key_Down ? 1 : -1);
        // At either end focus stays where it is, but the key is still consumed.
        if (next >= 0 && next < shown.size())
            shown.at(next)->setFocus(key == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    case Qt::Key_Right: {
        // Right acts only on a top button with subs; on a leaf or a sub it is swallowed.
        if (id != groupId || subButtons(id).isEmpty())
            return true;
        // An unchecked group is clicked instead, which checks it and shows its subs through
        // onMainMenuToggled.
        if (button->isChecked())
            setGroupOpen(id, true);
        else
            button->click();
        QButtonGroup *subs = subButtons(id).first()->group();
        // Focus enters at the checked sub, otherwise at the first one.
        QAbstractButton *into = subs->checkedButton() ? subs->checkedButton() : subs->buttons().first();
        if (!into->isHidden())
            into->setFocus(Qt::TabFocusReason);
        return true;
    }
    case Qt::Key_Left:
        // On a sub or an open group, Left closes the group and returns focus to its top button; on
        // a closed group or a leaf it does nothing.
        if (id != groupId || isGroupOpen(id)) {
            setGroupOpen(groupId, false);
            if (MainNaviItemForm *group = findButton(groupId))
                group->setFocus(Qt::BacktabFocusReason);
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (button->isEnabled())
            button->click();
        return true;
    default:
        // Other keys go on to the button's own handling.
        return false;
    }
}

void MainNaviForm::onSubMenuToggled(QAbstractButton *button, bool checked)
{
    // An exclusive group reports a change twice, once for the button losing its check; only the
    // newly checked one counts.
    if (!checked)
        return;
    const int id = menuIdOf(button);
    if (id < 1)
        return;
    if (const NaviModule *module = findModule(id))
        emit selectChanged(module);
}

void MainNaviForm::selectMenu(int id)
{
    // Ids without a button, including those of an earlier module list, are ignored.
    if (!m_groups.contains(id))
        return;
    const int top = id / 10000 * 10000;
    if (top == id) {
        checkButton(top);
    } else {
        // The sub is checked first so that checking its parent, which shows the group and re-emits
        // for the checked sub, lands on the requested sub rather than the first or previous one;
        // selectMenu(50002) checks 50002, then 50000.
        checkButton(id);
        checkButton(top);
    }
}

void MainNaviForm::checkButton(int id)
{
    MainNaviItemForm *button = findButton(id);
    if (!button)
        return;
    QButtonGroup *group = m_groups.value(id);
    auto *before = qobject_cast<MainNaviItemForm *>(group->checkedButton());
    // Already checked: nothing to emit or repaint.
    if (before == button)
        return;
    // The exclusive group unchecks the previous button, which is then repainted explicitly.
    button->setChecked(true);
    if (before)
        before->update();
}

void MainNaviForm::setRemind(int id)
{
    if (MainNaviItemForm *button = findButton(id))
        button->setRemind();
}

void MainNaviForm::setTaskNum(int id, int n)
{
    if (MainNaviItemForm *button = findButton(id))
        button->setTaskNum(n);
}

void MainNaviForm::onQcConfirmNumChanged(int hw, int qa, int qaReject)
{
    // The group id gets the total and its first three subs each count; with hw 2, qa 3, qaReject 1
    // the group shows 6. Ids without a button are skipped by setTaskNum.
    setTaskNum(50000, hw + qa + qaReject);
    setTaskNum(50001, hw);
    setTaskNum(50002, qa);
    setTaskNum(50003, qaReject);
}

void MainNaviForm::onQcUnfinishedNumChanged(int hw, int qa, int qaReject)
{
    // The same counts go to 60000 and its subs when that id has a button in the current list,
    // otherwise to 70000 and its subs.
    const int family = m_groups.contains(60000) ? 60000 : 70000;
    setTaskNum(family, hw + qa + qaReject);
    setTaskNum(family + 1, hw);
    setTaskNum(family + 2, qa);
    setTaskNum(family + 3, qaReject);
}
