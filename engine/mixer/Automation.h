#pragma once
// Automation: the published snapshot of lanes, lane evaluation, and the
// per-block values (volume, pan, width, mute, solo, send and master ramps,
// plug-in parameters) that the mixer reads.

#include "engine/mixer/MixerState.h"

#include <cstdint>
#include <vector>

namespace engine {

struct AutomationPoint {
    double time = 0.0;
    double value = 0.0;
    double tension = 0.0;
    std::int32_t shape = 0; // 0 tension curve, 1 hold, 2 cubic Bezier
    double control1 = 0.0;
    double control2 = 0.0;
};

struct AutomationLaneSpec {
    std::int32_t kind = 0;
    std::int32_t holdSteps = 0;
    std::int32_t target = 0;
    std::int32_t clipId = 0;
    std::int32_t pluginId = 0;
    std::int32_t index = 0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    std::int32_t firstPoint = 0;
    std::int32_t pointCount = 0;
};

struct AutomationLane {
    std::int32_t kind = 0;
    std::int32_t holdSteps = 0;
    std::int32_t target = 0;
    std::int32_t clipId = 0;
    std::int32_t pluginId = 0;
    std::int32_t index = 0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    std::vector<AutomationPoint> points;
};

struct AutomationSnapshot {
    std::vector<AutomationLane> lanes;
    std::uint8_t volumeLanes[kMaxChannels] = {};
    std::uint8_t panLanes[kMaxChannels] = {};
    std::uint8_t widthLanes[kMaxChannels] = {};
    std::uint8_t muteLanes[kMaxChannels] = {};
    std::uint8_t soloLanes[kMaxChannels] = {};
    std::uint8_t hasClipLanes = 0;
    std::uint8_t hasKind10 = 0;
    std::uint8_t hasMasterLanes = 0;
    std::uint8_t hasSoloLanes = 0;
    std::uint8_t empty = 1;
};

/** Builds and publishes a snapshot; the old one goes to the retire list. [[ gui_thread ]] */
void publishAutomationSnapshot(const AutomationLaneSpec* lanes, int laneCount, const AutomationPoint* points,
                               int pointCount);
/** The current snapshot (never null). [[ any_thread ]] */
const AutomationSnapshot* publishedAutomation();

/** Normalised value at a song time; noValue set when the lane has none there. */
double laneValueAt(const AutomationLane& lane, double seconds, bool* noValue);
double laneMapValue(const AutomationLane& lane, double normalised);

/** GUI queries: -1e9 when no lane gives a value. */
double automationValueNow(int kind, int target);
bool hasChannelAutomation(int kind, int channel);

/** Per-block results (audio thread writes, channel items read). */
struct SendRamp {
    std::int32_t channel = 0;
    std::int32_t target = 0;
    float start = 0.0f;
    float end = 0.0f;
};
struct BlockAutomation {
    bool automationActive = false;
    float volumeStart[kMaxChannels] = {}, volumeEnd[kMaxChannels] = {};
    std::uint8_t volumeAutomated[kMaxChannels] = {};
    float panStart[kMaxChannels] = {}, panEnd[kMaxChannels] = {};
    std::uint8_t panAutomated[kMaxChannels] = {};
    std::uint8_t muteValue[kMaxChannels] = {}, muteAutomated[kMaxChannels] = {};
    std::uint8_t soloValue[kMaxChannels] = {}, soloAutomated[kMaxChannels] = {};
    bool soloAutomationOn = false;
    float widthStart[kMaxChannels] = {}, widthEnd[kMaxChannels] = {};
    std::uint8_t widthAutomated[kMaxChannels] = {};
    float masterVolumeStart = 1.0f, masterVolumeEnd = 1.0f;
    bool masterVolumeAutomated = false;
    SendRamp sendRamps[64] = {};
    int sendRampCount = 0;
    std::uint8_t sendAutomated[kMaxChannels] = {};

    /** The ramp of a send (channel -> target), or null. */
    const SendRamp* sendRamp(int channel, int target) const;
};
BlockAutomation& blockAutomation();

/** Evaluates every lane over [startSeconds, endSeconds]. [[ audio_thread ]] */
void applyBlockAutomation(const AutomationSnapshot* snapshot, double startSeconds, double endSeconds);

} // namespace engine
