#include "AvatarForm.h"
#include "ui_AvatarForm.h"

#include "WidgetSupport.h"

#include "Application.h"
#include "AvatarHelper.h"
#include "EnterPress.h"
#include "OpeningKeys.h"
#include "SimpleHandler.h"
#include "PopupPlacement.h"
#include "ToastForm.h"
#include "UserInfo.h"
#include "WxCodeForm.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

namespace {
const int kMessengerMenuId = 20001;
} // namespace

AvatarForm::AvatarForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::AvatarForm)
{
    // a screen reader sees the popup as a window of its own, by its title
    WidgetSupport::readAs("AvatarForm", QAccessible::Window);
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelId, ui->labelName, ui->labelWxPhone, ui->labelWxName, ui->labelWxId});
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    Application *app = Application::instance();
    m_helper = new AvatarHelper(app ? app->network() : nullptr, this);

    ui->btnOk->hide();
    // the label beside it is no buddy: a screen reader gets the name here
    ui->editPhone->setAccessibleName(QStringLiteral("手机号"));
    ui->editPhone->installEventFilter(this);
    ui->labelWxCodeText->installEventFilter(this);

    m_user = app ? app->userInfo() : nullptr;
    if (!m_user || !m_user->matrixLoggedIn)
        ui->frameOperate->hide();
    if (m_user && m_user->onlineInfoEmpty) {
        ui->frameWxInfo->hide();
        ui->frameOperate->hide();
    }

    m_wxCode = new WxCodeForm(this);
    m_wxCode->installEventFilter(this);
    m_wxCodeGrace = new QTimer(this);
    m_wxCodeGrace->setObjectName(QStringLiteral("wxCodeGrace"));
    m_wxCodeGrace->setSingleShot(true);
    m_wxCodeGrace->setInterval(WxCodeGraceMsec);
    connect(m_wxCodeGrace, &QTimer::timeout, this, [this]() {
        const QPoint cursor = QCursor::pos();
        if (!m_wxCode->geometry().contains(cursor) && !ui->labelWxCodeText->underMouse()
            && !ui->labelWxCodeText->hasFocus())
            m_wxCode->hide();
    });
    describeWxCodeLabel();

    ui->widgetAvatar->setText(avatarText());
    ui->widgetAvatar->setLabelVisible(true);
    QPainterPath round;
    round.addEllipse(QRectF(ui->widgetAvatar->rect()));
    ui->widgetAvatar->setClipPath(round);

    setMenu(ui->btnCreateFreeGroup, kMessengerMenuId, QStringLiteral("window.topBar.showCreateFreeGroup()"));
    setMenu(ui->btnCreateClassGroup, kMessengerMenuId, QStringLiteral("window.topBar.showCreateClassGroup()"));
    setMenu(ui->btnAddFriend, kMessengerMenuId, QStringLiteral("window.topBar.showAddFriends()"));
    setMenu(ui->btnMoments, kMessengerMenuId, QStringLiteral("window.topBar.enterInto(\"moment\")"));
    setMenu(ui->btnReload, kMessengerMenuId, QStringLiteral("window.topBar.handleReStart()"));
    setMenu(ui->btnBind, kMessengerMenuId, QStringLiteral("window.topBar.bindAllContactsInit()"));

    EnterPress::apply({ui->btnEdit, ui->btnOk, ui->btnCreateFreeGroup, ui->btnCreateClassGroup, ui->btnAddFriend,
                       ui->btnMoments, ui->btnReload, ui->btnBind, ui->btnLogout});

    connect(m_helper, &AvatarHelper::modifyPhoneFinished, this, &AvatarForm::onModifyPhoneFinished);
    connect(ui->btnGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &AvatarForm::onBtnGroupClicked);
    connect(ui->widgetAvatar, &ImageViewForm::loadImageFinished, this, &AvatarForm::onLoadImageFinished);
    connect(m_wxCode, &WxCodeForm::leaveWxCode, this, &AvatarForm::onLeaveWxCode);
    connect(m_wxCode, &WxCodeForm::runJS, this, &AvatarForm::runJS);
}

AvatarForm::~AvatarForm()
{
    delete ui;
}

void AvatarForm::setMenu(QPushButton *button, int menuId, const QString &script)
{
    button->setProperty("menuId", menuId);
    button->setProperty("jsFunc", script);
}

