/*
 * Encodes pictures and sound with libavcodec and muxes the packets into an MP4 file. The order is
 * create, addVideo and, if wanted, addAudio, then start, then the write calls, and last finish.
 * Both write paths send a frame to their encoder and let drain move the finished packets into the
 * shared muxer; sound first waits in m_left and m_right until it fills an encoder frame. A failing
 * public step records its Fault and returns false, while the FFmpeg objects stay allocated until
 * the destructor releases them.
 */
#include "ui/timeline/video/Mp4Writer.h"

#include "ui/timeline/video/PictureConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

Mp4Writer::~Mp4Writer() { release(); }

// Works from any half-built state, because the FFmpeg free functions used here accept null.
void Mp4Writer::release()
{
    sws_freeContext(m_sws);
    m_sws = nullptr;
    av_frame_free(&m_picture);
    av_frame_free(&m_sound);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    // avformat_free_context does not close the file, so that comes first. The context owns both
    // streams, which is why m_videoStream and m_audioStream are not freed here.
    if (m_out) {
        if (m_fileOpen)
            avio_closep(&m_out->pb);
        avformat_free_context(m_out);
        m_out = nullptr;
    }
    m_fileOpen = false;
}

bool Mp4Writer::create(const QString& path)
{
    if (avformat_alloc_output_context2(&m_out, nullptr, "mp4", nullptr) < 0 || !m_out)
        return fail(Fault::NoMuxer);
    if (avio_open(&m_out->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE) < 0)
        return fail(Fault::NoFile);
    m_fileOpen = true;
    m_packet = av_packet_alloc();
    return m_packet ? true : fail(Fault::NoFile);
}

bool Mp4Writer::addVideo(int width, int height, int fps, std::int64_t bitRate, int gop, const char* preset)
{
    // libx264 is preferred; otherwise whichever H.264 encoder FFmpeg has registered is taken.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec || !m_out)
        return fail(Fault::NoVideoEncoder);
    m_video = avcodec_alloc_context3(codec);
    m_videoStream = avformat_new_stream(m_out, nullptr);
    if (!m_video || !m_videoStream)
        return fail(Fault::NoVideoEncoder);
    m_video->width = width;
    m_video->height = height;
    // One tick is one picture, so writePicture can use the index as the timestamp: at 30 fps,
    // index 45 is 1.5 s.
    m_video->time_base = AVRational{ 1, fps };
    m_video->framerate = AVRational{ fps, 1 };
    m_video->sample_aspect_ratio = AVRational{ 1, 1 };
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    m_video->bit_rate = bitRate;
    m_video->field_order = AV_FIELD_PROGRESSIVE;
    // gop is the longest distance between key frames; the minimum of 1 lets the encoder place them
    // closer together, even back to back.
    if (gop > 0) {
        m_video->gop_size = gop;
        m_video->keyint_min = 1;
    }
    // MP4 keeps the codec set-up data in its header instead of in the stream. The flag has to be
    // set before avcodec_open2, and the parameters are copied to the stream after it, when that
    // data exists.
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (preset)
        av_opt_set(m_video->priv_data, "preset", preset, 0);
    if (avcodec_open2(m_video, codec, nullptr) < 0
        || avcodec_parameters_from_context(m_videoStream->codecpar, m_video) < 0)
        return fail(Fault::NoVideoEncoder);
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = m_video->framerate;
    m_width = width;
    m_height = height;
    m_picture = av_frame_alloc();
    // Same size, BGRA to 4:2:0, each picture's rows shared out over the cores.
    m_sws = videoconv::pictureConverter(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, 0);
    if (!m_picture || !m_sws)
        return fail(Fault::NoVideoInput);
    m_picture->format = AV_PIX_FMT_YUV420P;
    m_picture->width = width;
    m_picture->height = height;
    if (av_frame_get_buffer(m_picture, 0) < 0)
        return fail(Fault::NoVideoInput);
    return true;
}

bool Mp4Writer::addAudio(int rate, std::int64_t bitRate)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec || !m_out)
        return fail(Fault::NoAudioEncoder);
    m_audio = avcodec_alloc_context3(codec);
    m_audioStream = avformat_new_stream(m_out, nullptr);
    if (!m_audio || !m_audioStream)
        return fail(Fault::NoAudioEncoder);
    // encodeSoundFrame writes left and right as two separate float planes, so the encoder has to
    // take planar float.
    bool planarFloat = false;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        planarFloat = planarFloat || *f == AV_SAMPLE_FMT_FLTP;
    if (!planarFloat)
        return fail(Fault::NoAudioInput);
    m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audio->sample_rate = rate;
    av_channel_layout_default(&m_audio->ch_layout, 2);
    m_audio->bit_rate = bitRate;
    m_audio->time_base = AVRational{ 1, rate };
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_audio, codec, nullptr) < 0
        || avcodec_parameters_from_context(m_audioStream->codecpar, m_audio) < 0)
        return fail(Fault::NoAudioEncoder);
    m_audioStream->time_base = m_audio->time_base;
    m_sound = av_frame_alloc();
    // frame_size is known only once the encoder is open. It has to be positive, since writeSound
    // takes that many samples off its queue per turn.
    if (!m_sound || m_audio->frame_size <= 0)
        return fail(Fault::NoAudioInput);
    m_sound->format = AV_SAMPLE_FMT_FLTP;
    m_sound->sample_rate = rate;
    av_channel_layout_copy(&m_sound->ch_layout, &m_audio->ch_layout);
    m_sound->nb_samples = m_audio->frame_size;
    if (av_frame_get_buffer(m_sound, 0) < 0)
        return fail(Fault::NoAudioInput);
    return true;
}

