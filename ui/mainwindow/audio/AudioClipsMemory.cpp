/*
 * Remembers the sound edits made to audio files and switches clips to follow the song's tempo.
 * After an edit, the note for that file is renewed from a clip that still carries edits, or
 * dropped when none does. Tempo sync changes the clip first and then pushes an undo command
 * holding both states. Paths are cleaned before they are compared, so different spellings of one
 * path meet in the same entry.
 */
#include "ui/mainwindow/audio/AudioClips.h"

#include "ui/mainwindow/tracks/TimelineCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace audioclips {

using morvellan::ClipData;
using morvellan::ClipProps;

// Adds the followsSongTempo flag to a clip properties command, so one undo step restores both. The
// clip is looked up by id on each run and the view is held by a QPointer, so a clip or view that
// has gone away is skipped by the flag step.
class ClipTempoSyncCommand : public ClipPropsCommand
{
public:
    ClipTempoSyncCommand(TimelineView* view, int clipId, const ClipProps& before, const ClipProps& after,
                         bool followedBefore, bool followsAfter, const QString& text)
        : ClipPropsCommand(view, clipId, before, after, text), m_view(view), m_before(followedBefore),
          m_after(followsAfter)
    {
    }
    void redo() override
    {
        ClipPropsCommand::redo();
        setFollows(m_after);
    }
    void undo() override
    {
        // Undo runs in the reverse order of redo: the flag goes back before the properties.
        setFollows(m_before);
        ClipPropsCommand::undo();
    }

private:
    void setFollows(bool on)
    {
        if (ClipItem* item = m_view ? m_view->clipItemForId(clipId()) : nullptr; item && item->clip)
            item->clip->followsSongTempo = on;
    }
    QPointer<TimelineView> m_view;
    bool m_before;
    bool m_after;
};

QUndoCommand* makeTempoSyncCommand(TimelineView* view, int clipId, const ClipProps& before, const ClipProps& after,
                                   bool followedBefore, bool followsAfter, const QString& text)
{
    return new ClipTempoSyncCommand(view, clipId, before, after, followedBefore, followsAfter, text);
}

namespace {

bool isAudio(const ClipData* c) { return c && c->kind == QLatin1String("audio"); }

// The warp that keeps the clip's present length in beats on the song's tempo map.
void syncTempoOn(ClipData& c, const TempoMap& map)
{
    // Channels and rate are held at 1 or more because both are divisors below.
    const int ch = std::max(1, int(c.channels));
    const int rate = std::max(1, int(c.sampleRate));
    const auto& pcm = c.sourceAudio.samples().empty() ? c.playingAudio.samples() : c.sourceAudio.samples();
    const double duration = double(pcm.size() / std::size_t(ch)) / rate;
    const double from = c.sourceWindowStartSeconds;
    // A window length of 0 means the rest of the file from the window's start.
    const double to = c.sourceWindowSeconds > 0.0 ? from + c.sourceWindowSeconds : duration;
    const double length = c.clipLengthSeconds > 0.0 ? c.clipLengthSeconds : (to - from) * c.stretchFactor();
    // Measured as a difference on the tempo map, so tempo changes under the clip are counted in.
    const double beats = map.beatsAt(c.timelinePositionSeconds + length) - map.beatsAt(c.timelinePositionSeconds);
    if (!(to > from) || !(beats > 0.0))
        return;
    // The heard source span over the clip's beats.
    const double heardEnd = std::min(to, from + length / std::max(c.stretchFactor(), 1e-9));
    c.warp.on = true;
    // With a window from 0 s to 4 s, a clip length of 4 s and a stretch factor of 2, only 2 s of
    // source is heard. At a steady 120 BPM the markers are then source 0 s at beat 0 and source 2
    // s at beat 8.
    c.warp.markers = { { from, 0.0 }, { heardEnd, beats } };
    c.warp.normalize();
    // Only mode 0 is replaced; a mode already chosen for the clip stays.
    if (c.stretchMode == 0)
        c.stretchMode = 1;
    c.followsSongTempo = true;
}

// A relative comparison with 1 that ignores rounding noise: 1 + 1e-12 counts as one, while
// 1.000001 does not.
bool notOne(double r) { return std::abs(r - 1.0) * 1e12 > std::min(std::abs(r + 1.0), 2.0); }

} // namespace

