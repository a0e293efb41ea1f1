/*
 * Decodes one video file through FFmpeg and hands out BGRA pictures at requested times. open()
 * sets up demuxer, decoder and optional GPU device, and readFormat() settles the delivered size,
 * so maxSide and stopFlag must be set before it. A read goes from readFrame() to readFrameAt(),
 * which seeks only when seekNeeded() says so, decodes forward until a frame reaches the requested
 * time and passes it to copyFrame() for scaling. positionSeconds follows the decoder through all
 * of this, and close() also cleans up after a failed open().
 */
#include "ui/timeline/video/VideoFrameReader.h"

#include "ui/timeline/video/PictureConverter.h"
#include "ui/timeline/video/VideoSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Largest side accepted. It keeps the size arithmetic within int: a row takes at most 16384 x 4 =
// 65536 bytes and a picture 1 GiB.
constexpr int kMaxSize = 16384;
// Demuxers a video clip may be read with (no playlists, no concatenation).
const char* const kVideoContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,flv,ogg,asf";

} // namespace

VideoFrameReader::VideoFrameReader() = default;

VideoFrameReader::~VideoFrameReader() { close(); }

bool VideoFrameReader::gpuAllowed()
{
    const char* v = std::getenv("MORVELLAN_VIDEO_GPU");
    return !(v && v[0] == '0');
}

// The factor comes from the longer side; both sides are rounded to the nearest integer, then down
// to even. With side 640, 1920 x 800 gives 640 and 266.67, which rounds to 267 and ends as 266. A
// side of 0 or less means no limit, and a size that fits is returned unchanged, even when it is
// odd.
void VideoFrameReader::scaledSize(int w, int h, int side, int& outW, int& outH)
{
    outW = w;
    outH = h;
    const int larger = std::max(w, h);
    if (side <= 0 || larger <= side)
        return;
    const double s = double(side) / double(larger);
    auto fit = [s](int v) { return std::max(2, int(std::floor(v * s + 0.5)) & ~1); };
    outW = fit(w);
    outH = fit(h);
}

// FFmpeg polls this while it blocks on input; returning 1 makes the call in progress fail, and the
// open or read then returns false.
int VideoFrameReader::interrupted(void* opaque)
{
    auto* self = static_cast<VideoFrameReader*>(opaque);
    return self->stopFlag && self->stopFlag->load(std::memory_order_relaxed) ? 1 : 0;
}

bool VideoFrameReader::openGpu()
{
    // The device reference obtained here belongs to the reader until close() releases it.
    return VideoSource::createGpuDevice(&m_device);
}

bool VideoFrameReader::open(const QString& file, bool gpu)
{
    close();
    if (gpu && !openGpu()) {
        close();
        return false;
    }
    path = file;
    m_format = avformat_alloc_context();
    if (!m_format) {
        close();
        return false;
    }
    // Installed before the input is opened, so that a raised stopFlag can also end a slow open or
    // probe.
    m_format->interrupt_callback.callback = &VideoFrameReader::interrupted;
    m_format->interrupt_callback.opaque = this;
    // Only an existing local file, read through the file protocol by a video
    // container demuxer: a project's path never reaches the network or a playlist.
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile()) {
        close();
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kVideoContainers, 0);
    const QByteArray url = "file:" + QFile::encodeName(info.absoluteFilePath());
    const int opened = avformat_open_input(&m_format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        m_format = nullptr; // freed by FFmpeg on failure
        close();
        return false;
    }
    if (avformat_find_stream_info(m_format, nullptr) < 0) {
        close();
        return false;
    }
    const AVCodec* decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || !decoder) {
        close();
        return false;
    }
    AVStream* stream = m_format->streams[m_stream];
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_codec = avcodec_alloc_context3(decoder);
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0) {
        close();
        return false;
    }
    m_codec->thread_count = 0;
    // The codec context gets a reference of its own, so both sides can release theirs
    // independently. It must be set before avcodec_open2() for the decoder to use the device.
    if (m_device)
        m_codec->hw_device_ctx = av_buffer_ref(m_device);
    if (avcodec_open2(m_codec, decoder, nullptr) < 0) {
        close();
        return false;
    }
    m_timeBase = av_q2d(stream->time_base);
    // Second 0 is the stream's own start, not timestamp 0. With a time base of 1/90000 and a start
    // of 126000, timestamp 216000 is second 1.0; seeks add the same offset back.
    m_startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (!readFormat()) {
        close();
        return false;
    }
    m_frame = av_frame_alloc();
    m_swFrame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_swFrame || !m_packet) {
        close();
        return false;
    }
    valid = true;
    // The container's duration is in microseconds, the stream's in its time base. If neither is
    // known, durationSeconds keeps the 0 set by close().
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        durationSeconds = double(m_format->duration) / AV_TIME_BASE;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        durationSeconds = double(stream->duration) * m_timeBase;
    isOpen = true;
    useGpu = gpu;
    framesRead = 0;
    positionSeconds = 0.0;
    return true;
}

