/*
 * Hands a question back to its student with a rejection reason. Choosing an entry in the combo box
 * puts its canned text into the editor, which is what confirm sends through NetQuestionHelper. The
 * counter under the editor trims the teacher's own text to maxReasonLength. The dialog then waits
 * in the submitting state until the helper's answer either accepts it or restores the counter and
 * reports the error.
 */
#include "QuestionRejectForm.h"
#include "ui_QuestionRejectForm.h"

#include "NetQuestionHelper.h"

#include <QTextCursor>

namespace {
// What the student reads, by the index of the reason list; index 0 is the
// list's prompt and sends nothing of its own.
const char *const kReasons[] = {
    "",
    "题目拍摄要完整，文字、附图全得有哦~拍摄完整些再来重新提问吧~",
    "老师尽力放大看了，还是模糊看不清呢~拍摄清晰些再来重新提问吧~",
    "题目的准确性特别重要，手抄一不小心抄错了，可咋整嘞，所以一定要印刷体原题哦~",
    "这个题目超出考试大纲范围啦~聪明的你已经跑在前列咯，将宝贵的答疑机会留给基础不太好的同学吧~",
    "学科不匹配哦~题目要从对应学科入口提交，专业的老师才能专业解答呀~",
    "老师猜得出银河的边际，却猜不到你要问哪道题。一张图一道题哦~或者提交的时候留言告诉我题号呀~",
    "这个问题自己翻翻字典就可以找到答案哦，自己查的印象更深刻~",
    "这个题目只要言之有理即可哦~",
    "作文题目不在我们的答疑范围内哦~",
};
// Counts the table's entries, ten, so reasonText() accepts indexes 0 to 9.
const int kReasonCount = int(sizeof kReasons / sizeof kReasons[0]);
} // namespace

QuestionRejectForm::QuestionRejectForm(QWidget *parent)
    : QuestionHandBackDialog(parent)
    , ui(new Ui::QuestionRejectForm)
{
    ui->setupUi(this);
    fixFrame();
    // Starts with no question; confirm does nothing while the id is -1, so setQuestion() must run
    // first.
    m_question.clear();
    ui->comBoxReason->setCurrentIndex(0);
    ui->editOtherReason->setEnabled(false);
    // The keyboard starts on the reason, not on the ×; Enter submits.
    ui->comBoxReason->setFocus(Qt::OtherFocusReason);
    ui->btnConfirm->setDefault(true);
    // The helper is shared, so every open reject form receives every rejection answer;
    // onRejectQuestionFinished filters them by the submitting state.
    connect(NetQuestionHelper::instance(), &NetQuestionHelper::rejectQuestionFinished, this,
            &QuestionRejectForm::onRejectQuestionFinished);
}

QuestionRejectForm::~QuestionRejectForm()
{
    delete ui;
}

QString QuestionRejectForm::reasonText(int index)
{
    // An index outside the table gives an empty string, the same as index 0.
    if (index < 0 || index >= kReasonCount)
        return QString();
    return QString::fromUtf8(kReasons[index]);
}

void QuestionRejectForm::setQuestion(const QuestionItem &question)
{
    // A question with id -1 is ignored, and the one set before stays.
    if (question.id != -1)
        m_question = question;
}

void QuestionRejectForm::on_btnCancel_clicked()
{
    reject();
}

void QuestionRejectForm::on_btnClose_clicked()
{
    reject();
}

void QuestionRejectForm::on_comBoxReason_currentIndexChanged(int index)
{
    ui->editOtherReason->setEnabled(false);
    // The canned text goes into the editor because confirm sends the editor's text, not the index.
    if (index > 0)
        ui->editOtherReason->setPlainText(reasonText(index));
    else
        ui->editOtherReason->clear();
}

void QuestionRejectForm::on_editOtherReason_textChanged()
{
    // Only the teacher's own text is counted and trimmed; canned reasons are left as they are.
    if (ui->comBoxReason->currentIndex() != 0)
        return;
    const QString text = ui->editOtherReason->toPlainText();
    if (text.size() <= maxReasonLength) {
        ui->labelEditWordNum->setText(QStringLiteral("剩余%1字符").arg(maxReasonLength - text.size()));
        return;
    }
    // Drop the surplus just typed or pasted before the cursor.
    const int surplus = text.size() - maxReasonLength;
    const int cursorAt = ui->editOtherReason->textCursor().position();
    // With a limit of 50, a 55-character text and the cursor at 30: surplus 5, from 25, characters
    // 25 to 29 go and the cursor lands at 25. With the cursor at 3: from 0, three characters go,
    // leaving 52, and truncate drops the last two.
    const int from = qMax(0, cursorAt - surplus);
    QString cut = text;
    cut.remove(from, cursorAt - from);
    // A cursor nearer the start than the surplus is long leaves the rest
    // to cut from the end.
    cut.truncate(maxReasonLength);
    ui->editOtherReason->setPlainText(cut);
    QTextCursor cursor = ui->editOtherReason->textCursor();
    cursor.setPosition(qMin(from, cut.size()));
    ui->editOtherReason->setTextCursor(cursor);
}

void QuestionRejectForm::on_btnConfirm_clicked()
{
    if (m_question.id == -1)
        return;
    const QString text = ui->editOtherReason->toPlainText();
    // A blank or whitespace-only reason of the teacher's own is refused; clearing the editor also
    // removes the stray spaces.
    if (ui->comBoxReason->currentIndex() == 0 && text.trimmed().isEmpty()) {
        ui->editOtherReason->clear();
        ui->labelEditWordNum->setText(QStringLiteral(
            "<html><body><p><span style=\" color:#ff0000;\">未选择或填写驳回原因</span></p></body></html>"));
        return;
    }
    NetQuestionHelper::instance()->rejectQuestion(text, m_question.id);
    setSubmitting(true);
    ui->btnConfirm->setEnabled(false);
    // Saved so that a failed submission can put the counter back.
    m_countText = ui->labelEditWordNum->text();
    ui->labelEditWordNum->setText(QStringLiteral("正在提交..."));
}

void QuestionRejectForm::onRejectQuestionFinished(bool ok, const QJsonValue &data, const QString &error)
{
    Q_UNUSED(data)
    if (!isSubmitting())
        return; // another dialog's rejection
    if (ok) {
        setSubmitting(false);
        // Submitting is cleared before accept() closes the dialog.
        accept();
        return;
    }
    // On failure the counter returns, and the confirm button and the error text go to refused() of
    // the base dialog.
    ui->labelEditWordNum->setText(m_countText);
    refused(ui->btnConfirm, QStringLiteral("驳回失败:") + error);
}
