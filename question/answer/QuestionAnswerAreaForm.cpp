#include "QuestionAnswerAreaForm.h"

#include "EditorPanelForm.h"
#include "OpenGLViewer.h"
#include "PanelScrollArea.h"
#include "PopupPlacement.h"
#include "StyledMessageBox.h"
#include "QuestionLastMsgForm.h"
#include "ToolAnswerAreaForm.h"
#include "WidgetImgSource.h"
#include "WidgetSupport.h"
#include "ui_QuestionAnswerAreaForm.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace {

// What a question's status does to the panel.
struct StatusFlags
{
    bool clearPages;
    bool resetRecorder;
    bool showQuestion;
    bool hideConfirm;
    bool recordEnabled;
};

StatusFlags flagsOf(int status)
{
    switch (status) {
    case -1:
        return {true, true, false, true, false};
    case 0:
        return {false, false, false, true, false};
    case 2:
        return {false, true, true, false, true};
    case 3:
        return {true, true, true, true, true};
    case 4:
    case 6:
    case 7:
        return {false, false, true, false, true};
    default:
        return {false, false, false, false, true};
    }
}

} // namespace

QuestionAnswerAreaForm::QuestionAnswerAreaForm(AudioSource *audio, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::QuestionAnswerAreaForm)
    , m_image(new WidgetImgSource(this, nullptr))
    , m_audio(audio)
{
    ui->setupUi(this);
    m_question.clear();
    initFrameless(this);
    // on a small screen the editor scrolls inside the panel
    new PanelScrollArea(this, ui->widgetPanel);
    connect(ui->widgetRecord, &QuestionRecordForm::askStartRecord, this, &QuestionAnswerAreaForm::askStartVideoRecord);
    connect(ui->widgetRecord, &QuestionRecordForm::endRecord, this, &QuestionAnswerAreaForm::endRecord);
    connect(ui->widgetRecord, &QuestionRecordForm::recordFinish, this, &QuestionAnswerAreaForm::recordFinish);
    connect(ui->widgetRecord, &QuestionRecordForm::sourceSend, this, &QuestionAnswerAreaForm::videoSourceSend);
    // the recording follows the editor page that is shown
    connect(ui->widgetPanel, &EditorPanelForm::viewChanged, m_image, &WidgetImgSource::onWidgetChanged);
    ui->widgetPanel->setCanvasSize(QSize(0, 0));
    ui->widgetRecord->setRecordType(QuestionRecordForm::Video);
    ui->widgetRecord->setAudioSource(m_audio, m_image);
}

QuestionAnswerAreaForm::~QuestionAnswerAreaForm()
{
    // Nothing is emitted from here: the host may be going away itself. The
    // recorder ends a running take when it goes.
    delete ui;
}

void QuestionAnswerAreaForm::initFrameless(QDialog *dialog)
{
    ToolAnswerAreaForm::initFrameless(dialog);
}

QuestionRecordForm *QuestionAnswerAreaForm::recorder() const
{
    return ui->widgetRecord;
}

EditorPanelForm *QuestionAnswerAreaForm::editor() const
{
    return ui->widgetPanel;
}

void QuestionAnswerAreaForm::setQuestion(const QuestionItem &question)
{
    if (question.id == m_question.id && question.status == m_question.status)
        return;
    StatusFlags flags = flagsOf(question.status);
    // another question, or this one put off: the old answer goes
    if (question.id != m_question.id || question.status == 7) {
        flags.clearPages = true;
        flags.resetRecorder = true;
    }
    if (flags.clearPages)
        ui->widgetPanel->clearPages();
    if (flags.resetRecorder)
        ui->widgetRecord->stopAndReset();
    ui->labelTitle->setText(flags.showQuestion
                                ? QStringLiteral("问题 %1 提问者姓名：%2").arg(question.id).arg(question.nick_name)
                                : QStringLiteral("未认领题目"));
    ui->btnConfirm->setVisible(!flags.hideConfirm);
    ui->widgetRecord->setRecordEnabled(flags.recordEnabled);
    m_question = question;
}

void QuestionAnswerAreaForm::insertImage(const QString &path)
{
    ui->widgetPanel->insertFittedImage(path, true);
}

