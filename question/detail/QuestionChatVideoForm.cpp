/*
 * The video bubble keeps its message and, when its play button is clicked, hands the message's
 * content on as the url to play.
 */
#include "QuestionChatVideoForm.h"
#include "ui_QuestionChatVideoForm.h"

QuestionChatVideoForm::QuestionChatVideoForm(const QuestionChatMsgItem &message, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionChatVideoForm)
    , m_message(message)
{
    ui->setupUi(this);
}

QuestionChatVideoForm::~QuestionChatVideoForm()
{
    delete ui;
}

void QuestionChatVideoForm::on_btnPlay_clicked()
{
    emit videoBtnPlayClicked(m_message.content);
}
