// The window's side of the sequencer snapshots: the builder's host over the
// timeline, the mixer view, the step sequencer and the engine, the pattern
// mode and the clip that playback follows.
#include "engine/mixer/Audibility.h"
#include "engine/instances/PluginInstances.h"
#include "engine/sequencer/SeqChannelTables.h"
#include "engine/sequencer/SeqSnapshots.h"
#include "engine/transport/TransportControl.h"
#include "engine/tuning/Tuning.h"

#include "ui/mainwindow/MainWindow.h"

#include "app/core/FrameCost.h"
#include "model/PatternPlay.h"
#include "model/edits/MidiFxText.h"
#include "model/edits/NoteEffectsApply.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/transport/SequencerPublish.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/timeline/TimelineView.h"

#include <QObject>

using morvellan::ClipData;

namespace {

// Publishing gathers what the window, timeline, mixer and step panel hold and hands it to the
// engine as snapshots. A WindowHost is built for one publish: seqpub::publish asks it questions
// through the Host interface and passes the results back through its publish and set methods.
// State that must outlast a publish, such as the last pattern mode, sits in a holder object owned
// by the window. The host's prepare has to run before its answers about pattern mode, followed
// clip and step panel mean anything.
constexpr char kStateName[] = "SequencerPublishState";

// Being a child of the window, the holder is deleted with it and needs no cleanup elsewhere.
struct StateHolder : QObject {
    explicit StateHolder(MainWindow* w) : QObject(w) { setObjectName(QString::fromLatin1(kStateName)); }
    seqpub::State state;
};

seqpub::State& stateOf(MainWindow& w)
{
    // The holder is made at the first call and found by its name afterwards, so no other direct
    // child of the window may carry that name.
    auto* found = w.findChild<StateHolder*>(QString::fromLatin1(kStateName), Qt::FindDirectChildrenOnly);
    return (found ? found : new StateHolder(&w))->state;
}

/** The builder's host over the window. */
class WindowHost final : public seqpub::Host {
public:
    explicit WindowHost(MainWindow& window) : w(window), view(window.timeline.data()), mixer(window.mixerViewWidget.data())
    {
        // Read once, so the whole build sees the same answer even if the engine starts or stops
        // meanwhile.
        running = engine::isProcessing();
    }

    bool loadingPlugins() const override { return w.pendingRestore != nullptr; }
    bool engineRunning() const override { return running; }
    // Brings the pattern instruments and effect twins up to date, then fixes the mode, followed
    // clip and panel for this publish. Until it has run, the mode reads false and the followed
    // clip null.
    void prepare() override
    {
        w.syncPatternInstruments();
        w.reconcilePatternFxTwins();
        patternMode_ = w.isPatternMode();
        followed = w.resolvePlayClip();
        if (stepseqwin::dockOf(w))
            panel = stepseqwin::panelOf(w);
    }

    bool hasTimeline() const override { return view != nullptr; }
    const QList<ClipData*>& clips() const override { return view ? view->clips : Host::clips(); }
    bool onTakeLane(const ClipData& clip) const override
    {
        return view && view->laneKind(clip.trackIndex) == TimelineView::TakeLane;
    }
    int timelineTrackCount() const override { return view ? view->rowCount() : 16; }
    int folderParent(int track) const override { return view ? view->trackParent(track) : -1; }
    void setFolderMutedTracks(const std::bitset<128>& muted) override
    {
        if (!view || !mixer)
            return;
        // The mask has 128 bits and testing beyond it would throw, so strips past that number are
        // left alone.
        for (int j = 0, n = std::min(mixer->countTrackStrips(), 128); j < n; ++j)
            view->setTrackMuted(j, muted.test(std::size_t(j)));
    }
    // A step is a quarter of a beat; without a timeline the beat counts as 0.5 seconds, which
    // gives 0.125.
    double secondsPerStep() const override { return (view ? view->secondsPerBeat() : 0.5) * 0.25; }
    bool tempoChanges() const override { return view && view->hasTempoChanges(); }
    double secondsAfterClipStart(const ClipData& clip, double steps) const override
    {
        return view ? view->secondsAfterClipStart(clip, steps) : Host::secondsAfterClipStart(clip, steps);
    }