bool VideoFrameReader::readFormat()
{
    const AVStream* stream = m_format->streams[m_stream];
    const int w = m_codec->width > 0 ? m_codec->width : stream->codecpar->width;
    const int h = m_codec->height > 0 ? m_codec->height : stream->codecpar->height;
    if (w < 1 || h < 1 || w > kMaxSize || h > kMaxSize)
        return false;
    nativeWidth = w;
    nativeHeight = h;
    AVRational rate = stream->avg_frame_rate;
    // The average rate is preferred, for example 30000/1001 = 29.97. Without either rate
    // framesPerSecond stays 0, and callers must choose their own.
    if (rate.num == 0 || rate.den == 0)
        rate = stream->r_frame_rate;
    if (rate.num != 0 && rate.den != 0)
        framesPerSecond = double(rate.num) / double(rate.den);
    scaledSize(w, h, maxSide, width, height);
    stride = width * 4;
    return true;
}

void VideoFrameReader::close()
{
    // The free functions accept null, so this works on a reader that is closed or only partly
    // opened. path, maxSide and stopFlag are kept, which lets readFrame() reopen the same file
    // with the same settings.
    sws_freeContext(m_sws);
    m_sws = nullptr;
    m_swsW = m_swsH = 0;
    m_swsFormat = -1;
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    av_frame_free(&m_swFrame);
    avcodec_free_context(&m_codec);
    if (m_format)
        avformat_close_input(&m_format);
    av_buffer_unref(&m_device);
    m_stream = -1;
    m_draining = false;
    width = height = nativeWidth = nativeHeight = 0;
    durationSeconds = framesPerSecond = 0.0;
    stride = 0;
    valid = false;
    isOpen = false;
    useGpu = false;
    positionSeconds = 0.0;
}

// With the decoder at 5.0 s, 4.995 needs no seek, while 4.98 and 7.1 do. Up to 2 s ahead, decoding
// forward takes the place of a seek.
bool VideoFrameReader::seekNeeded(double t) const
{
    t = std::max(0.0, t);
    return positionSeconds - 0.008 > t || t - positionSeconds > 2.0;
}

