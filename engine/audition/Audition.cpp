/*
 * Plays one preview clip into the audio output, either freely or locked to the song's beat grid.
 * Interface calls publish a clip pointer and raise counters; the render call compares each counter
 * with the value it last saw and turns a change into a state step. The clip being played is a
 * second pointer, which takes a new clip only from idle or at the bottom of a fade. Replaced clips
 * wait in a list for a number of render calls, and while no audio runs the interface side does the
 * stopping and freeing itself. Rate and transport are set before each render.
 */
#include "engine/audition/Audition.h"

#include "engine/callback/AudioCallback.h"
#include "engine/transport/MusicalPosition.h"
#include "engine/transport/TempoMeterMap.h"
#include "engine/transport/TransportState.h"
#include "model/MeterMap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace engine {
namespace {

// One clip as two channels of equal length; mono input fills both. It is not changed after
// publishing, so the audio thread reads its samples without a lock. A tempo or lengthBeats of 0
// means the tempo is unknown.
struct PreviewClip {
    std::vector<float> left;
    std::vector<float> right;
    int frames = 0;
    double sampleRate = 44100.0;
    double tempo = 0.0;
    double lengthBeats = 0.0;
    bool loopable = false;
};

std::atomic<std::int64_t> g_liveClips { 0 };

struct Retired {
    const PreviewClip* clip;
    // The value renderCount must reach before the clip is freed while audio runs.
    std::uint64_t stamp;
};

struct Audition {
    // Interface side.
    std::atomic<const PreviewClip*> publishedClip { nullptr };
    // Requests are counters rather than flags: the render call acts on a changed value, and
    // several rises between two calls count as one request.
    std::atomic<int> loadCount { 0 }, restartCount { 0 }, stopCount { 0 }, pauseCount { 0 };
    std::atomic<double> requestedStartSeconds { 0.0 };
    std::atomic<float> volume { 1.0f };
    std::atomic<int> followTransport { 1 };
    std::atomic<int> repeatMode { 2 };
    std::atomic<double> rate { 48000.0 };
    std::atomic<bool> streamRunning { false };
    std::mutex mutex;
    std::vector<Retired> retired;

    // Transport view.
    bool transportRunning = false;
    double blockBeat = 0.0, beatsPerFrame = 0.0, anchorBeat = 0.0, barBeats = 4.0, beatUnit = 1.0;

    // Audio side.
    std::atomic<const PreviewClip*> current { nullptr };
    double sourcePosition = 0.0;
    double freeStep = 1.0;
    std::atomic<float> fade { 0.0f };
    // 0 idle, 1 fading in, 2 playing, 3 fading out to idle, 4 fading out to a restart at
    // restartSeconds.
    int state = 0;
    int loadCountSeen = 0, restartSeen = 0, stopSeen = 0, pauseSeen = 0;
    double restartSeconds = 0.0;
    // `synced` means the position follows the song's beat. `retrigger` marks a synced clip of
    // unknown tempo, which keeps its own speed and starts again at each grid line.
    bool stoppedByPause = false, synced = false, retrigger = false;
    double loopBeats = 0.25, framesPerBeat = 0.0, syncStep = 1.0, loopAnchor = 0.0;
    bool restartRequested = false, waitingForBoundary = false, waitArmed = false;
    double waitEndBeat = 0.0, waitFrames = 0.0;
    bool lastTransportRunning = false;
    double expectedBeat = 0.0;
    // Set once the idle read-outs are stored, so later idle blocks leave them alone; a pause
    // relies on this to keep its position.
    bool idleReported = false;
    std::atomic<std::uint64_t> renderCount { 0 };

    // Read-outs.
    std::atomic<bool> isPlaying { false }, isSynced { false };
    std::atomic<float> progress { -1.0f };
    std::atomic<double> positionSeconds { 0.0 };
    std::atomic<int> startCount { 0 };