    bool hasMixer() const override { return mixer != nullptr; }
    int stripCount() const override { return mixer ? mixer->countTrackStrips() : 0; }
    bool stripMuted(int j) const override { return mixer && mixer->isStripMuted(j); }
    // Gives -1 if the id sits among the inserts of the track found: there it works as an effect
    // and the track is not its instrument track.
    int trackForInstrument(std::int32_t id) const override
    {
        if (!mixer)
            return -1;
        const int track = mixer->trackForInstrument(id);
        return track >= 0 && !mixer->stripInsertIds(track).contains(id) ? track : -1;
    }
    // Asks about inserts alone; an instrument that feeds a strip without being one of its inserts
    // does not count.
    bool mixerPlaces(std::int32_t id) const override
    {
        if (!mixer)
            return false;
        for (int c = 0, n = mixer->countTrackStrips(); c < n; ++c) {
            if (mixer->stripInsertIds(c).contains(id))
                return true;
        }
        return false;
    }
    int resolveTrackForPlugin(std::int32_t id) const override { return mixer ? mixer->resolveTrackForPlugin(id) : -1; }
    void setInstrumentChannels(const std::map<std::int32_t, int>& table) override { w.placeInstrumentStrips(table); }

    bool patternMode() const override { return patternMode_; }
    const ClipData* followedClip() const override { return followed; }
    // A clip without a pattern id, or with one the library does not know, gets the default info.
    // The length counts as locked when the clip locks it and the pattern has settled it too.
    seqpub::LibraryInfo library(const ClipData& clip) const override
    {
        const auto it = w.patterns.find(clip.patternId);
        if (clip.patternId.isEmpty() || it == w.patterns.end())
            return {};
        return {true, it->second.steps, clip.patternLengthLocked && it->second.lengthSettled};
    }
    int clipLoopCount(const ClipData& clip) const override
    {
        const auto it = w.patterns.find(clip.patternId);
        return morvellan::clipStepCount(&clip, it != w.patterns.end() ? &it->second : nullptr);
    }
    // Collects the clip's notes with the instrument, pattern and environment effect chains
    // applied. The context points at maps local to this call, so it must not be kept after it
    // returns.
    const QList<morvellan::Note>& notesByInstrument(const ClipData& clip, QList<morvellan::Note>& scratch) const override
    {
        morvellan::NotePlayContext context;
        std::map<std::int32_t, midifx::Chain> chains;
        for (auto it = w.midiFxChains.cbegin(); it != w.midiFxChains.cend(); ++it)
            chains[it.key()] = it.value();
        std::map<QString, midifx::Chain> patternChains;
        for (auto it = w.midiFxChainsByKey.cbegin(); it != w.midiFxChainsByKey.cend(); ++it)
            patternChains[it.key()] = it.value();
        context.instrumentChains = &chains;
        context.patternChains = &patternChains;
        context.environmentChain = &midifx::environmentChain();
        context.effectiveInstrument = [&](std::int32_t id) { return seqpub::effectiveInstrumentId(*this, id, clip); };
        const auto pattern = w.patterns.find(clip.patternId);
        // The library's step count wins if it is positive; otherwise the clip's own is used,
        // raised to at least 1 so that the effects never run over an empty pattern.
        const int steps = pattern != w.patterns.end() && pattern->second.steps > 0 ? pattern->second.steps
                                                                                  : std::max(clip.patternSteps, 1);
        const midifx::Context fx = midifx::patternRunContext(clip.patternId, steps, w.timeSigNumerator,
                                                             w.timeSigDenominator, w.songKeyRoot, w.songKeyMode);
        // The run context is captured by value, so the stored function does not depend on that
        // local variable.
        context.runChain = [fx](const midifx::Chain& chain, const std::vector<morvellan::MidiFxEvent>& events) {
            return applyNoteEffects(chain, events, fx);
        };
        return morvellan::notesByInstrument(&clip, context, scratch);
    }
    std::int32_t trackInstrument(const ClipData& clip) const override { return w.findClipInstrument(clip); }
    std::int32_t twinFor(const ClipData& clip, std::int32_t id) const override { return w.patternFxTwinFor(clip, id); }
    // Maps are fetched once per id and publish. An empty map is remembered as well but reported as
    // null. The pointers stay good while the host lives, because std::map does not move its
    // entries when others are added.
    const artic::Map* articulationMap(std::int32_t id) const override
    {
        const auto it = maps.find(id);
        if (it != maps.end())
            return it->second.items.isEmpty() ? nullptr : &it->second;
        artic::Map& map = maps[id];
        map = w.articulationMapFor(id);
        return map.items.isEmpty() ? nullptr : &map;
    }
    bool hasAdoptedEffects() const override { return !w.adoptedPluginIds.isEmpty(); }
    bool isAdoptedEffect(std::int32_t id) const override { return w.adoptedPluginIds.contains(id); }
    int sampleSlot(const QString& path) override
    {
        // The sample must be uploaded before its slot is asked for; -1 tells the builder there is
        // none to play.
        if (!patternclips::ensureSlotUploaded(w, path))
            return -1;
        return patternclips::sampleSlotForPath(w, path);
    }
    void checkBendRanges(const std::map<std::int32_t, double>& table) override { w.checkBendRanges(table); }

