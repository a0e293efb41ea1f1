#pragma once
// The staged match of a recording to the knobs: starting sounds scored on a pool,
// up to six diverse tracks, each refined in two phases on workers while a
// publisher renders improvements for the view.

#include "tools/matching/KnobSearch.h"
#include "tools/matching/KnobTable.h"
#include "tools/matching/Reference.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace a2ie {

struct SessionStats {
    double firstCandidatesMs = -1.0;
    double proposalMs = 0.0;
    double scoringMs = 0.0;
    std::uint32_t poolSize = 0;
    std::uint32_t proposals = 0;
    std::string netNote;
};

struct Seed {
    KnobVector knobs{};
    float score = 1.0e9f;
    SoundDescription description;
    std::vector<float> audio;
};

struct Track {
    KnobVector startKnobs = defaultKnobs();
    std::uint64_t seed = 0;
    std::mutex mutex;
    std::int32_t version = 0;
    bool shown = false;
    float score = 1.0e9f;
    KnobVector knobs = defaultKnobs();
    std::vector<std::vector<float>> shapes;
    std::vector<float> audio;
    std::string label;
    std::int32_t renders = 0;
    bool busy = false;
    std::shared_ptr<search::KnobProgress> progress;
    bool improved = false;
    KnobVector phaseKnobs = defaultKnobs();
    float phaseScore = 1.0e9f;
    float committedScore = 1.0e9f;
    float shownScore = 1.0e9f;
    std::int32_t lastPhase = 0;
};

struct TrackView {
    std::int32_t version = 0;
    bool shown = false;
    float score = 1.0e9f;
    KnobVector knobs = defaultKnobs();
    std::vector<std::vector<float>> shapes;
    std::vector<float> audio;
    std::string label;
    std::int32_t renders = 0;
    bool busy = false;
};

/** Tries each quiet level knob (-24 dB or lower) off; off wins ties. Counts each trial. */
search::KnobCandidate pruneQuietLayers(const SoundDescription& target, search::KnobCandidate result,
                                       const search::KnobSearchSettings& settings);
/** Whether a finished phase replaces the track's phase result: phase 1 always, phase 2 when better. */
bool keepsPhaseResult(std::int32_t phase, float baseScore, float score);

class Session;
/** Owns a session; dropping it stops and joins every thread of the session. */
using SessionHandle = std::unique_ptr<Session>;

class Session {
public:
    static SessionHandle start(const mvsynth::reference::Reference& reference);
    static SessionHandle startFrom(const mvsynth::reference::Reference& reference, const KnobVector& start,
                                   float jitter, std::uint64_t seed);
    /** Stops, joins the driver, the workers and the publisher, and frees the session. Not from a session thread. */
    static void cancel(SessionHandle& handle);

    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::int32_t trackCount() const { return m_trackCount.load(); }
    /** Fills view; false for a bad index, or when version is current (then only busy and renders change). */
    bool readTrack(std::int32_t index, TrackView& view, std::int32_t version);
    SessionStats stats();
    /** True once the driver ended without tracks; message gets the reason. */
    bool failed(std::string* message = nullptr);
    bool finished() const { return m_seedingDone.load() && m_running.load() == 0; }
    /** Asks every thread to stop; returns at once. */
    void requestStop();

    /** Threads that score starting sounds for a machine with hardware threads. */
    static int scoringThreads(int hardware, int seeds);
    /** Worker threads for a machine with hardware threads. */
    static int workerThreads(int hardware, int tracks);
    /** Test seam: multiplies the phase budgets (1 in the program). */
    static void setBudgetScale(double scale);
    /** The starting vectors of a pick: the pick and five jittered copies. */
    static std::vector<KnobVector> jitteredStarts(const KnobVector& pick, float jitter, std::uint64_t seed);

    /** Runs one phase (1 or 2) of a track on the calling thread. */
    void runTrackJob(std::int32_t index, std::int32_t phase);

private:
    explicit Session(const mvsynth::reference::Reference& reference);
    void launch();
    void run();
    void scoreSeeds(std::vector<Seed>& seeds, std::atomic<std::size_t>& next);
    void scoreSeed(Seed& seed) const;
    void publishTrack(Track& track, const KnobVector& knobs, float score, std::vector<float> audio,
                      const SoundDescription& description, bool committed);
    void workerLoop();
    void publisherLoop();
    void joinAll();
    search::KnobSearchSettings searchSettings() const;
    void failWith(const std::string& message);

    mvsynth::reference::Reference m_reference;
    std::vector<float> m_referenceCurve;
    double m_rate = 48000.0;
    std::int32_t m_note = 60;
    std::int32_t m_velocity = 100;
    double m_hold = 1000.0;
    double m_release = 1000.0;
    std::int32_t m_block = 128;
    bool m_hasStart = false;
    KnobVector m_startKnobs = defaultKnobs();
    float m_jitter = 0.06f;
    std::uint64_t m_seed = 0;
    std::atomic<bool> m_cancelled { false };
    std::atomic<std::int32_t> m_trackCount { 0 };
    std::vector<std::unique_ptr<Track>> m_tracks;
    std::mutex m_statsMutex;
    SessionStats m_stats;
    std::string m_errorText;
    std::atomic<bool> m_seedingDone { false };
    std::atomic<std::int32_t> m_running { 0 };
    std::chrono::steady_clock::time_point m_createdAt = std::chrono::steady_clock::now();
    std::thread m_driver;
    std::thread m_publisher;
    std::vector<std::thread> m_workers;
    std::mutex m_jobMutex;
    std::condition_variable m_jobReady;
    std::deque<std::pair<std::int32_t, std::int32_t>> m_jobs;
    std::int32_t m_pendingJobs = 0;
};

} // namespace a2ie
