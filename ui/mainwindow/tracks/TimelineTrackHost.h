/*
 * Adapts the track slot interface to one timeline view. What the view holds itself, such as clips,
 * lanes and comp segments, is handled by the methods defined in the source file; strips, plug-ins,
 * patterns and stored arrangements are forwarded to the function members below. Each forwarding
 * method tests its function at the time of the call and otherwise does nothing or returns a
 * neutral value. State taken out by a save, take or detach method stays with the caller until it
 * is handed to the matching restore or put method.
 */
#pragma once
// The slot machinery's host over a timeline view: its track tree, clips and comp
// segments; strips and plug-ins through functions the owner fills (the mixer
// and the engine in the window, plain records in tests and benchmarks). An
// unset function leaves its step out. [[ gui_thread ]]

#include "ui/mainwindow/tracks/TrackSlots.h"

#include <QPointer>

class TimelineView;

// The functions are public members and may be set in any order or replaced later, as none is read
// before a call needs it. The view is not owned and may disappear while the host lives on; the
// forwarding methods go on working then.
class TimelineTrackHost : public TrackSlotHost
{
public:
    explicit TimelineTrackHost(TimelineView* view);
    TimelineView* view() const { return m_view.data(); }
    // Switches the view but keeps the functions and the record of copied clips. It must not come
    // between copyClips and copyAutomationLanes, whose ids belong to one view.
    void setView(TimelineView* view) { m_view = view; }

