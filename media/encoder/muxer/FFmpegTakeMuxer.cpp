/*
 * Writes one recorded take to a file through FFmpeg. open() picks the container from the file
 * name, adds an AAC stream fed by resampled PCM and/or an H.264 stream fed by frames converted to
 * yuv420p, then writes the header. writeSound, writePicture and repeatPicture each fill their
 * stream's single shared frame, stamp it with a pts counted in frames or samples, and pass it to
 * encode(), which moves every ready packet into the interleaving muxer. Frame counters give the
 * audio and video seconds, and the first write failure is kept in m_writeError. A take ends with
 * drain() and then writeTrailer(); the destructor frees whatever open() allocated, even after a
 * failed open().
 */
#include "FFmpegTakeMuxer.h"

#include "AVEncoder.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// the muxers of the MP4 family, which write fragments
bool isMp4Family(const AVOutputFormat *format)
{
    // Only these muxer names get the fragmenting options; any other container is written as its
    // muxer does by default.
    for (const char *name : {"mp4", "mov", "ipod"})
        if (std::strcmp(format->name, name) == 0)
            return true;
    return false;
}

} // namespace

FFmpegTakeMuxer::FFmpegTakeMuxer(const Setup &setup)
    : m_audioParams(setup.audio)
    , m_videoParams(setup.video)
    , m_withAudio(setup.withAudio)
    , m_withVideo(setup.withVideo)
    , m_fileName(setup.fileName)
    , m_report(setup.report)
{
}

FFmpegTakeMuxer::~FFmpegTakeMuxer()
{
    av_frame_free(&m_audioFrame);
    av_frame_free(&m_videoFrame);
    av_freep(&m_picture);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_audioCodec);
    avcodec_free_context(&m_videoCodec);
    // Only a file that open() itself opened is closed; a format with AVFMT_NOFILE has no pb of its
    // own. This runs before avformat_free_context because it reads m_output.
    if (m_fileOpen)
        avio_closep(&m_output->pb);
    avformat_free_context(m_output);
    sws_freeContext(m_scaler);
    swr_free(&m_resampler);
}

bool FFmpegTakeMuxer::open()
{
    const char *file = m_fileName.constData();
    // Both format arguments are null, so the muxer is guessed from the file name's extension;
    // "take.mp4", for example, selects mp4.
    int result = avformat_alloc_output_context2(&m_output, nullptr, nullptr, file);
    if (result < 0 || !m_output) {
        m_report(result, "Alloc output failed");
        return false;
    }
    // One packet is reused by encode() for every packet of both streams.
    m_packet = av_packet_alloc();
    if (m_withAudio && !addAudio())
        return false;
    if (m_withVideo && !addVideo())
        return false;
    // Streams must exist before the header is written, and the file is opened only for formats
    // that write to one.
    if (!(m_output->oformat->flags & AVFMT_NOFILE)) {
        result = avio_open(&m_output->pb, file, AVIO_FLAG_WRITE);
        if (result < 0) {
            m_report(result, AVEncoder::HeaderFailedText);
            return false;
        }
        m_fileOpen = true;
    }
    AVDictionary *options = nullptr;
    // What is written reaches the disk at once, and an MP4 take is a row of
    // fragments behind an index at the front: a crash keeps all but the
    // last second. The index goes out with the first fragment, so it holds
    // the edit of the audio's start as a file written in one piece does.
    av_dict_set(&options, "flush_packets", "1", 0);
    if (isMp4Family(m_output->oformat)) {
        // m_videoStream is set only when addVideo ran, so an audio-only take cuts fragments by
        // frag_duration alone, while a take with video starts fragments at keyframes.
        av_dict_set(&options, "movflags",
                    m_videoStream ? "+frag_keyframe+empty_moov+default_base_moof+delay_moov"
                                  : "+empty_moov+default_base_moof+delay_moov",
                    0);
        av_dict_set_int(&options, "frag_duration", AVEncoder::FragmentMicroseconds, 0);
    }
    result = avformat_write_header(m_output, &options);
    // avformat_write_header removes the options it used, and whatever is left is freed here.
    av_dict_free(&options);
    if (result < 0) {
        m_report(result, AVEncoder::HeaderFailedText);
        return false;
    }
    return true;
}

