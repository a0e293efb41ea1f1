/*
 * Stands in for the application when the snapshot builder runs: a test fills the public fields,
 * passes the host to the builder, then reads back what was handed over. Queries are answered
 * straight from the tables, and an id or path with no entry gets a neutral answer such as -1, 0 or
 * the id itself. Hand-overs either append a name to one shared list, which shows their order, or
 * keep their payload in a field of their own. Step length feeds both the clips' lengths and the
 * builder's timing, so it has to be set before clips are added.
 */
#pragma once
// A host for the snapshot builder: plain tables for the timeline, mixer, step
// panel and engine answers, and a record of everything handed over.

#include "ui/mainwindow/transport/SequencerPublish.h"

#include <QList>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace pubtest {

using morvellan::ClipData;
using morvellan::Note;

// Start and length are in steps, not seconds. Plugin 0 names no instrument on the note itself,
// which leaves the choice to the clip or its track.
inline Note note(int pitch, double start, double length, std::int32_t plugin = 0, int velocity = 100)
{
    Note n;
    n.note = pitch;
    n.startStep = start;
    n.lengthSteps = length;
    n.pluginId = plugin;
    n.velocity = velocity;
    return n;
}

struct FakeHost : seqpub::Host {
    bool running = true;
    bool loading = false;
    bool timeline = true;
    bool mixer = false;
    int strips = 16;
    int tracks = 16;
    // At 120 BPM a beat lasts 0.5 s, and four steps to the beat give 0.125 s. Changing it after
    // add leaves the lengths of existing clips as they were.
    double sps = 0.125; // 120 BPM
    bool pattern = false;
    bool stepPanel = false;
    bool activeFollowed = false;
    // Owns the clips, while clipList holds plain pointers to the same objects in the same order.
    // Growing this vector moves only the owners, so pointers returned by add stay valid.
    std::vector<std::unique_ptr<ClipData>> owned;
    QList<ClipData*> clipList;
    // Holds clip ids as given by add, not track numbers.
    std::set<int> takeLaneClips;
    std::set<int> muted, soloed, stripsMuted;
    std::map<int, int> parents;
    // A plugin id missing here does not exist for the builder, even if a clip names it.
    std::set<std::int32_t> live;
    std::map<std::int32_t, int> bends;
    std::set<std::int32_t> noGlides;
    std::map<QString, int> sampleSlots;
    std::map<QString, seqpub::LibraryInfo> libraryInfo;
    std::map<std::int32_t, artic::Map> maps;
    // This table and the next answer different queries, and an entry in one is not seen by the
    // other.
    std::map<std::int32_t, int> instrumentTracks; // instrument strips
    std::map<std::int32_t, int> hostTracks;       // resolveTrackForPlugin
    std::set<std::int32_t> placed;
    std::set<std::int32_t> adopted;
    std::map<std::pair<int, std::int32_t>, std::int32_t> twins; // (clip id, id) -> twin
    std::map<int, std::int32_t> trackInstruments;
    std::vector<seqpub::StepCell> cells;
    // Not owned; the clip it points to must outlive its use here.
    const ClipData* followed = nullptr;

    // What was handed over.
    std::vector<std::string> calls;
    std::vector<std::pair<int, std::vector<int>>> feedCalls;
    std::map<std::int32_t, double> bendChecks;
    std::bitset<128> folderSet;
    int pushedLoopCount = 0;

    // Adds a looping pattern clip and returns it for further setup. With the default step length,
    // 16 steps make a clip of 2.0 s.
    ClipData* add(int track, double startSeconds, int steps, std::int32_t plugin = 0)
    {
        auto clip = std::make_unique<ClipData>();
        // Ids count up from 1 in order of adding, so a test can know them beforehand for the take
        // lane set and the twins table.
        clip->id = int(owned.size()) + 1;
        clip->kind = QStringLiteral("pattern");
        clip->trackIndex = track;
        clip->timelinePositionSeconds = startSeconds;
        clip->patternSteps = steps;
        clip->clipLengthSeconds = steps * sps;
        clip->pluginId = plugin;
        clip->patternLoops = true;
        // The plain pointer has to be taken before the move below, which leaves clip null. That is
        // also why the return reads from the list.
        clipList.append(clip.get());
        owned.push_back(std::move(clip));
        return clipList.back();
    }

