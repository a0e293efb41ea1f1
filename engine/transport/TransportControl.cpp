/*
 * Turns GUI requests into stores on the shared atomic transport record, followed in most cases by
 * a command for the audio side; the queries at the end read the same record. Published positions
 * are written before the command goes out, so a query shows the target at once. Tempo and metre
 * setters also rebuild the published map while holding the control mutex. post() takes that mutex
 * itself, so code already holding it has to call postTransportCommand() directly.
 */
#include "engine/transport/TransportControl.h"

#include "engine/core/ControlMutex.h"
#include "engine/devices/DeviceState.h"
#include "engine/metronome/Metronome.h"
#include "engine/offline/OfflineRender.h"
#include "engine/transport/CommandRing.h"
#include "engine/transport/TempoMeterMap.h"
#include "engine/transport/TransportState.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Truncates to whole frames: 1.5 s at 44100 gives 66150. The negated comparisons are also true for
// NaN, so NaN, zero and negative input give 0.
std::uint64_t secondsToFrames(double seconds, double rate)
{
    if (!(seconds > 0.0) || !(rate > 0.0))
        return 0;
    return static_cast<std::uint64_t>(seconds * rate);
}

// Locks controlMutex(), a plain std::mutex, so a caller must not hold it already.
void post(TransportCommandKind kind, std::int64_t frames = 0, bool flag = false)
{
    TransportCommand c;
    c.kind = static_cast<std::uint8_t>(kind);
    c.frames = frames;
    c.flag = flag;
    std::lock_guard<std::mutex> lock(controlMutex());
    postTransportCommand(c);
}

double clampTempo(double bpm)
{
    // std::clamp would let a NaN through, so non-finite values are replaced first. Infinity
    // therefore becomes 120, not 999.
    if (!std::isfinite(bpm))
        return 120.0;
    return std::clamp(bpm, 20.0, 999.0);
}

} // namespace

void startTransport()
{
    auto& t = transportState();
    t.stopPending.store(false);
    // Makes isTransportActive() true right away, before playing or startScheduled is set.
    t.startPending.store(true);
    post(TransportCommandKind::Play);
}

void stopTransport()
{
    transportState().stopPending.store(true);
    post(TransportCommandKind::Stop);
}

void seekSeconds(double seconds)
{
    auto& t = transportState();
    const int rate = sampleRate();
    const std::uint64_t frames = secondsToFrames(std::max(seconds, 0.0), rate);
    t.publishedSongFrame.store(frames);
    // Keeps the division defined when no rate is known; frames is then 0 and the position is that
    // of time 0.
    const double r = rate > 0 ? rate : 44100.0;
    t.publishedPositionBeats.store(publishedTempoMap()->tempo.beatsAt(static_cast<double>(frames) / r));
    post(TransportCommandKind::SeekSong, static_cast<std::int64_t>(frames));
}

void seekPatternSeconds(double seconds)
{
    auto& t = transportState();
    const std::uint64_t frames = secondsToFrames(std::max(seconds, 0.0), sampleRate());
    const std::uint64_t length = t.patternLengthFrames.load();
    // The displayed position wraps into the pattern: with a length of 88200, a seek to frame
    // 110250 shows 22050. The zero test guards the modulo. The command below carries the unwrapped
    // frame.
    t.publishedPatternFrame.store(length == 0 ? 0 : frames % length);
    post(TransportCommandKind::SeekPattern, static_cast<std::int64_t>(frames));
}

void switchPatternMode(bool on)
{
    transportState().publishedPatternFrame.store(0);
    post(TransportCommandKind::SwitchPatternMode, 0, on);
}

void setMetronomeEnabled(bool on)
{
    // Preparation comes before the flag, so a reader that sees the metronome enabled finds
    // prepareMetronome() already done.
    if (on)
        prepareMetronome(false);
    transportState().metronomeEnabled.store(on);
    post(TransportCommandKind::ResetMetronome);
}

void setTempo(double bpm)
{
    auto& t = transportState();
    const double tempo = clampTempo(bpm);
    t.currentTempo.store(tempo);
    t.baseTempo.store(tempo);
    // Reads baseTempo, so it has to follow the store above.
    updatePatternLengthFrames();
    // Held to the end of the function, so the new map and the step reset go out under one lock.
    // Calling post() here would lock the same mutex twice.
    std::lock_guard<std::mutex> lock(controlMutex());
    publishTempoMap();
    TransportCommand c;
    c.kind = static_cast<std::uint8_t>(TransportCommandKind::ResetStepPosition);
    postTransportCommand(c);
}

void changePatternLengthBeats(double beats)
{
    transportState().patternLengthBeats.store(std::max(beats, 0.25));
    updatePatternLengthFrames();
}

