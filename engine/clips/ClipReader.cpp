/*
 * Fills clip sample buffers from sound files on one background thread that shares a list of open
 * files with its callers. openClipFile adds a file and starts the thread on first use; the thread
 * then picks a file, reads one chunk with the mutex released and publishes the new ready count. A
 * render states its needs through atomics in the clip's read state, wakes the thread and sleeps
 * until enough chunks have arrived. The file list and the stop and hold flags belong to the mutex.
 */
#include "engine/clips/ClipReader.h"

#include "engine/devices/DeviceState.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <new>
#include <thread>

namespace engine {
namespace {

constexpr std::uint64_t kChunkFrames = 8192;
constexpr std::uint64_t kMarginFrames = 16; // beyond the last frame a block reads (interpolation, anchor rounding)
// Limit on frames times channels, so a stereo file may have at most 2^31 frames.
constexpr std::uint64_t kMaxSamples = std::uint64_t(1) << 32;

struct Reading {
    std::shared_ptr<ClipSampleData> data;
    std::shared_ptr<ClipReadState> state;
    SNDFILE* file = nullptr;
    int channels = 0;
    std::uint64_t frames = 0;
    bool scaleFloats = false; // float data read as 16-bit: set the scaling before the first read
};

struct Reader {
    std::mutex mutex;
    std::condition_variable work;     // a file was opened or a render asked for frames
    std::condition_variable progress; // a chunk was read
    std::list<Reading> files;         // the list under the mutex; an entry's file and data only on the reader thread
    std::atomic<int> unfinished { 0 };
    bool stop = false;
    bool hold = false;
    std::thread thread;

