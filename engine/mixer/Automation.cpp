/*
 * Turns caller-supplied lane tables into a snapshot that is swapped in through one atomic pointer,
 * and evaluates its lanes at song times. Queries such as automationValueNow read the current
 * snapshot directly. For audio, applyBlockAutomation evaluates the lanes at both ends of a block
 * and leaves start and end values in the single table behind blockAutomation(), so it has to run
 * before that block's readers. A published snapshot is not modified again; changes come as a new
 * one, and the old one is retired.
 */
#include "engine/mixer/Automation.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/core/ControlMutex.h"
#include "engine/graph/PluginBackend.h"
#include "engine/transport/RetireList.h"
#include "engine/transport/TransportState.h"
#include "model/AutomationCurve.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace engine {
namespace {

// Stands in until the first publish, so the pointer starts out non-null and readers see a snapshot
// whose empty flag is 1. It is not heap memory and must never reach destroySnapshot.
const AutomationSnapshot& staticSnapshot()
{
    static const AutomationSnapshot s;
    return s;
}

std::atomic<const AutomationSnapshot*>& current()
{
    static std::atomic<const AutomationSnapshot*> p { &staticSnapshot() };
    return p;
}

// Restores the type for the retire list, which takes an untyped pointer and this function. It has
// to match the plain new in publishAutomationSnapshot.
void destroySnapshot(const void* p) { delete static_cast<const AutomationSnapshot*>(p); }

} // namespace

// Copies the lanes and points, so the snapshot keeps no pointer into the caller's arrays. Null
// lanes or a count of zero still publish a snapshot, an empty one, which is how automation is
// cleared.
void publishAutomationSnapshot(const AutomationLaneSpec* lanes, int laneCount, const AutomationPoint* points,
                               int pointCount)
{
    auto* snap = new AutomationSnapshot;
    if (lanes && laneCount > 0) {
        snap->lanes.reserve(static_cast<std::size_t>(laneCount));
        for (int i = 0; i < laneCount; ++i) {
            const AutomationLaneSpec& s = lanes[i];
            // Lanes without a valid slice of the point array are dropped. The sum is widened to 64
            // bits so that a huge firstPoint cannot wrap past the test: firstPoint 10 with 5
            // points needs at least 15 points in total.
            if (s.pointCount <= 0 || s.firstPoint < 0 || !points
                || static_cast<std::int64_t>(s.firstPoint) + s.pointCount > pointCount)
                continue;
            AutomationLane lane;
            lane.kind = s.kind;
            lane.holdSteps = s.holdSteps;
            lane.target = s.target;
            lane.clipId = s.clipId;
            lane.pluginId = s.pluginId;
            lane.index = s.index;
            lane.minValue = s.minValue;
            lane.maxValue = s.maxValue;
            lane.startSeconds = s.startSeconds;
            lane.endSeconds = s.endSeconds;
            lane.points.assign(points + s.firstPoint, points + s.firstPoint + s.pointCount);
            // Points are put in time order here, once, before the lane is evaluated. The stable
            // sort keeps points with equal times in the order given, so a vertical jump from 0.2
            // to 0.8 does not turn round.
            std::stable_sort(lane.points.begin(), lane.points.end(),
                             [](const AutomationPoint& a, const AutomationPoint& b) { return a.time < b.time; });
            // The flag arrays are indexed by target, hence the guard. A lane with a target out of
            // range sets no channel flag but is still stored.
            const bool inRange = s.target >= 0 && s.target < kMaxChannels;
            switch (s.kind) {
            case 0: if (inRange) snap->volumeLanes[s.target] = 1; break;
            case 1: if (inRange) snap->panLanes[s.target] = 1; break;
            case 5: if (inRange) snap->muteLanes[s.target] = 1; break;
            case 6:
                if (inRange)
                    snap->soloLanes[s.target] = 1;
                snap->hasSoloLanes = 1;
                break;
            case 11: if (inRange) snap->widthLanes[s.target] = 1; break;
            case 3:
            case 7: snap->hasClipLanes = 1; break;
            case 10: snap->hasKind10 = 1; break;
            case 12: snap->hasMasterLanes = 1; break;
            default: break;
            }
            snap->lanes.push_back(std::move(lane));
        }
    }
    snap->empty = snap->lanes.empty() ? 1 : 0;
    // The snapshot is complete before the lock is taken, so the mutex covers only the swap and the
    // retire list. The release half of the exchange makes the filled lanes visible to a thread
    // that loads the pointer with acquire.
    std::lock_guard<std::mutex> lock(controlMutex());
    const AutomationSnapshot* old = current().exchange(snap, std::memory_order_acq_rel);
    // Another thread may still be walking the old snapshot, so it is handed over for later
    // deletion instead of being deleted here.
    if (old && old != &staticSnapshot())
        retireSnapshot(old, destroySnapshot);
    collectRetired();
}

