#ifndef PLAYERAUDIOOUTPUT_H
#define PLAYERAUDIOOUTPUT_H

#include <QByteArray>
#include <QObject>

class QAudioOutput;
class QIODevice;
class QTimer;

// Plays the player host's sound (16-bit signed, 44100 Hz, stereo) on the
// default output device; without a device the sound is discarded. Used on
// the audio reader's thread.
class PlayerAudioOutput : public QObject
{
    Q_OBJECT
public:
    explicit PlayerAudioOutput(QObject *parent = nullptr);
    ~PlayerAudioOutput() override;

    void write(const QByteArray &data);

public slots:
    // drops what is buffered (stop, seek)
    void reset();

private:
    void open();
    void feed();

    QAudioOutput *m_output = nullptr;
    QIODevice *m_device = nullptr;
    QTimer *m_timer = nullptr;
    QByteArray m_buffer;
    bool m_tried = false;
};

#endif // PLAYERAUDIOOUTPUT_H
