/*
 * Matches a reference sound by refining several knob vectors in the background while a caller
 * polls the results. The driver thread in run() gathers starting vectors, scores them and turns up
 * to six into tracks, then starts the workers and one publisher. Workers refine each track in two
 * phases and leave results in its phase fields; the publisher renders them and raises the version
 * that readTrack checks. Each track's mutex guards its changing fields, m_jobMutex guards the job
 * queue, and m_cancelled ends all loops. Sessions must be stopped before they are joined.
 */
#include "tools/matching/Session.h"

#include "platform/ThreadPriority.h"
#include "platform/WorkerCount.h"
#include "tools/matching/CompareSounds.h"
#include "tools/matching/KnobRender.h"
#include "tools/matching/MatchRemarks.h"
#include "tools/matching/Network.h"
#include "tools/matching/Polish.h"
#include "tools/matching/SearchLists.h"
#include "tools/matching/StartingSounds.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <system_error>

namespace a2ie {
namespace {

// Stands for a sound with no valid score. It sorts last, and track selection by distance rejects
// anything from 1e8 up.
constexpr float kUnscored = 1.0e9f;
constexpr std::uint64_t kSessionSeed = 169992192;
// Also the capacity reserved for m_tracks, so adding tracks never moves the array.
constexpr std::size_t kMaxTracks = 6;
constexpr std::size_t kMaxShapes = 14;
constexpr const char* kThreadRefused = "The matching session could not start one of its threads.";

// Shared by all sessions in the process and read at the start of each track job, so a change does
// not affect a search already running.
std::atomic<double>& budgetScale()
{
    static std::atomic<double> scale { 1.0 };
    return scale;
}

double msSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// Knob ids for which position 0 is treated as off: jitteredStarts leaves them there and
// pruneQuietLayers tries setting them to it.
bool levelKnob(std::int32_t id)
{
    return id == 32 || id == 64 || id == 96;
}

DescribeSettings networkDescription()
{
    DescribeSettings s;
    s.normalisation = 1;
    return s;
}

// Folds the distance parts into one number, lower being better. Spectral 1.0, envelope 0.05 and
// partials, onset and transient adding to 0.8 give 1.0 + 0.6 + 0.2 = 1.8.
float weightedScore(const SoundDistance& d)
{
    if (!d.valid)
        return kUnscored;
    return static_cast<float>(d.spectral + 12.0 * d.envelope + 0.25 * (d.partials + d.onset + d.transient));
}

// Polar method on 53-bit draws of MT19937-64; the second deviate of a pair waits for the next call.
class Normal {
public:
    explicit Normal(std::uint64_t seed) : m_rng(seed) {}
    double next()
    {
        if (m_hasSpare) {
            m_hasSpare = false;
            return m_spare;
        }
        for (;;) {
            const double u = 2.0 * static_cast<double>(m_rng() >> 11) * 0x1.0p-53 - 1.0;
            const double v = 2.0 * static_cast<double>(m_rng() >> 11) * 0x1.0p-53 - 1.0;
            const double s = u * u + v * v;
            // The pair is redrawn unless s lies strictly between 0 and 1, where -log(s) / s is
            // positive and finite.
            if (!(s > 0.0 && s < 1.0) || u == 0.0 || v == 0.0)
                continue;
            const double f = std::sqrt(-2.0 * std::log(s) / s);
            m_spare = v * f;
            m_hasSpare = true;
            return u * f;
        }
    }

private:
    std::mt19937_64 m_rng;
    double m_spare = 0.0;
    bool m_hasSpare = false;
};

} // namespace

// Tries switching off each layer whose level maps to -24 or lower. The trials build on each other:
// once a layer is off, the next one is judged without it.
search::KnobCandidate pruneQuietLayers(const SoundDescription& target, search::KnobCandidate result,
                                       const search::KnobSearchSettings& settings)
{
    for (std::int32_t id : {64, 96, 32}) {
        const ParamSpec* row = findParam(id);
        const float position = result.knobs[static_cast<std::size_t>(id)];
        if (!row || !(position > 0.0f) || row->valueAt(position) > -24.0)
            continue;
        KnobVector off = result.knobs;
        off[static_cast<std::size_t>(id)] = 0.0f;
        ++result.evaluations;
        const float score = search::evaluateKnobs(target, off, settings);
        // A tie also switches the layer off, so it stays only if removing it makes the score
        // worse.
        if (!(score > result.score)) {
            result.knobs = off;
            result.score = score;
        }
    }
    return result;
}

// A first-phase result is kept even when it is worse, because phase 2 starts from phaseKnobs. A
// later phase must score strictly lower: 1.2 against a base of 1.2 is dropped.
bool keepsPhaseResult(std::int32_t phase, float baseScore, float score)
{
    return phase == 1 || baseScore > score;
}

SessionHandle Session::start(const mvsynth::reference::Reference& reference)
{
    SessionHandle s(new Session(reference));
    // A fixed seed gives each session begun this way the same random streams.
    s->m_seed = kSessionSeed;
    s->launch();
    return s;
}

SessionHandle Session::startFrom(const mvsynth::reference::Reference& reference, const KnobVector& start,
                                 float jitter, std::uint64_t seed)
{
    SessionHandle s(new Session(reference));
    // These fields are set before launch() because the driver thread reads them without a lock.
    s->m_hasStart = true;
    s->m_startKnobs = start;
    s->m_jitter = jitter;
    s->m_seed = seed;
    s->launch();
    return s;
}

Session::Session(const mvsynth::reference::Reference& reference) : m_reference(reference)
{
    m_rate = reference.renderRate;
    m_note = reference.renderNote;
    m_velocity = reference.velocity;
    m_hold = reference.holdMs;
    m_release = reference.releaseMs;
    m_block = reference.blockSize;
    m_referenceCurve = cycleCurve(m_reference.audio.data(), m_reference.audio.size(), m_rate, m_note);
    m_tracks.reserve(kMaxTracks);
}

// Both steps are needed: joining without a stop would wait on the publisher, which loops until
// cancelled, and destroying a joinable std::thread terminates the program.
Session::~Session()
{
    requestStop();
    joinAll();
}

// Blocks until the session's threads have ended, then empties the handle. The destructor repeats
// both steps, but by then there is nothing left to join.
void Session::cancel(SessionHandle& handle)
{
    if (!handle)
        return;
    handle->requestStop();
    handle->joinAll();
    handle.reset();
}

void Session::launch()
{
    try {
        m_driver = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // run() will not execute, so its guard cannot set m_seedingDone. The message goes in
        // first, so that failed() finds it once the flag is up.
        failWith(kThreadRefused);
        m_seedingDone = true;
    }
}

// The driver is joined first because run() fills m_workers and m_publisher; only after it ends do
// they stop changing. None of the session's own threads may call this.
void Session::joinAll()
{
    if (m_driver.joinable())
        m_driver.join();
    for (std::thread& w : m_workers)
        if (w.joinable())
            w.join();
    if (m_publisher.joinable())
        m_publisher.join();
}

void Session::failWith(const std::string& message)
{
    const std::lock_guard lock(m_statsMutex);
    // The first message wins; later failures do not replace it.
    if (m_errorText.empty())
        m_errorText = message;
}

// Signals all threads without waiting for them, which is why run() can call it too. m_cancelled is
// set before the tracks are visited: a job that stores its progress too late to be seen here finds
// the flag when it checks right afterwards.
void Session::requestStop()
{
    m_cancelled = true;
    const std::int32_t count = m_trackCount.load();
    for (std::int32_t i = 0; i < count; ++i) {
        Track& t = *m_tracks[static_cast<std::size_t>(i)];
        const std::lock_guard lock(t.mutex);
        if (t.progress)
            t.progress->cancel = 1;
    }
    {
        // Taking the lock, even for nothing, waits out a worker that has tested the condition but
        // is not yet asleep. Without it the notification could fall into that gap and be lost.
        const std::lock_guard lock(m_jobMutex);
    }
    m_jobReady.notify_all();
}

// Callers pass the version they last saw. The result is false for a bad index or an unchanged
// version, and true once the view holds the newer state.
bool Session::readTrack(std::int32_t index, TrackView& view, std::int32_t version)
{
    if (index < 0 || index >= m_trackCount.load())
        return false;
    Track& t = *m_tracks[static_cast<std::size_t>(index)];
    const std::lock_guard lock(t.mutex);
    // Filled in before the version check, so busy and renders are current even when the call
    // returns false. Finished jobs and the running one are added together.
    view.busy = t.busy;
    view.renders = t.renders + (t.progress ? t.progress->evaluations.load() : 0);
    if (t.version == version)
        return false;
    view.version = t.version;
    view.shown = t.shown;
    view.score = t.score;
    view.knobs = t.knobs;
    view.shapes = t.shapes;
    view.audio = t.audio;
    view.label = t.label;
    return true;
}

SessionStats Session::stats()
{
    const std::lock_guard lock(m_statsMutex);
    return m_stats;
}

// True only when seeding has ended without a single track. Errors that come after tracks exist are
// not reported here.
bool Session::failed(std::string* message)
{
    if (!m_seedingDone.load() || m_trackCount.load() >= 1)
        return false;
    if (message) {
        const std::lock_guard lock(m_statsMutex);
        *message = m_errorText.empty() ? std::string("Stopped.") : m_errorText;
    }
    return true;
}

// Leaves one core free: 8 cores and 30 seeds give 7 threads, and 2 cores or fewer give one.
int Session::scoringThreads(int hardware, int seeds)
{
    if (hardware <= 2)
        return 1;
    return std::max(1, std::min(hardware - 1, seeds));
}

// Leaves two cores free of workers, as the publisher renders alongside them. With 6 tracks, 8
// cores give 6 workers and 4 cores give 2.
int Session::workerThreads(int hardware, int tracks)
{
    if (hardware <= 2)
        return 1;
    return std::max(1, std::min(tracks, hardware - 2));
}

void Session::setBudgetScale(double scale)
{
    budgetScale() = scale;
}

// Returns the pick itself first and then five copies with normal noise on the knobs, six in all,
// which matches kMaxTracks.
std::vector<KnobVector> Session::jitteredStarts(const KnobVector& pick, float jitter, std::uint64_t seed)
{
    std::vector<KnobVector> starts { pick };
    Normal normal(seed ^ 0x5eed5eedull);
    for (int copy = 0; copy < 5; ++copy) {
        KnobVector k = pick;
        for (const ParamSpec& row : parameterTable()) {
            float& v = k[static_cast<std::size_t>(row.id)];
            const bool level = levelKnob(row.id);
            // A layer that is off stays off in the copies. One that is on cannot be jittered off,
            // since its level stops at 0.03: level 0.05 with jitter 0.1 and a draw of -1 would be
            // -0.05 and becomes 0.03.
            if (level && v <= 0.0f)
                continue;
            const double moved = v + static_cast<double>(jitter) * normal.next();
            v = static_cast<float>(std::clamp(moved, level ? 0.03 : 0.0, 1.0));
        }
        starts.push_back(k);
    }
    return starts;
}

// Renders the knobs with the reference's note settings and scores the result. Audio and
// description stay in the seed, because run() compares seeds with each other and publishes the
// chosen ones without rendering again.
void Session::scoreSeed(Seed& seed) const
{
    KnobRenderSettings r;
    r.sampleRate = m_rate;
    r.note = m_note;
    r.velocity = m_velocity;
    r.holdMs = m_hold;
    r.releaseMs = m_release;
    r.blockSize = m_block;
    seed.audio = renderKnobs(seed.knobs, r);
    seed.description = describeCandidate(m_reference.description, seed.audio.data(),
                                         static_cast<std::int32_t>(seed.audio.size()), m_rate);
    seed.score = weightedScore(compareSounds(m_reference.description, seed.description));
}

// Several threads share next, so each seed is scored by one of them. After a cancel the remaining
// seeds keep kUnscored.
void Session::scoreSeeds(std::vector<Seed>& seeds, std::atomic<std::size_t>& next)
{
    for (std::size_t i = next.fetch_add(1); i < seeds.size() && !m_cancelled.load(); i = next.fetch_add(1))
        scoreSeed(seeds[i]);
}

void Session::run()
{
    platform::lowerThreadPriority();
    // Sets the flag on every way out of run(), including early returns, so failed() can tell that
    // no track is coming.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = true; }
    } done { m_seedingDone };

