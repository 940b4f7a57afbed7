#ifndef TOASTFORM_H
#define TOASTFORM_H

#include <QWidget>

namespace Ui {
class ToastForm;
}

// A short text in a small dark box that deletes itself after a time.
class ToastForm : public QWidget
{
    Q_OBJECT

public:
    static const int DefaultMsec = 1800;

    explicit ToastForm(QWidget *parent = nullptr);
    ~ToastForm() override;

    // Shows the text for msec milliseconds (1800 when msec < 1), then the
    // toast deletes itself. A toast is never reused.
    void showText(const QString &text, int msec);
    QString text() const;

    static ToastForm *showToast(QWidget *parent, const QString &text, int msec = DefaultMsec);

private:
    Ui::ToastForm *ui;
};

#endif // TOASTFORM_H
