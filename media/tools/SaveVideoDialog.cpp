#include "SaveVideoDialog.h"
#include "ui_SaveVideoDialog.h"

#include "MaskForm.h"
#include "WidgetSupport.h"

#include <QKeyEvent>

SaveVideoDialog::SaveVideoDialog(QWidget *parent)
    : QWidget(parent), ui(new Ui::SaveVideoDialog), m_mask(new MaskForm(parent))
{
    ui->setupUi(this);
    // The mask lies behind the dialog over the parent; it is a window of the
    // parent, so the dialog deletes it itself.
    m_mask->setWatchedWidget(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The see-through margin and the dimming mask need a screen that
    // blends; without one they would be opaque black blocks, so the dialog
    // is just its white panel and nothing is dimmed (it is modal anyway).
    m_blends = WidgetSupport::screenBlends();
    if (m_blends) {
        setAttribute(Qt::WA_TranslucentBackground);
        m_mask->setCoveredWidget(parent);
    } else {
        // a one-pixel grey edge around the white panel sets it off the canvas
        ui->verticalLayout_3->setContentsMargins(1, 1, 1, 1);
        setFixedSize(ui->frame->maximumSize() + QSize(2, 2));
        QPalette edge = palette();
        edge.setColor(QPalette::Window, QColor(205, 209, 216));
        setPalette(edge);
        setAutoFillBackground(true);
        setStyleSheet(styleSheet() + QStringLiteral("\n#frame { border-radius: 0px; }"));
    }
    ui->lineEdit->setPlaceholderText(QStringLiteral("请输入视频标题(字符最多不超过30个)"));
    ui->labelnotice->hide();
    // "不可为空" or the limit goes as soon as the title will do
    connect(ui->lineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        const int length = text.trimmed().length();
        if (length > 0 && length <= MaxTitleLength)
            ui->labelnotice->hide();
    });
}

SaveVideoDialog::~SaveVideoDialog()
{
    delete m_mask;
    delete ui;
}

void SaveVideoDialog::setMaskCoverWidget(QWidget *widget)
{
    if (m_blends)
        m_mask->setCoveredWidget(widget);
}

void SaveVideoDialog::setTexts(const QString &heading, const QString &label)
{
    ui->labelSaveNotice->setText(heading);
    ui->labelTitle->setText(label);
    // what a screen reader says for the dialog and its field
    setWindowTitle(heading);
    ui->lineEdit->setAccessibleName(label);
}

QLineEdit *SaveVideoDialog::titleEdit() const
{
    return ui->lineEdit;
}

void SaveVideoDialog::on_btnConfirm_clicked()
{
    const QString title = ui->lineEdit->text().trimmed();
    if (title.isEmpty() || title.length() > MaxTitleLength) {
        // told in the dialog itself: the keyboard stays in the title field
        // (a tip window of its own would take it, and give it back to the
        // panel the dialog holds, not to the dialog)
        ui->labelnotice->setText(title.isEmpty() ? QStringLiteral("不可为空") : QStringLiteral("标题字符不能超过30个！"));
        ui->labelnotice->show();
        ui->lineEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    hide();
    emit sendTitleText(title);
    ui->lineEdit->clear();
}

void SaveVideoDialog::on_btnClose_clicked()
{
    hide();
    ui->lineEdit->clear();
    // opened again, it tells nothing of this time
    ui->labelnotice->hide();
}

void SaveVideoDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        on_btnClose_clicked();
        return;
    }
    // Enter saves (the title field leaves it to the dialog), unless the
    // keyboard is on the close button
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (focusWidget() == ui->btnClose)
            on_btnClose_clicked();
        else
            on_btnConfirm_clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SaveVideoDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The teacher types the title at once (the × would otherwise have the
    // keyboard, and Enter would close the dialog instead of saving).
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
}

MaskForm *SaveVideoDialog::mask() const
{
    return m_mask;
}