    std::vector<Seed> seeds;
    if (m_hasStart) {
        for (const KnobVector& k : jitteredStarts(m_startKnobs, m_jitter, m_seed))
            seeds.push_back(Seed { k, kUnscored, {}, {} });
    } else {
        const auto began = std::chrono::steady_clock::now();
        std::string status;
        // Without a network the pool holds just the starting sounds. Proposals go in first, so the
        // stable sort below favours them on equal scores.
        if (const Network* network = sharedNetwork(status)) {
            const SoundDescription analysis =
                describeSound(m_reference.audio.data(), static_cast<std::int32_t>(m_reference.audio.size()), m_rate,
                              networkDescription());
            const auto input = networkInput(analysis, m_reference);
            for (const KnobVector& k : network->propose(input.data(), input.data() + kNetworkPicture))
                seeds.push_back(Seed { k, kUnscored, {}, {} });
        }
        const std::lock_guard lock(m_statsMutex);
        m_stats.proposalMs = msSince(began);
        m_stats.proposals = static_cast<std::uint32_t>(seeds.size());
        m_stats.netNote = status;
        for (const StartingSound& s : startingSounds())
            seeds.push_back(Seed { s.knobs, kUnscored, {}, {} });
    }
    if (m_cancelled.load())
        return;

    const auto scoringBegan = std::chrono::steady_clock::now();
    {
        std::atomic<std::size_t> next { 0 };
        const int n = scoringThreads(platform::availableCores(), static_cast<int>(seeds.size()));
        std::vector<std::thread> scorers;
        try {
            for (int i = 0; i < n; ++i)
                scorers.emplace_back([&] {
                    platform::lowerThreadPriority();
                    scoreSeeds(seeds, next);
                });
        } catch (const std::system_error&) {
            // Fewer scorers than planned: the driver scores what they leave.
        }
        // Started scorers drain the whole list through the shared counter, so the driver scores
        // only when none could be started.
        if (scorers.empty())
            scoreSeeds(seeds, next);
        for (std::thread& t : scorers)
            t.join();
    }
    if (m_cancelled.load())
        return;