    bool hasStepPanel() const override { return panel != nullptr; }
    bool activeClipIsFollowed() const override { return followed && patternclips::activeClip(w) == followed; }
    void pushClipLoopCount(int n) override
    {
        if (panel)
            panel->setStepCount(n);
    }
    // Turns the step panel's lanes into one cell for each step that is on and audible.
    std::vector<seqpub::StepCell> stepCells(int n) const override
    {
        std::vector<seqpub::StepCell> cells;
        if (!panel)
            return cells;
        const QList<morvellan::PatternStepLane> lanes = panel->collectLanes();
        bool anySolo = false;
        // One soloed lane silences all the others, so the lanes are scanned for a solo before
        // cells are made. A lane both muted and soloed stays silent.
        for (const morvellan::PatternStepLane& lane : lanes)
            anySolo = anySolo || lane.soloed;
        for (const morvellan::PatternStepLane& lane : lanes) {
            if (lane.assetPath.isEmpty() || lane.muted || (anySolo && !lane.soloed))
                continue;
            // Steps beyond n are cut off: a lane of 32 steps in a loop of 16 gives its first 16. A
            // shorter lane is not repeated.
            for (int s = 0; s < std::min(n, int(lane.steps.size())); ++s) {
                const morvellan::LaneStep& step = lane.steps[s];
                if (step.on)
                    cells.push_back({s, lane.assetPath, step.velocity, step.ratchet, step.probability, lane.volume,
                                     lane.mixerChannel, lane.pitchCents, lane.flLevel});
            }
        }
        return cells;
    }

    bool channelMuted(int c) const override { return engine::isChannelMuted(c); }
    bool channelSoloed(int c) const override { return engine::isChannelSoloed(c); }
    bool pluginExists(std::int32_t id) const override
    {
        // Song-sampler voices and placeholders lie above the in-house range but name no instance.
        if (seqpub::isSongSamplerId(id) || seqpub::isPlaceholderId(id))
            return false;
        return engine::pluginExists(id);
    }
    int bendRange(std::int32_t id) const override { return engine::pluginBendRange(id); }
    int subSemitoneTuning() const override { return engine::subSemitoneTuning(); }
    // Song-sampler voices glide without the engine being asked, as they name no plug-in instance;
    // placeholders never do.
    bool allowsGlides(std::int32_t id) const override
    {
        if (seqpub::isSongSamplerId(id))
            return true;
        return !seqpub::isPlaceholderId(id) && engine::allowsGlideBends(id);
    }

