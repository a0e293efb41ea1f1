/*
 * Runs the thread that turns the published snapshots into note, expression, controller and step
 * events ahead of the audio clock. Each pass reads the transport stamp, checks for a stop, a seek
 * or a stall, restarts notes already under way where needed, and then fills the time up to a
 * horizon some blocks ahead. scheduledUntil marks where the last window ended, so windows join
 * without gap or overlap. SeqState belongs to the thread alone; others reach it through
 * SequencerProgress, the wake slots and the sounding list, all made of atomics. A note is known by
 * a key whose quotient by 256 is the target and whose remainder is the pitch, and routeKey picks
 * the receiver from the target.
 */
#include "engine/sequencer/SequencerThread.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/callback/AudioCallback.h"
#include "engine/workers/MixWorkers.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "engine/instances/PluginId.h"
#include "engine/launch/LaunchRuntime.h"
#include "engine/mixer/MixerState.h"
#include "engine/mixer/SideTables.h"
#include "engine/pads/PadSampler.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/transport/TransportState.h"
#include "engine/tuning/Tuning.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

// Nine slots for each of 128 channels: postChannelWake writes at channel * 9 + i, so the highest
// index is 127 * 9 + 8 = 1151.
constexpr int kWakeSlots = 1152;
constexpr int kSoundingMax = 128;

SeqCounters g_counters;
std::atomic<bool> g_running { false };
std::thread g_thread;
std::mutex g_threadLock;
std::atomic<int> g_liveChannel { -1 };
std::atomic<bool> g_controllerAutomation { false };

// The keys and velocities are written first and the count last with release order. A reader that
// loads the count with acquire order sees entries at least as new as that count.
std::atomic<std::int64_t> g_soundingKeys[kSoundingMax] = {};
std::atomic<std::int32_t> g_soundingVelocity[kSoundingMax] = {};
std::atomic<int> g_soundingCount { 0 };

// An id of 0 marks an empty slot. The frame is written before the id, so whoever takes the id also
// finds its frame.
std::atomic<std::int32_t> g_wakeIds[kWakeSlots] = {};
std::atomic<std::uint64_t> g_wakeFrames[kWakeSlots] = {};

// Start and end are engine clocks, not song positions. The start tells which occurrence of a key
// is held, so a note-off that belongs to an earlier occurrence can be told apart and ignored.
struct Held {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::int32_t velocity = 0;
};

struct ChaseEntry {
    const SeqNote* note = nullptr;
};

// One note-on or note-off in the current window. Both carry the start clock of their note, which
// pairs them; the note pointer is set for note-ons only.
struct Event {
    std::uint64_t frame = 0;
    std::int64_t key = 0;
    std::uint64_t start = 0;
    std::int32_t velocity = 0;
    double sampleOffset = 0.0;
    bool on = false;
    std::uint64_t end = 0;
    const SeqNote* note = nullptr;
};

// Sends one note's expression points bit by bit over several passes, with cursor as the next point
// to look at. The points pointer leads into a snapshot's vector, and owner keeps that snapshot
// alive after a newer one is published.
struct ExprEntry {
    std::int64_t key = 0;
    std::uint64_t noteStart = 0;
    std::uint64_t from = 0;
    std::uint64_t end = 0;
    const SeqExprPoint* points = nullptr;
    std::int64_t count = 0;
    std::int64_t cursor = 0;
    bool started = false;
    std::shared_ptr<const SeqSnapshot> owner;
};

struct StepSchedule {
    bool started = false;
    std::uint64_t until = 0;
    const void* snapshot = nullptr; // identity only: the snapshot `until` was covered with
    std::shared_ptr<const void> keep; // keeps that identity from being reused
    bool queued = false;
    std::uint64_t lastQueued = 0;   // the latest clock a hit was queued for
};

// A new snapshot re-covers the look-ahead after the last hit already queued,
// so steps added there sound and none sounds twice.
void takeStepSnapshot(StepSchedule& sched, const std::shared_ptr<const void>& snap, std::uint64_t now)
{
    if (snap.get() == sched.snapshot)
        return;
    sched.snapshot = snap.get();
    sched.keep = snap;
    // With now at 1000, until at 3000 and the last hit queued for 1800, until falls back to 1801.
    // The stretch up to 1800 is not gone through again, because its hits are already in the ring.
    const std::uint64_t after = sched.queued ? sched.lastQueued + 1 : 0;
    if (sched.until > now)
        sched.until = std::max(now, after);
}

struct HitRecord {
    std::uint64_t clock = 0;
    std::int32_t slot = 0;
    std::int32_t velocity = 0;
    std::int32_t channel = -1;
    float gain = 1.0f;
    float rate = 1.0f;
    std::int32_t length = 0;
    std::int32_t choke = 0;
};

// State private to the sequencer thread (and the release, which runs on it).
struct SeqState {
    // False means that the notes under way are not known to be sounding; the next playing pass
    // then chases them.
    bool inSync = false;
    // The first clock not yet covered by a note window.
    std::uint64_t scheduledUntil = 0;
    std::uint64_t lastClock = 0;
    std::uint64_t lastPosition = 0;
    bool wasPlaying = false;
    std::uint64_t lastFlush = 0;
    std::uint64_t lastWake = 0;
    std::uint64_t lastOverflow = 0;
    std::uint64_t lastGeneration = 0;
    // Set after a flush: the first step window then starts at the current clock instead of
    // reaching back.
    bool restartStepsAtNow = false;
    std::unordered_map<std::int64_t, Held> held;
    // How many extra note-ons a key received beyond its main one. The same number of extra
    // note-offs is owed when it is released.
    std::unordered_map<std::int64_t, int> stacked;
    std::unordered_map<std::int64_t, ChaseEntry> chase;
    // Key and start clock of notes already started. When a window is scheduled again after a new
    // publication, this stops an occurrence whose note-off is already queued from sounding twice.
    std::vector<std::pair<std::int64_t, std::uint64_t>> sent;
    std::vector<Event> events;
    std::vector<ExprEntry> expressions;
    std::vector<std::pair<std::int32_t, std::uint64_t>> wakes;
    // Controllers.
    bool primed = false;
    bool lastPatternMode = false;
    bool modeKnown = false;
    double lastApplied = 0.0;
    // Controllers the sequencer has set and not yet returned to their rest value, as controllerKey
    // values.
    std::vector<std::int64_t> activeControllers;
    std::vector<std::int64_t> newSet;
    // Steps.
    StepSchedule patternSteps;
    StepSchedule songSteps;
    std::uint32_t random = 2654435769u;
    std::vector<HitRecord> hits;
    std::uint64_t lastPassClock = 0;
    bool havePassClock = false;
    std::uint64_t lastScheduledStart = 0;
};

SeqState& st()
{
    static SeqState s;
    return s;
}

// The fallback keeps the rate above zero while no device rate is known, since positions are
// divided by it.
double engineRate()
{
    const int r = sampleRate();
    return r > 0 ? static_cast<double>(r) : 44100.0;
}

std::uint32_t engineBlock()
{
    const int b = blockFrames();
    return b > 0 ? static_cast<std::uint32_t>(b) : effectiveBlockFrames();
}

// Sends one note to the receiver its target names and returns whether it was taken. Target 0 is
// the keyboard sample, the range just above 4000000 is the sample slots, one more value is the pad
// sampler, and the rest are plugin ids. Without timed the note plays at once.
bool routeKey(std::int64_t key, int velocity, bool on, std::uint64_t frame, double sampleOffset, bool timed)
{
    if (key < 0)
        return false;
    const int pitch = static_cast<int>(key % 256);
    const std::int64_t target = key / 256;
    if (target == 0) {
        if (on)
            return queueLiveNoteOn(pitch, velocity, 0, frame, sampleOffset, true, g_liveChannel.load());
        return queueLiveNoteOff(pitch, 0, frame);
    }
    // Slot and channel are packed as slot * 256 + channel + 1. Target 4000774 leaves 774, which is
    // slot 3 and channel 5; a low byte of 0 gives channel -1, no channel.
    if (target > 4000000 && target <= 4000000 + 32767) {
        const int slot = static_cast<int>((target - 4000000) / 256);
        const int channel = static_cast<int>((target - 4000000) % 256) - 1;
        if (on)
            return queueSlotNoteOn(slot, pitch, velocity, frame, sampleOffset, channel);
        return queueSlotNoteOff(slot, pitch, frame, channel);
    }
    if (target == kPadSamplerTarget) {
        const int pad = padForNote(pitch);
        if (pad < 0)
            return false;
        // Velocity 0 stands for the note-off in this call, so a note-on is raised to at least 1. A
        // frame of 0 goes through the untimed calls below.
        if (timed && frame != 0) {
            // A timed note-off too: a gate-mode pad must not be cut the
            // moment its note-off is scheduled, blocks before it is due.
            padNoteAt(pad, on ? std::max(1, velocity) : 0, frame);
        } else if (on) {
            padNoteOn(pad, velocity);
        } else {
            padNoteOff(pad);
        }
        return true;
    }
    const auto id = static_cast<PluginId>(target);
    // Failures are counted for timed plugin notes only; an untimed note just reports its result.
    if (!timed)
        return on ? noteOnLive(id, pitch, velocity) : noteOffLive(id, pitch);
    const bool ok = on ? noteOnSequenced(id, pitch, velocity, frame) : noteOffSequenced(id, pitch, frame);
    if (!ok)
        g_counters.noteFail.fetch_add(1);
    return ok;
}

