#pragma once
// An MP4 file with an H.264 picture stream (libx264) and optionally an AAC sound
// stream (FFmpeg's own encoder), fed with RGB32 pictures and 16-bit stereo.
// [[ any_thread ]] one writer belongs to one thread.

#include <QString>

#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class Mp4Writer
{
public:
    /** Where a failed writer stopped. */
    enum class Fault { None, NoMuxer, NoFile, NoVideoEncoder, NoVideoInput, NoAudioEncoder, NoAudioInput,
                       NoStart, Picture, Sound, Finish };

    Mp4Writer() = default;
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    /** The container and its file. */
    bool create(const QString& path);
    /** gop 0 leaves the encoder's own key-frame spacing. */
    bool addVideo(int width, int height, int framesPerSecond, std::int64_t bitRate, int gop, const char* preset);
    bool addAudio(int sampleRate, std::int64_t bitRate);
    bool start();
    /** One picture of width x height RGB32 words, rows strideBytes apart, shown at index / rate. */
    bool writePicture(const std::uint8_t* pixels, int strideBytes, std::int64_t index);
    /** Interleaved 16-bit stereo frames. */
    bool writeSound(const std::int16_t* stereo, int frames);
    /** Drains the encoders and closes the file. */
    bool finish();

    Fault fault = Fault::None;

private:
    bool fail(Fault f) { fault = f; return false; }
    bool drain(AVCodecContext* codec, AVStream* stream, bool flush);
    bool encodeSoundFrame(int frames);
    void release();

    AVFormatContext* m_out = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AVFrame* m_picture = nullptr;
    AVFrame* m_sound = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    int m_width = 0, m_height = 0;
    std::vector<float> m_left, m_right; // sound waiting for a whole encoder frame
    std::int64_t m_soundPts = 0;
    bool m_started = false;
    bool m_fileOpen = false;
};
