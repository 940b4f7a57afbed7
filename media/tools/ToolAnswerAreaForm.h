#ifndef TOOLANSWERAREAFORM_H
#define TOOLANSWERAREAFORM_H

#include "ToolAudioRecordForm.h"

#include <QDialog>
#include <QJsonValue>
#include <QPointer>
#include <QString>

class StyledMessageBox;

namespace Ui {
class ToolAnswerAreaForm;
}
class AudioSource;
class EditorPanelForm;
class WidgetImgSource;

// The recording panel "录制面板" that pages open: the drawing editor above a
// recorder that films it with the microphone. A titled take is uploaded to
// the school; on success the panel asks its opener to refresh (refreshData).
// Frameless, movable, deleted when closed; closed during a take or with a
// take not yet saved (by its close button, Escape or the window system) it
// asks first.
class ToolAnswerAreaForm : public QDialog
{
    Q_OBJECT

public:
    // Without an audio source the panel opens the microphone itself.
    explicit ToolAnswerAreaForm(AudioSource *audio = nullptr, QWidget *parent = nullptr);
    ~ToolAnswerAreaForm() override;

    // Frameless, movable, not resizable, translucent, deleted on close: the
    // look of both recording panels.
    static void initFrameless(QDialog *dialog);

    ToolAudioRecordForm *recorder() const;
    EditorPanelForm *editor() const;
    WidgetImgSource *imageSource() const { return m_image; }
    AudioSource *audioSource() const { return m_audio; }
    QString uploadingPath() const { return m_uploadPath; }

signals:
    void closeRecordArea();
    void videoSourceSend(ToolAudioRecordForm::RecordType type, QString path, int seconds, QString title);
    void askStartVideoRecord(bool &ok);
    void refreshData();

public slots:
    void on_btnMin_clicked();
    void on_btnClose_clicked();
    void onRecordedSourceSend(ToolAudioRecordForm::RecordType type, QString path, int seconds, QString title);
    void onSendSourceFinished(bool ok, QJsonValue data, QString text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Whether the panel may close: asked while a take runs or a finished
    // one is not saved yet; only "关闭" goes on. Never while the take is
    // being uploaded: the teacher is told to wait for the answer.
    bool mayClose();
    // stops the microphone the panel opened itself (one given to it stays
    // its owner's)
    void releaseCapture();

    Ui::ToolAnswerAreaForm *ui;
    WidgetImgSource *m_image;
    QPointer<AudioSource> m_audio;
    bool m_ownsAudio = false;
    QString m_recordDir;
    QString m_uploadPath;
    bool m_uploading = false;
    // the box telling the teacher to wait for the upload, while it shows
    QPointer<StyledMessageBox> m_waitBox;
};

#endif // TOOLANSWERAREAFORM_H