void sendNoteOffNow(std::int64_t key)
{
    sendNoteNowReleasing(key, 0, false, 0.0);
}

// Copies at most 128 held notes, in the map's own order, for isNoteSounding and soundingNotes to
// read from other threads.
void publishSounding()
{
    SeqState& s = st();
    int n = 0;
    for (const auto& [key, h] : s.held) {
        if (n >= kSoundingMax)
            break;
        g_soundingKeys[n].store(key, std::memory_order_relaxed);
        g_soundingVelocity[n].store(h.velocity, std::memory_order_relaxed);
        ++n;
    }
    g_soundingCount.store(n, std::memory_order_release);
}

bool targetTakesExpression(std::int32_t target)
{
    if (isClapPluginId(target))
        return true;
    if (isInHousePluginId(target)) {
        const NoteBackend* b = noteBackend(BackendKind::InHouse);
        return b && b->takesExpression && b->takesExpression(b->user, target);
    }
    return target > 0 && isMpeEnabled(target);
}

// noteStart is the clock that point times count from, while from is the earliest clock at which
// one may be sent; they differ when a note is picked up in the middle.
void registerNoteExpression(std::int64_t key, std::uint64_t noteStart, std::uint64_t from, std::uint64_t end,
                            const SeqNote& note, const std::vector<SeqExprPoint>& points,
                            const std::shared_ptr<const SeqSnapshot>& owner)
{
    SeqState& s = st();
    // Cuts off an older entry of the same key before the early returns below, so a new note ends
    // the old note's expression even when it brings no points itself.
    for (ExprEntry& e : s.expressions)
        if (e.key == key && e.end > from)
            e.end = from;
    if (note.pointCount <= 0 || note.firstPoint < 0 || from >= end
        || !targetTakesExpression(static_cast<std::int32_t>(key / 256)))
        return;
    ExprEntry e;
    e.key = key;
    e.noteStart = noteStart;
    e.from = from;
    e.end = end;
    e.points = points.data() + note.firstPoint;
    e.count = note.pointCount;
    e.owner = owner;
    s.expressions.push_back(std::move(e));
}

// What one pass works with, filled by onePass. Positions are frames in the song or pattern, now
// and nextWake are engine clocks, and lookahead counts blocks of blockPrime frames. The scheduling
// stages lower nextWake when they need the thread earlier.
struct Pass {
    std::uint64_t now = 0;
    std::uint64_t pos = 0;
    double posSeconds = 0.0;
    double rate = 44100.0;
    std::uint64_t loopStart = 0;
    std::uint64_t loopEnd = 0;
    std::uint64_t loopLength = 0;
    bool looping = false;
    bool beforeLoop = false;
    bool startScheduled = false;
    bool patternMode = false;
    std::uint64_t lookahead = 4;
    std::uint64_t blockPrime = 64;
    std::uint64_t nextWake = 0;
    std::uint64_t offlineEnd = 0; // 0 = none
    const std::vector<SeqNote>* notes = nullptr;
    const std::vector<SeqExprPoint>* points = nullptr;
    std::shared_ptr<const SeqSnapshot> snapshot;
};

// Turns a position into the clock at which it is reached next. With now 10000, position 500 and a
// loop of 1000 frames, position 700 is due at 10200 and position 200, which comes after the wrap,
// at 10700. Without a loop, or before one is entered, a position already passed gives 0, and
// callers must tell that from a real clock 0.
std::uint64_t clockOf(const Pass& p, std::uint64_t a)
{
    if (a >= p.pos)
        return p.now + (a - p.pos);
    if (p.loopLength > 0 && !p.beforeLoop)
        return p.now + (a + p.loopLength - p.pos);
    return 0;
}

// A note that runs past the loop end is cut there, so its note-off falls no later than the wrap.
std::uint64_t lowerToLoopEnd(const Pass& p, std::uint64_t e)
{
    return p.loopLength > 0 && e > p.loopEnd ? p.loopEnd : e;
}

// Rounds to the nearest frame and turns negative times into 0. Starts and ends go through the same
// rounding, so a note ending where the next begins shares its frame.
std::uint64_t framesOf(double seconds, double rate)
{
    const double f = std::llround(seconds * rate);
    return f > 0 ? static_cast<std::uint64_t>(f) : 0;
}

// Collects, for each key, the note that covers the current position, taking the one that started
// last when several do. With a wake list it looks just at the targets named there; without one it
// serves a start or a resync.
void fillChase(const Pass& p, const std::vector<std::pair<std::int32_t, std::uint64_t>>* wakeList)
{
    SeqState& s = st();
    s.chase.clear();
    const std::uint64_t m = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(p.rate * 0.002));
    for (const SeqNote& n : *p.notes) {
        if (n.target < 0 || !(p.posSeconds < n.end))
            continue;
        if (wakeList) {
            if (!(n.start <= p.posSeconds))
                continue;
            bool found = false;
            for (const auto& w : *wakeList)
                found = found || w.first == n.target;
            if (!found)
                continue;
        } else {
            // Leaves out notes with about two milliseconds or less to go, 88 frames at 44100,
            // which would be released almost as soon as they were started.
            if (!(p.pos + m < framesOf(n.end, p.rate)))
                continue;
            // Before a scheduled start, a note that begins exactly at the position is left to
            // scheduleWindow, which starts it on its frame. While playing it is picked up here.
            if (p.startScheduled ? !(n.start < p.posSeconds) : !(n.start <= p.posSeconds))
                continue;
        }
        const std::int64_t key = noteKey(n.target, n.pitch);
        auto it = s.chase.find(key);
        if (it == s.chase.end())
            s.chase.emplace(key, ChaseEntry { &n });
        else if (it->second.note->start < n.start)
            it->second.note = &n;
    }
}

// Works back from the end clock, because the start may lie in the past where clockOf has no
// answer. With now 10000 and position 500, a note over 200..900 ends at 10400, lasts 700 and so
// started at 9700. scheduleWindow gets the same start for its note-off, which lets the two match.
void chaseTimes(const Pass& p, const SeqNote& n, std::uint64_t& startClock, std::uint64_t& endClock)
{
    const std::uint64_t sf = framesOf(n.start, p.rate);
    const std::uint64_t ef = lowerToLoopEnd(p, framesOf(n.end, p.rate));
    endClock = clockOf(p, ef);
    const std::uint64_t len = ef > sf ? ef - sf : 0;
    startClock = endClock >= len ? endClock - len : 0;
}

std::uint64_t noteStartClockForExpr(const Pass& p, const SeqNote& n)
{
    if (n.start >= p.posSeconds)
        return p.now;
    const std::uint64_t back = framesOf(p.posSeconds - n.start, p.rate);
    return p.now >= back ? p.now - back : 0;
}

// Starts the notes that should already be sounding after a start, a seek or a stall. Keys still
// held are left alone, and a note whose send fails is not entered as held, so no release is owed
// for it.
void chase(const Pass& p)
{
    SeqState& s = st();
    fillChase(p, nullptr);
    for (const auto& [key, entry] : s.chase) {
        if (s.held.count(key))
            continue;
        const SeqNote& n = *entry.note;
        const std::int64_t target = key / 256;
        bool ok = false;
        if (!p.startScheduled) {
            double offset = n.sampleOffset;
            // Samples are entered at the point they would have reached by now: a note that began
            // half a second before the position with an offset of 0.1 starts at 0.6. Other targets
            // get the offset unchanged.
            const bool sampleTarget = target == 0 || (target > 4000000 && target <= 4000000 + 32767);
            if (sampleTarget && n.start < p.posSeconds)
                offset += p.posSeconds - n.start;
            ok = sendNoteNowReleasing(key, n.velocity, true, offset);
        } else {
            ok = sendNoteAtReleasing(key, n.velocity, true, p.now, n.sampleOffset);
        }
        if (!ok)
            continue;
        std::uint64_t startClock = 0, endClock = 0;
        chaseTimes(p, n, startClock, endClock);
        s.held[key] = Held { startClock, endClock, n.velocity };
        registerNoteExpression(key, noteStartClockForExpr(p, n), p.now, endClock, n, *p.points, p.snapshot);
        // A note that starts right at the current clock also lies in the window scheduled next, so
        // it is remembered as sent like any other.
        if (startClock >= p.now)
            s.sent.emplace_back(key, startClock);
    }
}