    bool loadingPlugins() const override { return loading; }
    bool engineRunning() const override { return running; }
    bool hasTimeline() const override { return timeline; }
    // Both branches are const lists of the same type, so the reference binds to the list itself
    // and not to a temporary copy. Without a timeline the base class answers.
    const QList<ClipData*>& clips() const override { return timeline ? clipList : Host::clips(); }
    bool onTakeLane(const ClipData& c) const override { return takeLaneClips.count(c.id) > 0; }
    int timelineTrackCount() const override { return tracks; }
    int folderParent(int t) const override { return parents.count(t) ? parents.at(t) : -1; }
    void setFolderMutedTracks(const std::bitset<128>& s) override { folderSet = s; }
    double secondsPerStep() const override { return sps; }
    bool hasMixer() const override { return mixer; }
    int stripCount() const override { return strips; }
    bool stripMuted(int j) const override { return stripsMuted.count(j) > 0; }
    int trackForInstrument(std::int32_t id) const override
    {
        return instrumentTracks.count(id) ? instrumentTracks.at(id) : -1;
    }
    bool mixerPlaces(std::int32_t id) const override { return placed.count(id) > 0; }
    int resolveTrackForPlugin(std::int32_t id) const override { return hostTracks.count(id) ? hostTracks.at(id) : -1; }
    bool patternMode() const override { return pattern; }
    const ClipData* followedClip() const override { return followed; }
    seqpub::LibraryInfo library(const ClipData& c) const override
    {
        return libraryInfo.count(c.patternId) ? libraryInfo.at(c.patternId) : seqpub::LibraryInfo{};
    }
    int clipLoopCount(const ClipData& c) const override
    {
        // The library length counts only when the entry is found and fixes the length, and then it
        // can lengthen the clip but not shorten it. A clip of 16 steps with a fixed 32 gives 32,
        // with a fixed 8 it stays 16, and a clip of 0 steps with no entry gives 1.
        const seqpub::LibraryInfo info = library(c);
        return info.found && info.fixesLength ? std::max(info.steps, std::max(1, c.patternSteps))
                                              : std::max(1, c.patternSteps);
    }
    std::int32_t trackInstrument(const ClipData& c) const override
    {
        return trackInstruments.count(c.trackIndex) ? trackInstruments.at(c.trackIndex) : 0;
    }
    std::int32_t twinFor(const ClipData& c, std::int32_t id) const override
    {
        // Keyed by clip and plugin together, so the same plugin can have a different twin in each
        // clip. Without an entry the plugin stands for itself.
        const auto it = twins.find({c.id, id});
        return it != twins.end() ? it->second : id;
    }
    const artic::Map* articulationMap(std::int32_t id) const override
    {
        const auto it = maps.find(id);
        // A map without items counts as no map. The returned pointer leads into the table and
        // holds until that entry is erased.
        return it != maps.end() && !it->second.items.isEmpty() ? &it->second : nullptr;
    }
    bool hasAdoptedEffects() const override { return !adopted.empty(); }
    bool isAdoptedEffect(std::int32_t id) const override { return adopted.count(id) > 0; }
    int sampleSlot(const QString& path) override { return sampleSlots.count(path) ? sampleSlots.at(path) : -1; }
    // Each call replaces the table before it, so only the last one can be inspected.
    void checkBendRanges(const std::map<std::int32_t, double>& t) override { bendChecks = t; }
    bool hasStepPanel() const override { return stepPanel; }
    bool activeClipIsFollowed() const override { return activeFollowed; }
    void pushClipLoopCount(int n) override { pushedLoopCount = n; }
    std::vector<seqpub::StepCell> stepCells(int n) const override
    {
        std::vector<seqpub::StepCell> out;
        for (const seqpub::StepCell& c : cells) {
            // Keeps the cells before step n in their stored order; a cell at step n itself is left
            // out.
            if (c.step < n)
                out.push_back(c);
        }
        return out;
    }
    bool channelMuted(int c) const override { return muted.count(c) > 0; }
    bool channelSoloed(int c) const override { return soloed.count(c) > 0; }
    bool pluginExists(std::int32_t id) const override { return live.count(id) > 0; }
    // Two is the answer for plugins without a range of their own.
    int bendRange(std::int32_t id) const override { return bends.count(id) ? bends.at(id) : 2; }
    // Ids of 0 and below never glide; from 1 up a plugin does unless it is listed in noGlides.
    bool allowsGlides(std::int32_t id) const override { return id >= 1 && !noGlides.count(id); }

    // Only the name is kept and the snapshot is dropped. A test that needs the contents overrides
    // this in a derived host.
    void publishNotes(const engine::SeqSnapshot&) override { calls.push_back("notes"); }
    void publishControllers(const engine::SeqCtrlSnapshot&) override { calls.push_back("controllers"); }
    void setSampleChannels(int, const std::vector<int>&) override { calls.push_back("sampleChannels"); }
    void setPluginChannelSpans(const std::map<std::int32_t, std::vector<seqpub::ChannelSpan>>&) override
    {
        calls.push_back("spans");
    }
    // Every call is kept, repeats for the same host included, so a test can check both how often
    // and in what order feeds were set.
    void setChannelFeeds(int host, const std::vector<int>& channels) override { feedCalls.emplace_back(host, channels); }
    void setInstrumentChannels(const std::map<std::int32_t, int>&) override { calls.push_back("strips"); }
    void publishSteps(const engine::SeqStepSnapshot&) override { calls.push_back("steps"); }
    void publishSongSteps(const engine::SeqSongStepSnapshot&) override { calls.push_back("songSteps"); }
    void setRegionChains(const std::map<std::int32_t, std::vector<std::int32_t>>& t) override { regionChains = t; }
    std::map<std::int32_t, std::vector<std::int32_t>> regionChains;
};

} // namespace pubtest
