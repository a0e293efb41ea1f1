/*
 * Makes reduced copies of video files on one background thread. requestVideoPreview() passes a
 * path to the builder, whose worker calls transcodeVideoPreview() to decode the source at a fixed
 * frame rate and encode it into a part file, then renames that to the name from
 * videoPreviewPath(). Queue and state are shared under one mutex, while the stop flag is atomic so
 * that a running transcode can watch it without the lock.
 */
#include "ui/timeline/video/VideoPreview.h"

#include "platform/ThreadPriority.h"
#include "ui/timeline/video/Mp4Writer.h"
#include "ui/timeline/video/VideoFrameReader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The worker starts with the first accepted path and then sleeps between builds. After shutdown()
// no path is accepted any more.
class PreviewBuilder
{
public:
    ~PreviewBuilder() { shutdown(); }

    void add(const QString& path)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop.load() || m_seen.contains(path))
                return;
            // The path stays here after its build, even a failed one, so a file that can't be
            // decoded costs one attempt and not one per request.
            m_seen.insert(path);
            m_queue.push_back(path);
            if (!m_worker.joinable())
                m_worker = std::thread(&PreviewBuilder::run, this);
        }
        m_wake.notify_one();
    }

    bool idle()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_queue.empty() && !m_busy;
    }

    void shutdown()
    {
        {
            // Raising the flag under the lock keeps the worker from missing it between testing its
            // condition and going to sleep. The join comes after the lock is released, since the
            // worker needs the lock to finish.
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop.exchange(true);
        }
        m_wake.notify_all();
        if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
            m_worker.join();
    }

private:
    void run()
    {
        platform::setCurrentThreadNice(10);
        for (;;) {
            QString path;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop.load() || !m_queue.empty(); });
                // Stop wins over waiting paths, which are left unbuilt.
                if (m_stop.load())
                    return;
                path = m_queue.front();
                m_queue.pop_front();
                // Set in the same locked section that empties the queue, so idle() can't report
                // true between the two.
                m_busy = true;
            }
            const QString target = videoPreviewPath(path);
            if (!QFileInfo::exists(target)) {
                QDir().mkpath(videoPreviewFolder());
                // The part file lies in the same folder, so the rename puts a complete file in
                // place and no reader finds a half-written preview under the final name.
                const QString part = target + QStringLiteral(".part.mp4");
                QFile::remove(part);
                if (transcodeVideoPreview(path, part, m_stop))
                    QFile::rename(part, target);
                else
                    QFile::remove(part);
            }
            std::lock_guard<std::mutex> lock(m_lock);
            m_busy = false;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<QString> m_queue;
    QSet<QString> m_seen;
    std::atomic<bool> m_stop { false };
    bool m_busy = false;
    std::thread m_worker;
};

PreviewBuilder& builder()
{
    // Created on first use; its destructor at process exit stops and joins the worker.
    static PreviewBuilder instance;
    return instance;
}

} // namespace

QString videoPreviewFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Morvellan/Video Previews");
}

QString videoPreviewPath(const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    // A changed size or modification time gives another name, so an outdated preview is no longer
    // found.
    const QString key = info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
        + QString::number(info.lastModified().toMSecsSinceEpoch());
    const QByteArray md5 = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    return videoPreviewFolder() + QLatin1Char('/') + QString::fromLatin1(md5) + QStringLiteral(".mp4");
}

void requestVideoPreview(const QString& sourcePath)
{
    if (QFileInfo::exists(videoPreviewPath(sourcePath)))
        return;
    builder().add(sourcePath);
}

bool videoPreviewBuilderIdle() { return builder().idle(); }

void stopVideoPreviewBuilder() { builder().shutdown(); }

bool transcodeVideoPreview(const QString& sourcePath, const QString& target, const std::atomic<bool>& stop)
{
    VideoFrameReader reader;
    reader.maxSide = 640;
    reader.stopFlag = &stop;
    if (!(VideoFrameReader::gpuAllowed() && reader.open(sourcePath, true)) && !reader.open(sourcePath, false))
        return false;
    // The number of pictures comes from the duration, so a file without a known one gets no
    // preview.
    if (!reader.valid || reader.width < 2 || reader.height < 2 || reader.durationSeconds <= 0.0)
        return false;
    int f = 30;
    // 23.976 becomes 24, 29.97 becomes 30 and 120 is capped at 60. Rates of 1 or less, including
    // unknown, use 30.
    if (reader.framesPerSecond > 1.0)
        f = std::min(int(std::lround(reader.framesPerSecond)), 60);
    // The reader leaves a size that fits unchanged, so it can be odd: 321 becomes 320, cutting off
    // one column.
    const int w = reader.width & ~1, h = reader.height & ~1;
    Mp4Writer writer;
    if (!writer.create(target) || !writer.addVideo(w, h, f, 1500000, 10, "veryfast") || !writer.start())
        return false;
    // Rounded up so that the tail is covered: 2.51 s at 30 gives 75.3, so 76 pictures.
    const auto frames = static_cast<long long>(std::ceil(f * reader.durationSeconds));
    // Holds the last good picture, black at first. A failed or too small read writes it again,
    // which keeps the preview's timing in step with the source.
    std::vector<std::uint8_t> scratch(std::size_t(w) * std::size_t(h) * 4, 0);
    VideoFrame frame;
    for (long long i = 0; i < frames; ++i) {
        // A raised stop can also make reads fail; without this test the loop would go on repeating
        // the last picture.
        if (stop.load())
            return false;
        const bool read = reader.readFrame(double(i) / f, frame, false);
        if (read && !frame.empty() && frame.width >= w && frame.height >= h) {
            // Copied row by row because the source row can be longer than the target's, 1284
            // against 1280 bytes for a width of 321.
            for (int y = 0; y < h; ++y)
                std::memcpy(scratch.data() + std::size_t(y) * w * 4,
                            frame.pixels.data() + std::size_t(y) * frame.width * 4, std::size_t(w) * 4);
        }
        if (!writer.writePicture(scratch.data(), w * 4, i))
            return false;
    }
    return writer.finish();
}
