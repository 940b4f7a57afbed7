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
    m_shown = shownText(message.content);
    ui->label->setFixedSize(fitLabel(m_shown));
    adjustSize();
}

namespace {

// The text as the label draws it in lines of the given width: a run of
// characters without a place to break that is wider than a line (a link, a
// long number) breaks where the line ends, as the label itself only breaks
// lines between words.
QString breakable(const QString &shown, const QFontMetrics &fm, int width)
{
    QString out;
    out.reserve(shown.size());
    int start = 0; // of the run in out
    for (int i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        // spaces and CJK characters: lines break there already
        if (c.isSpace() || c.unicode() >= 0x2e80) {
            out.append(c);
            start = out.size();
            continue;
        }
        out.append(c);
        if (fm.horizontalAdvance(out.mid(start)) > width && out.size() - start > 1 && !c.isLowSurrogate()) {
            out.insert(out.size() - 1, QChar(0x200b));
            start = out.size() - 1;
        }
    }
    return out;
}

} // namespace

void QuestionChatTextForm::setWidthLimit(int width)
{
    if (width == m_widthLimit)
        return;
    m_widthLimit = width;
    ui->label->setFixedSize(fitLabel(m_shown));
    adjustSize();
}

QSize QuestionChatTextForm::fitLabel(const QString &shown)
{
    // the font of the style sheets in force where the bubble is shown
    ensurePolished();
    ui->label->ensurePolished();
    // a label measures no narrower than its minimum width: the last fit's
    ui->label->setMinimumSize(0, 0);
    ui->label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Wrapped text takes the width it needs up to the bubble's limit.
    const QMargins margins = layout()->contentsMargins();
    const int frame = margins.left() + margins.right() + 2;
    const QFontMetrics fm(ui->label->font());
    const int most = m_widthLimit > 0 ? qMin(maximumWidth(), m_widthLimit) : maximumWidth();
    const int widest = qMax(40, most) - frame;
    const int margin = ui->label->margin();
    ui->label->setText(breakable(shown, fm, widest - ui->label->indent() - 2 * margin - 4));
    // a long text takes the whole width: it is not laid out in one line first
    const bool long_ = shown.size() * qMax(1, fm.averageCharWidth() / 4) > widest;
    const int natural = long_ ? widest
                              : fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, shown).width()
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
    m_shown = shownText(text);
    return fitLabel(m_shown).height();
}

QuestionChatTextForm::~QuestionChatTextForm()
{
    delete ui;
}

QString QuestionChatTextForm::shownText(const QString &text)
{
    return cutText(text, maxShownChars);
}

QString QuestionChatTextForm::cutText(const QString &text, int chars)
{
    if (text.size() <= chars)
        return text;
    int cut = chars;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString QuestionChatTextForm::text() const
{
    return m_shown;
}
