#pragma once
// The frame worker of one video clip item: a thread with its own reader that
// answers the newest frame request, keeps a cache of decoded pictures and hands
// each new picture to its owner through frameReady (run on the worker).
// [[ any_thread ]] requests come from the GUI thread; the worker publishes.

#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct AVBufferRef;

class VideoSource
{
public:
    /** A VA-API device on the render node for decoding on the graphics processor; false (nothing made)
        when the node does not open or the device cannot be created. A made device goes to `device`
        (the caller unrefs it), or is released at once without one. */
    static bool createGpuDevice(AVBufferRef** device = nullptr);

    VideoSource() = default;
    /** Stops and joins the worker. */
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    /** Resets the shared state and starts the worker on a file. */
    void start(const QString& path);
    /** Sets stop under the lock, wakes the worker and joins it; the reader's blocking calls give up. */
    void stop();
    bool running() const { return m_worker.joinable(); }
    /** Sends a request unless it is within minRequestStep of the shown or served time; false when skipped. */
    bool request(double sourceSeconds);
    /** The newest picture, copied under the lock. */
    QImage latestFrame();

    std::function<void()> frameReady;

    std::atomic<bool> infoReady { false };
    std::atomic<int> width { 0 }, height { 0 };
    std::atomic<double> durationSeconds { 0.0 };
    std::atomic<double> frameSeconds { -1.0 };
    std::atomic<double> servingSeconds { -1.0 };
    double minRequestStep = 1.0 / 60.0;
    /** The worker reads the preview instead of the file. */
    std::atomic<bool> usingPreview { false };

    // Diagnostics.
    std::atomic<int> cacheHits { 0 }, decodes { 0 }, keyframeReads { 0 };
    std::atomic<long long> cacheBytes { 0 };

    /** Bytes the worker's frame cache may hold. */
    static constexpr long long kCacheBytes = 100663296;

private:
    void run(QString path);
    void publish(const QImage& picture, double seconds);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_worker;
    QImage m_frame;
    double m_requestSeconds = 0.0;
    bool m_requestPending = false;
    bool m_stop = false;
    std::atomic<bool> m_stopping { false };
};
