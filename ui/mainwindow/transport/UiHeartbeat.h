#pragma once
// The checks of the window's heartbeat as plain state over an injected clock:
// the two device-stall watchdogs, the load and clipping warnings, the callback
// statistics and their log lines, the slow-plug-in switch and the growth of a
// pattern recorded in pattern mode. The window feeds them the engine's
// counters and shows what they return. [[ gui_thread ]]

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace heartbeat {

struct EnginePeaks {
    int loadPercent = 0;
    int masterMilli = 0;
};
/** The callback load peak and the master peak since the last read; the read resets them. */
EnginePeaks takeEnginePeaks();

/** Milliseconds on a clock that keeps counting through a suspend. */
std::int64_t bootClockMs();

inline constexpr const char* kStalledRebuildText = "Audio device stalled - rebuilding...";
inline constexpr const char* kResumedText = "Status: Audio re-initialized after resume";
inline constexpr const char* kStalledAgainText =
    "Audio device stalled again - not rebuilding automatically. Re-pick the device in Settings > Audio when it is back.";
inline constexpr const char* kFrozenRebuildText = "Audio device stopped responding - rebuilding...";
inline constexpr const char* kFrozenAgainText = "The audio device stopped responding again - not rebuilding "
                                                "automatically. Re-pick it in Settings > Audio.";

enum class WatchAction { None, Rebuild, GiveUp };

/** Both watchdogs; the rebuild count and the gave-up flag are shared and never reset. */
struct Watchdogs {
    // A: the gap between ticks.
    std::int64_t lastCheck = 0; // 0 = never
    std::uint64_t blocksAtCheck = 0;
    std::uint64_t generationSeen = 0;
    std::int64_t lastRebuild = 0; // 0 = never
    int rebuilds = 0;
    bool gaveUp = false;
    // B: counters that stand still across slow passes.
    std::uint64_t blocksB = 0;
    std::uint64_t generationB = 0;
    std::int64_t frozenSince = 0;

    /** Every tick. A gap of more than 4 s with the engine running and too few
        blocks is a stall; a gap while the engine is stopped is none. */
    WatchAction tickA(std::int64_t now, bool engineRunning, std::uint64_t blocks, std::uint64_t generation);
    /** Every slow pass; `processing` = the engine runs and processes audio. */
    WatchAction passB(std::int64_t now, bool processing, std::uint64_t blocks, std::uint64_t generation);

private:
    WatchAction decide(std::int64_t now);
};

/** One record of the engine's callback statistics. */
struct CallbackRecord {
    int loadPercent = 0;
    int frames = 0;
    int bodyUs = 0;
    std::array<int, 6> kindUs{}; // vst3, vst3-isolated, vst2, stock, clap, au
    std::int32_t slowestId = 0;
    int slowestUs = 0;
    bool playing = false;
};

struct HitRecord {
    int hits = 0;
    int worstUs = 0;
    double budgetAtWorst = 0.0;
};

/** The callback statistics kept between warnings. */
struct CallbackStats {
    QHash<std::int32_t, HitRecord> byPlugin;
    std::array<HitRecord, 6> byKind{};
    int records = 0;
    QStringList lines; // at most 400

    /** Counts one record; `sampleRate` 0 takes the budget from body and load. */
    void add(const CallbackRecord& record, double sampleRate, std::int64_t msSinceOpen, const QString& slowestName);
    void clear();
};

/** "+%1ms load=%2% frames=%3 body=%4us playing=%5 worst=%6 (%7us)%8". */
QString statsLine(const CallbackRecord& record, std::int64_t msSinceOpen, const QString& slowestName);

/** What the slow pass knows when it looks at load and peaks. */
struct LoadReading {
    std::int64_t now = 0;
    bool pending = false; // plug-in loads or queued states
    int pluginCount = 0;
    std::uint64_t generation = 0;
    bool justOpened = false; // a headless runner opened a project less than 3 s ago
    bool playing = false;
    int loadPeak = 0;    // percent
    int masterPeak = 0;  // thousandths of full scale
    bool padWindowVisible = false;
    bool outputCellVisible = false;
    bool warningsOn = true;
    int bufferFrames = 0;
};

/** The overload and clipping warnings. */
struct OverloadWatch {
    std::optional<std::int64_t> settleStart;
    int pluginCount = -1;
    std::uint64_t generation = 0;
    int consecutive = 0;
    std::optional<std::int64_t> lastWarning;
    int warnings = 0;
    QStringList history; // at most 50

    /** The warning to show, if any; `explain` gives the overload's explanation. */
    std::optional<QString> check(const LoadReading& reading, CallbackStats& stats,
                                 const std::function<QString()>& explain = {});
};

/** The slow-down the switch asks for: a plug-in name and a delay in ms. */
struct SlowPlugin {
    QString name;
    int delayMs = 2000;
};
/** Reads "name[:ms]": only the last colon splits, and not when it is the first character. */
SlowPlugin parseSlowPlugin(const QString& value);

/** The process-wide paint load in percent: 100..400 once the window ticks, 0
    before. Views read it to size their frame budget. */
int& paintLoad();
/** One tick's load: an eighth of the way from `load` towards the tick's
    repaints x 100 (100..400), in integers truncating toward zero. */
int nextPaintLoad(int load, int repaints);

/** The steps a pattern recorded in pattern mode reaches: one bar more once the
    position is in its last bar, else the length unchanged. */
int grownPatternSteps(int steps, int sequencerSteps, double positionSixteenths, int numerator, int denominator);

} // namespace heartbeat