    TrackTree& tree() override;
    void tracksChanged() override;
    // Without the function there are 0 strips, so a loop over the strips has nothing to do.
    int stripCount() const override { return stripTotal ? stripTotal() : 0; }
    StripInfo stripInfo(int track) const override { return readStrip ? readStrip(track) : StripInfo(); }
    void setStripSends(int track, const QList<morvellan::SendState>& sends, bool mainOutput) override
    {
        if (writeSends)
            writeSends(track, sends, mainOutput);
    }
    // The content is opaque here: only the owner's functions know the type inside. `save` and
    // `restore` must therefore be set as a matching pair. Without `save` the result is an empty
    // std::any, which restoreStrip still passes on if `restore` is set.
    std::any saveStrip(int track) const override { return save ? save(track) : std::any(); }
    void restoreStrip(int track, const std::any& saved) override
    {
        if (restore)
            restore(track, saved);
    }
    void resetStrip(int track) override
    {
        if (reset)
            reset(track);
    }
    QList<morvellan::ClipData> takeClips(const QSet<int>& tracks) override;
    void putClips(const QList<morvellan::ClipData>& clips) override;
    CompSegments compSegments(int track) const override;
    void setCompSegments(int track, const CompSegments& segments) override;
    // The number in each pair is the lane's index in the view's list before the take. Keep the
    // pairs in the order given, as putAutomationLanes builds on it.
    QList<std::pair<int, Automation::Lane>> takeAutomationLanes(const QSet<int>& tracks,
                                                               const QSet<std::int32_t>& plugins) override;
    void putAutomationLanes(const QList<std::pair<int, Automation::Lane>>& lanes) override;
    // Changes the row and colour of lanes but keeps their ids, so other references to a lane by id
    // stay valid.
    QList<trackrefs::MovedLane> moveLanesToMaster(const QSet<int>& tracks, const QSet<std::int32_t>& parked) override;
    void moveLanesBack(const QList<trackrefs::MovedLane>& moved) override;
    // Covers clips anywhere in the view that refer to the given tracks, not just the clips on
    // them.
    QList<trackrefs::Freeze> detachFreezeRefs(const QSet<int>& tracks) override;
    void restoreFreezeRefs(const QList<trackrefs::Freeze>& refs) override;
    // This pair, like the pads and arrangement cuts after it, concerns data the view does not
    // hold. An unset detach function gives an empty list.
    QList<trackrefs::StepLane> detachStepLanes(const QSet<int>& tracks) override
    {
        return referenceHooks.detachSteps ? referenceHooks.detachSteps(tracks) : QList<trackrefs::StepLane>();
    }
    void restoreStepLanes(const QList<trackrefs::StepLane>& refs) override
    {
        // An empty list is not passed on, so the owner is not called when there is nothing to
        // restore.
        if (referenceHooks.restoreSteps && !refs.isEmpty())
            referenceHooks.restoreSteps(refs);
    }
    QList<trackrefs::PadOutput> detachPadOutputs(const QSet<int>& tracks) override
    {
        return referenceHooks.detachPads ? referenceHooks.detachPads(tracks) : QList<trackrefs::PadOutput>();
    }
    void restorePadOutputs(const QList<trackrefs::PadOutput>& pads) override
    {
        if (referenceHooks.restorePads && !pads.isEmpty())
            referenceHooks.restorePads(pads);
    }
    // The result is the owner's own record of what it cut. The caller keeps it and can give it
    // back through putArrangementCuts or freeArrangementCuts.
    QList<ArrangementCut> cutArrangements(const QSet<int>& tracks) override
    {
        return referenceHooks.cut ? referenceHooks.cut(tracks) : QList<ArrangementCut>();
    }
    void putArrangementCuts(const QList<ArrangementCut>& cuts) override
    {
        if (referenceHooks.putCuts && !cuts.isEmpty())
            referenceHooks.putCuts(cuts);
    }
    void freeArrangementCuts(const QList<ArrangementCut>& cuts) override
    {
        if (referenceHooks.freeCuts && !cuts.isEmpty())
            referenceHooks.freeCuts(cuts);
    }
    void rowsChanged() override;
    QList<std::int32_t> loadedPlugins() const override { return plugins ? plugins() : QList<std::int32_t>(); }
    // The function is tested before it is called, since calling an empty std::function throws.
    // Without it the answer is false; patternPlays and listens work the same way.
    bool isInHouse(std::int32_t id) const override { return inHouse && inHouse(id); }
    QList<ParamRange> parameterRanges(std::int32_t id) const override { return ranges ? ranges(id) : QList<ParamRange>(); }
    // 0.0 is also a valid normalized value, so the answer alone does not show whether the function
    // is set.
    double parameterNormalized(std::int32_t id, std::int32_t p) const override { return readParam ? readParam(id, p) : 0.0; }
    void setParameterNormalized(std::int32_t id, std::int32_t p, double v) override { if (writeParam) writeParam(id, p, v); }
    // -1 stands for no source, as 0 is a valid track index.
    int sidechainSource(std::int32_t id) const override { return sidechainOf ? sidechainOf(id) : -1; }
    QList<int> routingTargets(std::int32_t id) const override { return targetsOf ? targetsOf(id) : QList<int>(); }
    void applyPluginOutputs(std::int32_t id, int sidechain, const QList<int>& targets) override
    {
        if (applyOutputs)
            applyOutputs(id, sidechain, targets);
    }
    void setBypassed(std::int32_t id, bool on) override { if (bypass) bypass(id, on); }
    void unloadPlugin(std::int32_t id) override { if (unload) unload(id); }
    bool patternPlays(std::int32_t id) const override { return playsPattern && playsPattern(id); }
    QString instanceName(std::int32_t id) const override { return nameOf ? nameOf(id) : QString(); }
    void setInstanceName(std::int32_t id, const QString& name) override { if (setName) setName(id, name); }
    bool appendBlankTrack() override;
    void nameReusedTrack(int track, const QString& name) override { if (nameTrack) nameTrack(track, name); }
    QString trackName(int track) const override { return nameOfTrack ? nameOfTrack(track) : QString(); }
    void setTrackName(int track, const QString& name) override
    {
        if (renameTrack)
            renameTrack(track, name);
    }
    // Answers 0 when no clone can be made here. copyAutomationLanes treats ids of zero or below as
    // no clone and leaves out the lanes of that plug-in.
    std::int32_t clonePlugin(std::int32_t id, const QString& role) override { return clone ? clone(id, role) : 0; }
    QString pluginDisplayName(std::int32_t id) const override { return displayName ? displayName(id) : QString(); }
    // `clones` maps source plug-in ids to their copies and `trackMap` source tracks to theirs, the
    // same form that copyAutomationLanes takes.
    void copyStrip(int source, int copy, bool takeLane, const QHash<std::int32_t, std::int32_t>& clones,
                   const QHash<int, int>& trackMap) override
    {
        if (stripCopy)
            stripCopy(source, copy, takeLane, clones, trackMap);
    }
    /** Copies the view's clips of the sources (no comp clips) onto the copies with fresh ids. */
    void copyClips(const QHash<int, int>& trackMap, const QHash<QString, QString>& patternMap) override;
    void ensurePatternIds() override { if (patternHooks.ensureIds) patternHooks.ensureIds(); }
    // Needs the instrumentsOf function; without it the list is empty even if the tracks hold
    // pattern clips.
    QList<std::int32_t> patternClipInstruments(const QSet<int>& tracks) const override;
    // -1 means that no track is known for the instrument.
    int instrumentTrack(std::int32_t id) const override
    {
        return patternHooks.hostTrack ? patternHooks.hostTrack(id) : -1;
    }
    // Needs the exists function, since a pattern it cannot confirm is not listed.
    QStringList patternsOnTracks(const QSet<int>& tracks) const override;
    QList<std::int32_t> patternEffects(const QString& id) const override
    {
        return patternHooks.effectsOf ? patternHooks.effectsOf(id) : QList<std::int32_t>();
    }
    void adoptPlugin(std::int32_t id) override { if (patternHooks.adopt) patternHooks.adopt(id); }
    // An empty id means that no pattern was copied. Check for it before using the result in a
    // pattern map, or copyClips would ask for clips to play an empty id.
    QString copyPattern(const QString& id, const QHash<std::int32_t, std::int32_t>& clones,
                        const QHash<int, int>& trackMap) override
    {
        return patternHooks.copy ? patternHooks.copy(id, clones, trackMap) : QString();
    }
    // Opaque in the same way as a saved strip: the content must come back to the restore function
    // of the same owner.
    std::any savePattern(const QString& id) const override
    {
        return patternHooks.save ? patternHooks.save(id) : std::any();
    }
    void restorePattern(const std::any& saved) override { if (patternHooks.restore) patternHooks.restore(saved); }
    void removePatternIfUnused(const QString& id) override
    {
        if (patternHooks.removeIfUnused)
            patternHooks.removeIfUnused(id);
    }
    void patternsChanged() override { if (patternHooks.changed) patternHooks.changed(); }
    // Must follow copyClips of the same duplication, because lanes aimed at clips are matched
    // through the ids recorded there.
    void copyAutomationLanes(const QHash<int, int>& trackMap, const QHash<std::int32_t, std::int32_t>& clones,
                             const QHash<QString, QString>& patternMap) override;
    // Lets a caller find out whether a hook has a listener before it calls sendHook, which does
    // not check this itself.
    bool listens(const QString& hook) const override { return hookListened && hookListened(hook); }
    void sendHook(const QString& hook, int index, int count) override { if (hookSend) hookSend(hook, index, count); }

