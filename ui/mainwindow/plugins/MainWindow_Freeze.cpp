// Freezing: a track plays a pre-fader render of itself while its instrument and
// effects are off. A track is frozen while the timeline holds its freeze clip.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// The one instrument id that freezeReason treats apart: it is refused on the track itself and
// ignored on others, with no strip lookup.
constexpr std::int32_t kPadSampler = 800'000;

bool isPattern(const morvellan::ClipData& clip) { return clip.kind == QLatin1String("pattern"); }
// A pattern is never a freeze clip, whatever its mark says. Track 0 is a valid mark, so only a
// negative value means none.
bool isFreezeClip(const morvellan::ClipData& clip) { return !isPattern(clip) && clip.freezeOfTrack >= 0; }

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

} // namespace

// An empty answer means the track can be frozen. The freezeBlocker hook, when set, replaces the
// rules of freezeReason altogether.
QString MainWindow::whyTrackCannotFreeze(int track) const
{
    return freezeBlocker ? freezeBlocker(track) : freezeReason(track);
}

// Gives the first reason found, or an empty string. The rule behind the checks is that the track
// and its strip must match: what lies on the track is heard through its own strip, and nothing
// from another track is. Otherwise a render of the strip would hold too much or too little.
QString MainWindow::freezeReason(int track) const
{
    const MixerView* mixer = mixerViewWidget.data();
    if (!timeline || !mixer)
        return QStringLiteral("The project is not ready");
    if (track < 0 || track >= timeline->trackCount())
        return QStringLiteral("No such track");
    const int kind = timeline->tree.kind(track);
    if (kind == TrackTree::Folder || kind == TrackTree::Vca || kind == TrackTree::TakeLane)
        return QStringLiteral("Only an ordinary track can be frozen (not a folder, a VCA or a take lane)");
    for (int i = 0; i < mixer->countTrackStrips(); ++i) {
        if (i == track)
            continue;
        for (const morvellan::SendState& send : mixer->stripSends(i))
            if (send.dest == track)
                return QStringLiteral("%1 sends into this track, so it is a return: freeze the tracks that feed it instead")
                    .arg(mixer->trackName(i));
    }
    // Becomes true once a clip other than a freeze clip lies on the track.
    bool something = false;
    for (const morvellan::ClipData* clip : timeline->clips) {
        if (!clip || isFreezeClip(*clip))
            continue;
        // The checks below come in pairs, one for sound leaving this track and one for sound
        // coming in. A negative target channel means the clip is not routed, so it passes both.
        const bool here = clip->trackIndex == track;
        if (here && clip->targetMixerChannel >= 0 && clip->targetMixerChannel != track)
            return QStringLiteral("%1 on this track is routed to another track's mixer strip").arg(quoted(clip->name));
        if (!here && clip->targetMixerChannel == track)
            return QStringLiteral("%1 on another track is routed into this track's mixer strip").arg(quoted(clip->name));
        something = something || here;
        if (!isPattern(*clip))
            continue;
        // A note's own instrument wins over the clip's, and the set drops repeats. With clip
        // instrument 5 and notes carrying 0, 0 and 9 the result is 5 and 9.
        QSet<std::int32_t> instruments;
        for (const morvellan::Note& note : clip->midiNotes)
            instruments.insert(note.pluginId > 0 ? note.pluginId : clip->pluginId);
        // A pattern without notes still counts by its clip's instrument.
        if (clip->midiNotes.isEmpty() && clip->pluginId > 0)
            instruments.insert(clip->pluginId);
        for (std::int32_t id : std::as_const(instruments)) {
            if (id <= 0)
                continue;
            if (id == kPadSampler) {
                if (here)
                    return QStringLiteral("A Pad Sampler take cannot be frozen yet");
                continue;
            }
            // A negative answer means no strip carries the instrument, which does not stop a
            // freeze. For a clip on track 3, an instrument heard on strip 6 blocks freezing track
            // 3 and also track 6.
            const int heard = mixer->resolveTrackForPlugin(id);
            if (!here && heard == track)
                return QStringLiteral("This track's instrument also plays %1 on another track").arg(quoted(clip->name));
            if (here && heard >= 0 && heard != track)
                return QStringLiteral("%1 plays an instrument that is heard through another track").arg(quoted(clip->name));
        }
        // Drum lanes can name a strip of their own, so they get the same test in both directions;
        // a negative channel names none.
        for (const morvellan::PatternStepLane& lane : clip->stepLanes) {
            if (!here && lane.mixerChannel == track)
                return QStringLiteral("A drum lane of %1 on another track plays through this strip").arg(quoted(clip->name));
            if (here && lane.mixerChannel >= 0 && lane.mixerChannel != track)
                return QStringLiteral("A drum lane of %1 has a mixer strip of its own").arg(quoted(clip->name));
        }
    }
    return something ? QString() : QStringLiteral("There is nothing on this track to freeze");
}

