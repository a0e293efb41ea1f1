/*
 * Keeps the editable clip list and turns it into the snapshots that playback reads. A clip is
 * validated and normalised by buildClip, then goes either straight into the live list, which is
 * published at once, or into the staging list, which reaches playback only at commit. Each
 * publication copies the whole live list, so loading many clips through staging costs one copy
 * instead of one per clip. The control mutex guards the live list; the staging list is filled
 * without a lock and so must stay on one thread.
 */
#include "engine/clips/ArrangementClip.h"

#include "engine/core/ControlMutex.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/RetireList.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {
namespace {

// Stands in until the first publication, so the published pointer is never null. It is a static
// object and must never reach destroyList.
const ClipListSnapshot& emptyList()
{
    static const ClipListSnapshot list {};
    return list;
}

std::atomic<const ClipListSnapshot*>& publishedPointer()
{
    static std::atomic<const ClipListSnapshot*> p { &emptyList() };
    return p;
}

std::vector<ArrangementClip>& liveList()
{
    static std::vector<ArrangementClip> v;
    return v;
}

std::vector<ArrangementClip>& stagingList()
{
    static std::vector<ArrangementClip> v;
    return v;
}

std::atomic<std::uint64_t> g_publications { 0 };

void destroyList(const void* object) { delete static_cast<const ClipListSnapshot*>(object); }

// Fills out from the arguments, or returns false with out untouched.
bool buildClip(ArrangementClip& out, int channel, double startSeconds,
               std::shared_ptr<const ClipSampleData> sampleData, int channels, int sourceRate, int outputChannel,
               const ClipSettings& settings, double speedRatio, double pan, int clipId,
               std::shared_ptr<const ClipLevelKnots> levelKnots)
{
    if (channel < 0 || channels <= 0 || sourceRate <= 0 || !sampleData || sampleData->samples.empty())
        return false;
    const std::size_t count = sampleData->samples.size();
    // The samples must form whole frames: 7 samples in 2 channels are refused.
    if (count % static_cast<std::size_t>(channels) != 0)
        return false;
    startSeconds = std::max(startSeconds, 0.0);
    out.channel = channel;
    out.clipId = clipId;
    out.outputChannel = outputChannel;
    out.startSeconds = startSeconds;
    // Fixed at the current rate, 1.5 s at 44100 giving 66150; rtComputeClipWindows works from
    // startSeconds instead, so a rate change does not shift the clip.
    out.startFrame = static_cast<std::uint64_t>(startSeconds * sampleRate());
    out.level = sampleData->level;
    out.channels = channels;
    out.sourceFrames = count / static_cast<std::size_t>(channels);
    out.sourceRate = sourceRate;
    // A NaN ratio fails the comparison too and becomes 1.
    out.speedRatio = speedRatio > 0.000001 ? speedRatio : 1.0;
    // NaN is replaced first because clamp would pass it through.
    out.pan = std::clamp(std::isfinite(pan) ? pan : 0.0, -1.0, 1.0);
    out.fadeInSeconds = settings.fadeInSeconds;
    out.fadeOutSeconds = settings.fadeOutSeconds;
    out.fadeInKind = settings.fadeInKind;
    out.fadeOutKind = settings.fadeOutKind;
    out.fadeInBend = settings.fadeInBend;
    out.fadeOutBend = settings.fadeOutBend;
    out.gain = settings.gain;
    // Moved only after the level and size have been read from it.
    out.samples = std::move(sampleData);
    // An empty knot list becomes null, so playback tests just the pointer and can use its faster
    // block path.
    out.levelKnots = (levelKnots && !levelKnots->empty()) ? std::move(levelKnots) : nullptr;
    return true;
}

} // namespace

const ClipListSnapshot* publishedClipList() { return publishedPointer().load(std::memory_order_acquire); }