    // The thread is joined before the files are closed, because it reads them without holding the
    // mutex. Setting stop under the mutex keeps the wake-up from falling between the loop's check
    // and its wait.
    ~Reader()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        work.notify_all();
        if (thread.joinable())
            thread.join();
        for (Reading& r : files)
            if (r.file)
                sf_close(r.file);
    }
};

// Constructed on the first call and shared by the whole process. No thread runs until openClipFile
// adds a file.
Reader& reader()
{
    static Reader r;
    return r;
}

// Call with the mutex held. It closes the file and marks it finished but leaves the entry in the
// list, so the caller must erase it.
void finish(Reader& rd, Reading& r)
{
    if (r.file)
        sf_close(r.file);
    r.file = nullptr;
    r.state->finished.store(true, std::memory_order_release);
    rd.unfinished.fetch_sub(1, std::memory_order_acq_rel);
}

/** The next file to read a chunk of: asked-for files before the rest, then the one
    needed soonest (asked for) or read least (background). Null when none. */
Reading* nextFile(Reader& rd)
{
    // Call with the mutex held. With A asked for and needed at 96000, B asked for and needed at
    // 48000, and C in the background with nothing read, B wins: its key is lower than A's, and C
    // cannot replace an asked-for file.
    Reading* best = nullptr;
    bool bestAsked = false;
    std::uint64_t bestKey = 0;
    for (auto it = rd.files.begin(); it != rd.files.end();) {
        Reading& r = *it;
        // The list holds one reference itself, so a count of one means the clip was dropped and
        // the rest need not be read.
        if (r.data.use_count() == 1) { // nobody holds the clip any more
            finish(rd, r);
            it = rd.files.erase(it);
            continue;
        }
        const std::uint64_t ready = r.state->readyFrames.load(std::memory_order_relaxed);
        const bool asked = r.state->wantedFrames.load(std::memory_order_relaxed) > ready;
        const std::uint64_t key = asked ? r.state->neededAt.load(std::memory_order_relaxed) : ready;
        if (!best || (asked && !bestAsked) || (asked == bestAsked && key < bestKey)) {
            best = &r;
            bestAsked = asked;
            bestKey = key;
        }
        ++it;
    }
    return best;
}

void readerLoop(Reader& rd)
{
    std::unique_lock<std::mutex> lock(rd.mutex);
    while (!rd.stop) {
        Reading* r = rd.hold ? nullptr : nextFile(rd);
        if (!r) {
            rd.work.wait(lock);
            continue;
        }
        // The disk read runs unlocked so that openClipFile and waiting renders are not blocked.
        // The pointer stays good because list nodes do not move when others are added, and entries
        // are erased on this thread alone.
        lock.unlock();
        // Setting the scale may read the whole file for its peak, so it is done here, not at open.
        if (r->scaleFloats) {
            sf_command(r->file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
            r->scaleFloats = false;
        }
        const std::uint64_t ready = r->state->readyFrames.load(std::memory_order_relaxed);
        // A file of 20000 frames is read as 8192, 8192 and 3616 frames.
        const std::uint64_t count = std::min(kChunkFrames, r->frames - ready);
        const auto ch = static_cast<std::uint64_t>(r->channels);
        const sf_count_t got = sf_readf_short(r->file, r->data->samples.data() + ready * ch, static_cast<sf_count_t>(count));
        const std::uint64_t now = ready + static_cast<std::uint64_t>(std::max<sf_count_t>(got, 0));
        // The release store comes after the samples are written, so a thread that reads this count
        // with acquire also sees the samples below it.
        r->state->readyFrames.store(now, std::memory_order_release);
        lock.lock();
        // A short read is the end: a read error or a file shorter than its header said.
        if (now >= r->frames || static_cast<std::uint64_t>(std::max<sf_count_t>(got, 0)) < count) {
            finish(rd, *r);
            for (auto it = rd.files.begin(); it != rd.files.end(); ++it)
                if (&*it == r) {
                    rd.files.erase(it);
                    break;
                }
        }
        rd.progress.notify_all();
    }
}

struct ClipWindow {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    double step = 1.0;
};

/** The clip's window on the song timeline, as the callback computes it. */
ClipWindow windowOf(const ArrangementClip& c, int rate)
{
    // A missing source rate counts as the song rate and a speed near zero as 1, which keeps the
    // divisions below finite.
    const int srcRate = c.sourceRate < 1 ? rate : c.sourceRate;
    const double speed = c.speedRatio > 1e-6 ? c.speedRatio : 1.0;
    ClipWindow w;
    w.start = static_cast<std::uint64_t>(std::llround(static_cast<double>(rate) * std::max(c.startSeconds, 0.0)));
    // At equal rates and speed 1 the length stays an exact integer. Otherwise it is scaled: 44100
    // source frames at 44100 Hz in a 48000 Hz song last 48000 song frames, and the step is 0.91875
    // source frames per song frame.
    std::uint64_t length = c.sourceFrames;
    if (!(srcRate == rate && speed == 1.0))
        length = static_cast<std::uint64_t>(static_cast<double>(c.sourceFrames) * rate / srcRate / speed);
    w.end = w.start + length;
    w.step = speed * srcRate / rate;
    return w;
}

/** Source frames the clip reads up to song frame songEnd (exclusive). */
std::uint64_t framesUpTo(const ArrangementClip& c, const ClipWindow& w, std::uint64_t songEnd)
{
    const std::uint64_t end = std::min(songEnd, w.end);
    if (end <= w.start)
        return 0;
    // Rounded up, then widened by the margin and capped at the clip's length. For 512 song frames
    // at step 0.91875, 470.4 becomes 471 and then 487.
    const double source = std::ceil(static_cast<double>(end - w.start) * w.step);
    const double limit = static_cast<double>(c.sourceFrames);
    return static_cast<std::uint64_t>(std::min(source + static_cast<double>(kMarginFrames), limit));
}

// Null means there is nothing to wait for: no samples, no reader state, or a file that has ended
// or failed.
ClipReadState* readingState(const ArrangementClip& c)
{
    if (!c.samples || !c.samples->reading || c.samples->reading->finished.load(std::memory_order_acquire))
        return nullptr;
    return c.samples->reading.get();
}

} // namespace

ClipFile openClipFile(const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    const auto frames = static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0));
    const auto channels = static_cast<std::uint64_t>(std::max(info.channels, 0));
    // Dividing the limit by the channel count avoids the overflow that multiplying frames by
    // channels could cause.
    if (frames == 0 || channels == 0 || info.samplerate < 1 || frames > kMaxSamples / channels) {
        sf_close(file);
        return {};
    }
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool floats = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    auto data = std::make_shared<ClipSampleData>();
    try {
        // Sized in full before the reader sees it, so the buffer is not reallocated while the
        // thread writes into it.
        data->samples.resize(frames * channels);
    } catch (const std::bad_alloc&) {
        sf_close(file);
        return {};
    }
    auto state = std::make_shared<ClipReadState>();
    data->reading = state;
    Reader& rd = reader();
    {
        // The entry and the count change under one lock, so the reader cannot finish the file
        // before it has been counted.
        std::lock_guard<std::mutex> lock(rd.mutex);
        rd.files.push_back({ data, state, file, info.channels, frames, floats });
        rd.unfinished.fetch_add(1, std::memory_order_acq_rel);
        if (!rd.thread.joinable())
            rd.thread = std::thread([&rd] { readerLoop(rd); });
    }
    rd.work.notify_all();
    return { data, info.channels, info.samplerate, frames };
}