bool FFmpegTakeMuxer::addAudio()
{
    const AudioEncodeParams &params = m_audioParams;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    m_audioStream = codec ? avformat_new_stream(m_output, nullptr) : nullptr;
    m_audioCodec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_audioStream || !m_audioCodec) {
        m_report(0, "Add audio failed");
        return false;
    }
    AVCodecContext *c = m_audioCodec;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = params.bitRate;
    c->sample_rate = params.sampleRate;
    // the file always carries stereo; a mono microphone is spread over both
    av_channel_layout_default(&c->ch_layout, 2);
    // The time base is one sample, so pts counts samples; at 44100 Hz it is 1/44100.
    c->time_base = AVRational { 1, c->sample_rate };
    m_audioStream->time_base = c->time_base;
    // The container holds the codec setup in its header rather than in the stream.
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(c, codec, nullptr);
    if (result < 0) {
        m_report(result, "open audio encoder failed");
        return false;
    }
    avcodec_parameters_from_context(m_audioStream->codecpar, c);

    const auto inputFormat = static_cast<AVSampleFormat>(params.inputSampleFormat);
    const int inputChannels = params.channels;
    // This is the number of samples per encoder frame; 1024 is used when the encoder reports none.
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    // The input must be packed PCM with a known sample size, because writeSound passes a single
    // data pointer.
    bool ok = inputChannels > 0 && av_get_bytes_per_sample(inputFormat) > 0
              && !av_sample_fmt_is_planar(inputFormat);
    if (ok) {
        m_audioFrame = av_frame_alloc();
        m_audioFrame->format = c->sample_fmt;
        m_audioFrame->sample_rate = c->sample_rate;
        m_audioFrame->nb_samples = frameSize;
        av_channel_layout_copy(&m_audioFrame->ch_layout, &c->ch_layout);
        ok = av_frame_get_buffer(m_audioFrame, 0) >= 0;
    }
    if (ok) {
        AVChannelLayout inputLayout;
        av_channel_layout_default(&inputLayout, inputChannels);
        // Both rates are params.sampleRate, so the resampler changes only the layout and the
        // sample format, to stereo FLTP.
        ok = swr_alloc_set_opts2(&m_resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &inputLayout,
                                 inputFormat, params.sampleRate, 0, nullptr) >= 0
             && swr_init(m_resampler) >= 0;
        av_channel_layout_uninit(&inputLayout);
    }
    if (!ok) {
        m_report(0, "init audio failed");
        return false;
    }
    // For example, 1024 samples at 44100 Hz give about 0.0232 s per frame.
    m_secondsPerAudioFrame = double(frameSize) / c->sample_rate;
    // This is the PCM input that fills one encoder frame, with no padding; 16-bit stereo at 1024
    // samples gives 1024 × 2 × 2 = 4096 bytes.
    m_chunkBytes = av_samples_get_buffer_size(nullptr, inputChannels, frameSize, inputFormat, 1);
    m_pcmBytesPerSecond = av_get_bytes_per_sample(inputFormat) * inputChannels * params.sampleRate;
    return true;
}

