#include "QuestionDialog.h"
#include "ui_QuestionDialog.h"

QuestionDialog::QuestionDialog(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionDialog)
{
    ui->setupUi(this);
}

QuestionDialog::~QuestionDialog()
{
    delete ui;
}

void QuestionDialog::setCurrentIndex(int questionId)
{
    // Without the desk every id, -1 included, replaces the kept one.
    m_pendingQuestionId = questionId;
}
