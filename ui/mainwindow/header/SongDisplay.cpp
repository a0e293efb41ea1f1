/*
 * Works out, tick by tick, where a song ends, whether it repeats, where the playhead is drawn and
 * which sampler voices sound. The end and repeat rules keep no state. The smoother and the sampler
 * notes carry state from one call to the next, so their calls must follow the ticks in order.
 * Notes are compared with the set of the previous call, and the differences go out through the
 * stop and start callbacks.
 */
#include "ui/mainwindow/header/SongDisplay.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace songdisplay {

double songEndSeconds(double contentEnd, bool recording)
{
    const double end = std::max(contentEnd, 0.0);
    return recording ? std::max(end, 86400.0) : end;
}

bool repeatsSong(double contentEnd, bool playedLastTick, bool playsNow, bool userStopped, bool scrubHold,
                 bool rendering, double lastPosition)
{
    if (contentEnd < 0 || !playedLastTick || playsNow || userStopped || scrubHold || rendering)
        return false;
    // A song ending at 10 s repeats from a last position of 9.95 s on; below 0.05 s of content the
    // limit is held at 0.
    return lastPosition >= std::max(contentEnd - 0.05, 0.0);
}

double PlayheadSmoother::step(double v, double dt)
{
    if (shown < 0 || dt > 0.25 || dt < 0) {
        shown = engine = v;
        return shown;
    }
    if (v != engine) {
        const double d = v - engine;
        if (d > 0 && d < 0.1)
            averageStep = 0.8 * averageStep + 0.2 * d;
        engine = v;
    }
    const double predicted = shown + dt;
    // The target lies half an average engine step past v. With shown and v at 1.00, an average
    // step of 0.02 and dt 0.016, err is -0.006 and 6.4 % of it is applied, so the playhead bends
    // towards the engine instead of jumping.
    const double err = averageStep * 0.5 + v - predicted;
    shown = std::fabs(err) > 0.08 ? v : predicted + std::min(1.0, 4.0 * dt) * err;
    return shown;
}

namespace {

std::int64_t voiceOf(const SamplerNote& n) { return std::int64_t(n.pluginId) * 256 + n.pitch; }

} // namespace

void SongSamplerNotes::stopAll()
{
    for (const SamplerNote& n : std::as_const(sounding))
        if (stopVoice)
            stopVoice(n.pluginId, n.pitch);
    sounding.clear();
}

void SongSamplerNotes::update(double previous, double position, bool playing,
                              const QHash<quint64, SamplerNote>& wanted)
{
    // The set is left empty here, so the next playing tick starts each wanted voice afresh.
    if (!playing) {
        stopAll();
        return;
    }
    if (position < previous - 1e-6)
        stopAll();
    QSet<std::int64_t> oldVoices, newVoices;
    for (const SamplerNote& n : std::as_const(sounding))
        oldVoices.insert(voiceOf(n));
    for (const SamplerNote& n : wanted)
        newVoices.insert(voiceOf(n));
    for (const SamplerNote& n : std::as_const(sounding))
        if (!newVoices.contains(voiceOf(n)) && stopVoice) {
            stopVoice(n.pluginId, n.pitch);
            oldVoices.remove(voiceOf(n)); // stopped once
        }
    const double jump = position - previous;
    QSet<std::int64_t> handled;
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        const std::int64_t voice = voiceOf(*it);
        if (handled.contains(voice))
            continue;
        bool restart = !oldVoices.contains(voice);
        if (!restart) {
            // A wanted key that is not yet sounding, on a voice that is, counts as a new strike:
            // the voice is stopped and started again.
            for (auto w = wanted.begin(); w != wanted.end() && !restart; ++w)
                restart = voiceOf(*w) == voice && !sounding.contains(w.key());
            if (!restart && it->pluginId == 0 && (jump < 0 || jump > 0.25))
                restart = true;
            if (restart && stopVoice)
                stopVoice(it->pluginId, it->pitch);
        }
        if (restart && startVoice)
            startVoice(it.key(), *it);
        handled.insert(voice);
    }
    sounding = wanted;
}

} // namespace songdisplay