QString AvatarForm::avatarText() const
{
    if (!m_user)
        return QString();
    const QString &name = m_user->name_chinese;
    return name.right(name.endsWith(QStringLiteral("老师")) ? 4 : 2).left(2);
}

void AvatarForm::loadAvatar()
{
    if (m_user)
        ui->widgetAvatar->loadUrl(m_user->head_img_url);
}

QPixmap AvatarForm::avatarPixmap() const
{
    return ui->widgetAvatar->pixmap();
}

void AvatarForm::onLoadImageFinished(bool ok)
{
    if (ok)
        ui->widgetAvatar->setLabelVisible(false);
    emit loadAvatarFinished(ok);
}

void AvatarForm::refresh()
{
    if (!m_user)
        return;
    ui->labelId->setText(QString::number(m_user->teacherId));
    ui->labelName->setText(m_user->name_chinese);
    ui->labelWxPhone->setText(m_user->wx_phone);
    ui->labelWxName->setText(m_user->nickname);
    ui->labelWxId->setText(m_user->alias);
    ui->editPhone->setText(m_user->phone);
}

QString AvatarForm::takePendingScript()
{
    const QString script = m_pendingScript;
    m_pendingScript.clear();
    return script;
}

void AvatarForm::setOperateEnabled(bool enabled)
{
    ui->frameOperate->setEnabled(enabled);
}

void AvatarForm::onBtnGroupClicked(QAbstractButton *button)
{
    if (!button)
        return;
    const int menuId = button->property("menuId").toInt();
    const QString script = button->property("jsFunc").toString();
    if (!m_user || !m_user->matrixDataLoaded) {
        // The messenger page runs it once it has loaded its data; until then
        // the menu takes no further clicks.
        m_pendingScript = script;
        ui->frameOperate->setEnabled(false);
    }
    emit runJS(menuId, script, true);
    hide();
}

void AvatarForm::onMatrixLogin()
{
    m_wxCode->setRetryVisible(true);
    describeWxCodeLabel();
    ui->frameOperate->show();
}

void AvatarForm::describeWxCodeLabel()
{
    ui->labelWxCodeText->setAccessibleDescription(m_wxCode->retryVisible() ? QStringLiteral("按回车键重新获取二维码")
                                                                           : QString());
}

void AvatarForm::setPhoneEditable(bool editable)
{
    ui->editPhone->setReadOnly(!editable);
    // The style sheets tell the two states apart by the read-only property.
    ui->editPhone->style()->unpolish(ui->editPhone);
    ui->editPhone->style()->polish(ui->editPhone);
}

void AvatarForm::on_btnEdit_clicked()
{
    setPhoneEditable(true);
    ui->btnEdit->hide();
    ui->btnOk->hide();
    ui->editPhone->setFocus(Qt::OtherFocusReason);
}

void AvatarForm::on_editPhone_textChanged(const QString &text)
{
    if (m_user)
        ui->btnOk->setVisible(text != m_user->phone);
}

void AvatarForm::on_btnOk_clicked()
{
    submitPhone();
}

void AvatarForm::on_editPhone_returnPressed()
{
    submitPhone();
}

void AvatarForm::submitPhone()
{
    if (!m_user || !m_helper)
        return;
    const QString text = ui->editPhone->text();
    static const QRegularExpression elevenDigits(QStringLiteral("^\\d{11}$"));
    if (!text.isEmpty() && !elevenDigits.match(text).hasMatch()) {
        ToastForm::showToast(this, QStringLiteral("非法的手机号"), ToastMsec);
        return;
    }
    if (m_helper->modifyPhone(m_user, text) <= 0)
        ToastForm::showToast(this, QStringLiteral("修改失败"), ToastMsec);
}

void AvatarForm::onModifyPhoneFinished(int ok, QString message, QString phone)
{
    if (!ok) {
        // The card stays in edit mode with the typed number, so the teacher
        // can correct it and try again.
        ToastForm::showToast(this, message.isEmpty() ? QStringLiteral("修改失败") : message, ToastMsec);
        return;
    }
    if (phone != ui->editPhone->text())
        return;
    ToastForm::showToast(this, QStringLiteral("修改成功"), ToastMsec);
    if (m_user)
        m_user->phone = phone;
    leaveEdit(true);
    Application *app = Application::instance();
    if (app && app->handler())
        app->handler()->setSessionCookies();
    ui->btnOk->hide();
}