// Starts notes again on targets that were woken, using the latest wake frame posted for a target.
// It runs after the resync step, which clears the list because a full chase covers these targets
// as well.
void wakeRechase(const Pass& p)
{
    SeqState& s = st();
    if (s.wakes.empty())
        return;
    fillChase(p, &s.wakes);
    for (const auto& [key, entry] : s.chase) {
        const SeqNote& n = *entry.note;
        std::uint64_t startClock = 0, endClock = 0;
        chaseTimes(p, n, startClock, endClock);
        std::uint64_t wakeFrame = 0;
        for (const auto& w : s.wakes)
            if (w.first == n.target)
                wakeFrame = std::max(wakeFrame, w.second);
        // A note that starts at or after the wake frame is left as it was scheduled.
        if (!(startClock < wakeFrame))
            continue;
        auto h = s.held.find(key);
        // Releases the held occurrence first, so the receiver gets a note-off before the new
        // note-on for the same key.
        if (h != s.held.end() && h->second.start == startClock) {
            sendNoteOffNow(key);
            s.held.erase(h);
        }
        if (sendNoteNowReleasing(key, n.velocity, true, n.sampleOffset)) {
            // An end before scheduledUntil lies in a stretch that was already scheduled, so the
            // note is entered as held just when its end is still to come.
            if (endClock >= s.scheduledUntil)
                s.held[key] = Held { startClock, endClock, n.velocity };
            registerNoteExpression(key, noteStartClockForExpr(p, n), p.now, endClock, n, *p.points, p.snapshot);
        }
    }
    s.wakes.clear();
}

// Releases held notes whose end has passed. This matters when a new publication drops a note that
// is sounding: no note-off event comes up for it any more, but its stored end still does. An end
// of 0 means no known end.
void endHeldNotes(const Pass& p)
{
    SeqState& s = st();
    for (auto it = s.held.begin(); it != s.held.end();) {
        if (it->second.end != 0 && it->second.end <= p.now) {
            sendNoteOffNow(it->first);
            it = s.held.erase(it);
        } else {
            ++it;
        }
    }
}

// The window includes its first frame and excludes its last, so an event on the border of two
// windows falls in exactly one.
void addEvent(std::uint64_t from, std::uint64_t horizon, const Event& e)
{
    if (e.frame >= from && e.frame < horizon)
        st().events.push_back(e);
}

// Works in two stages: it first collects the note-ons and note-offs due between scheduledUntil and
// the horizon, then walks them in time order against the held and sent lists. The second stage
// makes it possible to schedule the same stretch again after an edit without doubling notes.
void scheduleWindow(const Pass& p, std::uint64_t horizon)
{
    SeqState& s = st();
    const std::uint64_t from = s.scheduledUntil;
    s.events.clear();
    const std::vector<SeqNote>& notes = *p.notes;
    std::size_t begin = 0, endIndex = notes.size();
    // A song without a loop can be long, so just the notes that can touch the window are visited.
    // For a window that starts at second 10 with a longest note of 4 seconds, the search begins at
    // 5.999; the extra millisecond covers rounding to frames. Loops and patterns go through the
    // whole list.
    if (!p.patternMode && p.loopLength == 0 && p.snapshot) {
        const double lo = (static_cast<double>(from) - static_cast<double>(p.now) + static_cast<double>(p.pos)) / p.rate
            - p.snapshot->longestSongNote - 0.001;
        const double hi
            = (static_cast<double>(horizon) - static_cast<double>(p.now) + static_cast<double>(p.pos)) / p.rate + 0.001;
        begin = static_cast<std::size_t>(
            std::lower_bound(notes.begin(), notes.end(), lo, [](const SeqNote& n, double v) { return n.start < v; })
            - notes.begin());
        endIndex = static_cast<std::size_t>(
            std::lower_bound(notes.begin(), notes.end(), hi, [](const SeqNote& n, double v) { return n.start < v; })
            - notes.begin());
    }
    for (std::size_t i = begin; i < endIndex; ++i) {
        const SeqNote& n = notes[i];
        if (n.target < 0 || !(n.start < n.end))
            continue;
        const std::int64_t key = noteKey(n.target, n.pitch);
        const std::uint64_t sf = framesOf(n.start, p.rate);
        const std::uint64_t ef = lowerToLoopEnd(p, framesOf(n.end, p.rate));
        if (sf >= ef)
            continue;
        const std::uint64_t d = ef - sf;
        Event on { 0, key, 0, n.velocity, n.sampleOffset, true, 0, &n };
        Event off { 0, key, 0, 0, 0.0, false, 0, nullptr };
        // A note that starts outside the loop range plays only on the way in, while the position
        // is still before the loop.
        if (p.looping && (sf < p.loopStart || sf >= p.loopEnd)) {
            if (!(p.beforeLoop && sf < p.loopStart))
                continue;
            const std::uint64_t cs = clockOf(p, sf), ce = clockOf(p, ef);
            on.frame = on.start = cs;
            on.end = ce;
            off.frame = ce;
            off.start = cs;
            off.end = ce;
            addEvent(from, horizon, on);
            addEvent(from, horizon, off);
        } else if (p.loopLength == 0) {
            const std::uint64_t cs = clockOf(p, sf), ce = clockOf(p, ef);
            on.frame = on.start = cs;
            on.end = ce;
            off.frame = ce;
            // Derived from the end, as in chaseTimes, so that the note-off still matches a held
            // note whose start lies behind the position.
            off.start = ce >= d ? ce - d : 0;
            off.end = ce;
            // A clock of 0 usually means that the position has passed; it is a real event only if
            // the position is still ahead.
            if (cs != 0 || sf >= p.pos)
                addEvent(from, horizon, on);
            if (ce != 0 || ef >= p.pos)
                addEvent(from, horizon, off);
        } else {
            std::uint64_t c = 0;
            // c is the clock at which the current run through the loop began, or will begin if the
            // loop is still ahead.
            if (p.beforeLoop)
                c = p.now + (p.loopStart - p.pos);
            else
                c = p.now >= p.pos - p.loopStart ? p.now - (p.pos - p.loopStart) : 0;
            // Starts one run early, since a note-off at the loop end falls on the first frame of
            // the next run. With c 1000, length 400 and a window from 1850, q is 2 and the runs
            // tried begin at 1400, 1800 and 2200. Three are enough because the horizon is at most
            // half a loop ahead.
            std::uint64_t k0 = 0;
            if (c < from) {
                const std::uint64_t q = (from - c) / p.loopLength;
                k0 = q >= 1 ? q - 1 : 0;
            }
            for (std::uint64_t k = k0; k < k0 + 3; ++k) {
                const std::uint64_t base = c + k * p.loopLength;
                const std::uint64_t onF = base + (sf > p.loopStart ? sf - p.loopStart : 0);
                if (onF >= horizon)
                    break;
                const std::uint64_t offF = base + (ef - p.loopStart);
                on.frame = on.start = onF;
                on.end = offF;
                off.frame = offF;
                off.start = onF;
                off.end = offF;
                addEvent(from, horizon, on);
                addEvent(from, horizon, off);
            }
        }
    }
    // On the same frame note-offs go before note-ons, so a key that ends and begins again there is
    // released before it is restarted.
    std::stable_sort(s.events.begin(), s.events.end(), [](const Event& a, const Event& b) {
        if (a.frame != b.frame)
            return a.frame < b.frame;
        return !a.on && b.on;
    });
    auto hasOffInWindow = [&](std::int64_t key) {
        for (const Event& e : s.events)
            if (!e.on && e.key == key)
                return true;
        return false;
    };
    // Windows don't start before the current clock, so older entries can't be met again and the
    // list stays short.
    s.sent.erase(std::remove_if(s.sent.begin(), s.sent.end(), [&](const auto& x) { return x.second < p.now; }),
                 s.sent.end());
    auto inSent = [&](std::int64_t key, std::uint64_t start) {
        for (const auto& x : s.sent)
            if (x.first == key && x.second == start)
                return true;
        return false;
    };
    // Starts the note, then its stacked extras on the same frame, and records it as held and sent.
    // If the main note is refused, none of this happens and the key stays free.
    auto startNote = [&](const Event& e) {
        if (!sendNoteAt(e.key, e.velocity, true, e.frame, e.sampleOffset))
            return false;
        if (e.note)
            sendStackedNoteOns(e.key, e.note->stackedVelocities, e.frame, e.sampleOffset);
        if (e.note)
            registerNoteExpression(e.key, e.start, e.frame, e.end, *e.note, *p.points, p.snapshot);
        s.held[e.key] = Held { e.start, e.end, e.velocity };
        s.sent.emplace_back(e.key, e.start);
        return true;
    };
    for (const Event& e : s.events) {
        auto h = s.held.find(e.key);
        const bool haveH = h != s.held.end();
        if (e.on) {
            // This occurrence was started in an earlier window and has since been released or
            // replaced, so scheduling the stretch again must not start it a second time.
            if ((!haveH || h->second.start != e.start) && inSent(e.key, e.start)) {
                g_counters.resentSkip.fetch_add(1);
                continue;
            }
            if (!haveH) {
                startNote(e);
                continue;
            }
            // The held note came up again, which happens when a publication moves the window back.
            // It goes on sounding and just takes over the new end, so lengthening a note doesn't
            // retrigger it.
            if (h->second.start == e.start) {
                if (e.frame < h->second.end) {
                    g_counters.duplicateNoteOn.fetch_add(1);
                    if (hasOffInWindow(e.key))
                        g_counters.duplicateWithOff.fetch_add(1);
                    h->second.end = e.end;
                    continue;
                }
                g_counters.retrigger.fetch_add(1);
            }
            // Another occurrence still holds the key: it is released on the frame where the new
            // one starts, along with its stacked extras.
            sendNoteAtReleasing(e.key, 0, false, e.frame, 0.0);
            s.held.erase(e.key);
            // The note-off counts only for the occurrence it belongs to. If a later note has taken
            // the key in the meantime, the starts differ and the event is passed over.
            startNote(e);
        } else if (haveH && h->second.start == e.start) {
            sendNoteAtReleasing(e.key, 0, false, e.frame, 0.0);
            s.held.erase(h);
        }
    }
}

