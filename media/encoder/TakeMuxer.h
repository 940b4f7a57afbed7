#ifndef TAKEMUXER_H
#define TAKEMUXER_H

#include "AudioEncodeParams.h"
#include "VideoEncodeParams.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// The file side of one AVEncoder take: the output file in the container its
// name's extension selects, with an AAC audio stream and an H.264 video
// stream (or one of them), their encoders, the resampler of the microphone's
// PCM and the scaler of the pushed frames. It writes the header, one frame of
// a stream at a time on that stream's clock (audio counts AAC frames, video
// counts slots at the fixed frame rate), and the trailer. Everything it
// allocates goes with it.
//
// MP4 takes are fragments of at most AVEncoder::FragmentMicroseconds behind
// an index at the front of the file, flushed as they are made. The first
// write failure is kept (writeError) and every later write refused.
//
// The muxer is FFmpeg's, and FFmpeg with its codecs is a large set of
// libraries: it lives in a module of its own beside the program
// (ModuleFileName), loaded by the first take that asks for a muxer, so that a
// program that records nothing never maps it. The module stays loaded to the
// program's end. Without the module (a missing file, a missing entry point)
// no muxer is made and the reason goes to the log.
class TakeMuxer
{
public:
    // called with FFmpeg's code (or 0, 1 for our own checks) and a text
    using ErrorReport = std::function<void(int code, const char *text)>;

    // what a take's muxer is made of
    struct Setup
    {
        AudioEncodeParams audio;
        VideoEncodeParams video;
        bool withAudio = false;
        bool withVideo = false;
        QByteArray fileName;
        ErrorReport report;
    };

    // the module's file, beside the program
    static const char *const ModuleFileName;
    // Tests only: a folder to look for the module in, read from this
    // environment variable at each try to load it (their programs are not
    // beside the module).
    static const char *const ModuleDirVariable;
    // the module's entry points (extern "C")
    static const char *const CreateEntry;
    static const char *const ErrorTextEntry;
    // the module's entry points' types
    using CreateFunction = TakeMuxer *(*)(const Setup *setup);
    using ErrorTextFunction = void (*)(int code, char *text, int size);

    // A muxer for one take, the module loaded first when it is not yet;
    // null when the module cannot be loaded (tried again by the next take).
    static std::unique_ptr<TakeMuxer> create(const Setup &setup);
    // FFmpeg's text for one of its error codes (English, for the log); such a
    // code exists only once the module is loaded
    static QString errorText(int code);

    virtual ~TakeMuxer() = default;
    TakeMuxer(const TakeMuxer &) = delete;
    TakeMuxer &operator=(const TakeMuxer &) = delete;

    // the streams, their encoders and the file with its header
    virtual bool open() = 0;

    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    // PCM bytes of one audio frame, 0 until open() set up the audio
    virtual int chunkBytes() const = 0;
    virtual int pcmBytesPerSecond() const = 0;
    virtual double secondsPerVideoFrame() const = 0;
    // where each stream's clock stands: seconds written
    virtual double audioSeconds() const = 0;
    virtual double videoSeconds() const = 0;
    // a frame has been shown: there is a picture to show again
    virtual bool hasPicture() const = 0;
    virtual qint64 repeatedFrames() const = 0;
    // the first write failure (an AVERROR), 0 none
    virtual int writeError() const = 0;

    // One audio frame of chunkBytes of PCM, or of silence when chunk is
    // empty; 1 when written, 0 otherwise.
    virtual int writeSound(const QByteArray &chunk) = 0;
    // A frame of the pushed size for slot index of the frame clock; slots
    // between the clock and index show the picture before again. The slots
    // the clock moved by; 0 when nothing was written.
    virtual int writePicture(const QByteArray &image, qint64 index) = 0;
    // the last picture once more, on the next slot; 1 when written
    virtual int repeatPicture() = 0;
    // the frames the encoders hold back
    virtual void drain() = 0;
    // the end of the file; a failure is reported unless one came before
    virtual void writeTrailer() = 0;

protected:
    TakeMuxer() = default;
};

#endif // TAKEMUXER_H