bool waitForClipFrames(std::uint64_t songFrame, std::uint32_t frames, const std::atomic<bool>& cancel)
{
    Reader& rd = reader();
    if (rd.unfinished.load(std::memory_order_acquire) == 0)
        return true;
    // The render thread runs the callback, so the published list stays alive while it is here.
    const ClipListSnapshot& list = *publishedClipList();
    const int rate = std::max(sampleRate(), 1);
    const std::uint64_t ahead = songFrame + static_cast<std::uint64_t>(rate);
    bool asked = false;
    for (const ArrangementClip& c : list.clips) {
        ClipReadState* st = readingState(c);
        if (!st)
            continue;
        const ClipWindow w = windowOf(c, rate);
        if (w.end <= songFrame || w.start >= ahead)
            continue;
        const std::uint64_t want = framesUpTo(c, w, ahead);
        // The wish is raised and not lowered, so asking again from an earlier position does not
        // withdraw frames already requested.
        if (want > st->wantedFrames.load(std::memory_order_relaxed)) {
            st->wantedFrames.store(want, std::memory_order_relaxed);
            asked = true;
        }
        const double ready = static_cast<double>(st->readyFrames.load(std::memory_order_relaxed));
        // The song frame at which the frames read so far run out. With the clip at 48000, 8192
        // frames ready and step 0.91875, that is 48000 + 8916 = 56916.
        st->neededAt.store(w.start + static_cast<std::uint64_t>(ready / w.step), std::memory_order_relaxed);
    }
    // Taking and releasing the mutex after the stores means the reader is either already waiting
    // or has yet to look at the new values. Without it the notification could arrive between its
    // look and its wait and be lost.
    if (asked) {
        { std::lock_guard<std::mutex> lock(rd.mutex); }
        rd.work.notify_all();
    }
    const std::uint64_t blockEnd = songFrame + frames;
    // A file that finishes during the wait gives a null state and drops out here, so a failed read
    // does not block the render for good.
    auto missing = [&] {
        for (const ArrangementClip& c : list.clips) {
            const ClipReadState* st = readingState(c);
            if (!st)
                continue;
            const ClipWindow w = windowOf(c, rate);
            if (w.end <= songFrame || w.start >= blockEnd)
                continue;
            if (st->readyFrames.load(std::memory_order_acquire) < framesUpTo(c, w, blockEnd))
                return true;
        }
        return false;
    };
    std::unique_lock<std::mutex> lock(rd.mutex);
    while (missing()) {
        // Tested only while frames are missing, so a block that is already complete returns true
        // even when cancel is set. The 10 ms timeout lets a cancel be noticed while no chunk
        // arrives.
        if (cancel.load())
            return false;
        rd.progress.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

int clipFilesReading() { return reader().unfinished.load(std::memory_order_acquire); }

void holdClipReading(bool hold)
{
    Reader& rd = reader();
    {
        std::lock_guard<std::mutex> lock(rd.mutex);
        // A chunk already being read still completes. Waking the thread matters on release, since
        // a held reader sleeps on the work condition.
        rd.hold = hold;
    }
    rd.work.notify_all();
}

} // namespace engine