const AutomationSnapshot* publishedAutomation() { return current().load(std::memory_order_acquire); }

// Both lane bounds are inclusive. noValue tells a real 0.0 from a time outside the lane, but a
// lane without points returns 0.0 with noValue false, so callers test for empty points themselves.
double laneValueAt(const AutomationLane& lane, double t, bool* noValue)
{
    if (noValue)
        *noValue = false;
    const auto& p = lane.points;
    if (p.empty())
        return 0.0;
    if (t < lane.startSeconds || t > lane.endSeconds) {
        if (noValue)
            *noValue = true;
        return 0.0;
    }
    return automationCurveValue(p.begin(), p.end(), t, lane.holdSteps == 1, 0.0, [](const AutomationPoint& q) {
        return AutomationKnot { q.time, q.value, q.tension, q.shape, q.control1, q.control2 };
    });
}

// Clamps before scaling, so the result stays within the lane's bounds: with minValue -1 and
// maxValue 1, 0.75 gives 0.5 and 1.3 gives 1.
double laneMapValue(const AutomationLane& lane, double v)
{
    return lane.minValue + (lane.maxValue - lane.minValue) * std::clamp(v, 0.0, 1.0);
}

// The first matching lane with a value at the current position wins, whereas in
// applyBlockAutomation a later lane for the same channel overwrites an earlier one. Kinds 10 and
// 12 ignore target.
double automationValueNow(int kind, int target)
{
    const AutomationSnapshot* s = publishedAutomation();
    if (!s || s->empty)
        return -1e9;
    const int r = sampleRate();
    // Frames to seconds, the unit of lane times: frame 88200 at 44100 Hz is 2.0. The fallback rate
    // avoids a division by zero while no rate is set.
    const double t = static_cast<double>(transportState().publishedSongFrame.load()) / (r > 0 ? r : 44100.0);
    for (const AutomationLane& lane : s->lanes) {
        if (lane.kind != kind || (kind != 10 && kind != 12 && lane.target != target))
            continue;
        bool none = false;
        const double v = laneValueAt(lane, t, &none);
        if (!none && !lane.points.empty())
            return laneMapValue(lane, v);
    }
    return -1e9;
}

// Answers from the flags set at publish time without scanning lanes. True means that such a lane
// exists, not that it has a value at the current position.
bool hasChannelAutomation(int kind, int channel)
{
    const AutomationSnapshot* s = publishedAutomation();
    if (!s || s->empty)
        return false;
    if (kind == 10)
        return s->hasKind10;
    if (kind == 12)
        return s->hasMasterLanes;
    if (channel < 0 || channel >= kMaxChannels)
        return false;
    switch (kind) {
    case 0: return s->volumeLanes[channel];
    case 1: return s->panLanes[channel];
    case 5: return s->muteLanes[channel];
    case 6: return s->soloLanes[channel];
    case 11: return s->widthLanes[channel];
    default: return false;
    }
}

BlockAutomation& blockAutomation()
{
    static BlockAutomation b;
    return b;
}

// The flag test spares channels without send automation the scan of up to 64 ramps. The pointer
// leads into the shared table, so its contents hold only until the next applyBlockAutomation.
const SendRamp* BlockAutomation::sendRamp(int channel, int target) const
{
    if (!automationActive || channel < 0 || channel >= kMaxChannels || !sendAutomated[channel])
        return nullptr;
    for (int i = 0; i < sendRampCount; ++i)
        if (sendRamps[i].channel == channel && sendRamps[i].target == target)
            return &sendRamps[i];
    return nullptr;
}

