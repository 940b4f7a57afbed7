#include "ToastForm.h"
#include "ui_ToastForm.h"

#include "WidgetSupport.h"

#include <QTimer>

ToastForm::ToastForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ToastForm)
{
    // A screen reader hears a toast as an alert: it tells, while the
    // keyboard stays where the teacher was typing.
    WidgetSupport::readAs("ToastForm", QAccessible::AlertMessage);
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelInfo});
    // It takes no keyboard: every key typed while it shows goes on to the
    // control that had it, and the window that had it stays active (a user
    // card, a popup closing on deactivation, stays open). The window manager
    // leaves it alone, as it does the spinner: a managed window that takes
    // no input still counts as the active one for it, and the keyboard
    // would not come back from a window closed meanwhile.
    setWindowFlags(Qt::FramelessWindowHint | Qt::ToolTip | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(0.7);
    // Room around the text inside the box.
    ui->horizontalLayout_2->setContentsMargins(20, 10, 20, 10);
    setWindowTitle(QString());
}

ToastForm::~ToastForm()
{
    delete ui;
}

void ToastForm::showText(const QString &text, int msec)
{
    if (msec < 1)
        msec = DefaultMsec;
    ui->labelInfo->setText(text);
    setAccessibleName(text);
    adjustSize();
    // Lie over the middle of the window it belongs to, or of the active window.
    QWidget *anchor = parentWidget() ? parentWidget()->window() : nullptr;
    QRect r = geometry();
    r.moveCenter(anchor && anchor->isVisible() ? anchor->frameGeometry().center()
                                               : WidgetSupport::activeScreenCentre());
    setGeometry(r);
    show();
    QTimer::singleShot(msec, this, &QObject::deleteLater);
}

QString ToastForm::text() const
{
    return ui->labelInfo->text();
}

ToastForm *ToastForm::showToast(QWidget *parent, const QString &text, int msec)
{
    auto *toast = new ToastForm(parent);
    toast->showText(text, msec);
    return toast;
}
