#pragma once
// Automation lanes of plug-in parameters as the window plays them into the
// plug-ins during song playback, and the moves it records into an armed
// lane. Plain state; the window gives the song position, the sends and the
// reads. [[ gui_thread ]]

#include "model/AutomationState.h"

#include <QHash>
#include <QList>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

namespace liveauto {

/** In-process VST3 instances (1..99,999) and the reserved range (700,000..799,999). */
bool playedHere(std::int32_t pluginId);
bool isReservedId(std::int32_t pluginId);
/** Out-of-process VST2 instances (100,000..199,999): read every sixth tick. */
bool isOutOfProcessVst2(std::int32_t pluginId);

/** The curve value (0..1 unless a shape leaves it) of a clip's points at song time t;
    curveType 1 is a step lane. */
double clipValueAt(const Automation::Clip& clip, double t, int curveType = 0);

struct Playback {
    /** Sends a parameter value; false when the back end refused it. */
    using Send = std::function<bool(std::int32_t pluginId, std::uint32_t paramId, double value)>;
    QHash<quint64, double> lastSent; // plug-in id << 32 | parameter id
    double lastPosition = std::nan("");

    /** One tick: the lanes' values at the song position; the number of sends made. */
    int pass(const QList<Automation::Lane>& lanes, double position, bool playing, const Send& send);
};

struct Writer {
    struct Hooks {
        std::function<std::optional<double>()> readTarget;
        /** The written points of a lane's clip replace its points on the timeline. */
        std::function<void(std::int32_t laneId, int clipIndex, const QList<Automation::Point>& points)> setPoints;
        /** A pass ends: the points written, with the kept points as the state before. */
        std::function<void(std::int32_t laneId, int clipIndex, const QList<Automation::Point>& kept)> finish;
    };

    std::int32_t armedLane = 0;
    bool writing = false;
    bool latched = false;
    int clipIndex = -1;
    QList<Automation::Point> kept;
    double lastWritten = 0.0;
    double lastValue = 0.0;
    double writeStart = 0.0;
    double furthest = 0.0;
    int tickCounter = 0;

    /** One tick; `lane` is the armed lane as the timeline holds it (none when gone). */
    void tick(const Automation::Lane* lane, bool playing, bool patternMode, double songPosition, const Hooks& hooks);
    /** Ends a running take through the finish hook; nothing while none runs. */
    void finish(const Hooks& hooks);

private:
    void finishPass(const Hooks& hooks);
};

/** A finished take's points: those within [from, to] (a hair wider) thinned when
    `smooth` is on and there are more than two, the rest unchanged. */
QList<Automation::Point> thinRecordedTake(const QList<Automation::Point>& points, double from, double to, bool smooth);

} // namespace liveauto