bool VideoFrameReader::readFrameAt(double t, VideoFrame& frame)
{
    if (!isOpen)
        return false;
    t = std::max(0.0, t);
    if (seekNeeded(t)) {
        const auto target = m_startPts + std::int64_t(t / m_timeBase);
        // The backward flag lands on a key frame at or before the target, from which the loop
        // below can decode up to t.
        if (av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(m_codec);
        m_draining = false;
        // Holds until a decoded frame states its time. A frame without a timestamp right after the
        // seek thus counts as the one at t.
        positionSeconds = t;
        ++seeks;
    }
    for (;;) {
        const int got = avcodec_receive_frame(m_codec, m_frame);
        if (got == 0) {
            std::int64_t pts = m_frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                pts = m_frame->pts;
            const double ts = pts == AV_NOPTS_VALUE ? positionSeconds : double(pts - m_startPts) * m_timeBase;
            positionSeconds = ts;
            // Frames more than 8 ms before t are decoded and dropped, since later ones may depend
            // on them. With frames at 0.04 and 0.08, a request for 0.05 delivers 0.08.
            // acceptKeyframe takes the first frame instead, whatever its distance from t.
            if (t > ts + 0.008 && !acceptKeyframe) {
                av_frame_unref(m_frame);
                continue;
            }
            const bool ok = copyFrame(m_frame, ts, frame);
            av_frame_unref(m_frame);
            return ok;
        }
        if (got != AVERROR(EAGAIN) || m_draining)
            return false; // end of stream or a decoding error
        const int read = av_read_frame(m_format, m_packet);
        if (read == AVERROR_EOF) {
            // A null packet makes the decoder give out the frames it still holds back. Packets can
            // follow again only after a flush, which the next seek does.
            avcodec_send_packet(m_codec, nullptr);
            m_draining = true;
            continue;
        }
        if (read < 0)
            return false; // also an interrupted read
        if (m_packet->stream_index != m_stream) {
            av_packet_unref(m_packet);
            continue;
        }
        const int sent = avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
        // A damaged packet doesn't end the read; decoding goes on with the next one.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
            return false;
    }
}

bool VideoFrameReader::copyFrame(const AVFrame* src, double ts, VideoFrame& frame)
{
    if (src->hw_frames_ctx) {
        // GPU frames have no pixels the scaler can read, so they are copied to system memory
        // first. The target is emptied so that FFmpeg allocates it to suit this frame.
        av_frame_unref(m_swFrame);
        if (av_hwframe_transfer_data(m_swFrame, src, 0) < 0)
            return false;
        src = m_swFrame;
    }
    if (!src->data[0] || src->width < 1 || src->height < 1 || src->width > kMaxSize || src->height > kMaxSize)
        return false;
    if (src->width != nativeWidth || src->height != nativeHeight) {
        // The stream changed its size: deliver the new size from here on.
        nativeWidth = src->width;
        nativeHeight = src->height;
        scaledSize(nativeWidth, nativeHeight, maxSide, width, height);
        stride = width * 4;
    }
    // The converter is tied to the source's size and pixel format and is kept while both stay the
    // same. After a failed creation m_sws is null, so the next frame tries again.
    if (!m_sws || m_swsW != src->width || m_swsH != src->height || m_swsFormat != src->format) {
        // Shrinking averages the covered source pixels, which avoids the flicker and jagged edges
        // of bilinear sampling at large ratios.
        const bool down = width < src->width;
        sws_freeContext(m_sws);
        // Pictures of 720p and more share their rows out over the cores, smaller ones
        // (thumbnails, many at once) convert on the calling thread.
        const int threads = std::int64_t(width) * height >= 1280 * 720 ? 0 : 1;
        m_sws = videoconv::pictureConverter(src->width, src->height, AVPixelFormat(src->format), width, height,
                                            AV_PIX_FMT_BGRA, down ? SWS_AREA : SWS_BILINEAR, threads);
        if (!m_sws)
            return false;
        m_swsW = src->width;
        m_swsH = src->height;
        m_swsFormat = src->format;
    }
    frame.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    AVFrame* out = av_frame_alloc();
    bool converted = false;
    if (out) {
        out->format = AV_PIX_FMT_BGRA;
        out->width = width;
        out->height = height;
        out->linesize[0] = width * 4;
        out->data[0] = frame.pixels.data();
        // sws_scale_frame() allocates its own memory for a target without a buffer. Wrapping the
        // vector's memory makes it write straight into frame.pixels, which must not be resized
        // until the frame is freed.
        out->buf[0] = av_buffer_create(out->data[0], frame.pixels.size(), videoconv::borrowedPixels, nullptr, 0);
        converted = out->buf[0] && sws_scale_frame(m_sws, out, src) >= 0;
        av_frame_free(&out);
    }
    if (!converted) {
        // A short picture fails the read instead of showing stale rows.
        frame = VideoFrame{};
        return false;
    }
    frame.width = width;
    frame.height = height;
    frame.seconds = ts;
    return true;
}

bool VideoFrameReader::readFrame(double t, VideoFrame& frame, bool allowKeyframe)
{
    // Decided before the read, because a seek changes positionSeconds. Without a seek the flag
    // stays off, or the next decoded frame would pass for a time up to 2 s later.
    acceptKeyframe = allowKeyframe && seekNeeded(t);
    bool ok = readFrameAt(t, frame);
    // framesRead counts GPU successes only. Once one has worked, a later failure such as the end
    // of the stream is returned as it is and doesn't trigger the reopening on the CPU.
    if (ok && useGpu) {
        ++framesRead;
    } else if (!ok && useGpu && framesRead == 0 && isOpen) {
        // A copy, because open() takes a reference and assigns the member path itself.
        const QString again = path;
        if (open(again, false))
            ok = readFrameAt(t, frame);
    }
    acceptKeyframe = false;
    return ok;
}
