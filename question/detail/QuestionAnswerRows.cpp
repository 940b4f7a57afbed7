#include "QuestionAnswerRows.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

namespace {
// The reply box's send button and the frame's margins beside the text.
const int kReplyChrome = 8 + 8 + 30 + 6;
} // namespace

QuestionAnswerRows::QuestionAnswerRows(QWidget *rows, QWidget *recorder, QBoxLayout *recordRow, QBoxLayout *replyRow,
                                       QTextEdit *reply, const QString &hint)
    : QObject(rows)
    , m_rows(rows)
    , m_recorder(recorder)
    , m_recordRow(recordRow)
    , m_replyRow(replyRow)
    , m_reply(reply)
    , m_hint(hint)
{
    // The reply box grows with its hint, not up to a fixed cap.
    m_reply->setMaximumHeight(QWIDGETSIZE_MAX);
    m_rows->installEventFilter(this);
    m_reply->installEventFilter(this);
    arrange();
    fitReply();
}

int QuestionAnswerRows::oneRowWidth() const
{
    // The recorder, the reply row's buttons and the hint on one line.
    const int spacing = qMax(0, m_replyRow->spacing());
    int width = m_recorder->sizeHint().width() + spacing;
    for (int i = 0; i < m_replyRow->count(); ++i) {
        QWidget *w = m_replyRow->itemAt(i)->widget();
        if (!w || w == m_recorder || w->isHidden())
            continue;
        if (w->isAncestorOf(m_reply))
            width += QFontMetrics(m_reply->font()).horizontalAdvance(m_hint) + kReplyChrome
                     + 2 * int(m_reply->document()->documentMargin()) + 2 * m_reply->frameWidth();
        else
            width += w->sizeHint().width();
        width += spacing;
    }
    const QMargins margins = m_rows->layout() ? m_rows->layout()->contentsMargins() : QMargins();
    return width + margins.left() + margins.right();
}

void QuestionAnswerRows::arrange()
{
    const bool oneRow = m_rows->width() >= oneRowWidth();
    if (oneRow == m_oneRow && (m_oneRow ? m_replyRow : m_recordRow)->indexOf(m_recorder) >= 0)
        return;
    m_oneRow = oneRow;
    m_recordRow->removeWidget(m_recorder);
    m_replyRow->removeWidget(m_recorder);
    if (m_oneRow)
        m_replyRow->insertWidget(0, m_recorder);
    else
        m_recordRow->insertWidget(0, m_recorder);
}

void QuestionAnswerRows::fitReply()
{
    // The room is the box's width less its frame, whether or not a scroll
    // bar shows: a long text brings the bar, and a height that followed the
    // bar would flip between one line and two while the teacher types,
    // leaving the caret's line out of sight below the frame.
    const int margin = int(m_reply->document()->documentMargin());
    const int room = m_reply->width() - 2 * m_reply->frameWidth() - 2 * margin;
    if (room <= 0)
        return;
    const QFontMetrics metrics(m_reply->font());
    const int text = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, m_hint).height();
    const int height = qMax(text, metrics.lineSpacing()) + 2 * margin + 2 * m_reply->frameWidth();
    if (m_reply->minimumHeight() != height)
        m_reply->setFixedHeight(height);
}

bool QuestionAnswerRows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show
        || event->type() == QEvent::LayoutRequest) {
        if (watched == m_rows)
            arrange();
        else if (watched == m_reply)
            fitReply();
    }
    return QObject::eventFilter(watched, event);
}
