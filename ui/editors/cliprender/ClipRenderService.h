#pragma once
// The process-wide clip render service. It renders, in the background, the
// audio a clip plays when its source is stretched, shifted or pitch-edited:
// it answers from its cache, joins an equal render already queued or running,
// or queues a new one; runs at most clamp(idealThreadCount / 2, 1, 3) renders
// on its own pool; delivers a preview window first for long clips; cancels
// renders nobody waits for; keeps results in a cache bounded to 512 MiB of
// samples; and tells one listener about every result and preview.
//
// Threads: all bookkeeping is on the GUI thread, unguarded. Jobs touch only
// their own params, cancel flag and progress record, and reach the service
// through queued calls on the application object. A cache entry keeps a weak
// reference to its source and is never served once that buffer is gone. At
// aboutToQuit every render is cancelled and the pool waited for at most 2 s.

#include "ui/editors/cliprender/ClipRenderTypes.h"
#include "ui/editors/cliprender/PitchAnalysis.h"
#include "ui/editors/cliprender/SoundPieces.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace clipstretch {

struct Pending {
    Key key;
    Params params;
    std::vector<std::int32_t> waiters;
    bool keep = false; // asked for without a requester id
};

struct Running {
    std::uint64_t runId = 0;
    Key key;
    std::vector<std::int32_t> waiters;
    bool keep = false;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<timestretch::RenderProgress> progress;
    std::weak_ptr<const std::vector<std::int16_t>> source;
};

struct CacheEntry {
    Key key;
    Samples samples;
    std::weak_ptr<const std::vector<std::int16_t>> source; // the render is valid while this lives
    std::uint64_t lastUsed = 0;
};

struct Preview {
    std::uint64_t runId = 0;
    Key key;
    std::int32_t startFrame = 0;
    Samples samples;
};

using Listener = std::function<void(const Key&)>;

} // namespace clipstretch

class ClipRenderService : public QObject {
    Q_OBJECT
public:
    /** The service, made on first use. [[ gui_thread ]] */
    static ClipRenderService& instance();

    /** A service of its own (tests); maxRunning <= 0 takes the processor's share. */
    explicit ClipRenderService(int maxRunning = 0, QObject* parent = nullptr);
    ~ClipRenderService() override;

    /** Asks for a render; params are consumed. requester 0: no requester (never pruned). [[ gui_thread ]] */
    void request(const clipstretch::Key& key, clipstretch::Params params, std::int32_t requester);
    /** The finished render or null; a hit stamps the entry. [[ gui_thread ]] */
    clipstretch::Samples cached(const clipstretch::Key& key);
    /** The preview of a key or null, with its start frame. [[ gui_thread ]] */
    clipstretch::Samples partial(const clipstretch::Key& key, std::int32_t* startFrame = nullptr) const;
    /** done/total of a running render, 0 queued, -1 unknown. [[ gui_thread ]] */
    double progress(const clipstretch::Key& key) const;
    /** Waiter ids of running (not cancelled) then queued renders, without repeats. [[ gui_thread ]] */
    std::vector<std::int32_t> busyRequesters() const;
    /** Running plus queued renders, cancelled but unfinished ones included. [[ gui_thread ]] */
    int pendingCount() const;
    /** Lets events run until idle or the time-out; false on the time-out. [[ gui_thread ]] */
    bool waitIdle(int timeoutMs);
    /** Installs the one listener (replacing an earlier one). [[ gui_thread ]] */
    void setListener(clipstretch::Listener listener);
    int maxRunning() const { return maxRunningRenders; }

    /** The pitch analysis of a source on the global pool; done at once on a cache hit. [[ gui_thread ]] */
    void startAnalysis(pitchedit::Samples audio, int channels, int sampleRate,
                       std::function<void(std::shared_ptr<const pitchedit::Analysis>)> done);
    /** The sound pieces of a source on the global pool; done at once on a cache hit. [[ gui_thread ]] */
    void startPieces(pitchedit::Samples audio, int channels, int sampleRate,
                     std::function<void(soundpieces::Pieces)> done);

    /** Cancels every render, empties the queue and waits for the pool at most that long. [[ gui_thread ]] */
    bool shutDown(int waitMs = 2000);

    // Reached from the jobs through queued calls.
    void finish(std::uint64_t runId, const clipstretch::Key& key, clipstretch::Samples result);
    void deliverPreview(std::uint64_t runId, const clipstretch::Key& key, std::int32_t startFrame,
                        clipstretch::Samples samples);
    void pump();

    /** Bytes the cache may hold before eviction (512 MiB; smaller in tests). */
    void setCacheBoundForTesting(std::int64_t bytes) { cacheBound = bytes; }
    std::size_t cacheSizeForTesting() const { return cache.size(); }

    /** clamp(max(ideal, 1) / 2, 1, 3). */
    static int maxRunningFor(int idealThreadCount);

private:
    QThreadPool pool;
    std::deque<clipstretch::Pending> queue;
    std::vector<clipstretch::Running> running;
    std::vector<clipstretch::CacheEntry> cache;
    std::vector<clipstretch::Preview> previews;
    std::uint64_t useClock = 0;
    std::uint64_t nextRunId = 1;
    int maxRunningRenders = 1;
    std::int64_t cacheBound = 536870912;
    clipstretch::Listener listener;
    bool closed = false;
};
