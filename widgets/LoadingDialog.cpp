#include "LoadingDialog.h"
#include "ui_LoadingDialog.h"

#include "WidgetSupport.h"

#include <QCloseEvent>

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
    setWindowFlags(Qt::ToolTip);
    setFixedSize(64, 64);
}

LoadingDialog::~LoadingDialog()
{
    delete ui;
}

LoadingDialog *LoadingDialog::existing()
{
    return s_instance;
}

void LoadingDialog::showLoading(int intervalMs, QWidget *parent)
{
    if (!s_instance)
        s_instance = new LoadingDialog;
    LoadingDialog *d = s_instance;
    d->m_frameIndex = 0;
    d->m_frameTimer.start(intervalMs);
    // Keep the spinner a frameless floating window whatever its parent.
    if (d->parentWidget() != parent)
        d->setParent(parent, d->windowFlags());
    QRect r = d->geometry();
    r.moveCenter(parent ? parent->window()->frameGeometry().center()
                        : WidgetSupport::activeScreenCentre());
    d->setGeometry(r);
    d->show();
    d->timeout();
}

void LoadingDialog::hideLoading()
{
    if (!s_instance)
        return;
    s_instance->m_frameTimer.stop();
    s_instance->hide();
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