// The small thresholds keep rounding left over from arithmetic from counting as an edit. Warp and
// tempo following are not looked at here.
bool clipHasEdits(const ClipData* clip)
{
    if (!clip)
        return false;
    if (clip->reversed || clip->phaseInverted || clip->normalized)
        return true;
    if (std::abs(clip->gainDb) > 1e-12 || std::abs(clip->pitchSemitones) > 1e-12
        || std::abs(clip->repitchSemitones) > 1e-12)
        return true;
    if (notOne(clip->timeStretchRatio))
        return true;
    return clip->sourceWindowStartSeconds > 1e-6 || clip->sourceWindowSeconds > 1e-6 || clip->fadeInSeconds > 1e-6
        || clip->fadeOutSeconds > 1e-6;
}

// Call it after a clip's sound has changed, since it reads the clip's present state. If this clip
// has no edits left, the first other edited clip of the same file supplies the note, leaving out
// comp clips.
void noteAudioEdit(Host& host, ClipData* clip)
{
    if (!isAudio(clip) || clip->filePath.isEmpty())
        return;
    const QString key = QDir::cleanPath(clip->filePath);
    ClipData* source = nullptr;
    if (ClipProps::hasSoundEdits(ClipProps::capture(*clip))) {
        source = clip;
    } else if (host.timeline) {
        for (ClipData* other : std::as_const(host.timeline->clips)) {
            if (other && other != clip && isAudio(other) && !host.timeline->isCompClip(other)
                && QDir::cleanPath(other->filePath) == key && ClipProps::hasSoundEdits(ClipProps::capture(*other))) {
                source = other;
                break;
            }
        }
    }
    if (!source) {
        // The counter moves only if an entry was really removed, so an unedited file leaves it
        // alone.
        if (host.editMemory.remove(key) > 0)
            ++host.editCounter;
        return;
    }
    // Starts from the old note, so its stored source audio survives when the clip holds no source
    // samples of its own.
    morvellan::AudioEditNote note = host.editMemory.value(key);
    note.props = ClipProps::capture(*source);
    if (!source->sourceAudio.samples().empty() && source->channels > 0 && source->sampleRate > 0) {
        note.sourceAudio = source->sourceAudio;
        note.channels = source->channels;
        note.sampleRate = source->sampleRate;
    }
    note.stamp = ++host.editCounter;
    host.editMemory.insert(key, note);
}

// Prefers the first clip with edits and otherwise takes the first clip of the file; null means the
// file is not on the timeline.
ClipData* audioClipForFile(const Host& host, const QString& path)
{
    if (!host.timeline || path.isEmpty())
        return nullptr;
    const QString key = QDir::cleanPath(path);
    ClipData* first = nullptr;
    for (ClipData* c : std::as_const(host.timeline->clips)) {
        if (!c || c->kind == QLatin1String("pattern") || QDir::cleanPath(c->filePath) != key)
            continue;
        if (clipHasEdits(c))
            return c;
        if (!first)
            first = c;
    }
    return first;
}

QString loopTempoText(double bpm)
{
    const double whole = std::round(bpm);
    // Anything that one decimal would show as .0 is written whole: 119.97 gives 120, while 95.5
    // stays 95.5.
    if (std::abs(bpm - whole) < 0.05)
        return QString::number(whole, 'f', 0);
    return QString::number(bpm, 'f', 1);
}

void warpClipToTempo(Host& host, ClipData* clip)
{
    TimelineView* view = host.timeline;
    if (!isAudio(clip) || !view)
        return;
    // The id must be assigned first, because both the item lookup and the undo command find the
    // clip by it.
    const int id = view->assignClipId(clip);
    ClipItem* item = view->clipItemForId(id);
    if (!item || clip->warp.isActive())
        return;
    const ClipProps before = ClipProps::capture(*clip);
    const bool followed = clip->followsSongTempo;
    syncTempoOn(*clip, view->tempoMap());
    item->refreshContent();
    item->syncGeometry();
    item->update();
    view->relayoutClips();
    const ClipProps after = ClipProps::capture(*clip);
    // QUndoStack runs redo() during push, which applies the after state again to a clip that
    // already has it. An unchanged clip adds no undo step.
    if (!(before == after) && host.undoStack)
        host.undoStack->push(makeTempoSyncCommand(view, id, before, after, followed, clip->followsSongTempo,
                                                  QStringLiteral("Sync Tempo On")));
    if (host.markDirty)
        host.markDirty();
}

} // namespace audioclips