    std::function<int()> stripTotal;
    std::function<StripInfo(int)> readStrip;
    // Takes the track, its full list of sends and whether the main output is on.
    std::function<void(int, const QList<morvellan::SendState>&, bool)> writeSends;
    // Returns whatever the owner needs to rebuild the strip; nothing here looks inside it.
    std::function<std::any(int)> save;
    std::function<void(int, const std::any&)> restore;
    std::function<void(int)> reset;
    std::function<QList<std::int32_t>()> plugins;
    std::function<bool(std::int32_t)> inHouse;
    std::function<QList<ParamRange>(std::int32_t)> ranges;
    // Takes the instance id first and the parameter second. Both are 32-bit integers, so the
    // compiler does not notice a swap; writeParam has the same order.
    std::function<double(std::int32_t, std::int32_t)> readParam;
    std::function<void(std::int32_t, std::int32_t, double)> writeParam;
    // Has to answer -1 for no sidechain, to agree with the value given when this is unset.
    std::function<int(std::int32_t)> sidechainOf;
    std::function<QList<int>(std::int32_t)> targetsOf;
    // Takes the instance, its sidechain source and its routing targets, the same values that
    // sidechainOf and targetsOf read, so a state read earlier can be written back in one call.
    std::function<void(std::int32_t, int, const QList<int>&)> applyOutputs;
    std::function<void(std::int32_t, bool)> bypass;
    std::function<void(std::int32_t)> unload;
    std::function<bool(std::int32_t)> playsPattern;
    std::function<QString(std::int32_t)> nameOf;
    std::function<void(std::int32_t, const QString&)> setName;
    std::function<bool()> addBlank;          // unset: the view's track count grows by one
    // Separate from renameTrack, which has the same signature: this one serves nameReusedTrack,
    // the other setTrackName.
    std::function<void(int, const QString&)> nameTrack;
    std::function<bool(const QString&)> hookListened;
    std::function<void(const QString&, int, int)> hookSend;
    std::function<QString(int)> nameOfTrack;
    std::function<void(int, const QString&)> renameTrack;
    // Answers the id of the new instance, which must be above zero to count as a clone.
    std::function<std::int32_t(std::int32_t, const QString&)> clone;
    std::function<QString(std::int32_t)> displayName;
    // Takes source track, copy track, the takeLane flag, the clone map and the track map. The two
    // track numbers are plain ints, so their order matters.
    std::function<void(int, int, bool, const QHash<std::int32_t, std::int32_t>&, const QHash<int, int>&)> stripCopy;
    /** Clips generated from comp segments, which a take drops instead of keeping. */
    std::function<bool(const morvellan::ClipData&)> isCompClip;