// Sends the points due before the limit and leaves the cursor at the first later one. Negative
// point times count as the note's start, and points at or past the end of the entry are dropped.
void sendExpressions(Pass& p, std::uint64_t limit)
{
    SeqState& s = st();
    bool pending = false;
    for (ExprEntry& e : s.expressions) {
        const std::int32_t target = static_cast<std::int32_t>(e.key / 256);
        const int pitch = static_cast<int>(e.key % 256);
        if (!e.started) {
            // Points before the from clock: only the last one of each kind is sent, at from.
            std::int64_t last[3] = { -1, -1, -1 };
            while (e.cursor < e.count) {
                const SeqExprPoint& pt = e.points[e.cursor];
                const std::uint64_t at = e.noteStart + framesOf(std::max(0.0f, pt.time), p.rate);
                if (at >= e.from)
                    break;
                if (pt.kind >= 0 && pt.kind <= 2)
                    last[pt.kind] = e.cursor;
                ++e.cursor;
            }
            for (int k = 0; k < 3; ++k)
                if (last[k] >= 0)
                    sendNoteExpression(target, pitch, k, e.points[last[k]].value, e.from);
            e.started = true;
        }
        while (e.cursor < e.count) {
            const SeqExprPoint& pt = e.points[e.cursor];
            const std::uint64_t at = e.noteStart + framesOf(std::max(0.0f, pt.time), p.rate);
            if (at >= e.end) {
                e.cursor = e.count;
                break;
            }
            if (at >= limit) {
                pending = true;
                break;
            }
            sendNoteExpression(target, pitch, pt.kind, pt.value, at);
            ++e.cursor;
        }
    }
    s.expressions.erase(std::remove_if(s.expressions.begin(), s.expressions.end(),
                                       [&](const ExprEntry& e) { return e.cursor >= e.count || e.end <= p.now; }),
                        s.expressions.end());
    if (pending) {
        // Asks for a wake-up ahead of the limit by the pipeline depth plus one block. With blocks
        // of 512, depth 1, now 10000 and a limit of 14096 that is 14096 - 1024 = 13072; when the
        // limit is too near for that, it is one block from now.
        const std::uint64_t depth = static_cast<std::uint64_t>(std::max(0, hostPipelineDepth()));
        const std::uint64_t wake = p.blockPrime * (depth + 2) + p.now < limit ? limit - (depth + 1) * p.blockPrime
                                                                              : p.now + p.blockPrime;
        p.nextWake = std::min(p.nextWake, wake);
    }
}

// ---- controllers ----------------------------------------------------------

std::int64_t controllerKey(std::int32_t target, std::int32_t controller)
{
    const int code = controller == -1 ? 128 : controller == -2 ? 129 : (controller & 127);
    return static_cast<std::int64_t>(target) * 256 + code;
}

// Equal-power panning scaled so that the centre leaves the volume unchanged: pan 0 gives an angle
// of 45 degrees and a factor of 1 on both sides, and pan -1 gives about 1.414 left and 0 right. It
// must run after every change of pan or volume, since the gains are stored and not worked out on
// reading.
void recomputeGains(ControllerState& c)
{
    const float p = std::clamp(c.pan.load(), -1.0f, 1.0f);
    const float g = std::clamp(c.volume.load(), 0.0f, 4.0f);
    const double a = (p + 1.0) * M_PI / 4.0;
    c.gainLeft.store(static_cast<float>(std::cos(a) * std::sqrt(2.0) * g));
    c.gainRight.store(static_cast<float>(std::sin(a) * std::sqrt(2.0) * g));
}

void addActive(std::vector<std::int64_t>& list, std::int64_t key)
{
    if (std::find(list.begin(), list.end(), key) == list.end())
        list.push_back(key);
}

// Returns controllers that the new set no longer drives to their rest values: full for 7 and 11,
// the middle for 8, 10 and bend, and 0 for the rest apart from level. Without this a value set at
// the old position would stay in force after a jump.
void resetSeqControllers(const std::vector<std::int64_t>& newSet)
{
    SeqState& s = st();
    for (std::int64_t key : s.activeControllers) {
        if (std::find(newSet.begin(), newSet.end(), key) != newSet.end())
            continue;
        const auto target = static_cast<std::int32_t>(key / 256);
        const int code = static_cast<int>(key % 256);
        switch (code) {
        case 7:
        case 11:
            applySeqController(target, code, 127);
            break;
        case 8:
        case 10:
            applySeqController(target, code, 64);
            break;
        case 128:
            applySeqController(target, -1, 8192);
            break;
        case 129:
            // An effect of an instrument's post-effect chain is off outside its regions.
            applySeqController(target, -2, isPostFxEffect(target) ? 0 : 127);
            break;
        default:
            applySeqController(target, code, 0);
            break;
        }
    }
    s.activeControllers = newSet;
}

// Applies rows later than from and no later than to. The row at from itself was applied by the
// previous call, so consecutive passes apply each row once.
void applyRows(const std::vector<SeqCtrlRow>& rows, double from, double to)
{
    SeqState& s = st();
    auto it = std::upper_bound(rows.begin(), rows.end(), from,
                               [](double v, const SeqCtrlRow& r) { return v < r.time; });
    for (; it != rows.end() && it->time <= to; ++it) {
        if (it->target < 0)
            continue;
        applySeqController(it->target, it->controller, it->value);
        addActive(s.activeControllers, controllerKey(it->target, it->controller));
    }
}

// Brings the controllers up to the current position in one of three ways: it goes on from the last
// pass, rebuilds the whole state after a jump or a mode change, or returns everything to rest when
// there are no rows.
void controllerRows(const Pass& p)
{
    SeqState& s = st();
    auto snap = currentSeqCtrlSnapshot();
    static const std::vector<SeqCtrlRow> kNone;
    const std::vector<SeqCtrlRow>& rows = snap ? (p.patternMode ? snap->patternRows : snap->songRows) : kNone;
    if (!s.modeKnown || s.lastPatternMode != p.patternMode)
        s.primed = false;
    s.modeKnown = true;
    s.lastPatternMode = p.patternMode;
    const double W = p.posSeconds;
    const double P = p.patternMode && p.snapshot ? p.snapshot->patternLength : 0.0;
    if (!rows.empty() && s.primed) {
        // The position moved back, so the pattern wrapped. With a length of 4.0, the last pass at
        // 3.9 and now 0.1, rows in 3.9..4.0 are played out first and then those up to 0.1.
        // Starting from -1 lets a row at time 0 through.
        if (s.lastApplied > W) {
            if (P > 0)
                applyRows(rows, s.lastApplied, P);
            s.lastApplied = -1.0;
        }
        applyRows(rows, s.lastApplied, W);
    } else if (!rows.empty()) {
        s.newSet.clear();
        const auto endIt = std::upper_bound(rows.begin(), rows.end(), W,
                                            [](double v, const SeqCtrlRow& r) { return v < r.time; });
        for (auto it = rows.begin(); it != endIt; ++it) {
            if (it->target < 0)
                continue;
            // Only the last row of each target and controller up to the position counts, so
            // earlier values aren't sent on the way.
            bool later = false;
            for (auto jt = it + 1; jt != endIt && !later; ++jt)
                later = jt->target == it->target && jt->controller == it->controller;
            if (later)
                continue;
            applySeqController(it->target, it->controller, it->value);
            const std::int64_t key = controllerKey(it->target, it->controller);
            addActive(s.activeControllers, key);
            addActive(s.newSet, key);
        }
        // A post-effect whose first region lies ahead starts switched off.
        for (auto it = endIt; it != rows.end(); ++it) {
            if (it->controller != -2 || it->target < 1 || !isPostFxEffect(it->target))
                continue;
            const std::int64_t key = controllerKey(it->target, -2);
            if (std::find(s.newSet.begin(), s.newSet.end(), key) != s.newSet.end())
                continue;
            applySeqController(it->target, -2, 0);
            addActive(s.activeControllers, key);
            addActive(s.newSet, key);
        }
        // Runs after the new values are applied, so a controller that stays in use goes straight
        // to its new value without passing through its rest value.
        resetSeqControllers(s.newSet);
        s.primed = true;
    } else {
        if (!s.activeControllers.empty()) {
            s.newSet.clear();
            resetSeqControllers(s.newSet);
        }
        s.primed = false;
    }
    // Stays on while set controllers remain; offline passes use it to decide how to wait.
    g_controllerAutomation.store(!rows.empty() || !s.activeControllers.empty());
    s.lastApplied = W;
}

