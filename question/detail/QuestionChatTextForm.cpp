#include "QuestionChatTextForm.h"
#include "ui_QuestionChatTextForm.h"

QuestionChatTextForm::QuestionChatTextForm(const QuestionChatMsgItem &message, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionChatTextForm)
    , m_message(message)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    ui->label->setTextFormat(Qt::PlainText);
    ui->label->setText(message.content);
    // Wrapped text takes the width it needs up to the bubble's limit.
    const int frame = 2 * 6 + 2;
    const QFontMetrics fm(ui->label->font());
    const int natural = fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextExpandTabs, message.content).width()
        + ui->label->indent() + 4;
    const int width = qBound(40 - frame, natural, maximumWidth() - frame);
    const int height = ui->label->heightForWidth(width);
    ui->label->setFixedSize(width, qMax(height, fm.height()));
    adjustSize();
}

QuestionChatTextForm::~QuestionChatTextForm()
{
    delete ui;
}

QString QuestionChatTextForm::text() const
{
    return ui->label->text();
}
