/*
 * Shows a chat voice message as a play button and a time label. The label starts at the message's
 * whole length, and setTime, called from outside, shows the time left while it plays. A click that
 * unchecks the button puts the whole length back before the url is sent out.
 */
#include "QuestionChatAudioForm.h"
#include "ui_QuestionChatAudioForm.h"

QuestionChatAudioForm::QuestionChatAudioForm(const QuestionChatMsgItem &message, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionChatAudioForm)
    , m_message(message)
    , m_duration(message.content_length)
    , m_url(message.content)
{
    ui->setupUi(this);
    // The button is what the keyboard reaches: a screen reader says there
    // how long the voice is.
    ui->btnPlay->setAccessibleDescription(QStringLiteral("时长 %1").arg(timeText(m_duration)));
    showDuration();
}

QuestionChatAudioForm::~QuestionChatAudioForm()
{
    delete ui;
}

QString QuestionChatAudioForm::timeText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Example: 125 seconds gives "2:05", with the seconds padded to two digits.
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void QuestionChatAudioForm::setTime(qint64 ms)
{
    // Milliseconds are cut down to whole seconds, so 1999 ms shows as 0:01.
    ui->labelTime->setText(timeText(ms / 1000));
}

bool QuestionChatAudioForm::isPlaying() const
{
    return ui->btnPlay->isChecked();
}

void QuestionChatAudioForm::setPlaying(bool playing)
{
    ui->btnPlay->setChecked(playing);
}

QString QuestionChatAudioForm::timeLabel() const
{
    return ui->labelTime->text();
}

void QuestionChatAudioForm::showDuration()
{
    ui->labelTime->setText(timeText(m_duration));
}

void QuestionChatAudioForm::on_btnPlay_clicked()
{
    if (!ui->btnPlay->isChecked())
        showDuration();
    emit audioBtnPlayClicked(m_url);
}
