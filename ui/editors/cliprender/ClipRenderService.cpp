/*
 * Renders clips on a small thread pool and keeps the results in a bounded cache. request() answers
 * from the cache, joins a render already under way or queues a new one; pump() moves queued work
 * into running jobs; deliverPreview() and finish() take in their output, call the listener, and
 * finish() pumps again. Renders are matched by Key, single runs by runId. The queue, running list,
 * previews and cache are used without a lock, so these calls belong on one thread. Pitch and piece
 * analysis go through the global pool instead, outside pendingCount(), waitIdle() and shutDown().
 */
#include "ui/editors/cliprender/ClipRenderService.h"

#include "ui/editors/cliprender/ClipStretchJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace clipstretch {

std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::uint64_t frameMapHash(const FrameMap& map)
{
    std::uint64_t h = 0x14650FB0739D0383ull;
    for (const FramePoint& p : map.points) {
        // Hashes exactly these two fields, whatever else the point holds. The hash is bitwise, so
        // 0.0 and -0.0 differ, and the order of the points counts.
        const double two[2] = { p.outFrame, p.inFrame };
        h = fnv1a(two, sizeof two, h);
    }
    return h;
}

std::uint64_t editsHash(const QList<pitchedit::Edit>& edits)
{
    std::uint64_t h = 0x14650FB0739D0383ull;
    for (const pitchedit::Edit& e : edits) {
        const double four[4] = { e.start, e.end, e.shift, e.steady };
        h = fnv1a(four, sizeof four, h);
    }
    return h;
}

Key makeKey(const Params& p)
{
    Key k;
    // The buffer's address stands for its content, so the key identifies the audio just while that
    // buffer lives; cache entries therefore also hold a weak reference to it.
    k.source = std::uint64_t(reinterpret_cast<std::uintptr_t>(p.audio.get()));
    k.channels = p.channels;
    k.sampleRate = p.sampleRate;
    k.sourceStart = p.sourceStart;
    k.sourceFrames = p.sourceFrames;
    k.outputFrames = p.outputFrames;
    k.mode = p.mode;
    k.semitones = p.semitones;
    k.frameMapHash = frameMapHash(p.frameMap);
    // Edits count in PitchEdits mode alone, so in other modes changing them still finds the same
    // render.
    k.editsHash = p.mode == PitchEdits ? editsHash(p.edits) : 0;
    return k;
}

} // namespace clipstretch

using namespace clipstretch;

namespace {

void removeWaiter(std::vector<std::int32_t>& waiters, std::int32_t id, bool& emptied)
{
    const auto before = waiters.size();
    waiters.erase(std::remove(waiters.begin(), waiters.end(), id), waiters.end());
    // True when this call took out the last waiter; a list that was already empty gives false.
    emptied = before != waiters.size() && waiters.empty();
}

void addWaiter(std::vector<std::int32_t>& waiters, bool& keep, std::int32_t id)
{
    // Id 0 is a request without a requester: keep protects the render from being dropped when its
    // waiters move on.
    if (id == 0)
        keep = true;
    else if (std::find(waiters.begin(), waiters.end(), id) == waiters.end())
        waiters.push_back(id);
}

} // namespace

// Half the threads, held to 1..3: 4 gives 2, 16 gives 8 and then 3, and 0 or a negative count
// gives 1.
int ClipRenderService::maxRunningFor(int ideal) { return std::clamp(std::max(ideal, 1) / 2, 1, 3); }

ClipRenderService& ClipRenderService::instance()
{
    static ClipRenderService* service = new ClipRenderService(); // lives to process exit
    return *service;
}

ClipRenderService::ClipRenderService(int maxRunning, QObject* parent) : QObject(parent)
{
    maxRunningRenders = maxRunning > 0 ? maxRunning : maxRunningFor(QThread::idealThreadCount());
    pool.setMaxThreadCount(maxRunningRenders);
    // Without an application object at this point no shutdown at quit is connected, so create the
    // service after it.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutDown(2000); });
}

ClipRenderService::~ClipRenderService()
{
    // Cancel first, then wait: the jobs were handed a pointer to this service, so it must outlast
    // them.
    for (auto& r : running)
        r.cancel->store(true);
    queue.clear();
    pool.waitForDone();
}

bool ClipRenderService::shutDown(int waitMs)
{
    // Stops request() and pump() from starting more work. A false return means jobs were still
    // running after waitMs.
    closed = true;
    queue.clear();
    for (auto& r : running)
        r.cancel->store(true);
    previews.clear();
    return pool.waitForDone(waitMs);
}

void ClipRenderService::setListener(Listener l) { listener = std::move(l); }