// Fresh work records start with windowRate -1, which makes the next rtComputeClipWindows compute
// every window anew.
void publishClipList()
{
    auto* snap = new ClipListSnapshot;
    snap->clips = liveList();
    const std::size_t n = snap->clips.size();
    snap->work = std::make_unique<ClipWork[]>(n == 0 ? 1 : n);
    snap->selected = std::make_unique<std::int32_t[]>(n == 0 ? 1 : n);
    // The snapshot is complete before this exchange; its release half pairs with the acquire load
    // in publishedClipList. From here on its clips must not change.
    const ClipListSnapshot* old = publishedPointer().exchange(snap, std::memory_order_acq_rel);
    // Playback compares this count as well as the list pointer before it uses blocks rendered
    // ahead.
    g_publications.fetch_add(1, std::memory_order_relaxed);
    if (old && old != &emptyList())
        retireSnapshot(old, &destroyList);
    collectRetired();
}

bool addArrangementClip(int channel, double startSeconds, std::shared_ptr<const ClipSampleData> sampleData,
                        int channels, int sourceRate, int outputChannel, const ClipSettings& settings,
                        double speedRatio, double pan, int clipId,
                        std::shared_ptr<const ClipLevelKnots> levelKnots)
{
    ArrangementClip clip;
    if (!buildClip(clip, channel, startSeconds, std::move(sampleData), channels, sourceRate, outputChannel,
                   settings, speedRatio, pan, clipId, std::move(levelKnots)))
        return false;
    // Held over both the append and the publication, as publishClipList reads the live list
    // without locking.
    std::lock_guard<std::mutex> lock(controlMutex());
    liveList().push_back(std::move(clip));
    publishClipList();
    return true;
}

bool addAudioClip(int channel, double startSeconds, std::shared_ptr<const ClipSampleData> sampleData,
                  int channels, int sourceRate, int outputChannel, const ClipSettings& settings,
                  double speedRatio, double pan)
{
    // With id 0, playback keeps no continuity record for the clip from block to block.
    return addArrangementClip(channel, startSeconds, std::move(sampleData), channels, sourceRate, outputChannel,
                              settings, speedRatio, pan, 0, nullptr);
}

bool addAudioClipWithId(int channel, double startSeconds, std::shared_ptr<const ClipSampleData> sampleData,
                        int channels, int sourceRate, int outputChannel, const ClipSettings& settings,
                        double speedRatio, double pan, int clipId,
                        std::shared_ptr<const ClipLevelKnots> levelKnots)
{
    return addArrangementClip(channel, startSeconds, std::move(sampleData), channels, sourceRate, outputChannel,
                              settings, speedRatio, pan, clipId, std::move(levelKnots));
}

// Clips staged earlier but never committed are dropped here.
void beginClipListUpdate() { stagingList().clear(); }

bool stageArrangementClip(int channel, double startSeconds, std::shared_ptr<const ClipSampleData> sampleData,
                          int channels, int sourceRate, int outputChannel, const ClipSettings& settings,
                          double speedRatio, double pan, int clipId,
                          std::shared_ptr<const ClipLevelKnots> levelKnots)
{
    ArrangementClip clip;
    if (!buildClip(clip, channel, startSeconds, std::move(sampleData), channels, sourceRate, outputChannel,
                   settings, speedRatio, pan, clipId, std::move(levelKnots)))
        return false;
    stagingList().push_back(std::move(clip));
    return true;
}

void commitClipList()
{
    std::lock_guard<std::mutex> lock(controlMutex());
    // Replaces rather than appends: committing an empty staging list clears the arrangement.
    liveList() = std::move(stagingList());
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    stagingList().clear();
    publishClipList();
}

// Clips already staged stay and can still be committed.
void clearArrangementClips()
{
    std::lock_guard<std::mutex> lock(controlMutex());
    liveList().clear();
    publishClipList();
}

std::uint64_t clipListPublications() { return g_publications.load(std::memory_order_relaxed); }

} // namespace engine