// ---- step hits ------------------------------------------------------------

bool probabilityPasses(float probability)
{
    if (probability >= 0.999f)
        return true;
    return stepRandomDraw(st().random) <= probability;
}

// Queues the collected hits in clock order and notes the latest clock, from which takeStepSnapshot
// works out where a new snapshot may begin. They are marked as timed, so a clock of 0 is a due
// time as well.
void sendHits(StepSchedule& sched)
{
    SeqState& s = st();
    std::stable_sort(s.hits.begin(), s.hits.end(),
                     [](const HitRecord& a, const HitRecord& b) { return a.clock < b.clock; });
    for (const HitRecord& h : s.hits) {
        queueSampleHit(h.slot, h.velocity, h.clock, h.channel, h.gain, h.rate, h.length, h.choke, true);
        sched.lastQueued = sched.queued ? std::max(sched.lastQueued, h.clock) : h.clock;
        sched.queued = true;
    }
    s.hits.clear();
}

// No positive length stays 0; any positive one gives at least one frame, so rounding down can't
// turn it into 0.
std::int32_t lengthFrames(double length, double rate)
{
    if (!(length > 0.0))
        return 0;
    return static_cast<std::int32_t>(std::max(1.0, length * rate));
}

// Gives the earliest clock for which hits may still be queued. It reaches back by the time since
// the last pass, at least one block and at most 50 ms, so that steps which fell due just before
// the stamp was read still sound. At 44100 with blocks of 512 and 100 frames elapsed, clock 10000
// gives 9488.
std::uint64_t schedulePosition(Pass& p, StepSchedule& sched, std::uint64_t elapsed, std::uint64_t scheduledStart,
                               bool scheduledStartChanged)
{
    SeqState& s = st();
    if (p.startScheduled)
        return p.now;
    const std::uint64_t C = static_cast<std::uint64_t>(p.rate * 0.05);
    // Right after a scheduled start the reach is extended to the start clock, within the same 50
    // ms, so the first step isn't missed when this pass comes late.
    std::uint64_t lag = std::min(C, std::max(elapsed, p.blockPrime));
    if (scheduledStartChanged && p.now >= scheduledStart)
        lag = std::max(lag, std::min(C, p.now - scheduledStart));
    const std::uint64_t position = p.now - std::min(lag, p.now);
    // The first pass after a start or release sets where covering begins. After a flush that is
    // the current clock, so hits from just before it aren't queued again.
    if (!sched.started) {
        sched.started = true;
        sched.queued = false;
        sched.until = s.restartStepsAtNow ? std::max(position, p.now) : position;
        s.restartStepsAtNow = false;
    }
    return position;
}

// Finds the step hits for the clocks between from and to. The clock range is turned into one or
// two stretches of pattern positions, each step touching them is spread into its ratchets, and the
// ones that land inside are queued.
void patternStepHits(Pass& p, std::uint64_t schedulePos)
{
    SeqState& s = st();
    auto snap = currentSeqStepSnapshot();
    if (!snap || snap->stepCount <= 0 || snap->stepLength <= 1e-6)
        return;
    const double F = snap->stepLength * p.rate;
    if (F < 1.0)
        return;
    StepSchedule& sched = s.patternSteps;
    takeStepSnapshot(sched, snap, p.now);
    const std::uint64_t from = std::max(sched.until, schedulePos);
    const std::uint64_t ahead = p.blockPrime * p.lookahead;
    // When the loop is shorter than the look-ahead, looks just half a loop ahead.
    std::uint64_t to = p.now + (p.loopLength > 0 && p.loopLength < ahead ? p.loopLength / 2 : ahead);
    if (p.offlineEnd != 0)
        to = std::min(to, p.offlineEnd);
    p.nextWake = std::min(p.nextWake, to);
    if (from >= to) {
        sched.until = from;
        return;
    }
    const bool loopRange = p.loopLength > 0;
    // Folds a position at or past the loop start back into the loop; positions before it are
    // returned as they are.
    auto wrap = [&](std::int64_t v) -> std::int64_t {
        if (!loopRange || v < static_cast<std::int64_t>(p.loopStart))
            return v;
        const std::int64_t L = static_cast<std::int64_t>(p.loopLength);
        return static_cast<std::int64_t>(p.loopStart) + ((v - static_cast<std::int64_t>(p.loopStart)) % L + L) % L;
    };
    // O is the pattern position that belongs to the clock from. If from lies behind now inside a
    // loop, the way back may cross the loop start: with a loop of 0..1000, position 100 and 300
    // frames back, O is 800.
    std::int64_t O = 0;
    const std::int64_t pos = static_cast<std::int64_t>(p.pos);
    if (from < p.now) {
        const std::int64_t back = static_cast<std::int64_t>(p.now - from);
        if (loopRange && !p.beforeLoop) {
            const std::int64_t L = static_cast<std::int64_t>(p.loopLength);
            const std::int64_t ls = static_cast<std::int64_t>(p.loopStart);
            O = ls + ((((pos - ls) + L - back) % L) + L) % L;
        } else {
            O = std::max<std::int64_t>(0, pos - back);
        }
    } else {
        O = wrap(pos + static_cast<std::int64_t>(from - p.now));
    }
    struct Segment {
        std::int64_t s0, s1;
        std::uint64_t c0;
    } segs[2];
    int segCount = 1;
    const std::int64_t span = static_cast<std::int64_t>(to - from);
    segs[0] = { O, O + span, from };
    // Splits a range that crosses the loop end. With a loop of 0..1000, O 900 and 300 frames from
    // clock 7000, the parts are 900..1000 at 7000 and 0..200 at 7100.
    if (loopRange && O + span > static_cast<std::int64_t>(p.loopEnd) && O < static_cast<std::int64_t>(p.loopEnd)) {
        const std::int64_t cut = static_cast<std::int64_t>(p.loopEnd) - O;
        segs[0].s1 = static_cast<std::int64_t>(p.loopEnd);
        segs[1] = { static_cast<std::int64_t>(p.loopStart), static_cast<std::int64_t>(p.loopStart) + (span - cut),
                    from + static_cast<std::uint64_t>(cut) };
        segCount = 2;
    }
    const bool indexed = snap->stepIndex.size() == static_cast<std::size_t>(snap->stepCount) + 1;
    for (int g = 0; g < segCount; ++g) {
        const Segment& sg = segs[g];
        // Begins one step early, because an offset or a ratchet can move a hit of the previous
        // step into this range.
        const std::int64_t i0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(sg.s0 / F)) - 1);
        const std::int64_t i1 = static_cast<std::int64_t>(std::floor(sg.s1 / F));
        for (std::int64_t i = i0; i <= i1; ++i) {
            // Step numbers run on past the pattern's end and are folded back: with 16 steps, step
            // 18 plays the hits of step 2.
            const std::int32_t d = static_cast<std::int32_t>(((i % snap->stepCount) + snap->stepCount) % snap->stepCount);
            std::size_t h0 = 0, h1 = snap->hits.size();
            if (indexed) {
                h0 = static_cast<std::size_t>(snap->stepIndex[d]);
                h1 = static_cast<std::size_t>(snap->stepIndex[d + 1]);
            }
            for (std::size_t h = h0; h < h1; ++h) {
                const SeqStepHit& hit = snap->hits[h];
                if (hit.step != d)
                    continue;
                const int n = std::clamp(hit.ratchets, 1, 4);
                for (int k = 0; k < n; ++k) {
                    // Ratchets divide the step evenly. With steps of 1000 frames, two ratchets and
                    // no offset, step 4 sounds at 4000 and 4500.
                    const double t = (hit.offset + static_cast<double>(i) + static_cast<double>(k) / n) * F;
                    if (t < 0)
                        continue;
                    const std::int64_t tf = std::llround(t);
                    // The test uses the rounded frame and leaves out the end, so a hit on the
                    // border between two ranges is queued once. The probability is drawn after it,
                    // once per ratchet, so hits outside the range use up no random numbers.
                    if (tf < sg.s0 || tf >= sg.s1)
                        continue;
                    if (!probabilityPasses(hit.probability))
                        continue;
                    s.hits.push_back({ sg.c0 + static_cast<std::uint64_t>(tf - sg.s0), hit.slot,
                                       std::clamp(hit.velocity, 1, 127), hit.channel, hit.gain, hit.rate,
                                       lengthFrames(hit.length, p.rate), hit.chokeGroup });
                }
            }
        }
    }
    sendHits(sched);
    sched.until = to;
}