    Audition() { retired.reserve(16); }
};

Audition g_audition;
Audition& au() { return g_audition; }

// Decides whether the interface side may change the playing state itself or has to leave that to
// the render call.
bool audioSideRunning()
{
    const auto& t = transportState();
    return au().streamRunning.load() || t.streamRunning.load() || t.offlineRendering.load();
}

void freeClip(const PreviewClip* c)
{
    if (!c)
        return;
    g_liveClips.fetch_sub(1);
    delete c;
}

void report(const PreviewClip* clip, double position, bool playing)
{
    Audition& a = au();
    a.isPlaying.store(playing);
    a.isSynced.store(playing && a.synced);
    if (clip && clip->frames > 0) {
        a.progress.store(static_cast<float>(std::clamp(position / clip->frames, 0.0, 1.0)));
        a.positionSeconds.store(position / std::max(clip->sampleRate, 1.0));
    } else {
        a.progress.store(-1.0f);
        a.positionSeconds.store(0.0);
    }
}

// Ends playback without a fade. It writes `state`, which is not atomic, so callers first check
// that the audio side is not running.
void stopAtOnce()
{
    Audition& a = au();
    a.fade.store(0.0f);
    a.current.store(nullptr);
    a.state = 0;
    a.isPlaying.store(false);
    a.isSynced.store(false);
    a.progress.store(a.publishedClip.load() ? 0.0f : -1.0f);
    a.positionSeconds.store(0.0);
    a.idleReported = true;
}

// The caller holds the mutex. A freed entry is overwritten by the last one, so the index stays put
// to test the entry that moved in.
void sweepLocked()
{
    Audition& a = au();
    const bool running = audioSideRunning();
    const std::uint64_t renders = a.renderCount.load();
    for (std::size_t i = 0; i < a.retired.size();) {
        if (!running || renders >= a.retired[i].stamp) {
            freeClip(a.retired[i].clip);
            a.retired[i] = a.retired.back();
            a.retired.pop_back();
        } else {
            ++i;
        }
    }
}

// Takes over a clip that is no longer published. With audio stopped it is detached from `current`
// and freed at once; otherwise the audio side may still be reading it, so it gets a stamp 64
// render calls ahead, such as 1064 at count 1000. A null clip only triggers the sweep.
void retire(const PreviewClip* old)
{
    Audition& a = au();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (old) {
        if (!audioSideRunning()) {
            if (a.current.load() == old) {
                a.current.store(nullptr);
                a.fade.store(0.0f);
                a.state = 0;
            }
            freeClip(old);
        } else {
            a.retired.push_back({ old, a.renderCount.load() + 64 });
        }
    }
    sweepLocked();
}

// Beats since the last loop start, also for beats before the anchor, where fmod is negative: with
// anchor 0 and loop 4, beat -1 gives 3. A phase within 1e-7 of the loop end counts as 0, so
// rounding cannot put a boundary at the tail of the previous pass.
double phaseOf(double b)
{
    const Audition& a = au();
    double p = std::fmod(b - a.loopAnchor, a.loopBeats);
    if (p < 0.0)
        p += a.loopBeats;
    if (p > a.loopBeats - 1e-7)
        p = 0.0;
    return p;
}

// The same rule with the grid passed in, so a changed grid can be compared with the one in use.
double phaseWith(double b, double anchor, double loop)
{
    double p = std::fmod(b - anchor, loop);
    if (p < 0.0)
        p += loop;
    if (p > loop - 1e-7)
        p = 0.0;
    return p;
}

// Lengths are in quarter notes: in 6/8, with beatUnit 0.5 and barBeats 3, modes 0 to 5 give 0.25,
// 0.5, 0.5, 1, 3 and 6.
double gridLength(int mode)
{
    const Audition& a = au();
    switch (mode) {
    case 0: return 0.25;
    case 1: return 0.5;
    case 2: return a.beatUnit;
    case 3: return 2.0 * a.beatUnit;
    case 4: return a.barBeats;
    case 5: return 2.0 * a.barBeats;
    default: return a.beatUnit;
    }
}

// A clip of unknown tempo may last at most 8 s to be locked to the grid: at 48,000 Hz, 384,000
// frames pass and 384,001 do not.
bool canSync(const PreviewClip* c)
{
    const Audition& a = au();
    if (!c || !c->loopable || c->frames <= 0)
        return false;
    const bool tempoKnown = c->tempo > 0.0 && c->lengthBeats > 0.0;
    if (!tempoKnown && 8.0 * c->sampleRate < c->frames)
        return false;
    return a.transportRunning && a.followTransport.load(std::memory_order_relaxed);
}

void prepareSync(const PreviewClip* c, double r)
{
    Audition& a = au();
    a.syncStep = c->sampleRate / r;
    a.loopAnchor = a.anchorBeat;
    if (c->tempo > 0.0 && c->lengthBeats > 0.0) {
        a.retrigger = false;
        const double songTempo = a.beatsPerFrame * 60.0 * r;
        double t = c->tempo;
        double l = c->lengthBeats;
        // Doubles or halves the clip's tempo, at most three times, until it is within a factor of
        // 1.414 of the song's. With the song at 140, a clip of 65 and 8 beats counts as 130 and 16
        // beats, since 140 / 65 is 2.15 and 140 / 130 is 1.08.
        for (int i = 0; i < 3; ++i) {
            if (songTempo / t > 1.41421356237) {
                t *= 2.0;
                l *= 2.0;
            } else if (t / songTempo > 1.41421356237) {
                t /= 2.0;
                l /= 2.0;
            }
        }
        a.loopBeats = std::max(l, 0.25);
        // Source frames for one song beat, whatever the song's tempo, so fitting the tempo also
        // shifts the pitch.
        a.framesPerBeat = 60.0 / t * c->sampleRate;
    } else {
        // A requested start first plays the clip straight away and joins the grid at a later
        // boundary; other starts go onto the grid at once.
        a.waitingForBoundary = a.restartRequested;
        a.waitArmed = false;
        a.retrigger = true;
        a.loopBeats = gridLength(a.repeatMode.load(std::memory_order_relaxed));
    }
    a.synced = true;
}

// Makes `c` the playing clip, beginning from silence. It reads restartRequested, so callers clear
// that flag only afterwards, and `c` must have at least one frame for the clamp to hold.
void startClip(const PreviewClip* c, double seconds, double r)
{
    Audition& a = au();
    a.current.store(c);
    a.loadCountSeen = a.loadCount.load();
    a.fade.store(0.0f);
    a.state = 1;
    a.stoppedByPause = false;
    a.synced = false;
    a.sourcePosition = std::clamp(seconds * c->sampleRate, 0.0, static_cast<double>(c->frames - 1));
    if (canSync(c))
        prepareSync(c, r);
    // A requested start from frame 0 skips the fade-in and keeps the clip's attack; a start inside
    // the clip or loop fades in, as it would otherwise click.
    if (a.restartRequested && a.sourcePosition <= 0.0 && (!a.synced || a.waitingForBoundary)) {
        a.fade.store(1.0f);
        a.state = 2;
    }
}

} // namespace

