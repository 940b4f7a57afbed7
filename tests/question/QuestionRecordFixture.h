#pragma once

// The recorder bars' tests: the PulseAudio microphone of the test's own, a
// canvas of pictures for video takes, and the bar of each test function,
// gone after it.

#include "AudioSource.h"
#include "MediaProbe.h"
#include "PulseAudioFixture.h"
#include "QuestionRecordForm.h"
#include "WidgetImgSource.h"

#include <QAbstractButton>
#include <QSemaphore>
#include <QtTest>

#include <memory>

inline QAbstractButton *button(QWidget *bar, const char *name)
{
    return bar->findChild<QAbstractButton *>(name);
}

inline double streamDuration(const QJsonObject &info, const char *type)
{
    const QJsonArray s = MediaProbe::streams(info, type);
    return s.isEmpty() ? -1 : MediaProbe::number(s.first().toObject(), "duration");
}

// Holds up the microphone's capture thread until let go of (or gone): the
// sound recorded meanwhile waits in the sound server and comes, read as one
// chunk, only then. The capture thread waits 20 s at most.
class CaptureHold
{
public:
    explicit CaptureHold(AudioSource *audio)
        : m_holding(std::make_shared<QSemaphore>())
        , m_letGo(std::make_shared<QSemaphore>())
        , m_holder(new QObject)
    {
        m_holder->moveToThread(audio->captureThread());
        const auto holding = m_holding;
        const auto letGo = m_letGo;
        QMetaObject::invokeMethod(
            m_holder,
            [holding, letGo] {
                holding->release();
                letGo->tryAcquire(1, 20000);
            },
            Qt::QueuedConnection);
    }
    ~CaptureHold() { letGo(); }
    CaptureHold(const CaptureHold &) = delete;
    CaptureHold &operator=(const CaptureHold &) = delete;

    bool held() const { return m_holding->available() > 0; }
    void letGo()
    {
        if (!m_holder)
            return;
        m_letGo->release();
        m_holder->deleteLater();
        m_holder = nullptr;
    }

private:
    std::shared_ptr<QSemaphore> m_holding;
    std::shared_ptr<QSemaphore> m_letGo;
    QObject *m_holder;
};

class QuestionRecordFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
        m_audio.reset(new AudioSource);
        QVERIFY(m_audio->hasInputDevice());
        m_canvas.reset(new QWidget);
        m_canvas->resize(320, 240);
        m_canvas->setStyleSheet("background: rgb(30, 120, 200);");
        m_canvas->show();
        m_image.reset(new WidgetImgSource(nullptr, m_canvas.get()));
    }

    void cleanup()
    {
        m_bar.reset();
        m_image->onWidgetChanged(m_canvas.get());
        m_image->setFormat(ImageFormatParams());
        if (!m_audio->hasInputDevice())
            QVERIFY(m_pulse.plugMicrophone());
    }

protected:
    // A voice bar recording, its sound fed by the test (stamped chunks given
    // to onAudioSourceAdded) in place of the microphone's; the bytes of a
    // second of that sound.
    QuestionRecordForm *voiceBarFedByHand(int *bytesPerSecond)
    {
        QuestionRecordForm *bar = questionBar(QuestionRecordForm::Audio);
        button(bar, "btnStart")->click();
        [&] {
            QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
            QVERIFY(disconnect(m_audio.get(), &AudioSource::pcmDataAvailable, bar, &RecorderFormBase::onAudioSourceAdded));
            const AudioFormatParams *format = m_audio->format();
            QVERIFY(format);
            QCOMPARE(format->sampleSize, 16);
            *bytesPerSecond = 2 * format->channels * format->sampleRate;
        }();
        return bar;
    }

    // a question bar allowed to start (its host says yes)
    QuestionRecordForm *questionBar(int type)
    {
        auto *bar = new QuestionRecordForm;
        m_bar.reset(bar);
        bar->setRecordType(QuestionRecordForm::RecordType(type));
        bar->setAudioSource(m_audio.get(), type == QuestionRecordForm::Video ? m_image.get() : nullptr);
        connect(bar, &QuestionRecordForm::askStartRecord, bar, [](bool &ok) { ok = true; });
        bar->show();
        return bar;
    }

    void record(RecorderFormBase *bar, int seconds)
    {
        button(bar, "btnStart")->click();
        QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
        QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= seconds, 60000);
    }

    PulseAudioFixture m_pulse;
    std::unique_ptr<AudioSource> m_audio;
    std::unique_ptr<QWidget> m_canvas;
    std::unique_ptr<WidgetImgSource> m_image;
    std::unique_ptr<RecorderFormBase> m_bar;
};
