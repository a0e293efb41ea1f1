/*
 * Writes audio to a file through libsndfile or, for AAC, through FFmpeg. The order is open(), any
 * number of write() calls, then finish() once. open() checks or creates the target, write() only
 * gathers interleaved floats in memory, and finish() converts the rate and passes the whole result
 * to the subclass's store(). Memory use therefore grows with the length of the audio, and write
 * errors show up only in finish().
 */
#include "ui/mainwindow/media/AudioEncoder.h"

#include "ui/editors/cliprender/ImportResampler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace audioenc {

namespace {

// Collects the frames and converts their rate once at the end.
class BufferedEncoder : public BaseEncoder {
public:
    bool open(const QString& path, const Options& options, int sourceRate, QString& error) override
    {
        target = path;
        opts = options;
        // From here on, the clamped count defines the layout of the samples: a request for six
        // channels is treated as two.
        opts.channels = std::clamp(opts.channels, 1, 2);
        rate = std::max(1, sourceRate);
        frames.clear();
        return create(error);
    }
    // `count` is in frames, not samples: 100 stereo frames read 200 floats from `in`, interleaved
    // in the clamped channel count. A negative count is refused before the cast would turn it into
    // a huge size.
    bool write(const float* in, int count) override
    {
        if (count < 0)
            return false;
        frames.insert(frames.end(), in, in + std::size_t(count) * std::size_t(opts.channels));
        return true;
    }
    // Uses up the collected frames, so it can run only once per open(). The message is written
    // only on failure, and `error` may be null.
    bool finish(QString* error) override
    {
        const std::size_t C = std::size_t(opts.channels);
        std::vector<float> out;
        if (rate == opts.sampleRate || frames.empty()) {
            out = std::move(frames);
        } else {
            const std::size_t F = frames.size() / C;
            // The new length keeps the duration: 44100 frames at 44100 Hz become 48000 frames at
            // 48000 Hz.
            const std::size_t T = std::size_t(std::llround(double(F) * opts.sampleRate / rate));
            out.assign(T * C, 0.0f);
            std::vector<float> in(F), conv(T);
            // The resampler is given one channel at a time, so each is pulled out of the
            // interleaved data and put back afterwards.
            for (std::size_t c = 0; c < C; ++c) {
                for (std::size_t i = 0; i < F; ++i)
                    in[i] = frames[i * C + c];
                resampleForImport(in.data(), int(F), rate, conv.data(), int(T), opts.sampleRate);
                for (std::size_t i = 0; i < T; ++i)
                    out[i * C + c] = conv[i];
            }
            // Swapping with an empty vector really frees the memory before store() runs; clear()
            // would keep the capacity.
            std::vector<float>().swap(frames);
        }
        QString text;
        const bool ok = store(out, text);
        if (!ok && error)
            *error = text;
        return ok;
    }

protected:
    virtual bool create(QString& error) = 0;
    virtual bool store(const std::vector<float>& out, QString& error) = 0;
    QString target;
    Options opts;
    int rate = 44100;
    std::vector<float> frames;
};

class SndfileEncoder : public BufferedEncoder {
protected:
    bool create(QString& error) override
    {
        sf = sf_open(target.toUtf8().constData(), SFM_WRITE, &info());
        if (!sf) {
            error = QStringLiteral("Could not open the file for writing.");
            return false;
        }
        if (opts.format == 3) {
            int mode = SF_BITRATE_MODE_CONSTANT;
            sf_command(sf, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
            // Turns the bit rate into libsndfile's 0 to 1 compression scale, where less
            // compression means a higher rate: 320 gives 0, 176 gives 0.5 and 32 gives 1. Rates
            // outside that range are clamped.
            double level = std::clamp((320.0 - opts.bitRate) / (320.0 - 32.0), 0.0, 1.0);
            sf_command(sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        }
        // Depth 0 is the 16-bit case in info(); the other depths are not dithered.
        if (opts.depth == 0 && opts.dither) {
            SF_DITHER_INFO dither {};
            dither.type = SFD_TRIANGULAR_PDF;
            sf_command(sf, SFC_SET_DITHER_ON_WRITE, &dither, sizeof dither);
        }
        return true;
    }
    bool store(const std::vector<float>& out, QString& error) override
    {
        const sf_count_t count = sf_count_t(out.size() / std::size_t(opts.channels));
        sf_count_t done = 0;
        bool ok = true;
        // Writes at most 8192 frames at a time, so 20000 frames go out as 8192, 8192 and 3616. A
        // short write ends the loop.
        while (done < count && ok) {
            const sf_count_t n = std::min<sf_count_t>(8192, count - done);
            ok = sf_writef_float(sf, out.data() + done * opts.channels, n) == n;
            done += n;
        }
        // Closing can still flush data, so its result counts as part of the write. The pointer is
        // then cleared to keep the destructor from closing it again.
        if (sf_close(sf) != 0)
            ok = false;
        sf = nullptr;
        if (!ok)
            error = QStringLiteral("Could not write to the file. Check free space and permissions.");
        return ok;
    }

public:
    // Closes the file when the encoder is dropped without finish().
    ~SndfileEncoder() override
    {
        if (sf)
            sf_close(sf);
    }

private:
    SF_INFO& info()
    {
        sfInfo = {};
        sfInfo.samplerate = opts.sampleRate;
        sfInfo.channels = opts.channels;
        const int pcm = opts.depth == 0 ? SF_FORMAT_PCM_16 : opts.depth == 2 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24;
        switch (opts.format) {
        case 1: sfInfo.format = SF_FORMAT_AIFF | pcm; break;
        // FLAC holds no float samples, so depth 2 is stored as 24-bit here.
        case 2: sfInfo.format = SF_FORMAT_FLAC | (opts.depth == 0 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24); break;
        case 3: sfInfo.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
        default: sfInfo.format = SF_FORMAT_WAV | pcm; break;
        }
        return sfInfo;
    }
    SF_INFO sfInfo {};
    SNDFILE* sf = nullptr;
};

// AAC in an MP4 container ("ipod" muxer), constant bit rate.
class AacEncoder : public BufferedEncoder {
protected:
    bool create(QString& error) override
    {
        // Only checks that the file can be made; the muxer writes it at the end.
        QFile probe(target);
        // Opening write-only truncates, so an existing file is emptied already at this point.
        if (!probe.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("Could not open the file for writing.");
            return false;
        }
        return true;
    }
    bool store(const std::vector<float>& out, QString& error) override
    {
        // Set in advance so that each failure path below reports it; cleared only on success.
        error = QStringLiteral("Could not write to the file. Check free space and permissions.");
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        AVFormatContext* fmt = nullptr;
        if (!codec || avformat_alloc_output_context2(&fmt, nullptr, "ipod", target.toUtf8().constData()) < 0)
            return false;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        AVStream* stream = avformat_new_stream(fmt, nullptr);
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        bool ok = ctx && stream && frame && packet;
        const int C = opts.channels;
        if (ok) {
            av_channel_layout_default(&ctx->ch_layout, C);
            ctx->sample_rate = opts.sampleRate;
            ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
            ctx->bit_rate = std::int64_t(opts.bitRate) * 1000;
            ctx->time_base = AVRational { 1, opts.sampleRate };
            // Must be set before avcodec_open2(): MP4-style containers want the codec's setup data
            // in the file header, not in the packets.
            if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
                ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            ok = avcodec_open2(ctx, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, ctx) >= 0;
        }
        if (ok) {
            stream->time_base = ctx->time_base;
            ok = avio_open(&fmt->pb, target.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0
                 && avformat_write_header(fmt, nullptr) >= 0;
        }
        // Takes out the packets that are ready and stops when the encoder wants more input or has
        // ended. Timestamps are rescaled because writing the header may have changed the stream's
        // time base.
        auto drain = [&]() {
            while (avcodec_receive_packet(ctx, packet) == 0) {
                av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
                packet->stream_index = stream->index;
                if (av_interleaved_write_frame(fmt, packet) < 0)
                    ok = false;
            }
        };
        const std::size_t total = out.size() / std::size_t(C);
        // `ok` is tested first because ctx may be null after a failed allocation.
        const int frameSize = ok && ctx->frame_size > 0 ? ctx->frame_size : 1024;
        for (std::size_t at = 0; ok && at < total; at += std::size_t(frameSize)) {
            const int n = int(std::min<std::size_t>(std::size_t(frameSize), total - at));
            // The encoder may still hold the previous buffer, so each pass drops this reference
            // and gets a new one. That also resets the fields, which is why they are all set
            // again.
            av_frame_unref(frame);
            frame->nb_samples = n;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = opts.sampleRate;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            if (av_frame_get_buffer(frame, 0) < 0) {
                ok = false;
                break;
            }
            for (int c = 0; c < C; ++c) {
                auto* dst = reinterpret_cast<float*>(frame->data[c]);
                for (int i = 0; i < n; ++i)
                    dst[i] = out[(at + std::size_t(i)) * std::size_t(C) + std::size_t(c)];
            }
            // The time base is one sample, so the frame index is the timestamp.
            frame->pts = std::int64_t(at);
            ok = avcodec_send_frame(ctx, frame) >= 0;
            drain();
        }
        if (ok) {
            // A null frame tells the encoder to give up the packets it still holds; they must be
            // written before the trailer.
            avcodec_send_frame(ctx, nullptr);
            drain();
            ok = av_write_trailer(fmt) >= 0 && ok;
        }
        // avformat_free_context() does not close the file, so that comes first. The free calls
        // below accept null, which lets partly failed setups share this path.
        if (fmt && fmt->pb)
            avio_closep(&fmt->pb);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
        avformat_free_context(fmt);
        if (ok)
            error.clear();
        return ok;
    }
};

} // namespace

// 4 gives AAC. Any other number goes to libsndfile, where 1 is AIFF, 2 FLAC, 3 MP3 and the rest
// WAV.
std::unique_ptr<BaseEncoder> makeEncoder(int format)
{
    if (format == 4)
        return std::make_unique<AacEncoder>();
    return std::make_unique<SndfileEncoder>();
}

} // namespace audioenc
