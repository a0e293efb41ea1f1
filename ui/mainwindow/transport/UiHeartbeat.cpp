/*
 * Judges counters, times and peaks that the caller passes in, and answers with an action, a
 * warning text or a number. The two stall detectors share one rebuild allowance through decide(),
 * so a rebuild asked for by one also holds back the other. The overload check empties the callback
 * tallies whenever load is not a settled overload, so what they hold belongs to the current run of
 * overloaded readings. The remaining functions are small calculations; apart from the boot clock
 * and one process-wide load value, state lives in the structs.
 */
#include "ui/mainwindow/transport/UiHeartbeat.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace heartbeat {

std::int64_t bootClockMs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- Watchdogs

WatchAction Watchdogs::decide(std::int64_t now)
{
    // Both watchdogs stay quiet for 60 s after a rebuild: one made at 100000 blocks decisions up
    // to and including 160000.
    if (lastRebuild != 0 && now - lastRebuild <= 60000)
        return WatchAction::None;
    if (gaveUp)
        return WatchAction::None;
    // Two rebuilds are allowed for the object's life. The third decision returns GiveUp once, and
    // later ones end at the gaveUp check above.
    if (rebuilds < 2) {
        ++rebuilds;
        lastRebuild = now;
        return WatchAction::Rebuild;
    }
    gaveUp = true;
    return WatchAction::GiveUp;
}

WatchAction Watchdogs::tickA(std::int64_t now, bool engineRunning, std::uint64_t blocks, std::uint64_t generation)
{
    WatchAction action = WatchAction::None;
    // The first tick has no earlier one to measure from, so it only records the baselines.
    if (lastCheck != 0 && now - lastCheck > 4000) {
        // Whole seconds, rounded down: a gap of 5500 ms counts as 5, so fewer than 100 new blocks
        // is a stall.
        const std::int64_t seconds = (now - lastCheck) / 1000;
        // A stopped engine processes nothing by design: that gap is no stall.
        const bool stalled = engineRunning && blocks - blocksAtCheck < std::uint64_t(20 * seconds);
        // The block counts are only held against each other within one generation; a change since
        // the last tick excuses the gap.
        if (stalled && generation == generationSeen)
            action = decide(now);
    }
    // Stored even when nothing was decided, so each gap is judged once.
    lastCheck = now;
    blocksAtCheck = blocks;
    generationSeen = generation;
    return action;
}

WatchAction Watchdogs::passB(std::int64_t now, bool processing, std::uint64_t blocks, std::uint64_t generation)
{
    if (!processing) {
        frozenSince = 0;
        return WatchAction::None;
    }
    if (blocks != blocksB || generation != generationB) {
        blocksB = blocks;
        generationB = generation;
        frozenSince = 0;
        return WatchAction::None;
    }
    // The first pass with unchanged counters only starts the timing. Frozen since 10000, the
    // device is still tolerated at 11500 and acted on from 11501.
    if (frozenSince == 0) {
        frozenSince = now;
        return WatchAction::None;
    }
    if (now - frozenSince <= 1500)
        return WatchAction::None;
    const WatchAction action = decide(now);
    // Cleared even if decide() refused, so the next attempt needs a fresh stretch of standstill.
    frozenSince = 0;
    blocksB = blocks;
    generationB = generation;
    return action;
}

// ---- Statistics

namespace {

const char* const kKindNames[6] = {"vst3", "vst3-isolated", "vst2", "stock", "clap", "au"};

void countHit(HitRecord& r, int us, double budget)
{
    ++r.hits;
    // A tie keeps the earlier record, and the budget stored is the one that belonged to the worst
    // time.
    if (us > r.worstUs) {
        r.worstUs = us;
        r.budgetAtWorst = budget;
    }
}

} // namespace

QString statsLine(const CallbackRecord& r, std::int64_t msSinceOpen, const QString& slowestName)
{
    QString worst = QStringLiteral("none");
    if (r.slowestId > 0)
        worst = slowestName.isEmpty() ? QStringLiteral("plugin %1").arg(r.slowestId) : slowestName;
    QString kinds;
    for (int k = 0; k < 6; ++k)
        if (r.kindUs[std::size_t(k)] > 0)
            kinds += QStringLiteral(" %1=%2us").arg(QLatin1String(kKindNames[k])).arg(r.kindUs[std::size_t(k)]);
    // Each arg() fills the lowest-numbered marker left, so the calls must keep the order of the
    // numbers.
    return QStringLiteral("+%1ms load=%2% frames=%3 body=%4us playing=%5 worst=%6 (%7us)%8")
        .arg(msSinceOpen)
        .arg(r.loadPercent)
        .arg(r.frames)
        .arg(r.bodyUs)
        .arg(r.playing ? 1 : 0)
        .arg(worst)
        .arg(r.slowestUs)
        .arg(kinds);
}