    std::vector<std::size_t> order(seeds.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return seeds[a].score < seeds[b].score; });

    std::vector<std::size_t> taken;
    // Given a start, the order is kept and scores are ignored, so track 0 holds the caller's own
    // pick even if a jittered copy scores better.
    if (m_hasStart) {
        for (std::size_t i = 0; i < seeds.size() && taken.size() < kMaxTracks; ++i)
            taken.push_back(i);
    } else {
        const auto distance = [&](std::size_t a, std::size_t b) {
            return weightedScore(compareSounds(seeds[a].description, seeds[b].description));
        };
        // Picks good but different sounds, best first: a seed is taken only if it lies at least
        // threshold away from those already taken. Each pass halves the threshold until six are
        // found; the eleventh pass, at about 0.00098, is the last.
        for (double threshold = 1.0;; threshold *= 0.5) {
            for (std::size_t s : order) {
                if (taken.size() >= kMaxTracks || !(seeds[s].score < 1.0e8f) ||
                    std::find(taken.begin(), taken.end(), s) != taken.end())
                    continue;
                const bool apart = std::all_of(taken.begin(), taken.end(),
                                               [&](std::size_t t) { return distance(t, s) >= threshold; });
                if (apart)
                    taken.push_back(s);
            }
            if (taken.size() >= kMaxTracks || threshold < 0.001)
                break;
        }
        // Later passes append seeds that may score better than earlier picks, so the final list is
        // sorted again.
        std::stable_sort(taken.begin(), taken.end(),
                         [&](std::size_t a, std::size_t b) { return seeds[a].score < seeds[b].score; });
    }
    if (taken.empty()) {
        failWith("No starting sound could be scored against this recording.");
        return;
    }

    for (std::size_t i = 0; i < taken.size(); ++i) {
        Seed& s = seeds[taken[i]];
        auto track = std::make_unique<Track>();
        track->startKnobs = s.knobs;
        track->knobs = s.knobs;
        // runTrackJob adds 104729 per phase. Since the track offsets differ by at most 5 * 7919 =
        // 39595, no two jobs of a session share a salt.
        track->seed = m_seed + 7919ull * (i + 1);
        track->shownScore = s.score;
        // Publishing as committed sets committedScore, the mark that live results of phase 1 must
        // beat.
        publishTrack(*track, s.knobs, s.score, std::move(s.audio), s.description, true);
        m_tracks.push_back(std::move(track));
    }
    {
        const std::lock_guard lock(m_statsMutex);
        m_stats.scoringMs = msSince(scoringBegan);
        m_stats.poolSize = static_cast<std::uint32_t>(seeds.size());
        m_stats.firstCandidatesMs = msSince(m_createdAt);
    }
    // Stored only once m_tracks is complete. Readers check this count before indexing, so they
    // need no lock on the array, which does not change afterwards.
    m_trackCount = static_cast<std::int32_t>(m_tracks.size());

    if (m_cancelled.load())
        return;
    {
        const std::lock_guard lock(m_jobMutex);
        for (std::int32_t i = 0; i < m_trackCount.load(); ++i)
            m_jobs.emplace_back(i, 1);
        // Counts both phases although only phase 1 is queued: 6 tracks give 12. It is set before
        // the workers start, or they would see nothing pending and leave.
        m_pendingJobs = 2 * m_trackCount.load();
    }
    const int w = workerThreads(platform::availableCores(), m_trackCount.load());
    // Set ahead of the launches because each thread subtracts itself when it ends.
    m_running = w + 1;
    try {
        for (int i = 0; i < w; ++i) {
            m_workers.emplace_back([this] { workerLoop(); });
        }
        m_publisher = std::thread([this] { publisherLoop(); });
    } catch (const std::system_error&) {
        failWith(kThreadRefused);
        const int started = static_cast<int>(m_workers.size()) + (m_publisher.joinable() ? 1 : 0);
        // Takes off the threads that never started. With 4 workers planned and 2 running, 5 drops
        // by 3 to 2.
        m_running -= (w + 1) - started;
        requestStop();
    }
}