void applyBlockAutomation(const AutomationSnapshot* snap, double a, double b)
{
    BlockAutomation& out = blockAutomation();
    // These resets come before the early return, which leaves the per-channel flags as they were.
    // Readers must therefore test automationActive before any per-channel flag, and the flag
    // before its start and end values, which are not cleared at all.
    out.automationActive = false;
    out.soloAutomationOn = false;
    out.masterVolumeAutomated = false;
    out.sendRampCount = 0;
    if (!snap || snap->empty)
        return;
    std::fill(std::begin(out.volumeAutomated), std::end(out.volumeAutomated), 0);
    std::fill(std::begin(out.panAutomated), std::end(out.panAutomated), 0);
    std::fill(std::begin(out.widthAutomated), std::end(out.widthAutomated), 0);
    std::fill(std::begin(out.muteAutomated), std::end(out.muteAutomated), 0);
    std::fill(std::begin(out.soloAutomated), std::end(out.soloAutomated), 0);
    std::fill(std::begin(out.sendAutomated), std::end(out.sendAutomated), 0);

    for (const AutomationLane& lane : snap->lanes) {
        if (lane.points.empty())
            continue;
        bool noA = false;
        bool noB = false;
        double va = laneValueAt(lane, a, &noA);
        double vb = laneValueAt(lane, b, &noB);
        if (noA && noB)
            continue;
        // When the lane covers one end of the block only, that value is used for both ends. A lane
        // ending at 2.0 s in a block from 1.99 to 2.01 stays level instead of ramping towards the
        // 0.0 returned outside it.
        if (noA)
            va = vb;
        if (noB)
            vb = va;
        out.automationActive = true;
        const double ma = laneMapValue(lane, va);
        const double mb = laneMapValue(lane, vb);
        const int ch = lane.target;
        const bool chOk = ch >= 0 && ch < kMaxChannels;
        switch (lane.kind) {
        case 0:
            if (chOk) {
                out.volumeStart[ch] = static_cast<float>(ma);
                out.volumeEnd[ch] = static_cast<float>(mb);
                out.volumeAutomated[ch] = 1;
            }
            break;
        case 1:
            if (chOk) {
                out.panStart[ch] = static_cast<float>(ma);
                out.panEnd[ch] = static_cast<float>(mb);
                out.panAutomated[ch] = 1;
            }
            break;
        case 11:
            if (chOk) {
                out.widthStart[ch] = static_cast<float>(ma);
                out.widthEnd[ch] = static_cast<float>(mb);
                out.widthAutomated[ch] = 1;
            }
            break;
        case 5:
            if (chOk) {
                // Switches do not ramp: the value at the block start decides for the whole block.
                // The threshold applies to the normalised value, not the mapped one, so 0.5 is on
                // and 0.49 is off whatever the lane's range.
                out.muteValue[ch] = std::clamp(va, 0.0, 1.0) >= 0.5 ? 1 : 0;
                out.muteAutomated[ch] = 1;
            }
            break;
        case 6:
            if (chOk) {
                out.soloValue[ch] = std::clamp(va, 0.0, 1.0) >= 0.5 ? 1 : 0;
                out.soloAutomated[ch] = 1;
                if (out.soloValue[ch])
                    out.soloAutomationOn = true;
            }
            break;
        case 12:
            out.masterVolumeStart = static_cast<float>(std::clamp(ma, 0.0, 2.0));
            out.masterVolumeEnd = static_cast<float>(std::clamp(mb, 0.0, 2.0));
            out.masterVolumeAutomated = true;
            break;
        case 13:
            // Ramps beyond the 64 slots are dropped, and sendRamp then finds no entry for them.
            if (chOk && out.sendRampCount < 64) {
                out.sendRamps[out.sendRampCount++] = { ch, lane.index, static_cast<float>(std::clamp(ma, 0.0, 4.0)),
                                                       static_cast<float>(std::clamp(mb, 0.0, 4.0)) };
                out.sendAutomated[ch] = 1;
            }
            break;
        case 2: {
            // Parameters go straight to the plug-in, one value per call taken from the block
            // start; the end value is unused. Ids of zero or less and those from 700000 to 799999
            // are skipped.
            const std::int32_t id = lane.pluginId;
            if (id <= 0 || (id >= 700000 && id <= 799999))
                break;
            // In-process VST3 parameters take normalised values.
            const double v = (id < 100000) ? std::clamp(ma, 0.0, 1.0) : ma;
            setPluginParameterValue(id, lane.index, v);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace engine
