#include "WaitingDialog.h"
#include "ui_WaitingDialog.h"

#include "Global.h"
#include "WidgetSupport.h"

#include <QPainter>

namespace {
const int kFrameCount = 12;
const int kFrameInterval = 83;
}

WaitingDialog *WaitingDialog::instance()
{
    // Lives until the process ends, as every window may show a tip.
    static WaitingDialog *dialog = new WaitingDialog;
    return dialog;
}

WaitingDialog::WaitingDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::WaitingDialog)
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->label});
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setFixedSize(500, 220);
    connect(&m_frameTimer, &QTimer::timeout, this, &WaitingDialog::onTimeout);
    m_tipTimer.setSingleShot(true);
    connect(&m_tipTimer, &QTimer::timeout, this, &WaitingDialog::hideDialog);
}

WaitingDialog::~WaitingDialog()
{
    delete ui;
}

void WaitingDialog::showTip(const QString &text, bool showIcon, int msec)
{
    showWaiting(text, showIcon);
    m_tipTimer.start(qMax(0, msec));
}

void WaitingDialog::showWaiting(const QString &text, bool showIcon)
{
    // A waiting text stays until it is hidden: an earlier tip's time no
    // longer applies (showTip starts its own time after this).
    m_tipTimer.stop();
    ui->label->setText(text);
    // a screen reader reads the tip's text as its window's name
    setWindowTitle(text);
    ui->icon->setVisible(showIcon);
    // Blur behind the window does not exist here: the background picture's
    // own translucency stands alone.
    m_frameTimer.start(kFrameInterval);
    m_frameIndex = 1;
    showFrame();

    QRect r = geometry();
    r.moveCenter(WidgetSupport::activeScreenCentre());
    move(r.topLeft());
    if (!isVisible())
        m_focus.remember(this);
    raise();
    show();
    WidgetSupport::logTip(this, kPageNames.at(6), text); // "WaitingDialog"
}

QString WaitingDialog::text() const
{
    return ui->label->text();
}

void WaitingDialog::hideDialog()
{
    const bool wasVisible = isVisible();
    hide();
    m_frameTimer.stop();
    m_tipTimer.stop();
    if (wasVisible)
        m_focus.restore();
}

void WaitingDialog::onTimeout()
{
    m_frameIndex = m_frameIndex % kFrameCount + 1;
    showFrame();
}

void WaitingDialog::showFrame()
{
    ui->icon->setPixmap(
        QPixmap(QStringLiteral(":/homework/homework/loading/sync_anima_progress_%1.png").arg(m_frameIndex)));
}

void WaitingDialog::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    hideDialog();
}

void WaitingDialog::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), QBrush(QPixmap(QStringLiteral(":/homework/homework/waiting_bg.png"))));
}
