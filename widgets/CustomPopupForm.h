#ifndef CUSTOMPOPUPFORM_H
#define CUSTOMPOPUPFORM_H

#include <QWidget>

namespace Ui {
class CustomPopupForm;
}

// A widget that hides itself when the user presses the mouse outside it or
// when a window is deactivated. It watches the application's events only
// while it is visible.
class CustomPopupForm : public QWidget
{
    Q_OBJECT

public:
    explicit CustomPopupForm(QWidget *parent = nullptr);
    ~CustomPopupForm() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Ui::CustomPopupForm *ui;
};

#endif // CUSTOMPOPUPFORM_H