    /** What a duplication does with pattern clips and the pattern library. */
    struct PatternHooks {
        // Serves ensurePatternIds. Clips without a pattern id are passed over by patternsOnTracks,
        // so ids have to exist before that is asked.
        std::function<void()> ensureIds;
        /** The instruments a pattern clip plays: its own and its note lanes'. */
        std::function<QList<std::int32_t>(const morvellan::ClipData&)> instrumentsOf;
        // Must answer -1 for an instrument without a track, as instrumentTrack does when this is
        // unset.
        std::function<int(std::int32_t)> hostTrack;
        // Decides which pattern ids patternsOnTracks reports; a clip can carry an id that is no
        // longer known.
        std::function<bool(const QString&)> exists;
        std::function<QList<std::int32_t>(const QString&)> effectsOf;
        std::function<void(std::int32_t)> adopt;
        // Takes the source id, the clone map and the track map, and answers the new pattern's id.
        std::function<QString(const QString&, const QHash<std::int32_t, std::int32_t>&, const QHash<int, int>&)> copy;
        /** Makes a clip copy play a pattern's entry. */
        std::function<void(morvellan::ClipData&, const QString&)> play;
        // Saved content goes back through `restore` below; the two must agree on the type inside.
        std::function<std::any(const QString&)> save;
        std::function<void(const std::any&)> restore;
        std::function<void(const QString&)> removeIfUnused;
        std::function<void()> changed;
    } patternHooks;

    /** What lies outside the timeline: step lanes, pads and the stored arrangements. */
    struct ReferenceHooks {
        // Must return all that restoreSteps needs to undo the change, since the host keeps no
        // copy. The same holds for detachPads with restorePads.
        std::function<QList<trackrefs::StepLane>(const QSet<int>&)> detachSteps;
        std::function<void(const QList<trackrefs::StepLane>&)> restoreSteps;
        std::function<QList<trackrefs::PadOutput>(const QSet<int>&)> detachPads;
        std::function<void(const QList<trackrefs::PadOutput>&)> restorePads;
        // The cuts returned must suit both putCuts and freeCuts, which get the same list type.
        std::function<QList<ArrangementCut>(const QSet<int>&)> cut;
        std::function<void(const QList<ArrangementCut>&)> putCuts;
        std::function<void(const QList<ArrangementCut>&)> freeCuts;
    } referenceHooks;

private:
    QPointer<TimelineView> m_view;
    // Returned by tree() when there is no view. It lives as long as the host, so the reference
    // stays valid and changes made to it are still there at the next call.
    TrackTree m_empty;
    // Filled by copyClips with the clips the view really created and emptied by
    // copyAutomationLanes. A source without an entry was not copied.
    QHash<std::int32_t, std::int32_t> m_copiedClips; // the last `copyClips`: source id to copy id
};