void AvatarForm::leaveEdit(bool reset)
{
    setPhoneEditable(false);
    ui->btnEdit->show();
    ui->btnOk->hide();
    if (reset && m_user)
        ui->editPhone->setText(m_user->phone);
}

void AvatarForm::on_btnLogout_clicked()
{
    Application::closeAllWindows();
}

QRect AvatarForm::wxCodeBridge() const
{
    if (!m_wxCode || !m_wxCode->isVisible())
        return QRect();
    const QRect label = PopupPlacement::globalRect(ui->labelWxCodeText);
    const int left = m_wxCode->geometry().right() + 1;
    return QRect(QPoint(left, label.top()), QPoint(label.left() - 1, label.bottom()));
}

void AvatarForm::onLeaveWxCode()
{
    if (!m_wxCode)
        return;
    const QRect label(ui->labelWxCodeText->mapToGlobal(QPoint(0, 0)), ui->labelWxCodeText->size());
    if (!label.contains(QCursor::pos()))
        m_wxCode->hide();
}

void AvatarForm::onCardDeactivated()
{
    const QPoint cursor = QCursor::pos();
    if (geometry().contains(cursor)) {
        activateWindow();
        return;
    }
    if (!m_wxCode) {
        hide();
        return;
    }
    if (m_wxCode->isVisible() && m_wxCode->geometry().contains(cursor))
        return;
    hide();
    m_wxCode->hide();
}

bool AvatarForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->editPhone && event->type() == QEvent::FocusOut) {
        leaveEdit(true);
    } else if (watched == ui->labelWxCodeText && m_wxCode) {
        // The code shows while the pointer is on the label, or the keyboard.
        const QEvent::Type type = event->type();
        if (type == QEvent::FocusIn || type == QEvent::FocusOut)
            m_wxCode->setRetryMarked(type == QEvent::FocusIn && m_wxCode->retryVisible());
        if (type == QEvent::KeyPress && m_wxCode->retryVisible()) {
            // Enter or Space on the label presses the popup's retry, which
            // the keyboard cannot reach otherwise.
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
                m_wxCode->on_btnRetry_clicked();
                return true;
            }
        }
        if ((type == QEvent::Enter || type == QEvent::FocusIn) && m_wxCode->isHidden()) {
            // beside the card, its right edge on the card's left border (one
            // line for both), level with the label
            const QPoint at = ui->labelWxCodeText->mapToGlobal(QPoint(0, 0));
            const int cardLeft = mapToGlobal(QPoint(0, 0)).x();
            PopupPlacement::moveNextTo(m_wxCode, QPoint(cardLeft + 1 - m_wxCode->width(), at.y() - m_wxCode->height() / 2),
                                       ui->labelWxCodeText);
            m_wxCode->show();
        } else if ((type == QEvent::Leave && !ui->labelWxCodeText->hasFocus())
                   || (type == QEvent::FocusOut && !ui->labelWxCodeText->underMouse())) {
            const QPoint cursor = QCursor::pos();
            if (type == QEvent::Leave && wxCodeBridge().contains(cursor))
                m_wxCodeGrace->start(); // on its way over the card's margin to the code
            else if (!m_wxCode->geometry().contains(cursor))
                m_wxCode->hide();
        }
    } else if (m_wxCode && watched == m_wxCode && event->type() == QEvent::WindowDeactivate) {
        if (m_wxCode->geometry().contains(QCursor::pos()))
            m_wxCode->activateWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void AvatarForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // It opens on its first control however it was left. A window manager
    // may also activate the card after it has closed again (Enter and
    // Escape typed in one go): the toolkit then moves the hidden card's
    // keyboard on to the next control, where it would open.
    ui->editPhone->setFocus(Qt::TabFocusReason);
    // Enter on the avatar, then at once Down or Escape: the window system
    // has not activated the card yet, the keys are the card's all the same.
    OpeningKeys::follow(this);
}

void AvatarForm::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape) {
        // a number being typed is dropped, as a click elsewhere drops it
        if (!ui->editPhone->isReadOnly())
            leaveEdit(true);
        hide();
        if (m_wxCode)
            m_wxCode->hide();
        return;
    }
    if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    QWidget::keyPressEvent(event);
}
