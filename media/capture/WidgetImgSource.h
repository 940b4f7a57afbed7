#ifndef WIDGETIMGSOURCE_H
#define WIDGETIMGSOURCE_H

#include "ImageFormatParams.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;

// Grabs a widget, with the mouse cursor drawn in, as raw frames at a fixed
// frame rate. Frame k is due k periods after start(); a fine timer checks
// the due time, and late frames are grabbed one per tick until the count has
// caught up, so the number of frames always follows the clock. A grabber
// that falls further behind (a machine too slow to grab at the rate, a long
// stall) hands out the frame it just grabbed once more for every frame it
// cannot make in time: the picture never lags the sound by more than
// MaxLateFrames, and a take's video lasts as long as its sound.
class WidgetImgSource : public QObject
{
    Q_OBJECT
public:
    enum State { New = 0, Configured = 1, Running = 2, Stopped = 3 };
    // late frames beyond this many are filled with the last one
    static constexpr int MaxLateFrames = 3;

    WidgetImgSource(QObject *parent, QWidget *target);
    ~WidgetImgSource() override;

    void setFormat(const ImageFormatParams &params);
    // the record after taking the target's current size; null without a target
    ImageFormatParams *format();
    bool start();
    void stop();

    State state() const { return m_state; }
    int timerInterval() const { return m_interval; }
    int framePeriod() const { return m_period; }
    // frames handed out again since start() because grabbing fell behind
    int repeatedFrames() const { return m_repeated; }

    // One grab of the widget as frame bytes: rows of width x bytes per pixel
    // without padding, the widget's size in the given QImage format.
    static QByteArray grabFrame(QWidget *widget, QImage::Format format);

signals:
    void imageAvailable(const QByteArray &frame);

public slots:
    void onWidgetChanged(QWidget *widget);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QByteArray grab();

    ImageFormatParams m_params;
    QPointer<QWidget> m_target;
    int m_frameIndex = 0;
    int m_repeated = 0;
    int m_period = 0;
    int m_interval = 0;
    QBasicTimer m_timer;
    QElapsedTimer m_elapsed;
    State m_state = New;
};

#endif // WIDGETIMGSOURCE_H
