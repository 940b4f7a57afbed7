#include "QuestionChatReferForm.h"
#include "QuestionChatTextForm.h"
#include "ui_QuestionChatReferForm.h"

#include "QuestionMessageManager.h"

#include <QMouseEvent>

QuestionChatReferForm::QuestionChatReferForm(const QuestionChatMsgItem &message, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionChatReferForm)
    , m_message(message)
{
    ui->setupUi(this);
    // Quoted words are shown as typed; a line longer than the bubble ends
    // in "…" instead of being cut.
    ui->label_2->setTextFormat(Qt::PlainText);
    ui->label_2->setSizePolicy(QSizePolicy::Ignored, ui->label_2->sizePolicy().verticalPolicy());
    // The footer fits its line: the bubble's height is the sum of its rows,
    // not a height guessed for another width.
    QSizePolicy footer = ui->btnView->sizePolicy();
    footer.setHeightForWidth(false);
    ui->btnView->setSizePolicy(footer);
    // The footer is the bubble's button: the keyboard and screen readers
    // press it, a click anywhere on the bubble does the same.
    connect(ui->btnView, &QPushButton::clicked, this, [this] { emit showReferMsg(m_message); });
    if (!message.content.isNull()) {
        QList<QuestionChatMsgItem> quoted;
        QuestionMessageManager::instance()->loadMessagesByIds(previewIds(message.content), &quoted);
        m_preview = previewText(quoted);
    }
    ui->label_2->installEventFilter(this);
    showPreview();
}

QuestionChatReferForm::~QuestionChatReferForm()
{
    delete ui;
}

QString QuestionChatReferForm::previewIds(const QString &content)
{
    int highest = 0;
    int second = 0;
    for (const QString &part : content.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int id = part.toInt();
        if (id > highest) {
            second = highest;
            highest = id;
        }
    }
    return QStringLiteral("%1,%2").arg(second).arg(highest);
}

QString QuestionChatReferForm::previewText(const QList<QuestionChatMsgItem> &messages)
{
    QStringList lines;
    for (const QuestionChatMsgItem &m : messages) {
        const QString prefix = m.talker_type == 1 ? QStringLiteral("全知老师: ") : QStringLiteral("秒懂同学: ");
        QString body;
        if (m.content_type == 1)
            body = QuestionChatTextForm::shownText(m.content).simplified();
        else if (m.content_type == 2)
            body = QStringLiteral("[语音: %1秒]").arg(m.content_length);
        else if (m.content_type == 3)
            body = QStringLiteral("[视频: %1秒]").arg(m.content_length);
        // two fixed spaces indent each line
        lines << QStringLiteral("\u00a0\u00a0") + prefix + body;
    }
    return lines.join(QLatin1Char('\n'));
}

QString QuestionChatReferForm::shownPreview() const
{
    return ui->label_2->text();
}

void QuestionChatReferForm::showPreview()
{
    const int width = ui->label_2->width() - 2 * ui->label_2->margin();
    const QFontMetrics metrics(ui->label_2->font());
    QStringList lines = m_preview.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, qMax(0, width));
    ui->label_2->setText(lines.join(QLatin1Char('\n')));
}

bool QuestionChatReferForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->label_2 && event->type() == QEvent::Resize)
        showPreview();
    return QWidget::eventFilter(watched, event);
}

void QuestionChatReferForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    emit showReferMsg(m_message);
}