// A key already in the cache returns without a listener call, so the caller has to look in
// cached() itself.
void ClipRenderService::request(const Key& key, Params params, std::int32_t id)
{
    if (!params.audio || key.source == 0 || closed)
        return;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (!(it->key == key))
            continue;
        if (it->source.expired()) {
            cache.erase(it); // the source is gone: its address may hold other audio now
            break;
        }
        it->lastUsed = ++useClock;
        return;
    }
    for (auto& r : running) {
        // A cancelled run is not joined, as its flag is not cleared again; the same key is queued
        // anew instead.
        if (r.key == key && !r.cancel->load()) {
            addWaiter(r.waiters, r.keep, id);
            return;
        }
    }
    for (auto& q : queue) {
        if (q.key == key) {
            addWaiter(q.waiters, q.keep, id);
            return;
        }
    }
    // The requester now wants another key, so it leaves its earlier renders. If id 7 alone waited
    // for A, a queued A is erased and a running A cancelled; if id 9 waits too, or keep is set, A
    // goes on.
    if (id != 0) {
        for (auto it = queue.begin(); it != queue.end();) {
            bool emptied = false;
            removeWaiter(it->waiters, id, emptied);
            if (emptied && !it->keep)
                it = queue.erase(it);
            else
                ++it;
        }
        for (auto& r : running) {
            bool emptied = false;
            removeWaiter(r.waiters, id, emptied);
            if (emptied && !r.keep)
                r.cancel->store(true);
        }
        // Drops the previews of cancelled or vanished runs, so partial() stops serving them.
        previews.erase(std::remove_if(previews.begin(), previews.end(),
                                      [&](const Preview& p) {
                                          auto r = std::find_if(running.begin(), running.end(),
                                                                [&](const Running& x) { return x.runId == p.runId; });
                                          return r == running.end() || r->cancel->load();
                                      }),
                       previews.end());
    }
    Pending p;
    p.key = key;
    p.params = std::move(params);
    if (id != 0)
        p.waiters.push_back(id);
    p.keep = id == 0;
    queue.push_back(std::move(p));
    pump();
}

void ClipRenderService::pump()
{
    // A cancelled run still counts until finish() removes it, since its job may still occupy a
    // pool thread.
    while (int(running.size()) < maxRunningRenders && !queue.empty() && !closed) {
        Pending p = std::move(queue.front());
        queue.pop_front();
        Running r;
        r.runId = nextRunId++;
        r.key = p.key;
        r.waiters = p.waiters;
        r.keep = p.keep;
        r.source = p.params.audio;
        r.cancel = std::make_shared<std::atomic<bool>>(false);
        r.progress = std::make_shared<timestretch::RenderProgress>();
        // Recorded before the job starts, so finish() and deliverPreview() can find the run by id
        // however soon they are called.
        running.push_back(r);
        auto* job = new ClipStretchJob(this, r.key, r.runId, r.cancel, r.progress, std::move(p.params));
        job->setAutoDelete(true);
        pool.start(job, 0);
    }
}

Samples ClipRenderService::cached(const Key& key)
{
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (!(it->key == key))
            continue;
        if (it->source.expired()) {
            cache.erase(it);
            return nullptr;
        }
        it->lastUsed = ++useClock;
        return it->samples;
    }
    return nullptr;
}

Samples ClipRenderService::partial(const Key& key, std::int32_t* startFrame) const
{
    for (const Preview& p : previews) {
        if (p.key == key) {
            if (startFrame)
                *startFrame = p.startFrame;
            return p.samples;
        }
    }
    return nullptr;
}

// Gives -1 when the key is neither running nor queued, even if its result is cached; 0 while
// queued or before a total is known; otherwise done / total, so 3000 of 12000 gives 0.25.
double ClipRenderService::progress(const Key& key) const
{
    for (const Running& r : running) {
        if (r.key == key && !r.cancel->load()) {
            const std::int64_t total = r.progress->total.load();
            if (total <= 0)
                return 0.0;
            return std::clamp(double(r.progress->done.load()) / double(total), 0.0, 1.0);
        }
    }
    for (const Pending& q : queue)
        if (q.key == key)
            return 0.0;
    return -1.0;
}

std::vector<std::int32_t> ClipRenderService::busyRequesters() const
{
    std::vector<std::int32_t> ids;
    auto add = [&](const std::vector<std::int32_t>& waiters) {
        for (std::int32_t id : waiters)
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
    };
    for (const Running& r : running)
        if (!r.cancel->load())
            add(r.waiters);
    for (const Pending& q : queue)
        add(q.waiters);
    return ids;
}

int ClipRenderService::pendingCount() const { return int(running.size() + queue.size()); }

