#pragma once
// One open video file decoded frame by frame through FFmpeg: single pictures at
// given times, scaled down on request, as 32-bit RGB words (0xffRRGGBB).
// [[ any_thread ]] one reader belongs to one thread at a time.

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferRef;
struct SwsContext;

struct VideoFrame {
    std::vector<std::uint8_t> pixels; // width x height x 4 bytes, rows top to bottom
    int width = 0;
    int height = 0;
    double seconds = -1.0;            // -1: empty
    bool empty() const { return seconds < 0.0 || pixels.empty(); }
};

class VideoFrameReader
{
public:
    VideoFrameReader();
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    /** Closes first; true when the file has a video stream we can deliver. */
    bool open(const QString& path, bool useGpu);
    void close();
    /** Exact or key-frame read at a time, without fallback. */
    bool readFrameAt(double seconds, VideoFrame& frame);
    /** A read that may take a key frame when it must seek; a first failing GPU read reopens on the CPU. */
    bool readFrame(double seconds, VideoFrame& frame, bool allowKeyframe);
    /** A read at t must seek: 8 ms behind the decoder or more than 2 s ahead. */
    bool seekNeeded(double t) const;

    /** The GPU path is allowed unless MORVELLAN_VIDEO_GPU begins with 0. */
    static bool gpuAllowed();
    /** The frame size for a longest side (even sides, at least 2); the size itself when it fits. */
    static void scaledSize(int width, int height, int maxSide, int& outWidth, int& outHeight);

    QString path;
    bool useGpu = false;
    bool acceptKeyframe = false;
    int maxSide = 0;
    bool lowLatency = true;
    std::uint64_t framesRead = 0;
    int width = 0, height = 0;           // delivered (scaled) size
    int nativeWidth = 0, nativeHeight = 0;
    double durationSeconds = 0.0;
    double framesPerSecond = 0.0;
    bool valid = false;
    int stride = 0;
    bool isOpen = false;
    double positionSeconds = 0.0;
    /** Seeks made since opening (diagnostics). */
    int seeks = 0;
    /** When set and raised, FFmpeg's blocking calls give up (the owner is stopping). */
    const std::atomic<bool>* stopFlag = nullptr;

private:
    bool readFormat();
    bool copyFrame(const AVFrame* src, double ts, VideoFrame& frame);
    bool openGpu();
    static int interrupted(void* opaque);

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_swFrame = nullptr;
    AVPacket* m_packet = nullptr;
    AVBufferRef* m_device = nullptr;
    SwsContext* m_sws = nullptr;
    int m_swsW = 0, m_swsH = 0, m_swsFormat = -1;
    int m_stream = -1;
    double m_timeBase = 0.0;
    std::int64_t m_startPts = 0;
    bool m_draining = false;
};