// Replaces what readers see of a track in one locked step, so knobs, score, audio and label belong
// together. The remarks and the curve are computed before locking, to keep readTrack from waiting
// on them.
void Session::publishTrack(Track& track, const KnobVector& knobs, float score, std::vector<float> audio,
                           const SoundDescription& description, bool committed)
{
    const MatchRemarks remarks = matchRemarks(m_reference.description, description, score, m_reference.sustained);
    // Must come before audio is moved into the track below.
    std::vector<float> curve = cycleCurve(audio.data(), audio.size(), m_rate, m_note, &m_referenceCurve);
    const std::lock_guard lock(track.mutex);
    track.knobs = knobs;
    track.score = score;
    track.audio = std::move(audio);
    track.label = firstMismatch(remarks);
    track.shapes.push_back(std::move(curve));
    // Keeps the latest 14 curves and drops the oldest.
    if (track.shapes.size() > kMaxShapes)
        track.shapes.erase(track.shapes.begin());
    track.shown = true;
    ++track.version;
    if (committed)
        track.committedScore = score;
}

// Runs queued jobs until the session is cancelled or no work is left. The queue is first in, first
// out, so every track begins phase 1 before any begins phase 2.
void Session::workerLoop()
{
    platform::lowerThreadPriority();
    std::unique_lock lock(m_jobMutex);
    for (;;) {
        // An empty queue is not the end while jobs are pending, because a phase 1 still running
        // elsewhere will add its phase 2.
        m_jobReady.wait(lock, [this] { return m_cancelled.load() || !m_jobs.empty() || m_pendingJobs <= 0; });
        if (m_cancelled.load() || (m_jobs.empty() && m_pendingJobs <= 0))
            break;
        const auto [index, phase] = m_jobs.front();
        m_jobs.pop_front();
        lock.unlock();
        runTrackJob(index, phase);
        lock.lock();
        --m_pendingJobs;
        // This job was already counted in m_pendingJobs when the tracks were queued, so the count
        // is not raised.
        if (phase == 1 && !m_cancelled.load())
            m_jobs.emplace_back(index, 2);
        // Wakes all waiting workers: one may take the new job, and after the last job the others
        // must notice that they can leave.
        m_jobReady.notify_all();
    }
    lock.unlock();
    m_jobReady.notify_all();
    --m_running;
}