// Copies interleaved samples, so the caller keeps its buffer; channels after the second are
// ignored. Loading starts nothing from idle: a playing clip fades out, and sound begins with a
// seek or rewind.
bool loadPreviewSamples(const float* samples, int frames, int channels, double sampleRate, double tempo,
                        double lengthBeats, bool loopable)
{
    if (!samples || frames < 1 || channels < 1)
        return false;
    auto* c = new PreviewClip;
    g_liveClips.fetch_add(1);
    const auto n = static_cast<std::size_t>(frames);
    c->left.resize(n);
    c->right.resize(n);
    const auto stride = static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < n; ++i) {
        c->left[i] = samples[i * stride];
        c->right[i] = channels >= 2 ? samples[i * stride + 1] : samples[i * stride];
    }
    c->frames = frames;
    c->sampleRate = sampleRate < 1.0 ? 44100.0 : sampleRate;
    // Tempo and length are kept only as a pair, because tempo fitting needs both.
    if (tempo > 0.0 && lengthBeats > 0.0) {
        c->tempo = tempo;
        c->lengthBeats = lengthBeats;
    }
    c->loopable = loopable;
    Audition& a = au();
    a.loadCount.fetch_add(1);
    retire(a.publishedClip.exchange(c));
    return true;
}

bool loadPreview(const float* s, int frames, int channels, double rate)
{
    return loadPreviewSamples(s, frames, channels, rate, 0.0, 0.0, false);
}