bool Mp4Writer::start()
{
    // The streams must be complete by now. The muxer may replace their time bases here, so drain
    // reads them afresh for each packet.
    if (!m_out || avformat_write_header(m_out, nullptr) < 0)
        return fail(Fault::NoStart);
    m_started = true;
    return true;
}

// Moves the packets the encoder has ready into the file. Without flush it ends when the encoder
// wants more input, with flush when the encoder reports its end; another negative result is a
// failure.
bool Mp4Writer::drain(AVCodecContext* codec, AVStream* stream, bool flush)
{
    for (;;) {
        const int got = avcodec_receive_packet(codec, m_packet);
        if (got == AVERROR(EAGAIN) || (flush && got == AVERROR_EOF))
            return true;
        if (got < 0)
            return false;
        // Converts encoder ticks to stream ticks: 45 at 1/30 s becomes 23040 if the stream counts
        // in 1/15360 s.
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves m_packet blank, so it can be reused
        // without an unref.
        if (av_interleaved_write_frame(m_out, m_packet) < 0)
            return false;
    }
}

bool Mp4Writer::writePicture(const std::uint8_t* pixels, int strideBytes, std::int64_t index)
{
    // The encoder may still hold the previous picture's buffer; making the frame writable gives it
    // a new buffer in that case instead of overwriting pixels yet to be encoded.
    if (!m_started || !m_video || av_frame_make_writable(m_picture) < 0)
        return fail(Fault::Picture);
    AVFrame* source = av_frame_alloc();
    if (!source)
        return fail(Fault::Picture);
    source->format = AV_PIX_FMT_BGRA;
    source->width = m_width;
    source->height = m_height;
    source->linesize[0] = strideBytes;
    source->data[0] = const_cast<std::uint8_t*>(pixels);
    // Wraps the caller's pixels without a copy, and borrowedPixels frees nothing when the wrapper
    // goes. The encoder only gets the converted picture, so the caller may reuse its memory once
    // this method returns.
    source->buf[0] = av_buffer_create(source->data[0], std::size_t(strideBytes) * std::size_t(m_height),
                                      videoconv::borrowedPixels, nullptr, AV_BUFFER_FLAG_READONLY);
    const bool converted = source->buf[0] && sws_scale_frame(m_sws, m_picture, source) >= 0;
    av_frame_free(&source);
    if (!converted)
        return fail(Fault::Picture);
    m_picture->pts = index;
    if (avcodec_send_frame(m_video, m_picture) < 0 || !drain(m_video, m_videoStream, false))
        return fail(Fault::Picture);
    return true;
}

// Takes the first samples off both queues. The caller ensures that they hold at least that many
// and that frames does not exceed the encoder's frame size, for which m_sound was allocated.
bool Mp4Writer::encodeSoundFrame(int frames)
{
    if (av_frame_make_writable(m_sound) < 0)
        return false;
    m_sound->nb_samples = frames;
    std::copy_n(m_left.begin(), frames, reinterpret_cast<float*>(m_sound->data[0]));
    std::copy_n(m_right.begin(), frames, reinterpret_cast<float*>(m_sound->data[1]));
    m_left.erase(m_left.begin(), m_left.begin() + frames);
    m_right.erase(m_right.begin(), m_right.begin() + frames);
    // The audio time base is 1 / rate, so the timestamp is simply the number of samples sent
    // before: 48000 is one second at 48 kHz.
    m_sound->pts = m_soundPts;
    m_soundPts += frames;
    return avcodec_send_frame(m_audio, m_sound) >= 0 && drain(m_audio, m_audioStream, false);
}

bool Mp4Writer::writeSound(const std::int16_t* stereo, int frames)
{
    if (!m_started || !m_audio)
        return fail(Fault::Sound);
    for (int i = 0; i < frames; ++i) {
        // Dividing by 32768 maps the lowest sample, -32768, to exactly -1.0.
        m_left.push_back(stereo[2 * i] / 32768.0f);
        m_right.push_back(stereo[2 * i + 1] / 32768.0f);
    }
    const int size = m_audio->frame_size;
    // What does not fill a frame waits for the next call: 1500 samples at a frame size of 1024
    // send one frame and leave 476.
    while (int(m_left.size()) >= size)
        if (!encodeSoundFrame(size))
            return fail(Fault::Sound);
    return true;
}

bool Mp4Writer::finish()
{
    if (!m_started)
        return fail(Fault::Finish);
    if (m_audio) {
        // The rest is shorter than a full frame, which the encoder accepts only as the last one,
        // so it goes out just before the flush.
        if (!m_left.empty() && !encodeSoundFrame(int(m_left.size())))
            return fail(Fault::Sound);
        // A null frame tells the encoder that no more input comes, and drain then collects what it
        // still held back.
        if (avcodec_send_frame(m_audio, nullptr) < 0 || !drain(m_audio, m_audioStream, true))
            return fail(Fault::Finish);
    }
    if (m_video && (avcodec_send_frame(m_video, nullptr) < 0 || !drain(m_video, m_videoStream, true)))
        return fail(Fault::Finish);
    // Both encoders must be drained first, because the trailer completes the index of the packets
    // written.
    if (av_write_trailer(m_out) < 0)
        return fail(Fault::Finish);
    m_started = false;
    // Closed here and not left to release, so that an error in writing the last buffered bytes is
    // reported. Clearing m_fileOpen keeps release from closing it again.
    const bool closed = avio_closep(&m_out->pb) >= 0;
    m_fileOpen = false;
    return closed ? true : fail(Fault::Finish);
}
