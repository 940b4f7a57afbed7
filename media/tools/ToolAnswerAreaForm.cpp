#include "ToolAnswerAreaForm.h"

#include "AudioSource.h"
#include "EditorPanelForm.h"
#include "LoadingDialog.h"
#include "NcFramelessHelper.h"
#include "NetToolHelper.h"
#include "PanelScrollArea.h"
#include "StyledMessageBox.h"
#include "WaitingDialog.h"
#include "WidgetImgSource.h"
#include "ui_ToolAnswerAreaForm.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>

ToolAnswerAreaForm::ToolAnswerAreaForm(AudioSource *audio, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ToolAnswerAreaForm)
    , m_image(new WidgetImgSource(this, nullptr))
    , m_audio(audio)
    , m_recordDir(RecorderFormBase::recordDir())
{
    ui->setupUi(this);
    initFrameless(this);
    // on a small screen the editor scrolls inside the panel
    new PanelScrollArea(this, ui->widgetPanel);
    connect(ui->widgetRecord, &ToolAudioRecordForm::askStartRecord, this, &ToolAnswerAreaForm::askStartVideoRecord);
    connect(ui->widgetRecord, &ToolAudioRecordForm::sourceSend, this, &ToolAnswerAreaForm::onRecordedSourceSend);
    // the recording follows the editor page that is shown
    connect(ui->widgetPanel, &EditorPanelForm::viewChanged, m_image, &WidgetImgSource::onWidgetChanged);
    ui->widgetPanel->setCanvasSize(QSize(0, 0));

    if (!m_audio) {
        m_audio = new AudioSource(this);
        m_ownsAudio = true;
    }
    if (AudioFormatParams *format = m_audio->format()) {
        const AudioFormatParams params = *format;
        m_audio->setFormat(params);
        m_audio->start();
        ui->widgetRecord->setRecordType(ToolAudioRecordForm::Video);
        ui->widgetRecord->setAudioSource(m_audio, m_image);
    }
}

ToolAnswerAreaForm::~ToolAnswerAreaForm()
{
    // an upload still under way: its answer finds nobody, so the spinner goes now
    if (m_uploading)
        LoadingDialog::hideLoading();
    // a panel deleted without being closed: its own microphone stops before
    // anything of the panel goes
    releaseCapture();
    delete ui;
}

void ToolAnswerAreaForm::releaseCapture()
{
    if (m_ownsAudio && m_audio)
        m_audio->stop();
}

void ToolAnswerAreaForm::initFrameless(QDialog *dialog)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    auto *helper = new NcFramelessHelper(dialog);
    helper->attachWidget(dialog);
    helper->setMovable(true);
    helper->setResizable(false);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
}

ToolAudioRecordForm *ToolAnswerAreaForm::recorder() const
{
    return ui->widgetRecord;
}

EditorPanelForm *ToolAnswerAreaForm::editor() const
{
    return ui->widgetPanel;
}

void ToolAnswerAreaForm::on_btnMin_clicked()
{
    showMinimized();
}

bool ToolAnswerAreaForm::mayClose()
{
    if (m_uploading) {
        // The school's answer decides what becomes of the take: saved, or
        // kept in the panel to be saved again. A panel closed now would hear
        // neither, and the take would reach the school or be lost unseen.
        // The box goes by itself once the school has answered: what it says
        // is then no longer true.
        StyledMessageBox box(QStringLiteral("提示"), QStringLiteral("视频正在保存，请等保存完成后再关闭面板"),
                             StyledMessageBox::LookNormal, nullptr);
        m_waitBox = &box;
        box.ask(2, QStringLiteral("确定"), QString());
        return false;
    }
    ToolAudioRecordForm *bar = ui->widgetRecord;
    // What the panel takes with it is asked for: a running take, a finished
    // one the school does not have yet (no title given, or its upload still
    // under way), and what is drawn on the canvas.
    QStringList lost;
    if (bar->closeLosesTake() || bar->isUnsaved())
        lost << bar->takeAtRiskText();
    if (ui->widgetPanel->hasDrawing())
        lost << QStringLiteral("画板上的内容");
    lost.removeAll(QString());
    if (lost.isEmpty())
        return true;
    const QPointer<ToolAnswerAreaForm> self(this);
    const bool close = StyledMessageBox::confirm(
        QStringLiteral("提示"), QStringLiteral("有%1，是否关闭面板？").arg(lost.join(QStringLiteral("和"))),
        QStringLiteral("关闭"), QStringLiteral("取消"));
    return self && close;
}

void ToolAnswerAreaForm::on_btnClose_clicked()
{
    if (!mayClose())
        return;
    ui->widgetRecord->reset();
    close();
}

void ToolAnswerAreaForm::closeEvent(QCloseEvent *event)
{
    // The window system's close (Alt+F4) asks as the close button does; the
    // panel's own close (after the teacher chose) does not ask again.
    if (event->spontaneous()) {
        if (!mayClose()) {
            event->ignore();
            return;
        }
        ui->widgetRecord->reset();
    }
    emit closeRecordArea();
    event->accept();
    // The panel goes once it is closed: the microphone it opened stops
    // now, while the panel is whole.
    releaseCapture();
}

void ToolAnswerAreaForm::keyPressEvent(QKeyEvent *event)
{
    // Escape is the close button: asked first while a take runs
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        on_btnClose_clicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ToolAnswerAreaForm::onRecordedSourceSend(ToolAudioRecordForm::RecordType type, QString path, int seconds,
                                              QString title)
{
    Q_UNUSED(type)
    Q_UNUSED(seconds)
    m_uploadPath = path;
    m_uploading = true;
    LoadingDialog::showLoading(500, nullptr);
    NetToolHelper *net = NetToolHelper::instance();
    connect(net, &NetToolHelper::uploadingVideoFinished, this, &ToolAnswerAreaForm::onSendSourceFinished,
            Qt::UniqueConnection);
    net->uploadVideo(path, title);
}

void ToolAnswerAreaForm::onSendSourceFinished(bool ok, QJsonValue data, QString text)
{
    Q_UNUSED(data)
    disconnect(NetToolHelper::instance(), &NetToolHelper::uploadingVideoFinished, this,
               &ToolAnswerAreaForm::onSendSourceFinished);
    m_uploading = false;
    LoadingDialog::hideLoading();
    if (m_waitBox)
        m_waitBox->accept();
    if (!ok) {
        // the take stays on disk and can be saved again
        StyledMessageBox::showMessage(QStringLiteral("提示"), QStringLiteral("保存失败:") + text, 2,
                                      QStringLiteral("确定"), QStringLiteral("取消"));
        return;
    }
    WaitingDialog::instance()->showTip(QStringLiteral("保存成功"), false, 1000);
    ui->widgetRecord->reset();
    emit refreshData();
    QFile file(m_uploadPath);
    if (file.exists() && !file.isOpen())
        file.remove();
}