bool loadPreviewLoop(const float* s, int frames, int channels, double rate, double tempo, double lengthBeats)
{
    return loadPreviewSamples(s, frames, channels, rate, tempo, lengthBeats, true);
}

// Also starts playback from idle. The start time is stored before the counter rises, so a render
// call that sees the new count finds this time or a later one.
void seekPreview(double seconds)
{
    Audition& a = au();
    a.requestedStartSeconds.store(std::max(seconds, 0.0));
    a.restartCount.fetch_add(1);
    if (!audioSideRunning())
        a.isPlaying.store(false);
}

// Returns whether the audio side runs; if it does not, the request stays counted for the next
// render call.
bool rewindPreview()
{
    Audition& a = au();
    a.requestedStartSeconds.store(0.0);
    a.restartCount.fetch_add(1);
    const bool running = audioSideRunning();
    if (!running)
        a.isPlaying.store(false);
    return running;
}

void stopPreview()
{
    au().stopCount.fetch_add(1);
    if (!audioSideRunning())
        stopAtOnce();
}

void pausePreview()
{
    Audition& a = au();
    a.pauseCount.fetch_add(1);
    if (!audioSideRunning()) {
        a.fade.store(0.0f);
        a.current.store(nullptr);
        a.state = 0;
        a.isPlaying.store(false);
        a.idleReported = true; // the read-outs keep where playback stopped
    }
}

// With audio running, the clip fades out while `retire` holds its memory; otherwise it is detached
// and freed within this call.
void unloadPreview()
{
    Audition& a = au();
    a.stopCount.fetch_add(1);
    if (!audioSideRunning())
        stopAtOnce();
    a.loadCount.fetch_add(1);
    retire(a.publishedClip.exchange(nullptr));
    a.progress.store(-1.0f);
    a.positionSeconds.store(0.0);
}

// std::clamp passes NaN through, so NaN is caught first and mutes the preview.
void setPreviewVolume(float v) { au().volume.store(std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 2.0f)); }
float previewVolume() { return au().volume.load(); }
void setPreviewFollowTransport(bool on) { au().followTransport.store(on ? 1 : 0); }
bool previewFollowsTransport() { return au().followTransport.load() != 0; }
void setPreviewRepeatMode(int mode) { au().repeatMode.store(std::clamp(mode, 0, 5)); }
int previewRepeatMode() { return au().repeatMode.load(); }

// Picks the shortest repeat that holds the length, by the 4/4 values of the modes: 0.3 bars is
// over a quarter bar and gives mode 3.
int previewRepeatModeForBars(double bars)
{
    if (bars <= 0.0625)
        return 0;
    if (bars <= 0.125)
        return 1;
    if (bars <= 0.25)
        return 2;
    if (bars <= 0.5)
        return 3;
    if (bars <= 1.0)
        return 4;
    return 5;
}

void setPreviewStreamRunning(bool running) { au().streamRunning.store(running); }

bool isPreviewPlaying() { return au().isPlaying.load(); }
bool isPreviewSynced() { return au().isSynced.load(); }
float previewProgress() { return au().progress.load(); }
double previewPositionSeconds() { return au().positionSeconds.load(); }
double previewDurationSeconds()
{
    const PreviewClip* c = au().publishedClip.load();
    return c ? c->frames / std::max(c->sampleRate, 1.0) : 0.0;
}
int previewStartCount() { return au().startCount.load(); }
std::int64_t livePreviewClips() { return g_liveClips.load(); }

void setPreviewRate(double rate)
{
    if (rate > 0.0)
        au().rate.store(rate, std::memory_order_relaxed);
}

// Writes plain fields that renderPreview reads, so both must run on the same thread. A playing
// transport that does not advance counts as stopped.
void setPreviewTransport(bool playing, double blockBeat, double beatsPerFrame, double anchorBeat, double barBeats,
                         double beatUnit)
{
    Audition& a = au();
    a.transportRunning = playing && beatsPerFrame > 0.0;
    a.blockBeat = blockBeat;
    a.beatsPerFrame = beatsPerFrame;
    a.anchorBeat = anchorBeat;
    a.barBeats = barBeats > 0.0 ? barBeats : 4.0;
    a.beatUnit = beatUnit > 0.0 ? beatUnit : 1.0;
}