// The song counterpart of patternStepHits: hits have absolute start times and there is no loop, so
// a binary search picks the ones near the window.
void songStepHits(Pass& p, std::uint64_t schedulePos)
{
    SeqState& s = st();
    auto snap = currentSeqSongStepSnapshot();
    if (!snap || snap->hits.empty() || snap->defaultSpan <= 1e-6)
        return;
    StepSchedule& sched = s.songSteps;
    takeStepSnapshot(sched, snap, p.now);
    const std::uint64_t from = std::max(sched.until, schedulePos);
    std::uint64_t to = p.now + p.blockPrime * p.lookahead;
    if (p.offlineEnd != 0)
        to = std::min(to, p.offlineEnd);
    p.nextWake = std::min(p.nextWake, to);
    if (from >= to) {
        sched.until = from;
        return;
    }
    sched.until = to;
    const double now = static_cast<double>(p.now), pos = static_cast<double>(p.pos);
    // Looks back by one default span, since the ratchets of a hit sound after its own start. The
    // millisecond on both sides covers rounding; the exact test is made on the clock below.
    const double lo = (static_cast<double>(from) - now + pos) / p.rate - snap->defaultSpan - 0.001;
    const double hi = (static_cast<double>(to) - now + pos) / p.rate + 0.001;
    auto it = std::lower_bound(snap->hits.begin(), snap->hits.end(), lo,
                               [](const SeqSongStep& h, double v) { return h.start < v; });
    for (; it != snap->hits.end() && it->start < hi; ++it) {
        if (it->slot < 0)
            continue;
        const int n = std::clamp(it->ratchets, 1, 4);
        const double spread = (it->span > 0 ? it->span : snap->defaultSpan) * p.rate;
        for (int k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / n * spread + it->start * p.rate;
            if (t < 0)
                continue;
            const std::int64_t tf = std::llround(t);
            if (static_cast<double>(tf) < pos - static_cast<double>(p.blockPrime))
                continue;
            const std::int64_t clock = static_cast<std::int64_t>(p.now) + tf - static_cast<std::int64_t>(p.pos);
            if (clock < 0 || static_cast<std::uint64_t>(clock) < from || static_cast<std::uint64_t>(clock) >= to)
                continue;
            if (!probabilityPasses(it->probability))
                continue;
            s.hits.push_back({ static_cast<std::uint64_t>(clock), it->slot, std::clamp(it->velocity, 1, 127),
                               it->channel, it->gain, it->rate, lengthFrames(it->length, p.rate), it->chokeGroup });
        }
    }
    sendHits(sched);
}

// Runs the schedule of the current mode and marks the other as not started, so switching modes
// begins with a fresh window. Elapsed is 0 on the first pass and when the clock has gone back.
void stepHits(Pass& p)
{
    SeqState& s = st();
    const std::uint64_t elapsed = s.havePassClock && p.now >= s.lastPassClock ? p.now - s.lastPassClock : 0;
    const std::uint64_t scheduledStart = transportState().scheduledStartClock.load();
    const bool changed = scheduledStart != s.lastScheduledStart;
    s.lastScheduledStart = scheduledStart;
    if (p.patternMode) {
        s.songSteps.started = false;
        patternStepHits(p, schedulePosition(p, s.patternSteps, elapsed, scheduledStart, changed));
    } else {
        s.patternSteps.started = false;
        songStepHits(p, schedulePosition(p, s.songSteps, elapsed, scheduledStart, changed));
    }
    s.lastPassClock = p.now;
    s.havePassClock = true;
}

// ---- the thread -----------------------------------------------------------

bool readStamp(std::uint64_t& clock, std::uint64_t& song, std::uint64_t& pattern)
{
    TransportState& t = transportState();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::uint32_t a = t.stampSequence.load(std::memory_order_acquire);
        if (a & 1u)
            continue;
        clock = t.stampClock.load(std::memory_order_acquire);
        song = t.stampSongFrame.load(std::memory_order_acquire);
        pattern = t.stampPatternFrame.load(std::memory_order_acquire);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (t.stampSequence.load(std::memory_order_relaxed) == a)
            return true;
    }
    return false;
}

// The counter spares a scan of all 1152 slots when nothing was posted. Swapping in 0 takes an id
// out of its slot so that it is handled once; the pass keeps at most 64.
void collectWakes()
{
    SeqState& s = st();
    SequencerProgress& prog = sequencerProgress();
    const std::uint64_t w = prog.channelWakes.load();
    if (w == s.lastWake)
        return;
    s.lastWake = w;
    for (int i = 0; i < kWakeSlots; ++i) {
        const std::int32_t id = g_wakeIds[i].exchange(0);
        if (id > 0 && s.wakes.size() < 64)
            s.wakes.emplace_back(id, g_wakeFrames[i].load());
    }
    if (!s.wakes.empty())
        resendFractionalTuningBends();
}

void sleepFor(std::chrono::microseconds d) { std::this_thread::sleep_for(d); }