// Turns search results into rendered audio for readers. It keeps running after the last job and
// ends only on cancel. Being the only publisher once the workers run, it never lets an older
// result overtake a newer one.
void Session::publisherLoop()
{
    platform::lowerThreadPriority();
    KnobRenderSettings r;
    r.sampleRate = m_rate;
    r.note = m_note;
    r.velocity = m_velocity;
    r.holdMs = m_hold;
    r.releaseMs = m_release;
    r.blockSize = m_block;
    while (!m_cancelled.load()) {
        bool any = false;
        for (const auto& owned : m_tracks) {
            if (m_cancelled.load())
                break;
            Track& t = *owned;
            KnobVector knobs {};
            float score = kUnscored;
            bool publish = false, committed = false;
            {
                const std::lock_guard lock(t.mutex);
                // A finished phase is published unconditionally, even if it scores worse than a
                // live result already shown.
                if (t.improved) {
                    knobs = t.phaseKnobs;
                    score = t.phaseScore;
                    t.improved = false;
                    publish = committed = true;
                } else if (t.progress) {
                    // The track's mutex is taken before the progress mutex; other code that needs
                    // both must keep this order to avoid a deadlock.
                    const std::lock_guard progressLock(t.progress->mutex);
                    if (t.progress->hasBest) {
                        const float e = t.progress->bestScore;
                        // A live result must beat the committed score and also improve visibly on
                        // the shown one. At 2.0 it has to fall below 1.992, at 0.5 below 0.497;
                        // smaller gains are not worth a render.
                        if (e < t.committedScore - 0.000001f &&
                            e < t.shownScore - std::max(0.003f, 0.004f * t.shownScore)) {
                            knobs = t.progress->best;
                            score = e;
                            publish = true;
                        }
                    }
                }
                if (publish)
                    t.shownScore = score;
            }
            if (!publish)
                continue;
            // Rendering happens with no lock held, so the worker and the readers can go on using
            // the track.
            std::vector<float> audio = renderKnobs(knobs, r);
            const SoundDescription d = describeCandidate(m_reference.description, audio.data(),
                                                         static_cast<std::int32_t>(audio.size()), m_rate);
            publishTrack(t, knobs, score, std::move(audio), d, committed);
            any = true;
        }
        // Pauses only after a pass that published nothing.
        if (!any)
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    --m_running;
}

search::KnobSearchSettings Session::searchSettings() const
{
    search::KnobSearchSettings s;
    s.rate = m_rate;
    s.note = m_note;
    s.velocity = m_velocity;
    s.hold = m_hold;
    s.release = m_release;
    s.block = m_block;
    s.rounds = 4;
    s.gridPoints = 9;
    s.localSteps = 4;
    s.initialStep = 0.18f;
    // The same factor as in weightedScore. Search scores are compared with seed scores through
    // committedScore, so the two must stay equal.
    s.envelopeWeight = 12.0f;
    // The workers already run tracks in parallel, so each search stays on its own thread.
    s.threads = 1;
    return s;
}

// Runs one phase for one track. Phase 1 starts from the seed's knobs, phase 2 from the phase 1
// result. The search works on local copies, and the track is locked only to read the start and to
// store the outcome.
void Session::runTrackJob(std::int32_t index, std::int32_t phase)
{
    if (m_cancelled.load() || index < 0 || static_cast<std::size_t>(index) >= m_tracks.size())
        return;
    Track& track = *m_tracks[static_cast<std::size_t>(index)];
    auto progress = std::make_shared<search::KnobProgress>();
    KnobVector start;
    float base;
    {
        const std::lock_guard lock(track.mutex);
        start = phase == 1 ? track.startKnobs : track.phaseKnobs;
        base = phase == 1 ? track.committedScore : track.phaseScore;
        track.progress = progress;
        track.busy = true;
    }
    // Covers a stop that visited this track before its progress was stored.
    if (m_cancelled.load())
        progress->cancel = 1;

    // deep is decided from the unscaled figure, so the budget scale changes how long a phase runs
    // but not its kind. A scale of 0.1 gives 300 and 1200 evaluations.
    const int fullBudget = phase == 1 ? 2999 : 12000;
    const bool deep = fullBudget >= 6000;
    search::KnobSearchSettings settings = searchSettings();
    settings.budget = std::max(1, static_cast<int>(std::lround(fullBudget * budgetScale().load())));
    settings.progress = progress.get();
    const int starts = deep ? 3 : 1;
    // Phase 1 searches the reduced list unless knob 96 is already on; phase 2 takes the full one.
    const bool full = start[96] > 0.0f || deep;
    const auto ranges = full ? fullSearchList() : reducedSearchList();
    const auto groups = full ? fullSearchGroups() : reducedSearchGroups();
    const SoundDescription& target = m_reference.description;
    // Done only when knob 64 is at zero, so a noise layer already in use keeps the settings found
    // for it.
    if (start[64] <= 0.0f)
        prepareNoiseLayer(start, noiseCentre(target, m_rate));
    const std::uint64_t salt = track.seed + static_cast<std::uint64_t>(phase) * 104729ull;

    search::KnobCandidate result = search::refineKnobs(target, start, groups, {}, ranges, settings, starts, salt);
    // Polishing comes last, once it is settled which layers are in the sound. After a cancel these
    // steps are skipped and the result is not stored.
    if (!m_cancelled.load()) {
        result = pruneQuietLayers(target, result, settings);
        result = seedNoiseLayer(target, result, settings);
        result = polish(result, m_reference.audio, target, settings, track.seed);
    }

    const std::lock_guard lock(track.mutex);
    // The live count moves into renders and progress is dropped under one lock, so readTrack
    // neither counts a job twice nor misses it.
    track.renders += progress->evaluations.load();
    track.lastPhase = phase;
    track.busy = false;
    track.progress.reset();
    if (!m_cancelled.load() && keepsPhaseResult(phase, base, result.score)) {
        track.phaseKnobs = result.knobs;
        track.phaseScore = result.score;
        track.improved = true;
    }
}

} // namespace a2ie
