#ifndef TOOLAUDIORECORDFORM_H
#define TOOLAUDIORECORDFORM_H

#include "RecorderFormBase.h"

#include <QString>

class SaveVideoDialog;

// The recorder bar of the recording panel: records the editor with the
// microphone, ends a video take at five minutes, and asks for a title before
// the panel uploads the file ("保存").
class ToolAudioRecordForm : public RecorderFormBase
{
    Q_OBJECT

public:
    enum RecordType { Audio = 0, Video = 1 };
    Q_ENUM(RecordType)

    static constexpr int VideoReminderSecond = 290;
    static constexpr int VideoLimitSecond = 300;

    explicit ToolAudioRecordForm(QWidget *parent = nullptr);
    ~ToolAudioRecordForm() override;

    // Video hides the playback buttons.
    void setRecordType(int type);
    void setAudioSource(AudioSource *audio, WidgetImgSource *image);
    // Ends a running take; then nothing is recorded.
    void reset();

    QString title() const { return m_title; }
    // a finished take that was neither saved nor given up
    bool isUnsaved() const { return m_unsaved; }
    SaveVideoDialog *saveDialog() const { return m_saveDialog; }

signals:
    void sourceSend(ToolAudioRecordForm::RecordType type, QString path, int seconds, QString title);

public slots:
    void onReceiveTitleText(const QString &title);

protected:
    bool startAllowedByDefault() const override { return true; }
    int reminderSecond() const override;
    int limitSecond() const override;
    void showLimitReached() override;
    void showStartFailure() override;
    void reportEncoderFailure(const QString &text, const QString &boxText) override;
    bool confirmNewTake() override;
    QString keptTakeText() const override { return QStringLiteral("未保存的视频"); }
    void recordingFinished() override;
    void sendRecording() override;

private:
    SaveVideoDialog *m_saveDialog;
    QString m_title;
    bool m_unsaved = false;
};

Q_DECLARE_METATYPE(ToolAudioRecordForm::RecordType)

#endif // TOOLAUDIORECORDFORM_H
