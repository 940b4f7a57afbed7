#ifndef QUESTIONRECORDFORM_H
#define QUESTIONRECORDFORM_H

#include "RecorderFormBase.h"

// The question desk's recorder bar: a voice answer (microphone into AAC) in
// the detail form, a video answer (editor canvas and microphone into MP4) in
// the answer panel. A finished take goes to the host through sourceSend;
// the host uploads and sends it. Audio ends at 60 s, video at 180 s.
class QuestionRecordForm : public RecorderFormBase
{
    Q_OBJECT

public:
    enum RecordType { Audio = 0, Video = 1 };
    Q_ENUM(RecordType)

    static constexpr int AudioReminderSecond = 50;
    static constexpr int AudioLimitSecond = 60;
    static constexpr int VideoReminderSecond = 170;
    static constexpr int VideoLimitSecond = 180;

    explicit QuestionRecordForm(QWidget *parent = nullptr);
    ~QuestionRecordForm() override;

    // Video hides the playback buttons.
    void setRecordType(QuestionRecordForm::RecordType type);
    void setAudioSource(AudioSource *audio, WidgetImgSource *image);
    // Ends a running take, then back to the start.
    void stopAndReset();
    // A take whose send failed after the bar let go of it, back in the bar
    // ready to be sent again.
    void takeBack(const QString &path, int seconds);
    // false locks the bar (state 8), true unlocks it (state 0).
    void setRecordEnabled(bool enabled);
    // Pauses a take, or ends a playback.
    void pauseRecordOrPlay();
    // The host's playback has ended.
    void playFinished();

signals:
    void sourceSend(QuestionRecordForm::RecordType type, QString path, int seconds);
    void endRecord();
    void recordFinish();

protected:
    bool startAllowedByDefault() const override { return false; }
    int reminderSecond() const override;
    int limitSecond() const override;
    void showLimitReached() override;
    void showStartFailure() override;
    void reportEncoderFailure(const QString &text, const QString &boxText) override;
    void startAbandoned() override;
    void recordingFinished() override;
    void sendRecording() override;
};

Q_DECLARE_METATYPE(QuestionRecordForm::RecordType)

#endif // QUESTIONRECORDFORM_H
