#include "ToastForm.h"
#include "ui_ToastForm.h"

#include "WidgetSupport.h"

#include <QTimer>

ToastForm::ToastForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ToastForm)
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelInfo});
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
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