    void publishNotes(const engine::SeqSnapshot& s) override
    {
        engine::publishSeqSnapshot(s);
    }
    void publishControllers(const engine::SeqCtrlSnapshot& s) override
    {
        engine::publishSeqCtrlSnapshot(s);
    }
    void setSampleChannels(int followedChannel, const std::vector<int>& channels) override
    {
        engine::setSampleChannels(followedChannel, channels.data(), int(channels.size()));
    }
    // Flattens the table into parallel arrays. If id 7 has two spans and id 9 has one, ids are 7,
    // 9 and counts 2, 1, while starts, ends and channels hold three entries each in that order.
    // The counts are what tells the spans apart, so the order of filling must stay the same.
    void setPluginChannelSpans(const std::map<std::int32_t, std::vector<seqpub::ChannelSpan>>& spans) override
    {
        std::vector<std::int32_t> ids;
        std::vector<int> counts, channels;
        std::vector<double> starts, ends;
        for (const auto& [id, list] : spans) {
            ids.push_back(id);
            counts.push_back(int(list.size()));
            for (const seqpub::ChannelSpan& s : list) {
                starts.push_back(s.start);
                ends.push_back(s.end);
                channels.push_back(s.channel);
            }
        }
        engine::setPluginChannelSpans(ids.data(), counts.data(), starts.data(), ends.data(), channels.data(),
                                      int(ids.size()));
    }
    void setChannelFeeds(int host, const std::vector<int>& channels) override
    {
        engine::setChannelFeeds(host, channels.data(), int(channels.size()));
    }
    void publishSteps(const engine::SeqStepSnapshot& s) override
    {
        engine::publishSeqStepSnapshot(s.hits.data(), int(s.hits.size()), s.stepCount, s.stepLength);
    }
    void publishSongSteps(const engine::SeqSongStepSnapshot& s) override
    {
        engine::publishSeqSongStepSnapshot(s.hits.data(), int(s.hits.size()), s.defaultSpan);
    }
    // Uses the same flat layout: the effects of all instruments stand in one row, and the counts
    // say how many belong to each.
    void setRegionChains(const std::map<std::int32_t, std::vector<std::int32_t>>& table) override
    {
        std::vector<std::int32_t> instruments, effects;
        std::vector<int> counts;
        for (const auto& [id, list] : table) {
            instruments.push_back(id);
            counts.push_back(int(list.size()));
            effects.insert(effects.end(), list.begin(), list.end());
        }
        engine::setPatternFxRegionChains(instruments.data(), counts.data(), effects.data(), int(instruments.size()));
    }

private:
    MainWindow& w;
    TimelineView* view = nullptr;
    MixerView* mixer = nullptr;
    StepSequencerPanel* panel = nullptr;
    const ClipData* followed = nullptr;
    bool running = false;
    bool patternMode_ = false;
    // Mutable because articulationMap is const yet fills this cache when an id is first asked for.
    mutable std::map<std::int32_t, artic::Map> maps;
};

} // namespace

// Rebuilds and publishes everything the sequencer plays. Callers may ask at any time: while a
// restore is pending the request is counted and then dropped.
void MainWindow::publishSequencerSnapshot()
{
    ++sequencerSnapshots;
    if (pendingRestore)
        return;
    perf::ScopedFrameTimer timer(3);
    WindowHost host(*this);
    seqpub::publish(host, stateOf(*this));
}

// Works out the mode and, as a side effect, tells the engine when it has changed. While the engine
// is not processing the answer is false.
bool MainWindow::isPatternMode()
{
    bool pattern = false;
    if (engine::isProcessing()) {
        const bool rollHoldsPattern = pianoRollView && pianoRollView->clip && pianoRollView->isShowingPattern();
        // A stopped transport counts as pattern mode too if the piano roll shows a pattern and the
        // editor page is in front. Once playback runs, the transport mode decides unless a pattern
        // is being rendered.
        pattern = transportMode == QLatin1String("pattern") || renderingPattern ||
                  (!engine::isPlaying() && rollHoldsPattern && editorPageInFront());
    }
    seqpub::State& state = stateOf(*this);
    // The flag is stored at a change alone, which is why the last value has to survive between
    // publishes.
    if (pattern != state.lastPatternMode) {
        state.lastPatternMode = pattern;
        engine::storePatternModeFlag(pattern);
    }
    return pattern;
}

// The piano roll's clip is followed even while the roll is hidden; without one the timeline's
// first clip serves. The result may be null.
ClipData* MainWindow::resolvePlayClip() const
{
    if (pianoRollView && pianoRollView->clip)
        return pianoRollView->clip;
    if (timeline && !timeline->clips.isEmpty())
        return timeline->clips.front();
    return nullptr;
}

// Returns a reference into the window's publish state, so its contents can change with a later
// publish; copy the set to keep it.
const QSet<int>& MainWindow::songSamplerClips()
{
    return stateOf(*this).songSamplerClips;
}
