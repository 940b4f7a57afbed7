#include "StyledMessageForm.h"
#include "ui_StyledMessageForm.h"

#include "WidgetSupport.h"

StyledMessageForm::StyledMessageForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::StyledMessageForm)
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelTitle, ui->labelContent});
    ui->btn1->setVisible(false);
    ui->btn2->setVisible(false);
}

StyledMessageForm::~StyledMessageForm()
{
    delete ui;
}

void StyledMessageForm::setMessage(const QString &title, const QString &text)
{
    ui->labelTitle->setText(title);
    ui->labelContent->setText(text);
}

void StyledMessageForm::setButtons(int mode, const QString &text1, const QString &text2)
{
    if (mode & 0x2) {
        ui->btn1->setText(text1);
        ui->btn1->setVisible(true);
    }
    if (mode & 0x4) {
        ui->btn2->setText(text2);
        ui->btn2->setVisible(true);
    }
    const int spacers = (mode >> 16) & 0xFF;
    if (spacers == 1)
        ui->leftSpacer->setVisible(false);
    else if (spacers == 2)
        ui->rightSpacer->setVisible(false);
}