// Renders the strip, places the render on the track and lets adoptFreezeClips turn it into a
// freeze. Nothing is registered or placed until the render has succeeded, so a refusal, an error
// or a cancel leaves the project as it was.
void MainWindow::freezeTrack(int track)
{
    if (frozenTracks.contains(track) || !timeline || !mixerViewWidget)
        return;
    const QString reason = whyTrackCannotFreeze(track);
    if (!reason.isEmpty()) {
        flashStatus(QStringLiteral("Cannot freeze this track: %1").arg(reason));
        return;
    }
    const QString name = mixerViewWidget->trackName(track);
    const patternbounce::Result r =
        renderStripPreFader(track, QStringLiteral("%1 (frozen)").arg(name.isEmpty() ? QStringLiteral("Track") : name),
                            QStringLiteral("Freeze Track"), QString(), false);
    if (!r.ok) {
        // A failed render without an error text counts as cancelled. It is passed over silently
        // when the timeline has no content, where a message about cancelling would mislead.
        if (r.error.isEmpty() && !(timeline->contentEndSeconds() > 0.0))
            return;
        flashStatus(r.error.isEmpty() ? QStringLiteral("Freeze cancelled.") : r.error);
        return;
    }
    addAssetFileOnce(r.path);
    // Noted before the clip is placed, so that adoptFreezeClips can match the render to its track.
    // cleanPath makes different spellings of a path equal: "a/../b.wav" becomes "b.wav".
    pendingFreezePlacements.insert(QDir::cleanPath(r.path), track);
    if (placeFreezeRender)
        placeFreezeRender(r.path, track);
    else
        placeAudioClip(r.path, track, 0.0, true, false, 0.0);
    // Called once the clip has been placed, since it works on the clips the timeline holds at that
    // moment.
    adoptFreezeClips();
    projectModified = true;
    QString message = QStringLiteral("Froze %1 - its plugins are off; right-click the track to unfreeze").arg(name);
    if (r.lateBlocks > 0)
        message += QStringLiteral(" (some notes may be late: %1 blocks waited)").arg(r.lateBlocks);
    statusText = message;
    showToast(message, 4500);
}

// Removes the track's freeze clips and recomputes the state from what is left. A track without
// such clips returns early, and the project is not marked as modified.
void MainWindow::unfreezeTrack(int track)
{
    if (!timeline)
        return;
    QList<std::int32_t> ids;
    for (morvellan::ClipData* clip : timeline->clips)
        if (clip && clip->freezeOfTrack == track) {
            // With the mark cleared, the clip no longer counts as a freeze even if it has no item
            // to remove. Collecting ids first keeps removals out of the loop over the clips.
            clip->freezeOfTrack = -1;
            ids.append(clip->id);
        }
    if (ids.isEmpty())
        return;
    for (std::int32_t id : std::as_const(ids))
        if (ClipItem* item = timeline->clipItemForId(id))
            timeline->removeClipItem(item);
    applyFreezeState();
    projectModified = true;
    const QString name = mixerViewWidget ? mixerViewWidget->trackName(track) : QStringLiteral("the track");
    const QString message = QStringLiteral("Unfroze %1").arg(name);
    statusText = message;
    showToast(message, 4500);
}

