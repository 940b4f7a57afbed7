#ifndef MAINNAVIITEMFORM_H
#define MAINNAVIITEMFORM_H

#include <QPushButton>

namespace Ui {
class MainNaviItemForm;
}

// One button of the navigation bar: icon, name, badge and arrow. Its labels
// carry the "status" property that the navigation style sheet selects on.
class MainNaviItemForm : public QPushButton
{
    Q_OBJECT

public:
    explicit MainNaviItemForm(const QString &name, QWidget *parent = nullptr);
    ~MainNaviItemForm() override;

    // Marks the button until it is checked.
    void setRemind();
    bool isRemind() const { return m_remind; }
    // The badge: hidden below 1, "99+" above 99 (the tool tip tells the number).
    // The number and the mark are the button's accessible description.
    void setTaskNum(int n);
    // Applies the current state to the labels' "status" property.
    void updateStatus();
    // "status", then "-hover", "-checked"/"-unchecked" or "-disabled", "-remind".
    QString statusText() const;

public slots:
    void onToogled(bool checked);

protected:
    // Every button of the bar is a Tab stop of its own: unlike the radio
    // buttons of a group, taking the keyboard leaves the others' stops alone.
    void focusInEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void describe();

    Ui::MainNaviItemForm *ui;
    bool m_hover = false;
    bool m_remind = false;
    int m_taskNum = 0;
};

#endif // MAINNAVIITEMFORM_H