bool ClipRenderService::waitIdle(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (pendingCount() > 0) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Processing events lets calls queued to this thread arrive, which a plain sleep would
        // hold back.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return true;
}

// Order matters: the source is read before its run is erased, the run is erased before pump() so
// its slot is free, and the listener comes last, when the result can be cached already. An unknown
// runId leaves source empty, which counts as expired, so the result is discarded. A null result
// still frees the slot but calls no listener.
void ClipRenderService::finish(std::uint64_t runId, const Key& key, Samples result)
{
    // The entry remembers its source: a render of a freed buffer is never served.
    std::weak_ptr<const std::vector<std::int16_t>> source;
    for (const Running& r : running)
        if (r.runId == runId)
            source = r.source;
    running.erase(std::remove_if(running.begin(), running.end(), [&](const Running& r) { return r.runId == runId; }),
                  running.end());
    previews.erase(std::remove_if(previews.begin(), previews.end(), [&](const Preview& p) { return p.runId == runId; }),
                   previews.end());
    if (source.expired())
        result = nullptr;
    if (result) {
        CacheEntry e;
        e.key = key;
        e.samples = result;
        e.source = source;
        e.lastUsed = ++useClock;
        cache.push_back(std::move(e));
        std::int64_t bytes = 0;
        for (const CacheEntry& c : cache)
            bytes += c.samples ? std::int64_t(c.samples->size()) * 2 : 0;
        while (bytes > cacheBound) {
            auto victim = cache.end();
            for (auto it = cache.begin(); it != cache.end(); ++it) {
                // A use count of 1 means just the cache holds the samples; evicting shared ones
                // would free no memory. The new entry is also held by result, so it survives this
                // loop even if it alone exceeds the bound.
                const bool onlyCache = !it->samples || it->samples.use_count() == 1;
                if (onlyCache && (victim == cache.end() || it->lastUsed < victim->lastUsed))
                    victim = it;
            }
            if (victim == cache.end())
                break;
            bytes -= victim->samples ? std::int64_t(victim->samples->size()) * 2 : 0;
            cache.erase(victim);
        }
    }
    pump();
    if (result && listener)
        listener(key);
}

void ClipRenderService::deliverPreview(std::uint64_t runId, const Key& key, std::int32_t startFrame, Samples samples)
{
    auto r = std::find_if(running.begin(), running.end(), [&](const Running& x) { return x.runId == runId; });
    if (r == running.end() || r->cancel->load() || !samples)
        return;
    // Keeps one preview per key, the newest, so partial() can stop at its first match.
    previews.erase(std::remove_if(previews.begin(), previews.end(), [&](const Preview& p) { return p.key == key; }),
                   previews.end());
    previews.push_back({ runId, key, startFrame, std::move(samples) });
    if (listener)
        listener(key);
}

// On a cache hit done runs at once, before this returns; otherwise it runs later on the
// application object's thread. Callers must cope with both orders. If no application object exists
// when the analysis ends, done is not called.
void ClipRenderService::startAnalysis(pitchedit::Samples audio, int channels, int sampleRate,
                                      std::function<void(std::shared_ptr<const pitchedit::Analysis>)> done)
{
    if (audio) {
        std::shared_ptr<const pitchedit::Analysis> hit;
        {
            // The inner scope releases the mutex before done runs, so the callback does not
            // execute under the lock.
            std::lock_guard<std::mutex> lock(pitchedit::analysisCacheMutex());
            hit = pitchedit::findCached(audio);
        }
        if (hit) {
            if (done)
                done(hit);
            return;
        }
    }
    QThreadPool::globalInstance()->start([audio, channels, sampleRate, done] {
        auto record = pitchedit::analyse(audio, channels, sampleRate);
        if (QCoreApplication* app = QCoreApplication::instance(); app && done)
            QMetaObject::invokeMethod(app, [done, record] { done(record); }, Qt::QueuedConnection);
    });
}

// Calls back in the same two ways as startAnalysis(): directly for cached pieces, otherwise
// through a queued call from the worker.
void ClipRenderService::startPieces(pitchedit::Samples audio, int channels, int sampleRate,
                                    std::function<void(soundpieces::Pieces)> done)
{
    if (audio) {
        if (auto hit = soundpieces::cachedPieces(audio)) {
            if (done)
                done(hit);
            return;
        }
    }
    QThreadPool::globalInstance()->start([audio, channels, sampleRate, done] {
        auto list = soundpieces::analyse(audio, channels, sampleRate);
        if (QCoreApplication* app = QCoreApplication::instance(); app && done)
            QMetaObject::invokeMethod(app, [done, list] { done(list); }, Qt::QueuedConnection);
    });
}
