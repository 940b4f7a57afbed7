#include "QuestionChatTextForm.h"
#include "ui_QuestionChatTextForm.h"

namespace {
// The label's frame and margins.
const int kFrame = 2 * 6 + 2;
} // namespace

QuestionChatTextForm::QuestionChatTextForm(const QuestionChatMsgItem &message, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionChatTextForm)
    , m_message(message)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    ui->label->setTextFormat(Qt::PlainText);
    ui->label->setFixedSize(fitLabel(shownText(message.content)));
    adjustSize();
}

QSize QuestionChatTextForm::fitLabel(const QString &shown)
{
    ui->label->setText(shown);
    // Wrapped text takes the width it needs up to the bubble's limit.
    const int frame = kFrame;
    const QFontMetrics fm(ui->label->font());
    const int widest = maximumWidth() - frame;
    // a long text takes the whole width: it is not laid out in one line first
    const bool long_ = shown.size() * qMax(1, fm.averageCharWidth() / 4) > widest;
    const int natural = long_ ? widest
                              : fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextExpandTabs, shown).width()
            + ui->label->indent() + 4;
    const int width = qBound(40 - frame, natural, widest);
    const int height = ui->label->heightForWidth(width);
    return QSize(width, qMax(height, fm.height()));
}

int QuestionChatTextForm::shownTextHeight() const
{
    return ui->label->height();
}

int QuestionChatTextForm::textHeight(const QString &text)
{
    // The height fitLabel() gives, from one layout of the text: a text that
    // fits a narrower label has the same lines in the widest one.
    ui->label->setText(shownText(text));
    const int height = ui->label->heightForWidth(maximumWidth() - kFrame);
    return qMax(height, QFontMetrics(ui->label->font()).height());
}

QuestionChatTextForm::~QuestionChatTextForm()
{
    delete ui;
}

QString QuestionChatTextForm::shownText(const QString &text)
{
    if (text.size() <= maxShownChars)
        return text;
    int cut = maxShownChars;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString QuestionChatTextForm::text() const
{
    return ui->label->text();
}