bool FFmpegTakeMuxer::addVideo()
{
    const VideoEncodeParams &params = m_videoParams;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    // yuv420p halves the chroma planes: the picture is the frame's even part
    const int width = params.width & ~1;
    const int height = params.height & ~1;
    // The rate is truncated, so 29.97 gives 29; anything below 1 is rejected below.
    const int fps = int(params.fps);
    m_videoStream = codec ? avformat_new_stream(m_output, nullptr) : nullptr;
    m_videoCodec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_videoStream || !m_videoCodec || width < 2 || height < 2 || fps < 1) {
        m_report(0, "Add video failed");
        return false;
    }
    AVCodecContext *c = m_videoCodec;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->width = width;
    c->height = height;
    // The time base is one frame, so the video pts counts frame slots.
    c->time_base = AVRational { 1, fps };
    c->framerate = AVRational { fps, 1 };
    c->gop_size = AVEncoder::VideoGop;
    // With no B-frames, packets leave the encoder in the order the frames went in.
    c->max_b_frames = 0;
    const int64_t rate = params.bitRate;
    c->bit_rate = rate;
    c->bit_rate_tolerance = int(rate);
    // At 1,000,000 b/s the rate stays between 800,000 and 1,200,000, the buffer holds one second
    // (1,000,000 bits), and it starts 750,000 full.
    c->rc_min_rate = rate * 8 / 10;
    c->rc_max_rate = rate * 12 / 10;
    c->rc_buffer_size = int(rate);
    c->rc_initial_buffer_occupancy = int(rate * 3 / 4);
    c->profile = FF_PROFILE_H264_MAIN;
    av_opt_set(c->priv_data, "preset", AVEncoder::VideoPreset, 0);
    av_opt_set(c->priv_data, "tune", AVEncoder::VideoTune, 0);
    av_opt_set(c->priv_data, "qp", AVEncoder::VideoQp, AV_OPT_SEARCH_CHILDREN);
    m_videoStream->time_base = c->time_base;
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(c, codec, nullptr);
    if (result < 0) {
        m_report(result, "open video encoder failed");
        return false;
    }
    avcodec_parameters_from_context(m_videoStream->codecpar, c);
    m_videoStream->avg_frame_rate = c->framerate;

    const auto inputFormat = static_cast<AVPixelFormat>(params.inputPixelFormat);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(inputFormat);
    // RGB24 gives 24/8 = 3 bytes and RGBA gives 32/8 = 4; an unknown format gives 0 and fails the
    // check below.
    const int bytesPerPixel = desc ? av_get_padded_bits_per_pixel(desc) / 8 : 0;
    // The stride uses the unrounded width because input rows are packed at the frame's full width;
    // 701 RGB24 pixels make a 2103-byte row.
    m_inputStride = params.width * bytesPerPixel;
    const int pictureBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    bool ok = bytesPerPixel > 0 && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR)
              && params.frameBytes >= m_inputStride * params.height && pictureBytes > 0;
    if (ok) {
        // The scaler reads the full input size and writes the even size, so a 701-pixel-wide frame
        // is scaled to 700.
        m_scaler = sws_getContext(params.width, params.height, inputFormat, width, height, AV_PIX_FMT_YUV420P,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
        m_picture = static_cast<uint8_t *>(av_malloc(size_t(pictureBytes)));
        m_videoFrame = av_frame_alloc();
        ok = m_scaler && m_picture && m_videoFrame;
    }
    if (ok) {
        m_videoFrame->format = AV_PIX_FMT_YUV420P;
        m_videoFrame->width = width;
        m_videoFrame->height = height;
        // All three yuv420p planes are pointed into the one m_picture buffer, with no row padding.
        ok = av_image_fill_arrays(m_videoFrame->data, m_videoFrame->linesize, m_picture, AV_PIX_FMT_YUV420P,
                                  width, height, 1)
             >= 0;
    }
    if (!ok) {
        m_report(1, "init video failed");
        return false;
    }
    m_secondsPerVideoFrame = 1.0 / fps;
    return true;
}

int FFmpegTakeMuxer::writeSound(const QByteArray &chunk)
{
    AVFrame *frame = m_audioFrame;
    // The encoder may still hold the frame's buffers from the last send; this gives the frame
    // buffers it can write into.
    if (av_frame_make_writable(frame) < 0)
        return 0;
    // An empty chunk encodes one frame of silence, so the sound keeps its pace.
    if (chunk.isEmpty()) {
        av_samples_set_silence(frame->data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(frame->format));
    } else {
        const uint8_t *input[1] = { reinterpret_cast<const uint8_t *>(chunk.constData()) };
        // The input and output sample rates are equal, so each frame's worth of input makes
        // exactly one frame of output.
        if (swr_convert(m_resampler, frame->data, frame->nb_samples, input, frame->nb_samples) < 0)
            return 0;
    }
    // Frame n starts at n × frameSize samples; with 1024-sample frames, frame 2 starts at 2048.
    frame->pts = qint64(m_audioFrames) * frame->nb_samples;
    if (!encode(0, false))
        return 0;
    // The counter advances only after a successful encode, so audioSeconds() counts encoded
    // frames.
    ++m_audioFrames;
    return 1;
}