void QuestionAnswerAreaForm::showLastMessage(const QString &text)
{
    if (text.isEmpty())
        return;
    if (!m_lastMsg)
        m_lastMsg = new QuestionLastMsgForm(this);
    const QPoint global = ui->btnLeaveMsg->mapToGlobal(QPoint(0, 0));
    const int width = ui->btnLeaveMsg->width();
    const QPoint corner(global.x() + width / 2 + 110 - m_lastMsg->width(), global.y() - 10 - m_lastMsg->height());
    m_lastMsg->setAttribute(Qt::WA_DeleteOnClose);
    m_lastMsg->setMessage(text);
    m_lastMsg->show();
    // a popup is a window of its own: it is placed on the screen
    if (m_lastMsg->isWindow())
        PopupPlacement::moveNextTo(m_lastMsg, corner, ui->btnLeaveMsg);
    else
        m_lastMsg->move(mapFromGlobal(corner));
}

void QuestionAnswerAreaForm::clearAnswer()
{
    ui->widgetRecord->stopAndReset();
    ui->widgetPanel->clearPages();
}

void QuestionAnswerAreaForm::stopRecord()
{
    ui->widgetRecord->stopAndReset();
}

void QuestionAnswerAreaForm::pauseRecord()
{
    ui->widgetRecord->pauseRecordOrPlay();
}

void QuestionAnswerAreaForm::hideConfirmButton()
{
    ui->btnConfirm->hide();
}

bool QuestionAnswerAreaForm::holdsAnswer() const
{
    const int state = ui->widgetRecord->state();
    if (state != RecorderFormBase::StateIdle && state != RecorderFormBase::StateLocked)
        return true;
    return hasDrawing();
}

bool QuestionAnswerAreaForm::hasDrawing() const
{
    return ui->widgetPanel->hasDrawing();
}

QStringList QuestionAnswerAreaForm::answerAtRisk(bool withDrawing) const
{
    QStringList lost;
    if (ui->widgetRecord->takeAtRisk())
        lost << ui->widgetRecord->takeAtRiskText();
    if (withDrawing && hasDrawing())
        lost << QStringLiteral("画板上的内容");
    return lost;
}

bool QuestionAnswerAreaForm::confirmClose()
{
    const QStringList lost = answerAtRisk();
    if (lost.isEmpty())
        return true;
    const QPointer<QuestionAnswerAreaForm> self(this);
    const bool discard = StyledMessageBox::confirm(
        QStringLiteral("提示"),
        QStringLiteral("答疑面板中有%1，关闭面板将丢弃这些内容，请选择").arg(lost.join(QStringLiteral("和"))),
        QStringLiteral("丢弃"), QStringLiteral("保留"), this);
    return self && discard;
}

void QuestionAnswerAreaForm::on_btnLeaveMsg_clicked()
{
    if (m_question.status != -1 && m_question.id != -1)
        emit getNewestMsg();
}

void QuestionAnswerAreaForm::on_btnConfirm_clicked()
{
    emit confirmQuestionFinished();
}

void QuestionAnswerAreaForm::on_btnMin_clicked()
{
    showMinimized();
}

void QuestionAnswerAreaForm::on_btnClose_clicked()
{
    if (!confirmClose())
        return;
    ui->widgetRecord->stopAndReset();
    close();
}

void QuestionAnswerAreaForm::closeEvent(QCloseEvent *event)
{
    // The window system's close asks as the close button does; the
    // program's own close (after the teacher chose) does not ask again.
    if (event->spontaneous()) {
        if (!confirmClose()) {
            event->ignore();
            return;
        }
        ui->widgetRecord->stopAndReset();
    }
    emit endRecord();
    emit closeRecordArea();
    event->accept();
}

void QuestionAnswerAreaForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        const QPointer<QuestionAnswerAreaForm> self(this);
        if (!confirmClose() || !self)
            return;
        ui->widgetRecord->stopAndReset();
        // the host closes the panel
        emit endRecord();
        emit closeRecordArea();
        return;
    }
    QDialog::keyPressEvent(event);
}