// One round of the thread. The order matters: releases and wakes come first, then the position is
// read and checked, then notes already under way are put right, and only then is new time
// scheduled. The progress values are stored last, so a waiter that sees them knows the work is
// done.
void onePass()
{
    SeqState& s = st();
    SequencerProgress& prog = sequencerProgress();
    TransportState& t = transportState();

    const std::uint64_t publications = prog.publications.load(); // before any snapshot is read
    const std::uint64_t flush = prog.flushRequests.load();
    if (flush != s.lastFlush) {
        s.lastFlush = flush;
        seqReleaseAll("flush-request");
        s.restartStepsAtNow = true;
        resendFractionalTuningBends();
    }
    collectWakes();
    const std::uint64_t overflow = midiRingOverflowCount().load();
    if (overflow != s.lastOverflow) {
        ipdbgLog("in-process MIDI ring OVERFLOW, total dropped=" + std::to_string(overflow)
                 + " (audio thread went >1024 events without draining)");
        s.lastOverflow = overflow;
    }
    const bool offline = t.offlineRendering.load();
    // A pending stop counts as stopped. Notes are released once, on the change from playing, and
    // the requests are still marked as seen so that nobody waits for an idle thread. All ones as
    // the wake frame means nothing to do.
    if ((!t.playing.load() && !t.startScheduled.load()) || t.stopPending.load()) {
        if (s.wasPlaying) {
            seqReleaseAll("transport-stop");
            publishSounding();
        }
        s.wasPlaying = false;
        s.wakes.clear();
        g_controllerAutomation.store(false);
        prog.flushSeen.store(s.lastFlush);
        prog.channelWakesSeen.store(s.lastWake);
        prog.launchGenerationSeen.store(prog.launchGeneration.load());
        prog.nextWakeFrame.store(~std::uint64_t(0));
        prog.publicationsSeen.store(publications);
        sleepFor(std::chrono::microseconds(offline ? 200 : 4000));
        return;
    }
    if (!s.wasPlaying)
        resendFractionalTuningBends();
    s.wasPlaying = true;

    Pass p;
    p.snapshot = currentSeqSnapshot();
    p.patternMode = t.patternMode.load();
    static const std::vector<SeqNote> kNoNotes;
    static const std::vector<SeqExprPoint> kNoPoints;
    p.notes = p.snapshot ? (p.patternMode ? &p.snapshot->patternNotes : &p.snapshot->songNotes) : &kNoNotes;
    p.points = p.snapshot ? (p.patternMode ? &p.snapshot->patternPoints : &p.snapshot->songPoints) : &kNoPoints;

    std::uint64_t clock = 0, song = 0, pattern = 0;
    // Without a consistent stamp there is no position to schedule from, so this pass ends without
    // reporting progress.
    if (!readStamp(clock, song, pattern)) {
        sleepFor(std::chrono::microseconds(1000));
        return;
    }
    p.rate = engineRate();
    p.now = clock;
    p.pos = p.patternMode ? pattern : song;
    // Before a scheduled start the pass works as if the clock already stood at the start, so the
    // first notes are queued with their exact frames.
    p.startScheduled = t.startScheduled.load() && !t.playing.load();
    if (p.startScheduled) {
        p.now = t.scheduledStartClock.load();
        p.pos = t.scheduledStartFrame.load();
    }
    p.posSeconds = static_cast<double>(p.pos) / p.rate;

    // A pattern repeats over its whole length even without a loop range, so loopLength is set
    // either way while looping is true just for a chosen range. With a length of 88200 and a range
    // of 22050..44100, loopLength is 22050. A range that is empty or starts past the pattern is
    // ignored.
    if (p.patternMode && p.snapshot && p.snapshot->patternLength > 1e-9) {
        const std::uint64_t L = std::max<std::uint64_t>(t.patternLengthFrames.load(), 1);
        const std::uint64_t ls = t.patternLoopStartFrame.load(), le = t.patternLoopEndFrame.load();
        const bool loopOn = t.patternLoopEnabled.load() && ls < std::min(le, L);
        p.loopStart = loopOn ? ls : 0;
        p.loopEnd = loopOn ? std::min(le, L) : L;
        p.loopLength = p.loopEnd - p.loopStart;
        p.looping = loopOn;
        p.beforeLoop = p.looping && p.pos < p.loopStart;
    }

    const std::uint32_t block = engineBlock();
    p.blockPrime = std::max<std::uint64_t>(64, block);
    p.lookahead = sequencerLead();
    launchrt::setSequencerLead(p.lookahead);
    // Offline rendering looks about a second ahead: 86 blocks at 44100 with blocks of 512.
    if (offline)
        p.lookahead = std::max<std::uint64_t>(p.lookahead, static_cast<std::uint64_t>(p.rate) / p.blockPrime);
    p.nextWake = p.now + p.lookahead * p.blockPrime;
    p.offlineEnd = offline ? t.bodyEndClock.load() : 0;

    if (s.inSync) {
        const std::int64_t delta = static_cast<std::int64_t>(p.now) - static_cast<std::int64_t>(s.lastClock);
        // Where the position should be if playback simply went on since the last pass, folded into
        // the loop.
        std::int64_t predicted = static_cast<std::int64_t>(s.lastPosition) + delta;
        if (p.loopLength > 0 && predicted >= static_cast<std::int64_t>(p.loopStart))
            predicted = static_cast<std::int64_t>(p.loopStart)
                + (predicted - static_cast<std::int64_t>(p.loopStart)) % static_cast<std::int64_t>(p.loopLength);
        const std::int64_t diff = std::llabs(static_cast<std::int64_t>(p.pos) - predicted);
        const std::int64_t tol = 4 * static_cast<std::int64_t>(p.blockPrime);
        // A difference over four blocks is a seek. In a loop the distance around the wrap counts
        // too: with blocks of 64, position 990 and predicted 10 in a loop of 1000 differ by 980
        // one way but by 20 the other, so that is no seek.
        if (diff > tol && (p.loopLength == 0 || tol < static_cast<std::int64_t>(p.loopLength) - diff)) {
            g_counters.seek.fetch_add(1);
            const std::string reason = "seek? nowLocal=" + std::to_string(p.pos) + " predicted="
                + std::to_string(predicted) + " diff=" + std::to_string(diff) + " tol=" + std::to_string(tol)
                + " seqLoopFrames=" + std::to_string(p.loopLength) + " engineWrapFrames="
                + std::to_string(t.patternLengthFrames.load()) + " streamDelta=" + std::to_string(delta);
            seqReleaseAll(reason.c_str());
            s.restartStepsAtNow = false;
        }
    }
    s.lastClock = p.now;
    s.lastPosition = p.pos;

    // The clock has overtaken the end of the last window, so events in between were not scheduled.
    // Clearing inSync makes the pass below pick up the notes that should be sounding.
    if (s.inSync && s.scheduledUntil < p.now) {
        const std::uint64_t lost = p.now - s.scheduledUntil;
        ipdbgLog("seq fell behind by " + std::to_string(lost) + " frames (thread stalled) - resyncing");
        g_counters.fellBehind.fetch_add(1);
        g_counters.fellBehindFrames.fetch_add(lost);
        s.inSync = false;
    }
    if (!s.inSync) {
        chase(p);
        s.scheduledUntil = std::max(s.scheduledUntil, p.now);
        s.inSync = true;
        s.wakes.clear();
    }
    wakeRechase(p);
    endHeldNotes(p);

    // New notes may lie in the stretch already scheduled, so the window goes back to the current
    // clock. The held and sent lists keep notes that have already started from doubling.
    const std::uint64_t generation = seqSnapshotGeneration();
    if (generation != s.lastGeneration) {
        s.lastGeneration = generation;
        if (s.inSync && p.now < s.scheduledUntil)
            s.scheduledUntil = p.now;
    }

    const std::uint64_t ahead = p.blockPrime * p.lookahead;
    // Looks at most half a loop ahead, which scheduleWindow relies on when it tries three runs of
    // the loop. An offline render is also not scheduled past the end of its body.
    std::uint64_t horizon = p.now + (p.loopLength > 0 && p.loopLength / 2 < ahead ? p.loopLength / 2 : ahead);
    if (p.offlineEnd != 0)
        horizon = std::min(horizon, p.offlineEnd);
    p.nextWake = std::min(p.nextWake, horizon);
    s.scheduledUntil = std::max(s.scheduledUntil, p.now);
    if (horizon > s.scheduledUntil) {
        scheduleWindow(p, horizon);
        s.scheduledUntil = horizon;
    }

    // Comes after the window, because starting a note is what registers its expression points.
    sendExpressions(p, p.nextWake);
    controllerRows(p);
    stepHits(p);

    publishSounding();
    prog.nextWakeFrame.store(p.nextWake);
    prog.flushSeen.store(s.lastFlush);
    prog.channelWakesSeen.store(s.lastWake);
    prog.launchGenerationSeen.store(prog.launchGeneration.load());
    // Stores the count read at the top and not the present one, so a snapshot published during the
    // pass is not reported as read.
    prog.publicationsSeen.store(publications);
    prog.passCount.fetch_add(1);

    if (t.offlineRendering.load()) {
        prog.processedFrame.store(p.now);
        // Controller values are applied at once and carry no frame, so the passes have to keep
        // step with the render. The thread waits here until the stamp or a request changes, for at
        // most a millisecond at a time, instead of sleeping for a fixed time.
        if (g_controllerAutomation.load()) {
            prog.offlineHandshake.store(true);
            std::unique_lock<std::mutex> lock(prog.mutex);
            prog.wake.notify_all();
            prog.wake.wait_for(lock, std::chrono::milliseconds(1), [&] {
                return t.stampClock.load() != p.now || prog.flushRequests.load() != s.lastFlush
                    || prog.channelWakes.load() != s.lastWake || !t.offlineRendering.load() || !g_running.load();
            });
        } else {
            prog.offlineHandshake.store(false);
            sleepFor(std::chrono::microseconds(200));
        }
    } else {
        prog.offlineHandshake.store(false);
        sleepFor(std::chrono::microseconds(1000));
    }
}

void threadBody()
{
    promoteAudioThread(1);
    SeqState& s = st();
    s.held.reserve(256);
    s.stacked.reserve(256);
    s.chase.reserve(256);
    s.sent.reserve(256);
    s.events.reserve(256);
    s.expressions.reserve(64);
    s.wakes.reserve(64);
    s.hits.reserve(128);
    s.activeControllers.reserve(128);
    s.newSet.reserve(128);
    // The same seed for every start makes the step probabilities come out in the same order.
    s.random = 2654435769u;
    s.lastFlush = sequencerProgress().flushRequests.load();
    while (g_running.load())
        onePass();
    // The release runs on this thread because it works on the private SeqState.
    seqReleaseAll("sequencer-thread-exit");
    publishSounding();
    sequencerProgress().nextWakeFrame.store(~std::uint64_t(0));
    sequencerProgress().offlineHandshake.store(false);
}

} // namespace

// Counts the blocks to schedule ahead: the output latency, held to 0..0.25 s, plus 8 ms, rounded
// up to whole blocks, plus the pipeline depth. At 48000 with blocks of 256, a latency of 0.02 s
// and depth 1 that is 960 + 384 = 1344 frames, so 6 blocks and 7 in all. The result is never below
// 4.
std::uint64_t computeSequencerLead(double rate, std::uint32_t blockFrames, double outputLatencySeconds,
                                   int pipelineDepth)
{
    if (!(rate > 0))
        rate = 44100.0;
    std::uint64_t n = 2;
    if (blockFrames != 0) {
        const std::uint64_t x = static_cast<std::uint64_t>(std::min(std::max(outputLatencySeconds, 0.0), 0.25) * rate + 0.5)
            + static_cast<std::uint64_t>(rate) * 8 / 1000;
        n = std::max<std::uint64_t>(2, (x + blockFrames - 1) / blockFrames);
    }
    return std::max<std::uint64_t>(4, n + static_cast<std::uint64_t>(std::max(0, pipelineDepth)));
}

std::uint64_t sequencerLead()
{
    return computeSequencerLead(engineRate(), static_cast<std::uint32_t>(std::max(0, blockFrames())),
                                audiodev::outputLatencyMs() / 1000.0, hostPipelineDepth());
}