void CallbackStats::add(const CallbackRecord& r, double sampleRate, std::int64_t msSinceOpen, const QString& name)
{
    double budget = 0.0;
    // Microseconds available per callback: 512 frames at 48000 Hz give about 10667. Without a
    // rate, a body of 5000 us at 50% load gives 10000.
    if (sampleRate > 0)
        budget = double(r.frames) * 1000000.0 / sampleRate;
    else if (r.loadPercent > 0)
        budget = double(r.bodyUs) * 100.0 / r.loadPercent;
    ++records;
    if (budget > 0) {
        // Using half the budget counts as a hit. One record can count for its slowest plug-in and
        // for several kinds.
        if (r.slowestId > 0 && r.slowestUs >= budget / 2)
            countHit(byPlugin[r.slowestId], r.slowestUs, budget);
        for (std::size_t k = 0; k < 6; ++k)
            if (r.kindUs[k] >= budget / 2)
                countHit(byKind[k], r.kindUs[k], budget);
    }
    lines.append(statsLine(r, msSinceOpen, name));
    while (lines.size() > 400)
        lines.removeFirst();
}

// The log lines stay; only the tallies start over.
void CallbackStats::clear()
{
    byPlugin.clear();
    byKind = {};
    records = 0;
}

// ---- Load and clipping

std::optional<QString> OverloadWatch::check(const LoadReading& in, CallbackStats& stats,
                                            const std::function<QString()>& explain)
{
    // Loading, a changed plug-in count or a new generation restarts the settling time, so load
    // peaks in the following 3 s raise no overload warning.
    if (in.pending || in.pluginCount != pluginCount || in.generation != generation || in.justOpened
        || !settleStart)
        settleStart = in.now;
    pluginCount = in.pluginCount;
    generation = in.generation;

    bool overload = false;
    if (in.loadPeak > 100 && in.now - *settleStart >= 3000) {
        ++consecutive;
        // While playing one reading is enough; while stopped it takes two in a row.
        overload = consecutive >= (in.playing ? 1 : 2);
    } else {
        consecutive = 0;
        stats.clear();
    }
    const bool clipping = in.masterPeak > 1500 && in.playing && !in.padWindowVisible && !in.outputCellVisible;
    if (!in.warningsOn || !(overload || clipping))
        return std::nullopt;
    // Overload and clipping share this pause, so either one silences both for 4 s.
    if (lastWarning && in.now - *lastWarning <= 4000)
        return std::nullopt;
    lastWarning = in.now;
    if (overload) {
        ++warnings;
        // Asked before the tallies are cleared below, so the explanation can still draw on them.
        const QString why = explain ? explain() : QString();
        const int frames = std::max(0, in.bufferFrames);
        const QString text =
            why.isEmpty()
                ? QStringLiteral("Audio overload: %1% of the %2-sample buffer - raise the buffer size in Settings > "
                                 "Audio if you hear crackling")
                      .arg(in.loadPeak)
                      .arg(frames)
                : QStringLiteral("Audio overload: %1% of the %2-sample buffer. %3").arg(in.loadPeak).arg(frames).arg(why);
        history.append(text);
        while (history.size() > 50)
            history.removeFirst();
        stats.clear();
        return text;
    }
    // Reached only without an overload, which takes precedence. A peak of 1730 reads as 173%.
    return QStringLiteral("Master output clipping at %1% - lower the master fader or the loudest track; this is heard "
                          "as crackle")
        .arg(in.masterPeak / 10);
}

// ---- Switches and growth

SlowPlugin parseSlowPlugin(const QString& value)
{
    SlowPlugin out;
    const qsizetype colon = value.lastIndexOf(u':');
    // "Reverb:500" gives Reverb and 500 ms, "Reverb" keeps the default delay, and ":500" is taken
    // whole as a name.
    if (colon <= 0) {
        out.name = value;
        return out;
    }
    out.name = value.left(colon);
    bool ok = false;
    const int ms = value.mid(colon + 1).trimmed().toInt(&ok);
    out.delayMs = ok ? ms : 0;
    return out;
}

int& paintLoad()
{
    static int load = 0;
    return load;
}

int nextPaintLoad(int load, int repaints)
{
    // Testing for more than 4 repaints first keeps a huge count from overflowing the
    // multiplication.
    const int p = std::min(400, std::max(100, repaints > 4 ? 400 : repaints * 100));
    // From 100 with 4 repaints the result is 137. Steps under 8 truncate to zero, so a climb
    // towards 400 rests at 393.
    return load + (p - load) / 8;
}

int grownPatternSteps(int steps, int sequencerSteps, double positionSixteenths, int numerator, int denominator)
{
    const int d = denominator > 0 ? denominator : 4;
    // Bar length in sixteenths: 3/4 gives 12, 4/4 gives 16.
    const int bar = std::max(1, int(std::lround(double(numerator) * 16.0 / d)));
    const int length = std::max({1, steps, sequencerSteps});
    // With 32 steps in 4/4, position 16 already returns 48. Below that the caller's own steps come
    // back, even if the sequencer's count is larger.
    return positionSixteenths >= length - bar ? length + bar : steps;
}

} // namespace heartbeat
