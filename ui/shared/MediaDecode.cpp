/*
 * Turns the first audio stream of a media file into interleaved 32-bit floats with FFmpeg.
 * decodeAudioFile opens the container, finds the stream and its decoder, sets up a converter that
 * changes only the sample format, then passes packets through decoder and converter into one
 * growing vector. Unique pointers with small closers hold the FFmpeg objects, so an early return
 * releases them. A failure gives a result without samples, with ok false and a fixed text.
 */
#include "ui/shared/MediaDecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace mf {

namespace {

// FFmpeg's close and free calls take the address of a pointer and null it, so the closers pass
// their own by-value copy.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrCloser {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

DecodedAudio failed(const char* text)
{
    DecodedAudio d;
    d.error = QString::fromLatin1(text);
    return d;
}

} // namespace

DecodedAudio decodeAudioFile(const QString& path)
{
    const QByteArray native = path.toUtf8();
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, native.constData(), nullptr, nullptr) < 0)
        return failed("no system codec could open this file");
    // Ownership is taken only after a successful open, because avformat_open_input frees the
    // context itself when it fails.
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return failed("no system codec could open this file");
    int index = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            index = int(i);
            break;
        }
    if (index < 0)
        return failed("file has no decodable audio stream");
    const AVCodecParameters* par = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return failed("file has no decodable audio stream");
    std::unique_ptr<AVCodecContext, CodecCloser> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return failed("file has no decodable audio stream");
    const int channels = ctx->ch_layout.nb_channels;
    const int rate = ctx->sample_rate;
    if (rate <= 0)
        return failed("could not read the negotiated audio format");
    if (channels <= 0)
        return failed("unsupported audio layout in this file");

    AVChannelLayout layout;
    if (av_channel_layout_copy(&layout, &ctx->ch_layout) < 0)
        return failed("could not create the output media type");
    SwrContext* swrRaw = nullptr;
    // Layout and rate are the same on both sides, so n frames in give n frames out and no
    // resampler tail has to be flushed at the end.
    const int made = swr_alloc_set_opts2(&swrRaw, &layout, AV_SAMPLE_FMT_FLT, rate, &layout, ctx->sample_fmt, rate,
                                         0, nullptr);
    // The converter holds its own copy of the layout, so the local one can go before the result is
    // checked.
    av_channel_layout_uninit(&layout);
    std::unique_ptr<SwrContext, SwrCloser> swr(swrRaw);
    if (made < 0 || !swr || swr_init(swr.get()) < 0)
        return failed("could not create the output media type");

    DecodedAudio out;
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    bool broken = false;
    bool changed = false;
    // Takes the frames the decoder has ready until it asks for more input or reaches its end. A
    // frame whose channel count or rate differs from the opening values sets changed, because the
    // converter was built for those values.
    auto drain = [&]() {
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            if (frame->ch_layout.nb_channels != channels || frame->sample_rate != rate) {
                changed = true;
                return;
            }
            const std::size_t at = out.samples.size();
            // Room for the full frame is made first and cut afterwards to what was converted: 1024
            // stereo frames add 2048 floats, and a return of 1000 leaves 2000 of them. A negative
            // return counts as zero.
            out.samples.resize(at + std::size_t(frame->nb_samples) * std::size_t(channels));
            auto* dst = reinterpret_cast<std::uint8_t*>(out.samples.data() + at);
            const int got = swr_convert(swr.get(), &dst, frame->nb_samples,
                                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            out.samples.resize(at + std::size_t(std::max(0, got)) * std::size_t(channels));
            av_frame_unref(frame.get());
        }
    };
    while (!changed) {
        const int r = av_read_frame(format.get(), packet.get());
        if (r < 0)
            break;
        if (packet->stream_index == index) {
            // A packet refused before any samples exist is passed over, so unusable leading data
            // does not end the decode; after that a refusal stops it.
            if (avcodec_send_packet(ctx.get(), packet.get()) < 0 && !out.samples.empty())
                broken = true;
            drain();
        }
        // Packets of other streams hold a reference as well, so this runs for them too.
        av_packet_unref(packet.get());
        if (broken)
            break;
    }
    if (!changed && !broken) {
        // A null packet switches the decoder to draining, which releases the frames it still holds
        // back.
        avcodec_send_packet(ctx.get(), nullptr);
        drain();
    }
    if (changed)
        return failed("audio format changes mid-file, which is not supported");
    if (broken)
        return failed("decoding failed part-way through the file");
    if (out.samples.empty())
        return failed("file decoded to no audio");
    out.ok = true;
    out.channels = channels;
    out.sampleRate = rate;
    return out;
}

} // namespace mf
