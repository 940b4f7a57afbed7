/*
 * Shows the current user's messenger QR code in an ImageViewForm and falls back to a bundled
 * picture when a load cannot start or finishes badly. While the application's handler has a query
 * handler, the form registers with it as delegate for two page messages and removes itself again
 * in the destructor. The state message either shows its text as a toast or puts up a loading
 * label. That label stays until the image message's picture has finished loading. The image
 * message loads the new URL and stores it in the user info, so a later popup starts from it.
 */
#include "WxCodeForm.h"
#include "ui_WxCodeForm.h"

#include "Application.h"
#include "SimpleHandler.h"
#include "ToastForm.h"
#include "UserInfo.h"
#include "WidgetSupport.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMouseEvent>
#include <QStyle>

namespace {
const char kFallbackPicture[] = "://images/common/wxcode_failed.png";
const char kStateMessage[] = "show_matrix_wxcode_msg";
const char kImageMessage[] = "load_matrix_wxcode_image";

// Null when there is no Application instance, so every caller checks the user before using it.
UserInfo *currentUser()
{
    Application *app = Application::instance();
    return app ? app->userInfo() : nullptr;
}
} // namespace

WxCodeForm::WxCodeForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::WxCodeForm)
{
    // a screen reader sees the popup as a window of its own, by its title
    WidgetSupport::readAs("WxCodeForm", QAccessible::Window);
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Shown beside the user card, it leaves the keyboard where it is.
    setAttribute(Qt::WA_ShowWithoutActivating);

    ui->widgetWxCode->installEventFilter(this);
    connect(ui->widgetWxCode, &ImageViewForm::loadImageFinished, this, &WxCodeForm::onLoadImageFinished);

    const UserInfo *user = currentUser();
    // With no user the URL is empty. When loadUrl refuses the URL, the fallback picture is shown
    // at once; otherwise the outcome arrives later through loadImageFinished.
    if (!ui->widgetWxCode->loadUrl(user ? user->qrcode : QString()))
        showFallback();
    // The failure frame with the retry button is hidden unless the user is logged in to the
    // messenger.
    if (!user || !user->matrixLoggedIn)
        ui->frameFailed->hide();

    Application *app = Application::instance();
    // Delegates are added only when the whole chain exists; otherwise m_dispatcher stays null and
    // the destructor removes nothing.
    if (app && app->handler() && app->handler()->queryHandler()) {
        m_dispatcher = app->handler()->queryHandler();
        m_dispatcher->addDelegate(kStateMessage, this);
        m_dispatcher->addDelegate(kImageMessage, this);
    }
}

WxCodeForm::~WxCodeForm()
{
    // Being a QPointer, m_dispatcher is null here if the query handler was destroyed first, so no
    // removal is attempted on a dead object.
    if (m_dispatcher) {
        m_dispatcher->removeDelegate(kStateMessage, this);
        m_dispatcher->removeDelegate(kImageMessage, this);
    }
    delete ui;
}

void WxCodeForm::setRetryVisible(bool visible)
{
    ui->frameFailed->setVisible(visible);
}

bool WxCodeForm::retryVisible() const
{
    // isHidden reads the frame's own flag, so the answer holds even while the popup itself is not
    // shown.
    return !ui->frameFailed->isHidden();
}

void WxCodeForm::setRetryMarked(bool marked)
{
    // An unchanged mark returns early and skips the costly repolish.
    if (ui->btnRetry->property("marked").toBool() == marked)
        return;
    ui->btnRetry->setProperty("marked", marked);
    // The style sheet selects on the "marked" property, and setProperty alone does not restyle the
    // button; unpolish followed by polish makes the style read the property again.
    ui->btnRetry->style()->unpolish(ui->btnRetry);
    ui->btnRetry->style()->polish(ui->btnRetry);
}

bool WxCodeForm::onQuery(EngineBrowser *browser, qint64 queryId, const QString &name, const QJsonObject &data,
                         const EngineQueryCallbackPtr &callback)
{
    Q_UNUSED(browser)
    Q_UNUSED(queryId)
    Q_UNUSED(callback)
    if (name == QLatin1String(kStateMessage)) {
        // A missing "stat" reads as false and takes the toast path.
        if (!data.value(QStringLiteral("stat")).toBool(false)) {
            ToastForm::showToast(this, data.value(QStringLiteral("msg")).toString(), ToastMsec);
        } else {
            // The loading text stays until the new picture has loaded.
            ui->widgetWxCode->setText(QStringLiteral("正在加载..."));
            ui->widgetWxCode->setLabelVisible(true);
        }
        return true;
    }
    if (name == QLatin1String(kImageMessage)) {
        const QString url = data.value(QStringLiteral("url")).toString();
        if (!ui->widgetWxCode->loadUrl(url)) {
            ui->widgetWxCode->setLabelVisible(false);
            ToastForm::showToast(this, QStringLiteral("二维码更新失败"), ToastMsec);
        }
        // The URL is stored even when loading it failed, so the next popup tries it again.
        if (UserInfo *user = currentUser())
            user->qrcode = url;
        return true;
    }
    // Other message names are not handled here, and false reports that.
    return false;
}

void WxCodeForm::onQueryCanceled(qint64 queryId)
{
    Q_UNUSED(queryId)
}

void WxCodeForm::onLoadImageFinished(bool ok)
{
    // The loading label goes away on both outcomes; only a failure swaps in the fallback picture.
    if (!ok)
        showFallback();
    ui->widgetWxCode->setLabelVisible(false);
}

void WxCodeForm::on_btnRetry_clicked()
{
    // Asks the messenger page for a new code without bringing it to the front.
    emit runJS(MessengerMenuId, QStringLiteral("window.topBar.updateQrCode()"), false);
}

bool WxCodeForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button double click on the picture copies it; other events just pass through.
    if (watched == ui->widgetWxCode && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        QGuiApplication::clipboard()->setPixmap(ui->widgetWxCode->pixmap());
        ToastForm::showToast(this, QStringLiteral("复制成功"), ToastMsec);
    }
    // The event is passed on, not consumed, so the image widget still receives the double click.
    return QWidget::eventFilter(watched, event);
}

void WxCodeForm::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Qt::Tool makes the popup a top-level window, so geometry() is in screen coordinates, as
    // QCursor::pos() is. The signal is sent only when the pointer is really outside the popup, not
    // when leaveEvent fires while the pointer is still over it.
    if (!geometry().contains(QCursor::pos()))
        emit leaveWxCode();
}

void WxCodeForm::showFallback()
{
    // The "://" prefix names a file in the Qt resource system, not on disk.
    ui->widgetWxCode->loadFile(QString::fromLatin1(kFallbackPicture));
}