void updatePatternLengthFrames()
{
    auto& t = transportState();
    const double tempo = std::max(std::clamp(t.baseTempo.load(), 20.0, 999.0), 1.0);
    // Seconds per beat times beats times rate: at 120 BPM, 4 beats and 44100 this is 0.5 * 4 *
    // 44100 = 88200. The lower bound of 1 below covers a zero rate.
    const double frames = 60.0 / tempo * std::max(t.patternLengthBeats.load(), 0.25) * sampleRate();
    t.patternLengthFrames.store(static_cast<std::uint64_t>(std::max(frames, 1.0)));
}

double setSongEndSeconds(double seconds)
{
    const double v = std::max(seconds, 0.0);
    transportState().songEndSeconds.store(v);
    return v;
}

double setSongLoopRange(double start, double end, bool enabled)
{
    auto& t = transportState();
    const double s = std::max(start, 0.0);
    const double e = std::max(end, 0.0);
    t.songLoopStartSeconds.store(s);
    t.songLoopEndSeconds.store(e);
    // A range of 0.1 ms or less counts as no loop. The bounds are stored even when the loop ends
    // up disabled, unlike in setLoopRange().
    t.songLoopEnabled.store(enabled && e - s > 0.0001);
    return s;
}

void setLoopRange(double start, double end, bool enabled)
{
    auto& t = transportState();
    const double s = std::max(start, 0.0);
    const double e = std::max(end, 0.0);
    if (enabled && e - s > 0.0001) {
        const int rate = sampleRate();
        const double r = rate > 0 ? rate : 44100.0;
        // Both bounds are written before the enable flag, so turning the loop on exposes the new
        // range. Disabling leaves the old bounds in place.
        t.patternLoopStartFrame.store(secondsToFrames(s, r));
        t.patternLoopEndFrame.store(secondsToFrames(e, r));
        t.patternLoopEnabled.store(true);
    } else {
        t.patternLoopEnabled.store(false);
    }
}

void setTempoChanges(const TempoSegment* points, int count)
{
    // One lock covers storing and publishing, so no other holder of the mutex can act between the
    // new points and their map.
    std::lock_guard<std::mutex> lock(controlMutex());
    storeTempoChanges(points, count);
    publishTempoMap();
}

void setMeterChanges(const MeterChange* points, int count)
{
    std::lock_guard<std::mutex> lock(controlMutex());
    storeMeterChanges(points, count);
    publishTempoMap();
}

bool setTimeSignature(std::int32_t numerator, std::int32_t denominator)
{
    const bool denOk = denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8
        || denominator == 16 || denominator == 32;
    // Checked before the first store, so a rejected signature such as 4/3 leaves the fields and
    // the map as they were.
    if (numerator < 1 || numerator > 32 || !denOk)
        return false;
    auto& t = transportState();
    t.timeSignatureNumerator.store(numerator);
    t.timeSignatureDenominator.store(denominator);
    std::lock_guard<std::mutex> lock(controlMutex());
    publishTempoMap();
    return true;
}

bool isPlaying() { return transportState().playing.load(); }

bool isTransportActive()
{
    const auto& t = transportState();
    return t.playing.load() || t.startScheduled.load() || t.startPending.load();
}

double positionSeconds()
{
    return static_cast<double>(transportState().publishedSongFrame.load()) / sampleRate();
}

double patternPositionSeconds()
{
    return static_cast<double>(transportState().publishedPatternFrame.load()) / sampleRate();
}

double positionBeats() { return transportState().publishedPositionBeats.load(); }

double currentTempo() { return std::clamp(transportState().currentTempo.load(), 20.0, 999.0); }

// Reader side of the sequence lock written by publishTransportStamp(). An odd count means a write
// is under way; a count that moved during the read, say from 6 to 8, means the values may be
// mixed, so they are dropped and read again. On false the outputs are untouched.
bool readTransportStamp(std::uint64_t* engineClock, std::uint64_t* songFrame)
{
    const auto& t = transportState();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::uint32_t before = t.stampSequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        const std::uint64_t clock = t.stampClock.load(std::memory_order_relaxed);
        const std::uint64_t song = t.stampSongFrame.load(std::memory_order_relaxed);
        // Keeps the two data loads ahead of the second sequence load; without it the check could
        // pass for values read later.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (t.stampSequence.load(std::memory_order_relaxed) != before)
            continue;
        if (engineClock)
            *engineClock = clock;
        if (songFrame)
            *songFrame = song;
        return true;
    }
    return false;
}

bool isProcessing()
{
    const auto& t = transportState();
    return t.streamRunning.load() || t.offlineRendering.load();
}

bool isOfflineRendering() { return transportState().offlineRendering.load(); }

bool isOfflineRenderCancelled() { return offlineCancelRequested(); }

} // namespace engine
