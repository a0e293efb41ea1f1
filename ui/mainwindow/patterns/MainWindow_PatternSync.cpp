// What a linked pattern sync reaches besides the clips: placements muted for
// want of a sound, the per-pattern content hashes and the definition clips
// kept off the arrangement.
#include "ui/mainwindow/MainWindow.h"

#include "model/PatternContentHash.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <algorithm>

using morvellan::ClipData;

namespace {

// One source is enough: an instrument on the clip, a sample, a step lane, or a single note that
// carries its own instrument.
bool hasSound(const ClipData& clip)
{
    return clip.pluginId > 0 || !clip.samplePath.isEmpty() || !clip.stepLanes.isEmpty()
        || std::any_of(clip.midiNotes.begin(), clip.midiNotes.end(),
                       [](const morvellan::Note& n) { return n.pluginId > 0; });
}

} // namespace

// Goes through the placements that share the clip's pattern id and lifts the mute that was waiting
// for an instrument. A clip without a pattern id or without a sound source changes nothing.
void MainWindow::unmuteSoundedPlacements(const ClipData& clip)
{
    if (!timeline || clip.patternId.isEmpty() || !hasSound(clip))
        return;
    int woken = 0;
    for (ClipData* c : std::as_const(timeline->clips)) {
        if (!c || c->kind != QLatin1String("pattern") || c->patternId != clip.patternId || !c->mutedUntilInstrument)
            continue;
        // Cleared even when the placement is not muted at the moment; otherwise a mute set later
        // by hand would be lifted by the next call.
        c->mutedUntilInstrument = false;
        if (c->isMuted) {
            c->isMuted = false;
            ++woken;
        }
    }
    // With nothing woken there is no change to hear, so the repaint, the new snapshot and the
    // status message are skipped.
    if (woken == 0)
        return;
    for (ClipItem* item : timeline->clipItems())
        if (item && item->clip && item->clip->patternId == clip.patternId)
            item->update();
    timeline->relayoutClips();
    publishSequencerSnapshot();
    flashStatus(QStringLiteral("\"%1\" has an instrument now - its %2 muted placement(s) are playing again")
                    .arg(clip.name)
                    .arg(woken));
}

// An empty id rebuilds the whole table; a given id refreshes that one entry.
void MainWindow::updatePatternHashes(const QString& patternId)
{
    if (patternId.isEmpty()) {
        // Emptied first so that hashes of patterns no longer in the library do not linger.
        patternHashes.clear();
        for (const auto& [id, entry] : patterns)
            patternHashes.insert(id, morvellan::patternContentHash(entry));
        return;
    }
    // A pattern missing from the library loses its hash instead of keeping a stale one.
    const auto it = patterns.find(patternId);
    if (it == patterns.end())
        patternHashes.remove(patternId);
    else
        patternHashes.insert(patternId, morvellan::patternContentHash(it->second));
}

// Returns the clip through which a pattern can be edited without a placement, building it from the
// library entry on first use. detachedPatternClips owns it, so the raw pointer is good until the
// entry is removed, which happens here once the pattern is gone.
ClipData* MainWindow::detachedPatternClip(const QString& patternId)
{
    const auto it = patterns.find(patternId);
    if (patternId.isEmpty() || it == patterns.end()) {
        detachedPatternClips.remove(patternId); // its pattern is gone
        return nullptr;
    }
    // A clip built earlier is returned as it stands; library values changed since then are not
    // copied into it here.
    if (const auto kept = detachedPatternClips.constFind(patternId); kept != detachedPatternClips.constEnd())
        return kept->get();
    const morvellan::PatternInfo& p = it->second;
    auto clip = std::make_shared<ClipData>();
    clip->kind = QStringLiteral("pattern");
    clip->patternId = patternId;
    clip->name = p.name;
    // No track: checks such as isClipOnTrack and isPlayablePatternClip ask for an index of 0 or
    // more and so turn this clip away.
    clip->trackIndex = -1;
    clip->detached = true;
    clip->samplePath = p.samplePath;
    clip->pluginId = p.pluginId;
    // The contents are copied into the clip's own lists, so editing the clip leaves the library
    // entry as it is until the two are synced.
    clip->midiNotes = QList<morvellan::Note>(p.notes.begin(), p.notes.end());
    clip->stepLanes = QList<morvellan::PatternStepLane>(p.stepLanes.begin(), p.stepLanes.end());
    clip->midiEvents = QList<morvellan::MidiCcPoint>(p.controllerPoints.begin(), p.controllerPoints.end());
    clip->mutedNoteLanes = QList<std::int32_t>(p.mutedNoteLanes.begin(), p.mutedNoteLanes.end());
    clip->soloedNoteLanes = QList<std::int32_t>(p.soloedNoteLanes.begin(), p.soloedNoteLanes.end());
    clip->sampleOneShot = p.sampleOneShot;
    clip->samplePitchCents = p.samplePitchCents;
    clip->sampleLevel = p.sampleLevel;
    clip->instrumentGroup = p.instrumentGroup;
    clip->patternSteps = p.steps;
    clip->patternBeats = p.beats;
    clip->clipLengthSeconds = p.durationSeconds;
    clip->patternLengthLocked = p.lengthLocked;
    // The roll and its undo steps find the clip again by its id.
    if (timeline)
        timeline->assignClipId(clip.get());
    // The map shares ownership with the local pointer, which keeps the clip alive after this
    // function returns.
    detachedPatternClips.insert(patternId, clip);
    return clip.get();
}

// The pointers are borrowed from detachedPatternClips and must not be deleted or kept beyond their
// entries.
QList<ClipData*> MainWindow::detachedPatternClipList() const
{
    QList<ClipData*> out;
    out.reserve(detachedPatternClips.size());
    for (const std::shared_ptr<ClipData>& clip : detachedPatternClips)
        if (clip)
            out.append(clip.get());
    return out;
}

// Renames the library entry, then the placements and the definition clip. A blank name, an unknown
// id or an unchanged name does nothing.
void MainWindow::renamePattern(const QString& patternId, const QString& newName)
{
    const QString name = newName.trimmed();
    const auto it = patterns.find(patternId);
    if (name.isEmpty() || it == patterns.end() || it->second.name == name)
        return;
    // Copied before the overwrite because it decides which placements follow. With "Verse" renamed
    // to "Chorus", a placement still called "Verse" changes, while one the user called "Fill"
    // keeps its name.
    const QString old = it->second.name;
    it->second.name = name;
    if (timeline)
        for (int id : clipIdsUsingPattern(patternId))
            if (ClipItem* item = timeline->clipItemForId(id); item && item->clip && item->clip->name == old) {
                item->clip->name = name;
                item->update();
            }
    // The definition clip takes the new name whatever it was called before.
    if (const auto kept = detachedPatternClips.constFind(patternId); kept != detachedPatternClips.constEnd() && *kept)
        (*kept)->name = name;
    if (timeline)
        timeline->relayoutClips();
    refreshPatternBin();
    statusText = QStringLiteral("Renamed pattern to \"%1\"").arg(name);
}