int FFmpegTakeMuxer::writePicture(const QByteArray &image, qint64 index)
{
    // Slots of frames that never came (dropped at the door, skipped to keep
    // up with the sound) show the frame before again.
    const qint64 clock = qint64(m_videoFrames);
    // A late index, one behind the clock, takes the next free slot instead of reusing a pts
    // already sent.
    index = qMax(index, clock);
    // With clock 10 and index 13, slots 10–12 repeat the held picture, the new one goes in at 13,
    // and the call returns 4. Before the first picture, the gap is left unfilled and the pts
    // simply jumps.
    for (qint64 slot = clock; m_hasPicture && slot < index; ++slot) {
        m_videoFrame->pts = slot;
        if (!encode(1, false)) {
            // On a failure the clock stops at the slot that failed, and the return value is the
            // number of repeats encoded so far.
            m_videoFrames = quint64(slot);
            return int(slot - clock);
        }
        ++m_repeatedFrames;
    }
    const uint8_t *source[1] = { reinterpret_cast<const uint8_t *>(image.constData()) };
    const int stride[1] = { m_inputStride };
    // This overwrites the held picture, which is why the repeats above must come first.
    sws_scale(m_scaler, source, stride, 0, m_videoParams.height, m_videoFrame->data, m_videoFrame->linesize);
    m_hasPicture = true;
    m_videoFrame->pts = index;
    if (!encode(1, false))
        return 0;
    m_videoFrames = quint64(index + 1);
    // The return value is the number of slots the clock moved, including the repeats.
    return int(index + 1 - clock);
}

int FFmpegTakeMuxer::repeatPicture()
{
    // Until the first picture arrives there is nothing to repeat, so nothing is written.
    if (!m_hasPicture)
        return 0;
    // m_videoFrame still holds the last converted picture; only its pts changes.
    m_videoFrame->pts = qint64(m_videoFrames);
    if (!encode(1, false))
        return 0;
    ++m_repeatedFrames;
    ++m_videoFrames;
    return 1;
}

void FFmpegTakeMuxer::drain()
{
    // A null frame flushes the delayed packets of each encoder. After a write error nothing more
    // is written.
    if (m_audioStream && !m_writeError)
        encode(0, true);
    if (m_videoStream && !m_writeError)
        encode(1, true);
}

void FFmpegTakeMuxer::writeTrailer()
{
    const int result = av_write_trailer(m_output);
    // Only the first error is kept and reported, so an earlier write error is neither overwritten
    // nor reported twice.
    if (result < 0 && !m_writeError) {
        m_writeError = result;
        m_report(result, AVEncoder::TrailerFailedText);
    }
}

bool FFmpegTakeMuxer::encode(int stream, bool flush)
{
    // Stream 0 is audio and any other value is video; flush sends a null frame.
    AVCodecContext *codec = stream == 0 ? m_audioCodec : m_videoCodec;
    AVStream *target = stream == 0 ? m_audioStream : m_videoStream;
    AVFrame *frame = flush ? nullptr : (stream == 0 ? m_audioFrame : m_videoFrame);
    int result = avcodec_send_frame(codec, frame);
    if (result < 0)
        return false;
    for (;;) {
        result = avcodec_receive_packet(codec, m_packet);
        // EAGAIN means the encoder wants more input, and EOF means a flush is complete; both end
        // this frame's work without error.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        // The muxer may have set the stream's own time base while writing the header, so packet
        // times are converted from the encoder's base.
        av_packet_rescale_ts(m_packet, codec->time_base, target->time_base);
        m_packet->stream_index = target->index;
        result = av_interleaved_write_frame(m_output, m_packet);
        // A write can succeed while the buffered output has already failed, for example on a full
        // disk; pb->error carries that failure.
        if (result >= 0 && m_output->pb && m_output->pb->error < 0)
            result = m_output->pb->error;
        if (result < 0) {
            if (!m_writeError)
                m_writeError = result;
            return false;
        }
    }
}

// The module's entry points, the only symbols it exports (TakeMuxer's
// CreateEntry and ErrorTextEntry).
extern "C" {

Q_DECL_EXPORT TakeMuxer *kivCreateTakeMuxer(const TakeMuxer::Setup *setup)
{
    // The caller owns the returned muxer and deletes it through TakeMuxer, whose destructor is
    // virtual here.
    return new FFmpegTakeMuxer(*setup);
}

Q_DECL_EXPORT void kivTakeMuxerErrorText(int code, char *text, int size)
{
    // A size of 0 or less leaves text untouched. When av_strerror knows no text for the code,
    // "error N" is written instead.
    if (size > 0 && av_strerror(code, text, size_t(size)) < 0)
        std::snprintf(text, size_t(size), "error %d", code);
}

} // extern "C"