// The exchange lets one caller through, so calling this with every publication costs little. A
// thread that has ended must be joined first, since assigning over a joinable std::thread ends the
// program. If no thread can be created, the flag is taken back so a later call may try again, and
// the error is thrown.
void ensureSequencerThread()
{
    bool expected = false;
    if (!g_running.compare_exchange_strong(expected, true))
        return;
    std::lock_guard<std::mutex> lock(g_threadLock);
    if (g_thread.joinable())
        g_thread.join();
    sequencerProgress().started.store(true);
    try {
        g_thread = std::thread(threadBody);
    } catch (...) {
        g_running.store(false);
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

// Waits for the thread to finish before dropping the snapshots and clearing the sounding count,
// which its last steps still write.
void stopSequencerThread()
{
    g_running.store(false);
    {
        std::lock_guard<std::mutex> lock(g_threadLock);
        if (g_thread.joinable())
            g_thread.join();
    }
    g_soundingCount.store(0);
    // A stopped thread produces nothing more: renders must not wait for it.
    sequencerProgress().started.store(false);
    dropSeqSnapshots();
}

bool sequencerThreadRunning() { return g_running.load(); }

void setLiveChannel(int channel) { g_liveChannel.store(channel >= 0 && channel <= 127 ? channel : -1); }

bool sendNoteNow(std::int64_t key, int velocity, bool on, double sampleOffset)
{
    return routeKey(key, velocity, on, 0, sampleOffset, false);
}

bool sendNoteAt(std::int64_t key, int velocity, bool on, std::uint64_t clockFrame, double sampleOffset)
{
    return routeKey(key, velocity, on, clockFrame, sampleOffset, true);
}

// Sends the note and, for a note-off, one more note-off for every stacked extra the key received.
// A note started with two extras is released by three note-offs, which suits receivers that count
// them.
bool sendNoteNowReleasing(std::int64_t key, int velocity, bool on, double sampleOffset)
{
    const bool ok = sendNoteNow(key, velocity, on, sampleOffset);
    if (!on)
        for (int n = takeStackedCount(key); n > 0; --n)
            sendNoteNow(key, 0, false, 0.0);
    return ok;
}

bool sendNoteAtReleasing(std::int64_t key, int velocity, bool on, std::uint64_t clockFrame, double sampleOffset)
{
    const bool ok = sendNoteAt(key, velocity, on, clockFrame, sampleOffset);
    if (!on)
        for (int n = takeStackedCount(key); n > 0; --n)
            sendNoteAt(key, 0, false, clockFrame, 0.0);
    return ok;
}

// Counts just the extras that were accepted, so that the release sends a matching number of
// note-offs. It changes SeqState and so belongs on the sequencer thread.
void sendStackedNoteOns(std::int64_t key, const std::int32_t stacked[3], std::uint64_t clockFrame,
                        double sampleOffset)
{
    for (int i = 0; i < 3; ++i) {
        if (stacked[i] <= 0)
            continue;
        const bool ok = clockFrame != 0 ? sendNoteAt(key, stacked[i], true, clockFrame, sampleOffset)
                                        : sendNoteNow(key, stacked[i], true, sampleOffset);
        if (ok)
            st().stacked[key] += 1;
    }
}

// Reads and removes the count, so a second release of the same key sends no further extras.
int takeStackedCount(std::int64_t key)
{
    auto& m = st().stacked;
    auto it = m.find(key);
    if (it == m.end())
        return 0;
    const int n = it->second;
    m.erase(it);
    return n;
}

// Silences everything and puts the state back to "nothing known", so the next playing pass chases
// notes, rebuilds controllers and restarts the step windows. Clearing the sent list matters as
// well: otherwise notes started before the release could not be started again.
void seqReleaseAll(const char* reason)
{
    SeqState& s = st();
    ipdbgLog(std::string("seq releaseAll [") + reason + "] holding=" + std::to_string(s.held.size()));
    allBackEndsNotesOff();
    raiseLiveEventGeneration();
    cancelTimedPadNotes();
    for (const auto& [key, h] : s.held) {
        (void)h;
        sendNoteOffNow(key);
    }
    s.held.clear();
    s.expressions.clear();
    s.sent.clear();
    // Bends go back to the centre right away. Other controllers stay on the list, and the next
    // rebuild in controllerRows returns those it no longer needs.
    for (auto it = s.activeControllers.begin(); it != s.activeControllers.end();) {
        if (*it % 256 == 128) {
            const auto target = static_cast<std::int32_t>(*it / 256);
            if (target == 0) {
                setGlobalBendSemitones(0.0);
            } else if (ControllerState* c = controllerStateFor(target)) {
                c->pitchBend.store(8192);
                sendTuningBend(target);
            }
            it = s.activeControllers.erase(it);
        } else {
            ++it;
        }
    }
    s.inSync = false;
    s.primed = false;
    s.patternSteps.started = false;
    s.songSteps.started = false;
}

// Target 0 takes bend alone, spread over 48 semitones: 8192 gives 0 and 16383 gives 48. For other
// targets pan, volume and level are kept in the mixer's controller state, bend is stored there and
// then sent, and the rest goes out as control changes.
void applySeqController(std::int32_t target, std::int32_t controller, std::int32_t value)
{
    if (target == 0) {
        if (controller == -1)
            setGlobalBendSemitones((std::clamp(value, 0, 16383) - 8192) / 8191.0 * 48.0);
        return;
    }
    if (target < 0)
        return;
    const int v = std::clamp(value, 0, 127);
    if (controller == -1) {
        if (ControllerState* c = controllerStateFor(target))
            c->pitchBend.store(std::clamp(value, 0, 16383));
        sendTuningBend(target);
        return;
    }
    if (controller == 10 || controller == 7 || controller == -2) {
        ControllerState* c = controllerStateFor(target);
        if (!c)
            return;
        if (controller == 10) {
            // 64 is the centre and 127 gives 1. Value 0 would come out slightly under -1, so the
            // result is clamped.
            c->pan.store(std::clamp((v - 64) / 63.0f, -1.0f, 1.0f));
            recomputeGains(*c);
        } else if (controller == 7) {
            // Squares the value, so 64 gives about 0.25 and 127 gives 1.
            const float x = v / 127.0f;
            c->volume.store(std::clamp(x * x, 0.0f, 4.0f));
            recomputeGains(*c);
        } else {
            c->level.store(std::clamp(v / 127.0f, 0.0f, 1.0f));
        }
        return;
    }
    sendControlChange(target, controller, value);
}

// An xorshift generator: the caller keeps the state, which must not be 0, since 0 would stay 0.
// The low 24 bits give a number from 0 up to but not including 1.
double stepRandomDraw(std::uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<double>(x % (1u << 24)) / static_cast<double>(1u << 24);
}

SeqCounters& seqCounters() { return g_counters; }
std::uint64_t seqSeekCount() { return g_counters.seek.load(); }
std::uint64_t seqFellBehindCount() { return g_counters.fellBehind.load(); }
std::uint64_t seqFellBehindFrames() { return g_counters.fellBehindFrames.load(); }
std::uint64_t seqRetriggerCount() { return g_counters.retrigger.load(); }
std::uint64_t seqDuplicateNoteOnCount() { return g_counters.duplicateNoteOn.load(); }
std::uint64_t seqDuplicateWithOffCount() { return g_counters.duplicateWithOff.load(); }
std::uint64_t seqNoteFailCount() { return g_counters.noteFail.load(); }
bool controllerAutomationActive() { return g_controllerAutomation.load(); }

bool isNoteSounding(std::int32_t id, int pitch)
{
    if (!transportState().playing.load() || id < 0)
        return false;
    const std::int64_t key = noteKey(id, pitch);
    const int n = g_soundingCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (g_soundingKeys[i].load(std::memory_order_relaxed) == key)
            return true;
    return false;
}

// Fills the arrays with up to max notes of one target and returns how many. The velocities array
// may be null; a stored velocity of 0 or less is reported as 100.
int soundingNotes(std::int32_t id, std::uint8_t* pitches, std::uint8_t* velocities, int max)
{
    if (!pitches || max <= 0 || !transportState().playing.load() || id < 0)
        return 0;
    const int n = g_soundingCount.load(std::memory_order_acquire);
    int out = 0;
    for (int i = 0; i < n && out < max; ++i) {
        const std::int64_t key = g_soundingKeys[i].load(std::memory_order_relaxed);
        if (key / 256 != id)
            continue;
        pitches[out] = static_cast<std::uint8_t>((key % 256) & 127);
        if (velocities) {
            const std::int32_t v = g_soundingVelocity[i].load(std::memory_order_relaxed);
            velocities[out] = static_cast<std::uint8_t>(v <= 0 ? 100 : std::min(v, 127));
        }
        ++out;
    }
    return out;
}

// The flush request makes the next pass release everything and chase again, so notes that are
// audible once more start in the middle.
void clearMuteSolo()
{
    resetMuteSolo();
    sequencerProgress().flushRequests.fetch_add(1);
}

// Posts up to nine plugin ids for a channel. The counter is raised after the slots are filled,
// because collectWakes scans them only when it sees the counter change; a later post for the same
// channel overwrites slots not yet collected.
void postChannelWake(int channel, const std::int32_t* ids, int count, std::uint64_t clockFrame)
{
    if (channel < 0 || channel > 127 || !ids)
        return;
    for (int i = 0; i < std::min(count, 9); ++i) {
        g_wakeFrames[channel * 9 + i].store(clockFrame, std::memory_order_relaxed);
        g_wakeIds[channel * 9 + i].store(ids[i], std::memory_order_release);
    }
    sequencerProgress().channelWakes.fetch_add(1);
}

} // namespace engine
