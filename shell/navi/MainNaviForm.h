#ifndef MAINNAVIFORM_H
#define MAINNAVIFORM_H

#include "NaviModule.h"

#include <QList>
#include <QMap>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class MainNaviHelper;
class MainNaviItemForm;

namespace Ui {
class MainNaviForm;
}

// The navigation bar on the left of the main window: one button per
// top-level module, the sub-module buttons of the checked one below it, and
// the quality-check badges.
//
// Keys on a button of the bar: Up and Down move between the buttons on
// show, Right opens a module's group of sub-modules and moves into it, Left
// closes the group (from the group's button or one of its sub-modules),
// Enter and Space press the button as a click does.
class MainNaviForm : public QWidget
{
    Q_OBJECT

public:
    explicit MainNaviForm(QWidget *parent = nullptr);
    ~MainNaviForm() override;

    // Rebuilds the bar for these modules and asks for the badge counts.
    void setModules(const QList<NaviModule> &modules);
    // Checks the module's button (a sub-module also expands its parent).
    void selectMenu(int id);
    // Marks the module's button until it is checked.
    void setRemind(int id);
    // The module (top-level or sub-module) with this id, null when none.
    NaviModule *findModule(int id);
    MainNaviItemForm *findButton(int id) const;
    MainNaviHelper *helper() const { return m_helper; }
    // All buttons of the bar, top to bottom (sub-modules after their module).
    QList<MainNaviItemForm *> buttons() const;
    // Shows or hides the sub-module buttons of a checked module; the
    // module on show stays as it is.
    void setGroupOpen(int id, bool open);
    bool isGroupOpen(int id) const;

signals:
    void selectChanged(const NaviModule *module);
    // The teacher chose an entry that has no entries under it (a click,
    // Enter or Space), after selectChanged brought its page.
    void moduleChosen(const NaviModule *module);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onMainMenuToggled(QAbstractButton *button, bool checked);
    void onMainMenuClicked(QAbstractButton *button);
    void onSubMenuToggled(QAbstractButton *button, bool checked);
    void onQcConfirmNumChanged(int hw, int qa, int qaReject);
    void onQcUnfinishedNumChanged(int hw, int qa, int qaReject);

private:
    void rebuildButtons();
    MainNaviItemForm *addButton(const NaviModule &module, QButtonGroup *group, int buttonId);
    void checkButton(int id);
    void setTaskNum(int id, int n);
    // The keys above on one of the buttons; false for any other key.
    bool navigateByKey(MainNaviItemForm *button, int key);
    QList<QAbstractButton *> subButtons(int id) const;

    Ui::MainNaviForm *ui;
    QList<NaviModule> m_modules;
    QMap<int, QButtonGroup *> m_groups;
    MainNaviHelper *m_helper;
};

#endif // MAINNAVIFORM_H
