/*
 * Builds and runs the modal message box. showMessage() and confirm() go through run(), which makes
 * a box on the stack and calls ask(). ask() sets the buttons and the default button on the form,
 * blocks in exec() and returns m_result. Each button slot and closeEvent() set m_result after
 * accept(); anything else that ends exec() leaves its initial value, Closed.
 */
#include "StyledMessageBox.h"
#include "ui_StyledMessageBox.h"

#include "NcFramelessHelper.h"
#include "StyledMessageForm.h"
#include "WidgetSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QIcon>
#include <QMouseEvent>

// The parent is not made the dialog's Qt parent; it only gives the geometry that the asthenia look
// spreads over.
StyledMessageBox::StyledMessageBox(const QString &title, const QString &text, int look,
                                   QWidget *parent)
    : QDialog(nullptr), ui(new Ui::StyledMessageBox)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    // The dimmed surround needs a screen that blends; without one it would
    // be an opaque dark block, so the box stands alone.
    const bool blends = WidgetSupport::screenBlends();
    if (blends) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // With the spacers at zero there is no dimmed margin around the form, and the frame that
        // would draw it is made transparent.
        ui->horizontalSpacer->changeSize(0, 0);
        ui->horizontalSpacer_2->changeSize(0, 0);
        ui->frameHBox->setStyleSheet(QStringLiteral("QFrame#frameHBox { background-color: transparent; }"));
    }

    ui->widgetMsgBox->setMessage(title, text);
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/crm.ico")));

    // Only the normal look gets the frameless helper, movable but not resizable; a blended
    // asthenia box keeps the parent's or the desktop's geometry and is not shrunk to its text.
    if (look == LookNormal) {
        auto *helper = new NcFramelessHelper(this);
        helper->attachWidget(this);
        helper->setResizable(false);
        helper->setMovable(true);
        ui->widgetMsgBox->setObjectName(QStringLiteral("widgetBoxNormal"));
    } else if (look == LookAsthenia) {
        // Spread over its window to dim it, where the screen can show that.
        if (blends)
            setGeometry(parent ? parent->geometry() : QApplication::desktop()->geometry());
        ui->widgetMsgBox->setObjectName(QStringLiteral("widgetBoxAsthenia"));
    }
    // As large as its text needs (the form sized itself to it).
    if (look == LookNormal || !blends)
        adjustSize();
}

StyledMessageBox::~StyledMessageBox()
{
    delete ui;
}

int StyledMessageBox::showMessage(const QString &title, const QString &text, int mode,
                                  const QString &button1Text, const QString &button2Text,
                                  int look, QWidget *parent)
{
    return run(title, text, mode, button1Text, button2Text, look, parent, FirstButton);
}

bool StyledMessageBox::confirm(const QString &title, const QString &text, const QString &actText,
                               const QString &keepText, QWidget *parent, int look)
{
    // Mode 6 gives two buttons and the keep button is the default, so Enter, Escape and closing
    // the window all return something other than FirstButton, which gives false.
    return run(title, text, 6, actText, keepText, look, parent, SecondButton) == FirstButton;
}

int StyledMessageBox::run(const QString &title, const QString &text, int mode, const QString &button1Text,
                          const QString &button2Text, int look, QWidget *parent, Result defaultButton)
{
    StyledMessageBox box(title, text, look, parent);
    return box.ask(mode, button1Text, button2Text, defaultButton);
}

int StyledMessageBox::ask(int mode, const QString &button1Text, const QString &button2Text, Result defaultButton)
{
    ui->widgetMsgBox->setButtons(mode, button1Text, button2Text);
    ui->widgetMsgBox->setDefaultButton(defaultButton);
    exec();
    return m_result;
}

StyledMessageForm *StyledMessageBox::form() const
{
    return ui->widgetMsgBox;
}

void StyledMessageBox::on_btnClose_clicked()
{
    accept();
    // Set after accept(): exec() returns only once this slot has returned, so ask() still reads
    // this value.
    m_result = Closed;
}

void StyledMessageBox::on_btn1_clicked()
{
    accept();
    m_result = FirstButton;
}

void StyledMessageBox::on_btn2_clicked()
{
    accept();
    m_result = SecondButton;
}

void StyledMessageBox::closeEvent(QCloseEvent *event)
{
    // The window system's close is ignored; accept() hides the box and ends exec() with the result
    // Closed.
    event->ignore();
    accept();
    m_result = Closed;
}

void StyledMessageBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}
