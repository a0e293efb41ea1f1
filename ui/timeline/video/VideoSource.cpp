/*
 * Serves pictures of one video at requested times from a worker thread. request() leaves the
 * newest time under m_lock; run() takes it, looks in its picture cache, otherwise decodes through
 * a VideoFrameReader, and publish() stores the result for latestFrame() and calls frameReady.
 * Jumps in quick succession are answered with key frames first and an exact picture after a pause.
 * The worker prefers the small preview copy and changes over to it when it appears during
 * playback.
 */
#include "ui/timeline/video/VideoSource.h"

#include "ui/timeline/video/VideoFrameReader.h"
#include "ui/timeline/video/VideoPreview.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/hwcontext.h>
}

#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// The limit and the stop flag must be in place before opening, which already uses both. The flag
// has to outlive the reader.
bool openScaled(VideoFrameReader& reader, const QString& path, const std::atomic<bool>* stop)
{
    reader.maxSide = 640;
    reader.stopFlag = stop;
    if (VideoFrameReader::gpuAllowed() && reader.open(path, true))
        return true;
    return reader.open(path, false);
}

} // namespace

bool VideoSource::createGpuDevice(AVBufferRef** device)
{
    static const char* const node = "/dev/dri/renderD128";
    // VA-API only through a render node that opens; anything else is the CPU path.
    QFile file(QString::fromLatin1(node));
    // Tests that the node exists and this user may open it, before a driver is loaded.
    if (!file.open(QIODevice::ReadWrite))
        return false;
    file.close();
    AVBufferRef* made = nullptr;
    if (av_hwdevice_ctx_create(&made, AV_HWDEVICE_TYPE_VAAPI, node, nullptr, 0) != 0 || !made)
        return false;
    // The caller takes over the reference. With a null argument this only tests whether a device
    // can be made.
    if (device)
        *device = made;
    else
        av_buffer_unref(&made);
    return true;
}

VideoSource::~VideoSource() { stop(); }

void VideoSource::start(const QString& path)
{
    // The old worker must be joined first: assigning to a running std::thread ends the process,
    // and the resets below take no lock.
    stop();
    m_stop = false;
    m_stopping = false;
    m_requestPending = false;
    infoReady = false;
    usingPreview = false;
    frameSeconds = -1.0;
    servingSeconds = -1.0;
    m_worker = std::thread(&VideoSource::run, this, path);
}

void VideoSource::stop()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // m_stop ends the wait in run(), while m_stopping is the flag the reader polls, so that
        // blocking file access gives up too.
        m_stop = true;
        m_stopping = true;
    }
    m_wake.notify_all();
    // Must not run on the worker itself, so frameReady may not call stop() or start().
    m_worker.join();
}

bool VideoSource::request(double t)
{
    if (!infoReady.load())
        return false;
    const double shown = frameSeconds.load();
    // Returns false without waking the worker when the shown picture, or below the time being
    // served, is closer than minRequestStep.
    if (shown >= 0.0 && std::abs(shown - t) < minRequestStep)
        return false;
    const double serving = servingSeconds.load();
    if (serving >= 0.0 && std::abs(serving - t) < minRequestStep)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Overwrites a time not yet taken, so during fast scrubbing the worker skips to the newest
        // position.
        m_requestSeconds = t;
        m_requestPending = true;
    }
    m_wake.notify_one();
    return true;
}

QImage VideoSource::latestFrame()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frame;
}

void VideoSource::publish(const QImage& picture, double seconds)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Stored before frameSeconds changes, so whoever sees the new time also finds its picture.
        // The callback runs on the worker with the lock released, or its call to latestFrame()
        // would deadlock.
        m_frame = picture;
    }
    frameSeconds = seconds;
    if (frameReady)
        frameReady();
}