// Adds the clip onto what the buffers already hold and returns whether any frame was added. It
// takes up the requests, then settles the clip's relation to the grid, then runs the frame loop.
// renderCount rises even for an empty call, because retired clips wait on it.
bool renderPreview(float* left, float* right, int n)
{
    Audition& a = au();
    a.renderCount.fetch_add(1, std::memory_order_acq_rel);
    if (!left || !right || n < 1)
        return false;

    // A jump is a block that begins over 0.02 beats away from where the previous one ended.
    const bool jumped = a.transportRunning && a.lastTransportRunning && std::fabs(a.blockBeat - a.expectedBeat) > 0.02;
    const double oldExpected = a.expectedBeat;
    a.lastTransportRunning = a.transportRunning;
    const double r = std::max(a.rate.load(std::memory_order_relaxed), 1.0);
    a.expectedBeat = a.blockBeat + n * a.beatsPerFrame;

    const int stops = a.stopCount.load(std::memory_order_acquire);
    // Stops and pauses are taken up before restarts, so when several arrive between two blocks,
    // the restart of a loaded clip decides.
    if (stops != a.stopSeen) {
        a.stopSeen = stops;
        if (a.state != 0) {
            a.state = 3;
            a.stoppedByPause = false;
        }
    }
    const int pauses = a.pauseCount.load(std::memory_order_acquire);
    if (pauses != a.pauseSeen) {
        a.pauseSeen = pauses;
        if (a.state != 0) {
            a.state = 3;
            a.stoppedByPause = true;
        }
    }
    const PreviewClip* published = a.publishedClip.load(std::memory_order_acquire);
    const int restarts = a.restartCount.load(std::memory_order_acquire);
    if (restarts != a.restartSeen) {
        a.restartSeen = restarts;
        if (published && published->frames > 0) {
            a.stoppedByPause = false;
            a.restartRequested = true;
            // From silence the clip starts at once; audible sound first fades out through state 4.
            if (a.state == 0 || a.fade.load() <= 0.0001f) {
                startClip(published, a.requestedStartSeconds.load(), r);
                a.startCount.fetch_add(1);
                a.restartRequested = false;
                a.idleReported = false;
            } else {
                a.restartSeconds = a.requestedStartSeconds.load();
                a.state = 4;
            }
        }
    }
    // A replaced clip fades out. State 4 is left alone, since its fade already ends by starting
    // the published clip.
    if (a.loadCountSeen != a.loadCount.load(std::memory_order_acquire) && a.state != 4 && a.state != 0)
        a.state = 3;

    const PreviewClip* cur = a.current.load(std::memory_order_relaxed);
    if (a.state == 0 || !cur) {
        a.synced = false;
        if (!a.idleReported) {
            report(published, 0.0, false);
            a.idleReported = true;
        }
        return false;
    }

    if (a.state == 1 || a.state == 2) {
        if (!canSync(cur)) {
            // When the transport stops, a synced clip fades to idle; when only following was
            // switched off, it plays on freely from its position.
            if (a.synced) {
                a.synced = false;
                if (!a.transportRunning) {
                    a.state = 3;
                    a.stoppedByPause = false;
                    a.restartRequested = false;
                }
            }
        } else if (!a.synced) {
            // A silent clip can join the grid directly; an audible one fades out first, because
            // its position would leap.
            if (a.state == 1 && a.fade.load() <= 0.0001f) {
                prepareSync(cur, r);
            } else {
                a.restartSeconds = a.sourcePosition / std::max(cur->sampleRate, 1.0);
                a.state = 4;
            }
        } else {
            // A jump by whole loops does not disturb the clip: from beat 6 to 14 with a loop of 4
            // the remainder is 0.
            const double rem = std::remainder(a.blockBeat - oldExpected, a.loopBeats);
            if (jumped && !a.waitingForBoundary && std::fabs(rem) > 0.02) {
                a.restartSeconds = 0.0;
                a.synced = false;
                a.state = 4;
            } else {
                const double anchor = a.anchorBeat;
                const double loop = a.retrigger ? gridLength(a.repeatMode.load(std::memory_order_relaxed)) : a.loopBeats;
                // A changed grid is adopted in place if the phase hardly moves. Going from loop 4
                // to 2 at beat 9 keeps phase 1, but at beat 11 the phase drops from 3 to 1 and
                // forces a restart.
                if (anchor != a.loopAnchor || loop != a.loopBeats) {
                    const double before = phaseWith(a.blockBeat, a.loopAnchor, a.loopBeats);
                    const double after = phaseWith(a.blockBeat, anchor, loop);
                    if (!a.waitingForBoundary && std::fabs(after - before) > 0.02) {
                        a.restartSeconds = 0.0;
                        a.synced = false;
                        a.state = 4;
                    } else {
                        a.loopAnchor = anchor;
                        a.loopBeats = loop;
                    }
                }
            }
        }
    }

    // Source frames per output frame: 44,100 Hz into 48,000 Hz gives 0.91875.
    a.freeStep = cur->sampleRate / r;
    if (a.synced && a.retrigger) {
        a.syncStep = cur->sampleRate / r;
        if (a.waitingForBoundary) {
            bool skip = false;
            if (!a.waitArmed) {
                // The first free pass lasts at least 0.4 s, which is 19,200 frames at 48,000 Hz.
                a.waitFrames = 0.4 * r;
            } else if (!jumped && a.blockBeat >= a.waitEndBeat - 1e-7) {
                a.waitingForBoundary = false;
                skip = true;
            }
            if (!skip) {
                // The wait ends at the first grid line after the minimum time: from beat 2.5 with
                // 0.8 beats left and loop 1, `u` is 3.3 and the end is beat 4. Working it out
                // again each block lets it follow tempo changes and jumps.
                const double u = a.blockBeat + std::max(a.waitFrames, 0.0) * a.beatsPerFrame;
                a.waitEndBeat = u + a.loopBeats - phaseOf(u);
                a.waitArmed = true;
                a.waitFrames -= n;
            }
        }
    }

    // The same 4 ms in three units: gain per output frame (1/192 at 48,000 Hz), source frames
    // before the clip's end, and beats before a boundary.
    const float fadeStep = static_cast<float>(1.0 / std::max(0.004 * r, 1.0));
    const double endMargin = 0.004 * cur->sampleRate;
    const double loopEndMargin = 0.004 * r * a.beatsPerFrame;
    const float volume = a.volume.load(std::memory_order_relaxed);
    bool produced = false;
    for (int i = 0; i < n; ++i) {
        cur = a.current.load(std::memory_order_relaxed);
        if (a.state == 0 || !cur) {
            report(cur, a.sourcePosition, false);
            return produced;
        }
        const double b = a.blockBeat + i * a.beatsPerFrame;
        if (a.synced) {
            if (a.waitingForBoundary && b >= a.waitEndBeat - 1e-7)
                a.waitingForBoundary = false;
            if (!a.waitingForBoundary) {
                // The position is derived from the beat on each frame, so it cannot drift. For a
                // retriggered clip the phase becomes output frames, then source frames: 0.5 beats
                // at 120 BPM and 48,000 Hz is 12,000 frames, or 11,025 in a 44,100 Hz clip.
                const double q = phaseOf(b);
                if (a.retrigger)
                    a.sourcePosition = a.beatsPerFrame <= 0.0 ? 0.0 : q / a.beatsPerFrame * a.syncStep;
                else
                    a.sourcePosition = q * a.framesPerBeat;
            }
        }
        float fade = a.fade.load(std::memory_order_relaxed);
        if (a.state == 1) {
            fade += fadeStep;
            if (fade >= 1.0f) {
                fade = 1.0f;
                a.state = 2;
            }
        } else if (a.state == 2) {
            // Free play begins its fade 4 ms before the clip's end; synced play wraps instead.
            if (!a.synced && endMargin >= cur->frames - a.sourcePosition)
                a.state = 3;
        } else if (a.state == 3 || a.state == 4) {
            fade -= fadeStep;
            if (fade <= 0.0f) {
                a.fade.store(0.0f, std::memory_order_relaxed);
                if (a.state == 4) {
                    if (published && published->frames > 0) {
                        const bool requested = a.restartRequested;
                        startClip(published, a.restartSeconds, r);
                        if (requested)
                            a.startCount.fetch_add(1);
                        a.restartRequested = false;
                    } else {
                        a.state = 0;
                        a.current.store(nullptr);
                    }
                    // The rest of this block gets no preview sound; the restarted clip is heard
                    // from the next call.
                    cur = a.current.load(std::memory_order_relaxed);
                    report(cur, a.sourcePosition, a.state != 0);
                    return produced;
                }
                a.state = 0;
                a.current.store(nullptr);
                if (a.stoppedByPause)
                    report(cur, a.sourcePosition, false);
                else
                    report(published, 0.0, false);
                a.stoppedByPause = false;
                a.restartRequested = false;
                a.idleReported = true;
                return produced;
            }
        }
        a.fade.store(fade, std::memory_order_relaxed);

        float sl = 0.0f, sr = 0.0f;
        // Beyond its last frame a clip is silent, which fills the gap when it is shorter than its
        // repeat. Inside, position 10.25 mixes three quarters of frame 10 with one quarter of
        // frame 11.
        if (a.sourcePosition >= 0.0 && a.sourcePosition <= cur->frames - 1) {
            const auto k = static_cast<std::size_t>(a.sourcePosition);
            const std::size_t k2 = std::min<std::size_t>(k + 1, static_cast<std::size_t>(cur->frames - 1));
            const auto f = static_cast<float>(a.sourcePosition - static_cast<double>(k));
            sl = cur->left[k] + (cur->left[k2] - cur->left[k]) * f;
            sr = cur->right[k] + (cur->right[k2] - cur->right[k]) * f;
        }
        float g = volume * fade;
        if (a.synced && a.retrigger && loopEndMargin > 0.0) {
            // Ramps down to the coming boundary, so the cut back to the clip's start does not
            // click: 1 ms before it the gain is a quarter.
            const double w = a.waitingForBoundary ? a.waitEndBeat - b : a.loopBeats - phaseOf(b);
            if (loopEndMargin > w)
                g *= static_cast<float>(std::max(w / loopEndMargin, 0.0));
        }
        left[i] += g * sl;
        right[i] += g * sr;
        produced = true;

        if (a.synced) {
            if (a.waitingForBoundary)
                a.sourcePosition += a.syncStep;
        } else {
            a.sourcePosition += a.freeStep;
            if (a.sourcePosition >= cur->frames) {
                // A pending restart only needs the fade at zero, and the next frame then carries
                // it out; otherwise the clip has ended.
                if (a.state == 4) {
                    a.fade.store(0.0f, std::memory_order_relaxed);
                } else {
                    a.state = 0;
                    a.current.store(nullptr);
                    report(published, 0.0, false);
                    a.idleReported = true;
                    return true;
                }
            }
        }
    }
    report(a.current.load(std::memory_order_relaxed), a.sourcePosition, a.state != 0);
    return produced;
}

// An offline render updates only the rate and adds no preview sound.
void rtRenderPreviewSubBlock(float* postLeft, float* postRight, int frames, const BlockTransportInfo& info,
                             double beatsPerFrame, bool offline)
{
    setPreviewRate(info.sampleRate);
    if (offline)
        return;
    double anchor = 0.0;
    const MeterMap& meter = publishedTempoMap()->meter;
    // The grid counts from the start of the current meter segment, so repeats line up with its
    // bars; without segments it counts from beat 0.
    if (!meter.segments.empty())
        anchor = meter.segments[meterSegmentAt(meter, info.beats)].startBeats;
    const int den = info.denominator > 0 ? info.denominator : 4;
    // Beats are quarter notes: 6/8 gives 6 * 4 / 8 = 3 per bar and a beat unit of 0.5.
    setPreviewTransport(info.playing, info.beats, beatsPerFrame, anchor, info.numerator * 4.0 / den, 4.0 / den);
    renderPreview(postLeft, postRight, frames);
}

} // namespace engine