// Matches waiting renders to their clips, then applies the state. With none waiting it still
// applies the state, so it can be called after other timeline changes too.
void MainWindow::adoptFreezeClips()
{
    if (!timeline)
        return;
    if (!pendingFreezePlacements.isEmpty())
        freeze::landRenders(timeline->clips, pendingFreezePlacements);
    applyFreezeState();
}

// Works out the frozen tracks from the timeline's clips and brings plug-in bypass, clip items and
// track headers into line. Nothing else here sets frozenTracks, so a change to the clips takes
// effect only after this has run.
void MainWindow::applyFreezeState()
{
    if (!timeline)
        return;
    // A freeze clip whose file is gone freezes nothing: its track plays live.
    QList<morvellan::ClipData*> clips;
    QStringList missing;
    for (morvellan::ClipData* clip : timeline->clips) {
        if (clip && isFreezeClip(*clip) && !clip->filePath.isEmpty() && !QFileInfo::exists(clip->filePath)) {
            missing << QFileInfo(clip->filePath).fileName();
            continue;
        }
        clips.append(clip);
    }
    // The message appears only when the list of missing files differs from the last run; this
    // method runs often and would otherwise repeat it. An empty list is stored as well, so a file
    // that returns and goes missing again is reported anew.
    if (!missing.isEmpty() && missing != missingFreezeFiles)
        flashStatus(QStringLiteral("%1 frozen track(s) play live: the render is missing (%2)")
                        .arg(missing.size())
                        .arg(missing.join(QStringLiteral(", "))));
    missingFreezeFiles = missing;

    MixerView* mixer = mixerViewWidget.data();
    freeze::MixerAnswers answers;
    if (mixer) {
        answers.instrumentOf = [mixer](int t) { return mixer->pluginForTrack(t); };
        // Racks are opened up so that the plug-ins in their chains are listed one by one. Slots
        // holding 11, a rack with 12 and 13, and 14 give 11, 12, 13, 14.
        answers.insertsOf = [mixer](int t) {
            QList<std::int32_t> ids;
            for (const MixerInsert& slot : mixer->stripInserts(t)) {
                if (slot.rack) {
                    for (const MixerRackChain& chain : slot.rack->chains)
                        for (const MixerInsert& m : chain.inserts)
                            ids.append(m.pluginId);
                } else {
                    ids.append(slot.pluginId);
                }
            }
            return ids;
        };
        answers.trackHosting = [mixer](std::int32_t id) { return mixer->resolveTrackForPlugin(id); };
        answers.ownBypass = [mixer](std::int32_t id) { return mixer->bypassedIds.contains(id); };
    }
    // Copied before apply replaces the set. Comparing old and new below shows again just the clips
    // a freeze had hidden, and leaves items hidden for another reason alone.
    const QSet<std::int32_t> wasHidden = freezeState.hiddenByFreeze;
    bool applied = false;
    // A null pointer stands for no mixer, since the answers would then be empty functions. Only
    // the bypass changes that come back are sent to the engine.
    const QList<freeze::State::Change> changes = freezeState.apply(clips, mixer ? &answers : nullptr, applied);
    for (const freeze::State::Change& c : changes)
        setPluginBypassInEngine(c.plugin, c.bypass);
    frozenTracks = freezeState.frozen;
    for (ClipItem* item : timeline->clipItems()) {
        if (!item || !item->clip)
            continue;
        if (freezeState.hiddenByFreeze.contains(item->clip->id))
            item->setVisible(false);
        else if (wasHidden.contains(item->clip->id))
            item->setVisible(true);
        // A freeze clip must stay where it was rendered, so it can be neither dragged nor
        // selected. Unfreezing is the way to remove it.
        if (isFreezeClip(*item->clip)) {
            item->setFlag(QGraphicsItem::ItemIsMovable, false);
            item->setFlag(QGraphicsItem::ItemIsSelectable, false);
        }
    }
    for (int t = 0; t < trackHeaders.size(); ++t)
        if (trackHeaders[t])
            trackHeaders[t]->setFrozen(frozenTracks.contains(t));
    // The new layout and sequencer snapshot are skipped when apply reports through this flag that
    // there was nothing to apply; items and headers have been updated by then in either case.
    if (!applied)
        return;
    timeline->relayoutClips();
    publishSequencerSnapshot();
}
