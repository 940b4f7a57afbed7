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
    if (!message.content.isNull()) {
        QList<QuestionChatMsgItem> quoted;
        QuestionMessageManager::instance()->loadMessagesByIds(previewIds(message.content), &quoted);
        ui->label_2->setText(previewText(quoted));
    }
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
    QString text;
    for (const QuestionChatMsgItem &m : messages) {
        const QString prefix = m.talker_type == 1 ? QStringLiteral("全知老师: ") : QStringLiteral("秒懂同学: ");
        QString body;
        if (m.content_type == 1)
            body = QuestionChatTextForm::shownText(m.content).toHtmlEscaped();
        else if (m.content_type == 2)
            body = QStringLiteral("[语音: %1秒]").arg(m.content_length);
        else if (m.content_type == 3)
            body = QStringLiteral("[视频: %1秒]").arg(m.content_length);
        text += QStringLiteral("<br>&nbsp;&nbsp;") + prefix + body + QStringLiteral("</br>");
    }
    return text;
}

QString QuestionChatReferForm::preview() const
{
    return ui->label_2->text();
}

void QuestionChatReferForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    emit showReferMsg(m_message);
}