void VideoSource::run(QString path)
{
    auto reader = std::make_unique<VideoFrameReader>();
    const QString preview = videoPreviewPath(path);
    if (QFileInfo::exists(preview) && openScaled(*reader, preview, &m_stopping))
        usingPreview = true;
    if (!usingPreview) {
        if (!openScaled(*reader, path, &m_stopping))
            return;
        requestVideoPreview(path);
    }
    auto lastCheck = Clock::now();
    if (!reader->valid)
        return;
    width = reader->width;
    height = reader->height;
    durationSeconds = reader->durationSeconds;
    // Set after size and duration, because request() turns everything away until then.
    infoReady = true;

    const double frameDuration = reader->framesPerSecond > 1.0 ? 1.0 / reader->framesPerSecond : 1.0 / 30.0;
    // Keyed by frame time in microseconds. order holds the keys as they were inserted, and the
    // oldest goes first, whether or not it was used since.
    std::map<long long, QImage> cache;
    std::deque<long long> order;
    long long total = 0;
    // Lies far enough back that the first jump doesn't count as a quick one.
    auto lastJump = Clock::now() - std::chrono::seconds(10);
    int wait = 0;
    double pending = -1.0, lastRequest = -1.0;

    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        bool timedOut = false;
        auto woken = [this] { return m_requestPending || m_stop; };
        // pending is a time answered with a key frame only. If 150 ms pass without a new request,
        // it is read exactly.
        if (pending >= 0.0)
            timedOut = !m_wake.wait_for(lock, std::chrono::milliseconds(wait), woken);
        else
            m_wake.wait(lock, woken);
        if (m_stop) {
            lock.unlock();
            return;
        }
        double t = 0.0;
        bool keyframes = false;
        if (timedOut) {
            lock.unlock();
            t = pending;
            pending = -1.0;
        } else {
            t = m_requestSeconds;
            m_requestPending = false;
            lock.unlock();
            const auto now = Clock::now();
            // Playback and slow dragging move ahead by less than 0.5 s per request; other moves,
            // the first included, are jumps.
            const bool forward = lastRequest >= 0.0 && t > lastRequest && t - lastRequest < 0.5;
            if (!forward) {
                const auto previous = lastJump;
                lastJump = now;
                // Two jumps 100 ms apart give an exact read for the first and a key frame for the
                // second. Where no seek is needed, the exact read is cheap enough.
                if (now - previous < std::chrono::milliseconds(150) && reader->seekNeeded(t)) {
                    keyframes = true;
                    pending = t;
                }
            }
            wait = 150;
            lastRequest = t;
        }
        servingSeconds = t;

        // Looks for the finished preview at most once a second. The new reader is opened before
        // the old one is closed, so a failure leaves the old one serving.
        if (!usingPreview && Clock::now() - lastCheck > std::chrono::seconds(1)) {
            lastCheck = Clock::now();
            if (QFileInfo::exists(preview)) {
                auto fresh = std::make_unique<VideoFrameReader>();
                if (openScaled(*fresh, preview, &m_stopping)) {
                    reader->close();
                    reader = std::move(fresh);
                    usingPreview = true;
                }
            }
        }

        // Finds the latest cached frame up to a quarter frame after t. At 25 frames per second and
        // t = 1.035 the bound is 1045000: a frame at 1.04 is taken, otherwise one at 1.0, which is
        // 0.035 old and under the limit of 0.0404. One at 0.96 is too old and leads to a decode.
        const auto bound = static_cast<long long>((t + frameDuration / 4.0) * 1000000.0);
        auto hit = cache.upper_bound(bound);
        if (hit != cache.begin()) {
            --hit;
            if (frameDuration * 1.01 > t - double(hit->first) / 1000000.0) {
                ++cacheHits;
                // The cached picture already suits t, so no exact read has to follow.
                pending = -1.0;
                publish(hit->second, double(hit->first) / 1000000.0);
                lock.lock();
                continue;
            }
        }

        VideoFrame frame;
        const bool read = reader->readFrame(t, frame, keyframes);
        ++decodes;
        // After a failed read nothing is published and the previous picture stays.
        if (read && !frame.empty()) {
            if (keyframes)
                ++keyframeReads;
            // Only wraps the pixels, which end with this pass; the copy or scaled picture below
            // owns its memory.
            const QImage wrapped(frame.pixels.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGB32);
            const QImage picture = frame.width > 640 || frame.height > 640
                ? wrapped.scaled(640, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : wrapped.copy();
            // Uses the frame's own time and not t, so a key frame taken for a distant t isn't
            // later found as the picture at t.
            const auto key = static_cast<long long>(frame.seconds * 1000000.0);
            if (!cache.count(key)) {
                cache.emplace(key, picture);
                order.push_back(key);
                total += picture.sizeInBytes();
                // A 640 x 360 picture takes 921600 bytes. Even if the new picture is dropped here,
                // it is still published from the local copy.
                while (total > kCacheBytes && !order.empty()) {
                    const auto oldest = cache.find(order.front());
                    order.pop_front();
                    if (oldest != cache.end()) {
                        total -= oldest->second.sizeInBytes();
                        cache.erase(oldest);
                    }
                }
                cacheBytes = total;
            }
            publish(picture, frame.seconds);
        }
        // The wait at the top of the loop expects the lock to be held.
        lock.lock();
    }
}
