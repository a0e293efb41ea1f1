// Pattern clips on the arrangement: making and placing them, the active clip,
// launcher slots from clips and the script actions over them.
// The launch runtime names a member after a Qt keyword: it comes before Qt.
#include "engine/launch/LaunchRuntime.h"

#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/PatternNames.h"
#include "ui/mainwindow/patterns/ForkedPattern.h"

#include "app/core/ActionRegistry.h"
#include "app/core/WorkflowState.h"
#include "engine/instances/PluginInstances.h"
#include "engine/sources/SampleVoices.h"
#include "engine/tuning/Tuning.h"
#include "engine/transport/TransportControl.h"
#include "interchange/media/DecodeInterleaved.h"
#include "model/AudioFile.h"
#include "model/PatternPlay.h"
#include "model/PatternClipRules.h"
#include "model/MeterMap.h"
#include "model/PatternLibrary.h"
#include "model/TempoMap.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/tracks/TimelineCommands.h"
#include "ui/mainwindow/tracks/TrackSlots.h"
#include "ui/shared/UndoCommands.h"
#include "ui/mainwindow/actions/WorkflowCommands.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

namespace patternclips {

namespace {

// Makes, places, forks and edits the pattern clips of a MainWindow, and offers them to the
// launcher and to scripts. The functions share a State object, found by this name among the
// window's children, which holds the active clip, the armed source and the sample slots. A
// placement goes from placeClipAt through addMidiPatternClip, then perhaps forkPatternForCopy, and
// ends with the undo push and a sequencer snapshot. Clips and library entries hold separate copies
// of the notes, so an edit has to reach both. The undo lambdas find clips by id, because a clip
// may be gone or rebuilt by the time they run.
const char* const kStateName = "morvellanPatternClips";

// What the window keeps for its pattern clips, as a child object so that it
// lives and dies with the window.
class State : public QObject
{
public:
    explicit State(MainWindow* window) : QObject(window) { setObjectName(QString::fromLatin1(kStateName)); }
    // Zero means no active clip. The id is kept instead of a pointer and looked up by activeClip
    // on each use, so a clip that has left the timeline gives null.
    int activeClipId = 0;
    // While no check is set, defineLaunchSlotFromClip takes the engine as ready.
    std::function<bool()> engineReady;
    std::function<bool(ClipData*)> fork; // replaces forkPatternForCopy for the make-unique steps
    bool offerMade = false;
    bool placingFromLibrary = false; // a placement binds its clip's instrument itself
    // Either armedClipId and armedShape describe an armed pattern, or armedAudio holds an armed
    // sample. armClipForPlacement clears the other kind each time, so placeArmedAt never has to
    // choose between two sources.
    int armedClipId = 0;
    std::optional<Shape> armedShape;
    std::optional<ClipData> armedAudio; // an armed sample with the properties it was armed with

    struct Decoded {
        morvellan::Pcm16Buffer audio;
        int channels = 0;
        int sampleRate = 0;
    };
    // Keys are paths as they were given, not cleaned, which is why sampleSlotForPath tries both
    // forms. rebuildAssetSlots hands out 0 to 63 here, leaving the upper half to patternSlots.
    QHash<QString, int> assetSlots;    // asset samples by path
    QHash<QString, int> patternSlots;  // own samples of pattern clips by cleaned path, 64..127
    // Audio handed in through setDecodedSample. ensureSlotUploaded prefers it to the loaded map,
    // so a file is read from disk only when nothing was handed in for its path.
    QHash<QString, Decoded> decoded;   // by cleaned path
    QHash<QString, Decoded> loaded;    // files read for an upload, by cleaned path
    QString uploadedPath[128];
    // Address of the buffer last uploaded to each slot, compared but never read through. Together
    // with uploadedPath it tells whether a slot already holds the wanted audio.
    const void* uploadedBuffer[128] = {};
    // When set, it takes the place of engine::uploadSlotSample and reports success in the same
    // way.
    std::function<bool(int, const AudioFile&)> upload;
};

// Finds the window's State or makes it on first request, so callers never get null. The const_cast
// lets const queries create it too, since the new object has to become a child of the window.
State* stateOf(const MainWindow& w)
{
    auto* found = w.findChild<State*>(QString::fromLatin1(kStateName), Qt::FindDirectChildrenOnly);
    return found ? found : new State(const_cast<MainWindow*>(&w));
}

// Without a timeline this is half a second, the length of a beat at 120 beats per minute (60 / 120
// = 0.5).
double secondsPerBeat(const MainWindow& w)
{
    return w.timeline ? w.timeline->secondsPerBeat() : 0.5;
}

void showStatus(MainWindow& w, const QString& text)
{
    w.statusText = text;
    if (w.engineStatusLabel)
        w.engineStatusLabel->setText(text);
}

} // namespace

// Takes the larger of the view's and the tree's row count and never less than 1. Callers clamp a
// track to 0 .. rowCount - 1, and that range would be upside down with a count of 0.
int rowCount(const MainWindow& w)
{
    return w.timeline ? std::max({ 1, w.timeline->rowCount(), w.timeline->tree.count() }) : 16;
}

bool trackAcceptsClips(const MainWindow& w, int track)
{
    if (track < 0 || track >= rowCount(w))
        return false;
    if (!w.timeline)
        return true;
    const int kind = w.timeline->tree.kind(track);
    // A row for which the tree gives -1 is accepted in the same way as an ordinary track or a take
    // lane; other kinds are refused.
    return kind == -1 || kind == TrackTree::Ordinary || kind == TrackTree::TakeLane;
}

// The track is clamped into the existing rows, so an out-of-range track searches the nearest end
// row. Without a timeline there is nothing to avoid, and only a negative start is corrected to 0.
double findGapForClip(const MainWindow& w, int track, double start, double length)
{
    const int row = std::clamp(track, 0, rowCount(w) - 1);
    if (!w.timeline)
        return std::max(0.0, start);
    return morvellan::findGapForClip(w.timeline->clips, row, start, length);
}

// Creates an empty pattern clip with a fresh pattern id and returns it, or null when there is no
// timeline or the view makes no clip. A negative start stands for the playhead. The row is clamped
// and then moved to the nearest one that takes clips, so the clip can land on another track than
// the one asked for. No undo command is pushed here; placeClipAt does that for its own placements.
ClipData* addMidiPatternClip(MainWindow& w, int track, double start, bool snap)
{
    TimelineView* view = w.timeline.data();
    if (!view)
        return nullptr;
    const double spb = secondsPerBeat(w);
    if (start < 0.0)
        start = std::max(0.0, view->playheadSeconds());
    const QString id = w.patternBook.nextClipPatternId();
    // The number behind the prefix feeds the default name: "pattern_12" gives 12.
    const int number = id.mid(int(qstrlen("pattern_"))).toInt();
    const int steps = morvellan::newPatternSteps(w.songMetreNumerator, w.songMetreDenominator);
    int row = std::clamp(track, 0, rowCount(w) - 1);
    row = nearestClipRow(view->tree, row);
    // Four steps make one beat, so 16 steps at 0.5 seconds per beat search for a gap of 16 * 0.25
    // * 0.5 = 2 seconds. The clip's real length is asked from the view below, once the start is
    // known.
    const double searchLength = steps * 0.25 * spb;
    start = snap ? findGapForClip(w, row, start, searchLength) : std::max(0.0, start);

    ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.name = patternnames::freeDefaultName(w, number);
    clip.patternId = id;
    clip.trackIndex = row;
    clip.timelinePositionSeconds = start;
    clip.clipLengthSeconds = view->secondsForQuarterBeats(start, steps);
    // Written as a negated comparison so that NaN also falls back to the searched length, not just
    // zero and negative values.
    if (!(clip.clipLengthSeconds > 0.0))
        clip.clipLengthSeconds = searchLength;
    clip.channels = 1;
    clip.sampleRate = 44100;
    clip.patternSteps = steps;
    clip.patternBeats = steps * 0.25;
    clip.samplePath = w.pickedSamplePath;
    // A default instrument wins over the picked sample. The path is cleared so that the clip does
    // not name two sound sources at once.
    if (const std::int32_t instrument = w.defaultInstrumentId(); instrument > 0) {
        clip.pluginId = instrument;
        clip.samplePath.clear();
    }
    ClipItem* item = view->createClipFromData(clip, true);
    if (item && item->clip && item->clip->pluginId <= 0 && !item->clip->samplePath.isEmpty())
        w.patternInstruments.insert(id, { 0, item->clip->samplePath });
    ClipData* made = item ? item->clip : nullptr;
    // During a library placement the clip is still blank here. placeClipAt fills in the pattern's
    // own instrument and sample first and calls matchClipInstrument itself near its end.
    if (made && !stateOf(w)->placingFromLibrary)
        w.matchClipInstrument(made);
    w.refreshZoomLimits();
    return made;
}

namespace {

// Keeps the piano roll on the placement across undo: back to another placement of
// the pattern or its definition clip, and on to the placement again.
QUndoCommand* rollFollowCommand(MainWindow& w, int clipId, const QString& patternId)
{
    QPointer<MainWindow> guard(&w);
    const auto undo = [guard, clipId, patternId] {
        if (!guard || !guard->pianoRollView || !guard->timeline)
            return;
        ClipData* shown = guard->pianoRollView->clip;
        // The roll is moved only if it still shows the placement being undone. If another clip has
        // been opened since, it stays as it is.
        if (!shown || shown->id != clipId)
            return;
        ClipData* next = nullptr;
        for (ClipData* c : guard->timeline->clips)
            if (c && c != shown && c->kind == QLatin1String("pattern") && c->patternId == patternId) {
                next = c;
                break;
            }
        // With no other placement left, the roll falls back to the detached definition clip. A
        // detached clip is not made the active one, which is why the call below tests for it.
        if (!next)
            next = guard->detachedPatternClip(patternId);
        guard->pianoRollView->showPattern(next, QStringLiteral("midi_notes"));
        if (next && !next->detached)
            setActiveClip(*guard, next);
    };
    const auto redo = [guard, clipId, patternId] {
        if (!guard || !guard->pianoRollView || !guard->timeline)
            return;
        ClipData* shown = guard->pianoRollView->clip;
        ClipItem* item = guard->timeline->clipItemForId(clipId);
        if (!item || !item->clip || !shown || shown->patternId != patternId)
            return;
        // Holds the definition until the lambda ends. The roll may be showing exactly this clip,
        // and dropping the last reference before showPattern has switched over would leave the
        // roll with a dead pointer.
        const std::shared_ptr<ClipData> definition = guard->detachedPatternClips.value(patternId);
        setActiveClip(*guard, item->clip);
        guard->pianoRollView->showPattern(item->clip, QStringLiteral("midi_notes"));
        guard->detachedPatternClips.remove(patternId);
    };
    return new FnCommand(redo, undo, QStringLiteral("Place Pattern"));
}

} // namespace

// Places a library pattern as a new clip and records it for undo. It creates a blank clip,
// overwrites it from the library entry, lets an optional shape override the size and offset, picks
// a mixer channel, moves the piano roll over if it showed the definition clip, and forks the
// pattern if it is already placed and the workflow calls for it. Returns null when the timeline or
// the pattern is missing, or when no clip could be made.
ClipData* placeClipAt(MainWindow& w, const QString& patternId, int track, double start, bool snap,
                      const std::optional<Shape>& shape)
{
    TimelineView* view = w.timeline.data();
    const morvellan::PatternLibraryEntry* found = w.patternBook.find(patternId);
    if (!view || !found)
        return nullptr;
    // Copied by value, so the fields read further down do not depend on the library pointer
    // staying valid while the clip is being made.
    const morvellan::PatternLibraryEntry entry = *found;
    const double length = shape ? std::max(0.1, shape->length) : std::max(0.1, entry.durationSeconds);
    // The free spot is searched with the placed pattern's own length.
    if (snap) {
        const int row = nearestClipRow(view->tree, std::clamp(track, 0, rowCount(w) - 1));
        start = findGapForClip(w, row, start < 0.0 ? std::max(0.0, view->playheadSeconds()) : start, length);
        // The gap has been found with the placed pattern's length. Leaving snap on would make
        // addMidiPatternClip search again with the length of a blank pattern and perhaps choose
        // another spot.
        snap = false;
    }
    State* state = stateOf(w);
    state->placingFromLibrary = true;
    ClipData* clip = addMidiPatternClip(w, track, start, snap);
    // Reset before the null test, so that a failed placement does not leave the flag on and stop
    // later clips from getting their instrument.
    state->placingFromLibrary = false;
    if (!clip)
        return nullptr;
    clip->patternId = entry.id.isEmpty() ? patternId : entry.id;
    clip->name = entry.name;
    clip->samplePath = entry.samplePath;
    clip->pluginId = entry.pluginId;
    clip->patternLengthLocked = entry.lengthLocked;
    // Lower limits keep a damaged or empty entry playable: 0 steps, 0 beats and 0 seconds become 1
    // step, 0.25 beats and 0.1 seconds.
    clip->patternSteps = std::max(1, entry.steps);
    clip->patternBeats = std::max(0.25, entry.beats);
    clip->clipLengthSeconds = std::max(0.1, entry.durationSeconds);
    clip->sampleOneShot = entry.sampleOneShot;
    clip->samplePitchCents = entry.samplePitchCents;
    clip->sampleLevel = entry.sampleLevel;
    clip->instrumentGroup = entry.instrumentGroup;
    clip->mutedNoteLanes = QList<int32_t>(entry.mutedNoteLanes.begin(), entry.mutedNoteLanes.end());
    clip->soloedNoteLanes = QList<int32_t>(entry.soloedNoteLanes.begin(), entry.soloedNoteLanes.end());
    clip->midiNotes = QList<morvellan::Note>(entry.notes.begin(), entry.notes.end());
    clip->stepLanes = QList<morvellan::PatternStepLane>(entry.stepLanes.begin(), entry.stepLanes.end());
    clip->midiEvents = QList<morvellan::MidiCcPoint>(entry.controllerPoints.begin(), entry.controllerPoints.end());
    // The shape of an armed clip wins over the library's size. A clip trimmed to 8 steps with an
    // offset of 4 is thus placed trimmed in the same way, while its notes still come from the
    // entry.
    if (shape) {
        clip->patternSteps = std::max(1, shape->steps);
        clip->patternBeats = std::max(0.25, shape->beats);
        clip->patternOffsetSteps = std::max(0.0, shape->offset);
        clip->clipLengthSeconds = std::max(0.1, shape->length);
        clip->patternLengthLocked = shape->locked;
    }
    if (qEnvironmentVariableIsSet("MORVELLAN_PATLOG"))
        qInfo().noquote() << QStringLiteral("place id=%1  lib[steps=%2 beats=%3 locked=%4]  -> new clip")
                                 .arg(patternId)
                                 .arg(entry.steps)
                                 .arg(entry.beats, 0, 'f', 2)
                                 .arg(entry.lengthLocked ? 1 : 0);
    // In the default workflow a new placement plays through the mixer channel its siblings agree on.
    if (workflowNumber(w) == 0 && clip->targetMixerChannel < 0) {
        // Here -2 means no sibling seen yet and -3 means they disagree. Siblings on 3 and 3 give
        // 3; on 3 and 5 they give -3, which no later sibling can turn back. Siblings without a
        // channel give -1. Only a result of 0 or more is used below.
        int agreed = -2;
        for (const ClipData* other : view->clips) {
            if (other == clip || !other || other->kind != QLatin1String("pattern") || other->patternId != clip->patternId)
                continue;
            agreed = agreed == -2 || agreed == other->targetMixerChannel ? other->targetMixerChannel : -3;
        }
        // A channel equal to the clip's own track is not stored, since an unset target already
        // stands for the track. A vacated row is no longer a valid destination.
        if (agreed >= 0 && agreed != clip->trackIndex && view->tree.kind(agreed) != TrackTree::Vacated)
            clip->targetMixerChannel = agreed;
    }
    // The pattern's definition clip gives way to the placement; an editor that showed it follows.
    std::shared_ptr<ClipData> definition;
    if (const auto kept = w.detachedPatternClips.constFind(clip->patternId); kept != w.detachedPatternClips.constEnd()) {
        // Takes over the reference before the map entry is erased. The roll may still point at
        // this clip until showPattern has run, and the pointer comparison below needs it alive as
        // well.
        definition = *kept;
        w.detachedPatternClips.erase(kept);
    }
    const bool rollFollows = definition && w.pianoRollView && w.pianoRollView->clip == definition.get();
    if (rollFollows) {
        setActiveClip(w, clip);
        w.pianoRollView->showPattern(clip, QStringLiteral("midi_notes"));
    }
    // Noted before a fork can change the clip's id, because rollFollowCommand has to look for
    // other placements of the pattern that was asked for.
    const QString placedId = clip->patternId;
    view->relayoutClips();
    w.refreshZoomLimits();
    if (!clip->samplePath.isEmpty())
        w.useSongSamplerSample(clip->samplePath);
    if (!w.playing)
        engine::refreshTranspositions();
    bool linked = false;
    if (countsAsSharedPattern(w, clip))
        for (const ClipData* other : view->clips)
            if (other != clip && other && other->kind == QLatin1String("pattern") && other->patternId == clip->patternId)
                linked = true;
    // The macro has to open before the fork, which pushes an undo command of its own. One undo
    // then removes both the placement and the forked pattern. The same condition closes the macro
    // at the end.
    if ((linked || rollFollows) && w.undoStack)
        w.undoStack->beginMacro(QStringLiteral("Place Pattern"));
    if (linked) {
        forkPatternForCopy(w, clip);
        view->relayoutClips();
        if (ClipItem* item = view->clipItemForId(clip->id))
            item->update();
    }
    w.matchClipInstrument(clip);
    if (w.undoStack) {
        // Pushed only after the fork and the instrument match, when the clip has its final pattern
        // id, name and sound.
        auto* command = new AddClipCommand(view, *clip);
        command->setText(QStringLiteral("Place Pattern"));
        w.undoStack->push(command);
        // Pushed after the clip command on purpose. A macro is undone backwards, so the roll
        // leaves the clip while it still exists; on redo the clip is back before the roll looks it
        // up by id.
        if (rollFollows)
            w.undoStack->push(rollFollowCommand(w, clip->id, placedId));
        if (linked || rollFollows)
            w.undoStack->endMacro();
    }
    w.publishSequencerSnapshot();
    return clip;
}

// Looks for the asset slot under the given path, then under the cleaned path, and last among the
// pattern slots. A sample that is in both maps therefore uses its asset slot. Returns -1 when the
// path has no slot.
int sampleSlotForPath(const MainWindow& w, const QString& path)
{
    const State* state = stateOf(w);
    const QString clean = QDir::cleanPath(path);
    if (auto it = state->assetSlots.constFind(path); it != state->assetSlots.cend())
        return *it;
    if (auto it = state->assetSlots.constFind(clean); it != state->assetSlots.cend())
        return *it;
    return state->patternSlots.value(clean, -1);
}

bool holdsPatternSampleSlot(const MainWindow& w, const QString& cleanPath)
{
    return stateOf(w)->patternSlots.contains(cleanPath);
}

void setAssetSampleSlot(MainWindow& w, const QString& path, int slot)
{
    stateOf(w)->assetSlots.insert(path, slot);
}

// Renumbers the asset samples from the bin's list, then forgets the upload record of slots that
// now belong to a different path. Empty and repeated paths use no number: a, blank, a, b gives a
// slot 0 and b slot 1. Paths after the 64th get no asset slot.
void rebuildAssetSlots(MainWindow& w, const QStringList& binPaths)
{
    State* state = stateOf(w);
    state->assetSlots.clear();
    int next = 0;
    for (const QString& path : binPaths) {
        if (next >= 64)
            break;
        if (!path.isEmpty() && !state->assetSlots.contains(path))
            state->assetSlots.insert(path, next++);
    }
    for (int slot = 0; slot < 64; ++slot) {
        const QString path = state->uploadedPath[slot];
        if (path.isEmpty())
            continue;
        int now = state->assetSlots.value(path, -1);
        // uploadedPath holds cleaned paths while the map's keys are as the bin gave them, so the
        // direct lookup can miss. This walk compares cleaned forms and stops at the first match.
        for (auto it = state->assetSlots.cbegin(); now < 0 && it != state->assetSlots.cend(); ++it)
            if (QDir::cleanPath(it.key()) == path)
                now = *it;
        if (now < 0)
            now = state->patternSlots.value(path, -1);
        if (now == slot)
            continue;
        // The sample that was here has moved or gone. With the record cleared, the next
        // ensureSlotUploaded call for this slot uploads again instead of trusting the old
        // contents.
        state->uploadedPath[slot].clear();
        state->uploadedBuffer[slot] = nullptr;
    }
}

void setDecodedSample(MainWindow& w, const QString& path, const morvellan::Pcm16Buffer& audio, int channels,
                      int sampleRate)
{
    // Stored under the cleaned path and replacing earlier audio for it. The new buffer has another
    // address, which is how ensureSlotUploaded notices that the slot needs a fresh upload.
    stateOf(w)->decoded.insert(QDir::cleanPath(path), { audio, channels, sampleRate });
}

void setSampleUploader(MainWindow& w, std::function<bool(int, const AudioFile&)> upload)
{
    stateOf(w)->upload = std::move(upload);
}

// Makes sure that the slot already assigned to the path holds its audio, and returns false if it
// cannot. Audio comes from the decoded map, then from files read earlier, then from disk. It never
// assigns a slot: patternSampleSlot or the asset functions have to do that first.
bool ensureSlotUploaded(MainWindow& w, const QString& path)
{
    State* state = stateOf(w);
    const int slot = sampleSlotForPath(w, path);
    if (slot < 0 || slot >= 128)
        return false;
    const QString clean = QDir::cleanPath(path);
    const State::Decoded* audio = nullptr;
    const void* identity = nullptr;
    if (auto it = state->decoded.constFind(clean); it != state->decoded.cend() && it->audio.pcm) {
        audio = &*it;
        identity = it->audio.pcm.get();
    }
    // Quick way out for handed-in audio. With no such audio identity is null, and the test has to
    // wait until the loaded map has supplied a buffer.
    if (state->uploadedPath[slot] == clean && state->uploadedBuffer[slot] == identity && identity)
        return true;
    if (!audio) {
        auto it = state->loaded.constFind(clean);
        if (it == state->loaded.cend()) {
            std::vector<float> samples;
            std::int32_t channels = 0;
            double rate = 0.0;
            QString error;
            if (!media::decodeInterleaved(path, samples, channels, rate, error))
                return false;
            // The decoded file is kept, so later uploads of the same path need no second read and
            // see the same buffer address.
            it = state->loaded.insert(clean, { morvellan::Pcm16Buffer::fromFloatsWithHeadroom(samples), channels,
                                               int(std::lround(rate)) });
        }
        audio = &*it;
        identity = it->audio.pcm.get();
    }
    // Stops empty audio and a zero channel count or rate before they reach the uploader.
    if (!audio->audio.pcm || audio->audio.pcm->empty() || audio->channels <= 0 || audio->sampleRate <= 0)
        return false;
    if (state->uploadedPath[slot] == clean && state->uploadedBuffer[slot] == identity)
        return true;
    AudioFile file;
    file.samples = *audio->audio.pcm;
    file.channels = audio->channels;
    file.sampleRate = audio->sampleRate;
    // The samples are passed on as they are stored, and the buffer's scale goes with them as gain
    // so that the level is kept.
    file.gain = audio->audio.scale;
    bool ok = false;
    try {
        ok = state->upload ? state->upload(slot, file)
                           : engine::uploadSlotSample(slot, file, file.channels, file.sampleRate);
    } catch (...) {
        // An exception from the uploader counts as a plain failure, so the callers only have to
        // deal with true or false.
        ok = false;
    }
    if (!ok)
        return false;
    // Recorded only after success. A failed upload leaves the old record in place, and the next
    // call tries again.
    state->uploadedPath[slot] = clean;
    state->uploadedBuffer[slot] = identity;
    if (w.isHeadlessRender() && w.harnessNotes.size() < 400)
        w.harnessNotes.append(QStringLiteral("slot %1 uploaded: %2").arg(slot).arg(path));
    return true;
}

// Returns the slot with the clip's sample loaded, assigning one from 64 to 127 if the path has
// none yet. It gives -1 for a clip without a sample, when no slot can be freed, or when the upload
// fails. After a failed upload the slot stays assigned, so a later call only repeats the upload.
int patternSampleSlot(MainWindow& w, const ClipData* clip)
{
    if (!clip || clip->samplePath.isEmpty())
        return -1;
    State* state = stateOf(w);
    const QString clean = QDir::cleanPath(clip->samplePath);
    if (sampleSlotForPath(w, clip->samplePath) < 0) {
        const auto freeSlot = [state] {
            QSet<int> used;
            for (int s : std::as_const(state->patternSlots))
                used.insert(s);
            for (int s = 64; s < 128; ++s)
                if (!used.contains(s))
                    return s;
            return -1;
        };
        int slot = freeSlot();
        // All 64 pattern slots are taken. Slots whose path no pattern clip on the timeline uses
        // any more are released, and the search runs once more. Paths are cleaned before the
        // comparison because the map's keys are.
        if (slot < 0) {
            QSet<QString> inUse;
            if (w.timeline)
                for (const ClipData* c : w.timeline->clips)
                    if (c && c->kind == QLatin1String("pattern") && !c->samplePath.isEmpty())
                        inUse.insert(QDir::cleanPath(c->samplePath));
            // erase returns the iterator after the removed entry, so the loop must not advance by
            // itself in that case.
            for (auto it = state->patternSlots.begin(); it != state->patternSlots.end();)
                it = inUse.contains(it.key()) ? std::next(it) : state->patternSlots.erase(it);
            slot = freeSlot();
        }
        if (slot < 0)
            return -1;
        state->patternSlots.insert(clean, slot);
    }
    return ensureSlotUploaded(w, clip->samplePath) ? sampleSlotForPath(w, clip->samplePath) : -1;
}

int workflowNumber(const MainWindow& w)
{
    return w.activeWorkflow ? w.activeWorkflow() : workflow::active();
}

// Decides whether a second placement of a pattern should get notes of its own. That holds only in
// the linear and simple workflows and for pattern clips with an id; elsewhere placements keep
// sharing one pattern.
bool countsAsSharedPattern(const MainWindow& w, const ClipData* clip)
{
    return workflow::linearOrSimple(workflowNumber(w)) && clip && clip->kind == QLatin1String("pattern")
        && !clip->patternId.isEmpty();
}

namespace {

// Gives the bar, counted from 1, in which the clip starts; the caller makes sure that there is a
// timeline. With bar number 2 starting at beat 8 and 4 beats long, a clip at beat 9 gives 2 + 1/4
// = 2.25, rounded down to 2, plus 1 = bar 3. The tiny addition keeps a clip that sits on a bar
// line from falling into the bar before through rounding.
int barOfClip(const MainWindow& w, const ClipData& clip)
{
    const TimelineView* view = w.timeline.data();
    const double beats = view->tempoMap().beatsAt(std::max(0.0, clip.timelinePositionSeconds));
    const BarInfo bar = view->meterMap().barAt(beats);
    const double bars = double(bar.number) + (beats - bar.startBeats) / std::max(1e-9, bar.lengthBeats);
    return int(std::floor(bars + 1e-9)) + 1;
}

} // namespace

namespace {

void placeAfterSource(MainWindow& w, const QString& id, const QString& after)
{
    QStringList order = w.patternBook.orderedIds();
    // Removed first, so the id cannot be listed twice and the index found next fits the shortened
    // list. With A, B and a new C after A the order becomes A, C, B; if the source is not listed,
    // C goes to the end.
    order.removeAll(id);
    const qsizetype at = order.indexOf(after);
    if (at >= 0)
        order.insert(at + 1, id);
    else
        order.append(id);
    w.patternBook.order = order;
}

// Each loaded effect the clip's steps switch gets a copy of its own; the steps follow the copies.
QList<std::int32_t> cloneSwitchedEffects(MainWindow& w, ClipData& clip)
{
    QHash<std::int32_t, std::int32_t> copies;
    QSet<std::int32_t> seen;
    for (const morvellan::MidiCcPoint& event : std::as_const(clip.midiEvents)) {
        const std::int32_t effect = event.pluginId;
        if (event.param != -2 || seen.contains(effect))
            continue;
        // Marked before the checks below, so an effect that is not loaded or cannot be cloned is
        // tried once and not again for each of its events.
        seen.insert(effect);
        if (!engine::pluginExists(effect))
            continue;
        const std::int32_t copy = w.clonePlugin(effect, QStringLiteral("patternEffect"));
        if (copy <= 0)
            continue;
        w.adoptPlugin(copy);
        copies.insert(effect, copy);
    }
    if (copies.isEmpty())
        return {};
    // Events of a copied effect move to the copy, while the others keep their id. If effect 7 was
    // copied to 12, the events on 7 now switch 12 and the source pattern goes on switching 7.
    for (morvellan::MidiCcPoint& event : clip.midiEvents)
        if (event.param == -2)
            event.pluginId = copies.value(event.pluginId, event.pluginId);
    return copies.values();
}

} // namespace

// Gives the clip a pattern of its own under a new id, made from its present notes and settings,
// and records the step for undo. Returns false without any change when the workflow or the clip
// does not count as shared. The MIDI effect chain and the instrument held under the source id are
// carried over to the new one.
bool forkPatternForCopy(MainWindow& w, ClipData* clip)
{
    if (!countsAsSharedPattern(w, clip))
        return false;
    const QString sourceId = clip->patternId;
    morvellan::PatternLibraryEntry entry;
    // Starting from the source entry keeps fields that the clip does not set below. Without an
    // entry the size has to come from the clip, with the same lower limits as in placeClipAt.
    if (const morvellan::PatternLibraryEntry* source = w.patternBook.find(sourceId)) {
        entry = *source;
    } else {
        entry.steps = std::max(1, clip->patternSteps);
        entry.beats = std::max(0.25, clip->patternBeats);
        entry.durationSeconds = clip->clipLengthSeconds > 0.1 ? clip->clipLengthSeconds : 0.1;
        entry.lengthLocked = clip->patternLengthLocked;
        entry.lengthSettled = true;
    }
    QString newId;
    // The counter moves on with each try, so an id that is already in the library is passed over:
    // if the id for 5 is taken, the next try uses 6.
    do
        newId = morvellan::libraryPatternId(w.patternBook.libraryCounter++);
    while (w.patterns.count(newId));
    // With a timeline, the bar where the clip starts goes into making the name. barOfClip reads
    // the timeline without a test, so it may only be called on this branch.
    const QString name = w.timeline ? morvellan::forkName(clip->name, barOfClip(w, *clip), w.patterns, newId)
                                    : morvellan::uniqueCopyName(morvellan::forkBaseName(clip->name), newId, w.patterns);
    entry.id = newId;
    entry.name = name;
    entry.samplePath = clip->samplePath;
    entry.pluginId = clip->pluginId;
    entry.notes.assign(clip->midiNotes.begin(), clip->midiNotes.end());
    entry.stepLanes.assign(clip->stepLanes.begin(), clip->stepLanes.end());
    entry.sampleOneShot = clip->sampleOneShot;
    entry.samplePitchCents = clip->samplePitchCents;
    entry.sampleLevel = clip->sampleLevel;
    entry.instrumentGroup = clip->instrumentGroup;
    entry.mutedNoteLanes.assign(clip->mutedNoteLanes.begin(), clip->mutedNoteLanes.end());
    entry.soloedNoteLanes.assign(clip->soloedNoteLanes.begin(), clip->soloedNoteLanes.end());
    auto record = std::make_shared<ForkedPattern>();
    // Has to run before the events are copied into the entry, because it changes their effect ids
    // in the clip. In the other order the new pattern would still switch the source's effects.
    record->effectCopies = cloneSwitchedEffects(w, *clip);
    entry.controllerPoints.assign(clip->midiEvents.begin(), clip->midiEvents.end());
    w.patterns[newId] = entry;

    placeAfterSource(w, newId, sourceId);
    if (const auto chain = w.midiFxChainsByKey.constFind(sourceId); chain != w.midiFxChainsByKey.constEnd()) {
        record->chain = *chain;
        w.midiFxChainsByKey.insert(newId, *chain);
    }
    if (const auto held = w.patternInstruments.constFind(sourceId); held != w.patternInstruments.constEnd()) {
        record->instrument = *held;
        w.patternInstruments.insert(newId, *held);
    }
    clip->patternId = newId;
    clip->name = name;
    if (!patternBatchFlag())
        w.refreshPatternBin(); // keeps the bin's current row

    if (w.undoStack) {
        record->entry = entry;
        record->sourceId = sourceId;
        QPointer<MainWindow> guard(&w);
        // Both lambdas share one record. withdrawForkedPattern stores the latest entry in it on
        // undo, and reinstateForkedPattern reads that entry on redo. The QPointer makes the step
        // do nothing once the window is gone.
        w.undoStack->push(new FnCommand(
            [guard, record] {
                if (guard)
                    guard->reinstateForkedPattern(*record);
            },
            [guard, record] {
                if (guard)
                    guard->withdrawForkedPattern(*record);
            },
            QStringLiteral("New Pattern for the Copy")));
    }
    return true;
}

namespace {

// Writes a make-unique snapshot back into the clip of that id while it exists.
void applyUniqueState(const QPointer<MainWindow>& guard, int clipId, const QString& patternId, const QString& name,
                      const QList<morvellan::MidiCcPoint>& events)
{
    if (!guard || !guard->timeline)
        return;
    ClipItem* item = guard->timeline->clipItemForId(clipId);
    if (!item || !item->clip)
        return;
    item->clip->patternId = patternId;
    item->clip->name = name;
    item->clip->midiEvents = events;
    item->update();
}

UniqueApplyFn uniqueApply(MainWindow& w)
{
    QPointer<MainWindow> guard(&w);
    return [guard](int clipId, const QString& patternId, const QString& name,
                   const QList<morvellan::MidiCcPoint>& events) {
        applyUniqueState(guard, clipId, patternId, name, events);
    };
}

bool uniqueStep(MainWindow& w, ClipData* clip)
{
    // A call set through setForkCall takes precedence; otherwise forkPatternForCopy does the work.
    // In both cases makeUniqueStep records the change to the clip itself.
    const std::function<bool(ClipData*)>& replaced = stateOf(w)->fork;
    return makeUniqueStep(
        clip, w.undoStack, replaced ? replaced : [&w](ClipData* c) { return forkPatternForCopy(w, c); }, uniqueApply(w));
}

void refreshAfterUnique(MainWindow& w)
{
    if (!w.timeline)
        return;
    w.timeline->relayoutClips();
    w.publishSequencerSnapshot();
    w.refreshPatternBin(); // the bin, then the roll's pattern column
    w.timeline->viewport()->update();
}

// The refresh a bulk edit's markers run once its undo or redo is through.
std::function<void()> uniqueRefresh(MainWindow& w)
{
    QPointer<MainWindow> guard(&w);
    return [guard] {
        if (guard)
            refreshAfterUnique(*guard);
    };
}

// Opens a macro with a refresh marker at each end, since undo and redo run through it in opposite
// directions: undo reaches this first marker last, redo reaches the one from endUniqueMacro last.
// The caller must have an undo stack and must call endUniqueMacro afterwards.
void beginUniqueMacro(MainWindow& w, const QString& text)
{
    w.undoStack->beginMacro(text);
    w.undoStack->push(new RefreshCommand(RefreshCommand::Begin, uniqueRefresh(w)));
}

void endUniqueMacro(MainWindow& w)
{
    w.undoStack->push(new RefreshCommand(RefreshCommand::End, uniqueRefresh(w)));
    w.undoStack->endMacro();
}

} // namespace

// Runs the fork and records how it changed the clip's pattern id, name and events. Returns false,
// with nothing pushed, when the fork fails. With forkPatternForCopy the fork's own command comes
// first on the stack, so undo first points the clip back to its old pattern and then withdraws the
// fork, which is no longer in use by this clip.
bool makeUniqueStep(ClipData* clip, QUndoStack* undoStack, const std::function<bool(ClipData*)>& fork,
                    const UniqueApplyFn& apply)
{
    if (!clip || !fork)
        return false;
    // Taken before the fork, which overwrites these values in the clip. The events belong to them
    // because a fork can point them at copied effects.
    const int id = clip->id;
    const QString beforeId = clip->patternId, beforeName = clip->name;
    const QList<morvellan::MidiCcPoint> beforeEvents = clip->midiEvents;
    if (!fork(clip))
        return false;
    if (undoStack) {
        const QString afterId = clip->patternId, afterName = clip->name;
        const QList<morvellan::MidiCcPoint> afterEvents = clip->midiEvents;
        undoStack->push(new FnCommand(
            [apply, id, afterId, afterName, afterEvents] {
                if (apply)
                    apply(id, afterId, afterName, afterEvents);
            },
            [apply, id, beforeId, beforeName, beforeEvents] {
                if (apply)
                    apply(id, beforeId, beforeName, beforeEvents);
            },
            QStringLiteral("Make Clip Unique")));
    }
    return true;
}

void makePatternClipUnique(MainWindow& w, ClipData* clip)
{
    // A pattern with a single placement already has its notes to itself, so nothing is done and no
    // undo step appears.
    if (!clip || !w.timeline || !countsAsSharedPattern(w, clip) || !w.timeline->isPatternShared(clip->patternId))
        return;
    if (w.undoStack)
        beginUniqueMacro(w, QStringLiteral("Make Clip Unique"));
    const bool ok = uniqueStep(w, clip);
    // Closed whether or not the step worked, since a macro left open would swallow all later undo
    // commands.
    if (w.undoStack)
        endUniqueMacro(w);
    refreshAfterUnique(w);
    if (ok) {
        w.markDirty();
        w.flashStatus(QStringLiteral("%1 has notes of its own now").arg(clip->name));
    } else {
        w.flashStatus(QStringLiteral("This clip could not be made unique"));
    }
}

// Forks every placement of a shared pattern except its earliest one, as a single undo step. The
// earliest keeps the original pattern; of three placements at 0, 4 and 8 seconds, those at 4 and 8
// get patterns of their own. It does nothing outside the linear and simple workflows.
void makeEveryClipUnique(MainWindow& w)
{
    if (!w.timeline || !workflow::linearOrSimple(workflowNumber(w)))
        return;
    QMap<QString, QList<ClipData*>> groups;
    for (ClipData* c : w.timeline->clips)
        if (c && !c->detached && c->kind == QLatin1String("pattern") && !c->patternId.isEmpty())
            groups[c->patternId].append(c);
    QList<ClipData*> collected;
    for (QList<ClipData*>& group : groups) {
        if (group.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(), [](const ClipData* a, const ClipData* b) {
            // Earliest first, with the lower track first at equal times, so which clip keeps the
            // original does not depend on the order of the timeline's list.
            if (a->timelinePositionSeconds != b->timelinePositionSeconds)
                return a->timelinePositionSeconds < b->timelinePositionSeconds;
            return a->trackIndex < b->trackIndex;
        });
        collected.append(group.mid(1));
    }
    if (collected.isEmpty()) {
        w.flashStatus(QStringLiteral("Every clip already has notes of its own"));
        return;
    }
    if (w.undoStack)
        beginUniqueMacro(w, QStringLiteral("Make Every Clip Unique"));
    // Keeps forkPatternForCopy from refreshing the pattern bin for each clip. refreshAfterUnique
    // does that once for the whole batch, after the flag is off again.
    patternBatchFlag() = true;
    int done = 0;
    for (ClipData* c : collected)
        done += uniqueStep(w, c) ? 1 : 0;
    patternBatchFlag() = false;
    if (w.undoStack)
        endUniqueMacro(w);
    refreshAfterUnique(w);
    if (done > 0)
        w.markDirty();
    w.flashStatus(done == 1 ? QStringLiteral("1 clip has notes of its own now")
                            : QStringLiteral("%1 clips have notes of their own now").arg(done));
}

void offerMakeClipsUnique(MainWindow& w)
{
    State* state = stateOf(w);
    if (state->offerMade || !workflow::linearOrSimple(workflowNumber(w)) || w.headlessRender || !w.timeline)
        return;
    const int shared = w.countSharedClips();
    if (shared <= 0)
        return;
    // Set only when there really is something to offer, so a song without shared clips can still
    // bring up the offer later. clearMakeUniqueOffer allows it again.
    state->offerMade = true;
    QPointer<MainWindow> guard(&w);
    w.showTopStatus(QStringLiteral("%1 clips in this song share their notes with a copy: editing one changes the others")
                        .arg(shared),
                    QStringLiteral("Make every clip unique"),
                    [guard] {
                        if (guard)
                            makeEveryClipUnique(*guard);
                    },
                    14000);
}

void setForkCall(MainWindow& w, std::function<bool(ClipData*)> fork)
{
    // An empty function brings back forkPatternForCopy, since uniqueStep tests whether one is set.
    stateOf(w)->fork = std::move(fork);
}

void clearMakeUniqueOffer(MainWindow& w)
{
    stateOf(w)->offerMade = false;
}

// Goes by the order of the timeline's list, not by time. setActiveClip has its own search for the
// earliest placement.
ClipData* firstClipOfPattern(const MainWindow& w, const QString& patternId)
{
    if (!w.timeline || patternId.isEmpty())
        return nullptr;
    for (ClipData* clip : w.timeline->clips)
        if (clip && clip->kind == QLatin1String("pattern") && clip->patternId == patternId)
            return clip;
    return nullptr;
}

namespace {
// Declared here because applyDrumLanes passes this function's address to its undo command ahead of
// the definition.
void applyPatternNotes(QObject* window, int clipId, const QString& patternId, const PatternEditCommand::State& state);
}

// Chooses what the next placement on the timeline will use. A pattern clip is remembered by id and
// shape, and its notes are synced to the library, from which placeClipAt reads them. An audio clip
// is copied whole, so later changes to the original do not affect what is placed. An audio clip
// without a file leaves the armed source as it was.
void armClipForPlacement(MainWindow& w, ClipData* clip)
{
    if (!clip)
        return;
    State* state = stateOf(w);
    if (clip->kind == QLatin1String("pattern")) {
        // Assigned here if need be, because placeArmedAt finds the pattern clip again through this
        // id.
        if (w.timeline)
            state->armedClipId = w.timeline->assignClipId(clip);
        if (clip->patternId.isEmpty())
            clip->patternId = w.patternBook.nextClipPatternId();
        w.syncPatternToLibrary(*clip);
        const morvellan::PatternLibraryEntry* entry = w.patternBook.find(clip->patternId);
        const QString name = entry && !entry->name.isEmpty() ? entry->name : clip->name;
        state->armedAudio.reset();
        showStatus(w, QStringLiteral("Armed: %1 - pencil-click the timeline to place").arg(name));
        // The limits match those in placeClipAt: a clip of 0 steps and 0.05 seconds is armed as 1
        // step and 0.1 seconds, and a negative offset becomes 0.
        state->armedShape = Shape { std::max(1, clip->patternSteps), std::max(0.25, clip->patternBeats),
                                    clip->patternOffsetSteps > 0.0 ? clip->patternOffsetSteps : 0.0,
                                    clip->clipLengthSeconds > 0.1 ? clip->clipLengthSeconds : 0.1,
                                    clip->patternLengthLocked };
        if (activeClip(w) != clip)
            setActiveClip(w, clip);
        return;
    }
    if (clip->filePath.isEmpty())
        return;
    ClipData armed = *clip;
    // The copy must not pass for the original: its id, take number and link to a frozen track are
    // taken off before it is kept.
    armed.id = 0;
    armed.takeNumber = 0;
    armed.freezeOfTrack = -1;
    state->armedAudio = std::move(armed);
    state->armedShape.reset();
    state->armedClipId = 0;
}

bool hasArmedSource(const MainWindow& w)
{
    const State* state = stateOf(w);
    return state->armedShape.has_value() || state->armedAudio.has_value();
}

std::optional<Shape> armedShape(const MainWindow& w)
{
    return stateOf(w)->armedShape;
}

// Places the armed source at exactly the given time, without a search for a gap. A pattern goes
// through placeClipAt, which handles its undo step; an audio clip is recreated from the armed copy
// and pushed here. Returns null when nothing is armed or the track takes no clips.
ClipData* placeArmedAt(MainWindow& w, int track, double start)
{
    State* state = stateOf(w);
    ClipItem* armed = state->armedShape && state->armedClipId && w.timeline
        ? w.timeline->clipItemForId(state->armedClipId)
        : nullptr;
    if (armed && armed->clip && !armed->clip->patternId.isEmpty())
        return placeClipAt(w, armed->clip->patternId, track, start, false, state->armedShape);
    // An armed shape at this point means that the pattern clip it came from can no longer be
    // found. Nothing is placed then.
    if (state->armedShape || !state->armedAudio || !w.timeline || !trackAcceptsClips(w, track))
        return nullptr;
    TimelineView* view = w.timeline.data();
    ClipData clip = *state->armedAudio;
    clip.trackIndex = track;
    clip.timelinePositionSeconds = std::max(start, 0.0);
    ClipItem* item = commandclips::recreate(view, clip);
    if (!item || !item->clip)
        return nullptr;
    view->relayoutClips();
    if (QUndoStack* stack = view->undoStack() ? view->undoStack() : w.undoStack)
        stack->push(new AddClipCommand(view, *item->clip));
    w.markProjectModified();
    return item->clip;
}

// Picks the clip that a pattern command should work on. The armed clip comes first if it is
// selected, then any selected pattern clip, the active clip and the first pattern clip in the
// list. If there is none, a new one is made on the first track, so this call can change the song.
ClipData* resolvePatternClip(MainWindow& w)
{
    TimelineView* view = w.timeline.data();
    if (!view)
        return nullptr;
    State* state = stateOf(w);
    if (ClipItem* armed = state->armedClipId ? view->clipItemForId(state->armedClipId) : nullptr)
        if (armed->isSelected() && armed->clip && armed->clip->kind == QLatin1String("pattern"))
            return armed->clip;
    for (ClipItem* item : view->clipItems())
        if (item->isSelected() && item->clip && item->clip->kind == QLatin1String("pattern"))
            return item->clip;
    if (ClipData* active = activeClip(w))
        return active;
    for (ClipData* clip : view->clips)
        if (clip && clip->kind == QLatin1String("pattern"))
            return clip;
    return addMidiPatternClip(w, 0, 0.0, true);
}

// Measures how long each pitch class sounds in the visible, unmuted pattern clips. Entries 0 to 11
// add up seconds weighted by velocity, starting at C; entry 12 adds up the plain seconds. Pad
// sampler notes and instruments with note names of their own are left out, since their note
// numbers pick sounds and not pitches.
std::array<double, 13> songPitchProfile(const MainWindow& w)
{
    std::array<double, 13> profile {};
    if (!w.timeline)
        return profile;
    // A step is a quarter of a beat: at 120 beats per minute 60 / 120 * 0.25 = 0.125 seconds. The
    // tempo is held to at least 1 to avoid a division by zero.
    const double stepSeconds = 60.0 / std::max(1.0, w.timeline->tempoBpm()) * 0.25;
    const bool running = engine::isProcessing();
    // The note-name cache fills on first use; asking does not change the song.
    MainWindow& names = const_cast<MainWindow&>(w);
    QHash<std::int32_t, bool> drums; // asked once per instrument and profile
    const auto liveOrPads = [running](std::int32_t id) {
        // A plugin id counts only while the engine runs and knows the plugin. The pad sampler's id
        // counts at any time, so its notes can be recognised and skipped.
        return id == engine::kPadSamplerTarget || (id > 0 && running && engine::pluginExists(id));
    };
    const auto add = [&](const ClipData& clip) {
        const std::int32_t tracked = w.findClipInstrument(clip);
        for (const morvellan::Note& n : clip.midiNotes) {
            if (n.mute || n.note > 127 || n.note < 0)
                continue;
            std::int32_t instrument = tracked;
            // The instrument found for the clip wins; failing that, the note's own id is tried and
            // then the clip's. With 0 the note still counts as pitched.
            if (instrument <= 0)
                instrument = liveOrPads(n.pluginId) ? n.pluginId : liveOrPads(clip.pluginId) ? clip.pluginId : 0;
            if (instrument == engine::kPadSamplerTarget)
                continue;
            if (instrument > 0) {
                auto known = drums.constFind(instrument);
                if (known == drums.constEnd())
                    known = drums.insert(instrument, !names.instrumentNoteNames(instrument).isEmpty());
                if (*known)
                    continue;
            }
            double seconds = stepSeconds * n.lengthSteps;
            if (!(seconds > 0.0))
                continue;
            // One note adds at most 4 seconds, so a long drone cannot outweigh the rest. Four
            // steps of note 60 at 120 beats per minute and velocity 127 add 0.5 to entry 0 and 0.5
            // to entry 12; at velocity 64 entry 0 gets about 0.25.
            seconds = std::min(seconds, 4.0);
            const double level = std::clamp(n.velocity, 1, 127) / 127.0;
            profile[std::size_t(n.note % 12)] += seconds * level;
            profile[12] += seconds;
        }
    };
    for (const ClipItem* item : w.timeline->clipItems()) {
        const ClipData* clip = item->clip;
        if (clip && clip->kind == QLatin1String("pattern") && !clip->isMuted && item->isVisible())
            add(*clip);
    }
    // When no note on the timeline counted, the clip in the piano roll is measured instead, so a
    // pattern that is not placed yet still gives a profile.
    if (!(profile[12] > 0.0) && w.pianoRollView && w.pianoRollView->clip)
        add(*w.pianoRollView->clip);
    return profile;
}

// Writes the drum grid's rows into the active clip's notes and its mute and solo lists. Returns
// false, with no undo step and no change, when there is no active clip or the rows match what the
// clip already has.
bool applyDrumLanes(MainWindow& w, const QList<DrumLaneRow>& lanes, const QString& actionName, int pressSerial)
{
    ClipData* clip = activeClip(w);
    if (!clip || !w.undoStack)
        return false;
    QList<morvellan::Note> notes = clip->midiNotes;
    QList<int32_t> muted, soloed;
    bool notesChanged = false;
    for (const DrumLaneRow& lane : lanes) {
        // The call stands on the left of the "or" so that it runs for each lane. The other way
        // round, the first changed lane would keep the later ones from being applied.
        notesChanged = morvellan::applyDrumLaneSteps(notes, lane.note, lane.cells, clip->pluginId) || notesChanged;
        if (lane.muted)
            muted.append(lane.note);
        if (lane.soloed)
            soloed.append(lane.note);
    }
    const bool lanesChanged = muted != clip->mutedNoteLanes || soloed != clip->soloedNoteLanes;
    if (!notesChanged && !lanesChanged)
        return false;
    const int stepsBefore = clip->patternSteps;
    if (lanesChanged) {
        clip->mutedNoteLanes = muted;
        clip->soloedNoteLanes = soloed;
    }
    if (notesChanged) {
        // Taken while the clip still has its old notes, because applyPatternNotes overwrites them
        // two statements later. The events are the same in both states.
        const PatternEditCommand::State before { { clip->midiNotes.begin(), clip->midiNotes.end() },
                                                 { clip->midiEvents.begin(), clip->midiEvents.end() } };
        const PatternEditCommand::State after { { notes.begin(), notes.end() }, before.events };
        applyPatternNotes(&w, clip->id, clip->patternId, after);
        const bool named = !actionName.isEmpty();
        w.undoStack->push(new PatternEditCommand(&w, &applyPatternNotes, clip->id, clip->patternId, before, after,
                                                 named ? 0 : std::max(1, pressSerial),
                                                 named ? actionName : QStringLiteral("Edit Drum Steps")));
    } else {
        w.syncPatternToLibrary(*clip);
    }
    // Compared with the count from before the edit, so the library and the zoom limits are updated
    // only when the new content really changed the pattern's length.
    if (morvellan::fitStepsToContent(*clip, w.songMetreNumerator, w.songMetreDenominator) != stepsBefore) {
        w.syncPatternToLibrary(*clip);
        w.refreshZoomLimits();
    }
    w.publishSequencerSnapshot();
    w.markDirty();
    return true;
}

// Makes a new pattern with the content of another and returns its id, or an empty string when the
// source is unknown or nothing was created. createPattern supplies the id and the colour, and the
// rest is copied from the source.
QString duplicatePattern(MainWindow& w, const QString& patternId)
{
    const morvellan::PatternLibraryEntry* found = w.patternBook.find(patternId);
    if (!found)
        return {};
    const morvellan::PatternLibraryEntry source = *found;
    const QString newId = w.createPattern(source.color, patternId);
    auto it = w.patterns.find(newId);
    if (newId.isEmpty() || it == w.patterns.end())
        return {};
    const QString name = morvellan::uniqueCopyName(source.name, newId, w.patterns);
    // Saved because the next line replaces the whole entry, including the id, name and colour that
    // belong to the new pattern. They are put back right after, before the creation is recorded.
    const QColor colour = it->second.color;
    it->second = source;
    it->second.id = newId;
    it->second.name = name;
    it->second.color = colour;
    w.recordPatternCreation(newId, QStringLiteral("Duplicate Pattern"));
    showStatus(w, QStringLiteral("Duplicated to \"%1\"").arg(name));
    return newId;
}

void recordStepLanesEdit(MainWindow& w, const QString& actionName, const QList<morvellan::PatternStepLane>& before,
                         const QList<morvellan::PatternStepLane>& after)
{
    ClipData* clip = activeClip(w);
    if (!clip || !w.undoStack)
        return;
    QPointer<MainWindow> guard(&w);
    const int id = clip->id;
    // Undo and redo both use this with their own list. The clip is found again by id, its length
    // is fitted to the lanes, and the library and the sequencer get the result. If the clip or the
    // window is gone, nothing happens.
    const auto put = [guard, id](const QList<morvellan::PatternStepLane>& lanes) {
        if (!guard || !guard->timeline)
            return;
        ClipItem* item = guard->timeline->clipItemForId(id);
        if (!item || !item->clip)
            return;
        item->clip->stepLanes = lanes;
        morvellan::fitStepsToContent(*item->clip, guard->songMetreNumerator, guard->songMetreDenominator);
        guard->syncPatternToLibrary(*item->clip);
        guard->publishSequencerSnapshot();
        item->update();
    };
    w.undoStack->push(new FnCommand([put, after] { put(after); }, [put, before] { put(before); }, actionName));
}

// Null when no clip is active, when there is no timeline, or when the remembered id is no longer
// on it. The pointer should be fetched anew for each use instead of being kept.
ClipData* activeClip(const MainWindow& w)
{
    const int id = stateOf(w)->activeClipId;
    if (id == 0 || !w.timeline)
        return nullptr;
    ClipItem* item = w.timeline->clipItemForId(id);
    return item ? item->clip : nullptr;
}

// Makes a pattern clip the active one; any other kind of clip clears the choice, while null leaves
// it as it was. The clip that becomes active can differ from the one passed in.
void setActiveClip(MainWindow& w, ClipData* clip)
{
    if (!clip)
        return;
    // In the linear and simple workflows a detached definition gives way to its earliest placement.
    const int number = workflowNumber(w);
    // Only a clip that the timeline does not list is exchanged. If its pattern has no placement,
    // the loop finds nothing and the clip itself is used.
    if (workflow::linearOrSimple(number) && w.timeline && !w.timeline->clips.contains(clip) && !clip->patternId.isEmpty()) {
        ClipData* earliest = nullptr;
        for (ClipData* c : w.timeline->clips)
            if (c && c->kind == QLatin1String("pattern") && c->patternId == clip->patternId
                && (!earliest || c->timelinePositionSeconds < earliest->timelinePositionSeconds))
                earliest = c;
        if (earliest)
            clip = earliest;
    }
    stateOf(w)->activeClipId = clip->kind == QLatin1String("pattern") ? clip->id : 0;
}

// Keeps the active clip and the piano roll off a clip that is being removed. Its notes are first
// saved to the library entry. Then another placement takes over, or the detached definition if
// that was the last one. When neither the active clip nor the roll is concerned, it ends after the
// save.
void onPatternClipRemoved(MainWindow& w, ClipData* clip)
{
    if (!clip || clip->kind != QLatin1String("pattern"))
        return;
    // Into the pattern's entry; a clip whose pattern was never entered makes none on its way out.
    if (w.patternBook.find(clip->patternId))
        w.syncPatternToLibrary(*clip);
    State* state = stateOf(w);
    // The test for 0 matters: a clip without an id would otherwise match the 0 that stands for no
    // active clip.
    const bool wasActive = clip->id != 0 && state->activeClipId == clip->id;
    const bool rollShowed = w.pianoRollView && w.pianoRollView->clip == clip;
    if (!wasActive && !rollShowed)
        return;
    // The timeline no longer lists the clip, so its first placement is another one.
    ClipData* next = firstClipOfPattern(w, clip->patternId);
    if (!next && !clip->patternId.isEmpty())
        next = w.detachedPatternClip(clip->patternId);
    if (wasActive) {
        state->activeClipId = 0;
        if (next)
            setActiveClip(w, next);
    }
    if (rollShowed)
        w.pianoRollView->showPattern(next, QStringLiteral("midi_notes"));
    w.refreshPatternBin(); // the pattern views follow the new clip
}

void setEngineReadyCheck(MainWindow& w, std::function<bool()> check)
{
    stateOf(w)->engineReady = std::move(check);
}

// Loads a clip into a launcher slot, a pattern as notes and sample hits, any other clip as audio.
// Times are turned into beats on the way. On refusal it returns false and puts the reason into why
// if the caller passed one. The clip itself is not changed, but samples may be uploaded.
bool defineLaunchSlotFromClip(MainWindow& w, int slot, int clipUid, QString* why)
{
    const auto refuse = [why](const char* text) {
        if (why)
            *why = QString::fromLatin1(text);
        return false;
    };
    namespace lr = morvellan::launcher;
    State* state = stateOf(w);
    if (!w.timeline || (state->engineReady && !state->engineReady()))
        return refuse(lr::kEngineNotReady);
    if (slot < 0 || slot >= launchrt::kLaunchSlots)
        return refuse(lr::kNoSuchSlot);
    ClipItem* item = w.timeline->clipItemForId(clipUid);
    if (!item || !item->clip)
        return refuse(lr::kNoSuchClip);
    const ClipData& clip = *item->clip;
    // The clip's chosen mixer channel wins over its track. Channels from 128 up are passed on as
    // -1.
    int channel = clip.targetMixerChannel >= 0 ? clip.targetMixerChannel : clip.trackIndex;
    if (channel >= 128)
        channel = -1;

    if (clip.kind == QLatin1String("pattern")) {
        int steps = clip.patternSteps;
        if (const morvellan::PatternLibraryEntry* entry = w.patternBook.find(clip.patternId); entry && entry->steps > 0)
            steps = entry->steps;
        // Four steps to the beat: 16 steps loop after 4 beats, and a single step gives the minimum
        // of 0.25. The library's step count is preferred to the clip's, so a trimmed clip still
        // launches its whole pattern.
        const double loopBeats = std::max(0.25, std::max(1, steps) / 4.0);
        const QSet<int> muted(clip.mutedNoteLanes.begin(), clip.mutedNoteLanes.end());
        const QSet<int> soloed(clip.soloedNoteLanes.begin(), clip.soloedNoteLanes.end());
        // As soon as one note lane is soloed, notes outside the soloed lanes are silent. A muted
        // lane stays silent even when it is soloed as well.
        const auto silenced = [&](const morvellan::Note& n) {
            return n.mute || muted.contains(n.note) || (!soloed.isEmpty() && !soloed.contains(n.note));
        };
        const auto instrumentOf = [&](const morvellan::Note& n) {
            // The note's own plugin comes before the clip's. An id of 800000 is handled like no
            // instrument at all, so such notes do not go into the list of instrument notes.
            const int id = n.pluginId > 0 ? n.pluginId : clip.pluginId;
            return id > 0 && id != 800000 ? id : 0;
        };
        std::vector<launchrt::LaunchNote> notes;
        bool builtInOnly = false;
        for (const morvellan::Note& n : clip.midiNotes) {
            if (silenced(n))
                continue;
            if (const int instrument = instrumentOf(n)) {
                // Steps become beats: a note at step 6 starts at beat 1.5. The length is kept
                // above zero, at no less than 1/256 of a step.
                notes.push_back({ n.startStep / 4.0, std::max(n.lengthSteps, 1.0 / 256.0) / 4.0, n.note,
                                  std::clamp(n.velocity, 1, 127), instrument });
            } else if (!clip.sampleOneShot) {
                // Does not stop the loop. It only selects the more exact reason if nothing
                // playable is found in the end.
                builtInOnly = true;
            }
        }
        std::vector<launchrt::LaunchHit> hits;
        const auto addHit = [&hits](const lr::Hit& h) {
            hits.push_back({ h.start, h.slot, h.velocity, h.gain, h.rate, h.length, h.group });
        };
        const bool anyLaneSoloed = std::any_of(clip.stepLanes.begin(), clip.stepLanes.end(),
                                               [](const morvellan::PatternStepLane& l) { return l.soloed; });
        for (const morvellan::PatternStepLane& lane : clip.stepLanes) {
            if (lane.assetPath.isEmpty() || lane.steps.isEmpty() || lane.muted || (anyLaneSoloed && !lane.soloed)
                || lane.volume <= 0.0f)
                continue;
            // A lane whose sample cannot be loaded is left out and the remaining lanes still go
            // into the slot. The upload has to come before the hits are made, since they name the
            // sample only by slot.
            if (!ensureSlotUploaded(w, lane.assetPath))
                continue;
            const int sampleSlot = sampleSlotForPath(w, lane.assetPath);
            if (sampleSlot < 0)
                continue;
            for (const lr::Hit& h : lr::laneHits(lane, sampleSlot, channel, steps))
                addHit(h);
        }
        if (clip.sampleOneShot && !clip.samplePath.isEmpty() && ensureSlotUploaded(w, clip.samplePath)) {
            const int sampleSlot = sampleSlotForPath(w, clip.samplePath);
            for (const morvellan::Note& n : clip.midiNotes) {
                // Notes with an instrument are already in the note list, and adding them here
                // would sound them twice. Slide notes start no sample of their own.
                if (sampleSlot < 0 || silenced(n) || n.slide || instrumentOf(n))
                    continue;
                lr::Hit h;
                h.start = n.startStep / 4.0;
                h.slot = sampleSlot;
                h.velocity = 127;
                h.gain = morvellan::velocityGain(n.velocity) * clip.sampleLevel;
                // Note 60 plays the sample at its own speed. Note 72 without extra cents gives
                // 1200 / 1200 = 1 octave, so a rate of 2.0; note 48 gives 0.5.
                h.rate = float(std::pow(2.0, ((n.note - 60) * 100.0 + clip.samplePitchCents) / 1200.0));
                // A length of 0 is passed for notes that play the full sample; the others get
                // their length in beats.
                h.length = n.fullSample ? 0.0 : std::max(n.lengthSteps, 1.0 / 256.0) / 4.0;
                h.group = lr::voiceGroup(sampleSlot, channel, h.rate);
                addHit(h);
            }
        }
        if (notes.empty() && hits.empty())
            return refuse(builtInOnly ? lr::kBuiltInSampler : lr::kNothingToPlay);
        if (!launchrt::defineMidiSlot(slot, channel, loopBeats, notes.data(), int(notes.size()), hits.data(),
                                      int(hits.size())))
            return refuse(lr::kPatternRefused);
        return true;
    }

    const morvellan::Pcm16Buffer& audio = clip.playingAudio.pcm ? clip.playingAudio : clip.sourceAudio;
    // Covers a clip without audio as well as a zero channel count or rate, both of which are
    // divided by below.
    if (!audio.pcm || audio.pcm->empty() || clip.channels <= 0 || clip.sampleRate <= 0)
        return refuse(lr::kAudioLoading);
    double ratio = morvellan::Clip::pitchRatio(clip);
    // The negated test also catches NaN, so the division that follows always has a usable ratio.
    if (!(ratio > 1e-6))
        ratio = 1.0;
    const float gain = lr::audioGain(clip.gainDb) * audio.scale;
    // The buffer interleaves its channels: 88200 samples in 2 channels are 44100 frames, or 1
    // second at 44100 Hz. At 0.5 seconds per beat that is 8 steps, so the slot lasts 2 beats.
    // Rounding to whole steps keeps loops on the grid when the audio is a few frames off.
    const double frames = double(audio.pcm->size() / std::size_t(clip.channels));
    const double seconds = frames / clip.sampleRate / ratio;
    const double spb = secondsPerBeat(w);
    const double steps = std::round(seconds / spb * 4.0);
    const double lengthBeats = std::max(0.25, steps / 4.0);
    if (!launchrt::defineAudioSlot(slot, channel, lengthBeats, audio.pcm, clip.channels,
                                   int(std::lround(clip.sampleRate * ratio)), gain))
        return refuse(lr::kClipRefused);
    return true;
}

// Tells which clip setPatternNotesForScript would edit, by the same rule: a blank id means the
// active clip. The result is 0 when there is no such clip or it has no id.
std::uint64_t patternNotesTarget(const MainWindow& w, const QString& patternId)
{
    const ClipData* clip = patternId.trimmed().isEmpty() ? activeClip(w) : firstClipOfPattern(w, patternId);
    return clip && clip->id != 0 ? std::uint64_t(clip->id) : 0;
}

namespace {

// Writes one state of a pattern's notes into its clips and its library entry.
void applyPatternNotes(QObject* window, int clipId, const QString& patternId, const PatternEditCommand::State& state)
{
    auto* w = qobject_cast<MainWindow*>(window);
    if (!w || !w->timeline)
        return;
    const QList<morvellan::Note> notes(state.notes.begin(), state.notes.end());
    const QList<morvellan::MidiCcPoint> events(state.events.begin(), state.events.end());
    for (ClipData* clip : w->timeline->clips) {
        if (!clip || clip->kind != QLatin1String("pattern"))
            continue;
        // The clip with the given id is always written, the others only when they share the
        // pattern. An empty pattern id must not count as shared, or all clips without a pattern
        // would get these notes.
        if (clip->id != clipId && (patternId.isEmpty() || clip->patternId != patternId))
            continue;
        clip->midiNotes = notes;
        clip->midiEvents = events;
        if (ClipItem* item = w->timeline->clipItemForId(clip->id))
            item->update();
    }
    // The entry is updated only if it exists; none is created here. Clips and entry have to change
    // together, because new placements take their notes from the entry.
    if (auto it = w->patterns.find(patternId); it != w->patterns.end()) {
        it->second.notes = state.notes;
        it->second.controllerPoints = state.events;
    }
    w->extensionHookState.changedPatterns.insert(patternId);
    w->publishSequencerSnapshot();
}

} // namespace

// Replaces the notes of a pattern from a script as one undo step and leaves its events alone. The
// list is read in full before anything is changed, so an invalid one returns false and the pattern
// stays as it was.
bool setPatternNotesForScript(MainWindow& w, const QString& patternId, const QVariant& list)
{
    if (!w.undoStack || !w.timeline)
        return false;
    ClipData* clip = patternId.trimmed().isEmpty() ? activeClip(w) : firstClipOfPattern(w, patternId);
    if (!clip || clip->id == 0)
        return false;
    const std::optional<QList<morvellan::Note>> notes = morvellan::scriptargs::notes(list);
    if (!notes)
        return false;
    PatternEditCommand::State before { { clip->midiNotes.begin(), clip->midiNotes.end() },
                                       { clip->midiEvents.begin(), clip->midiEvents.end() } };
    PatternEditCommand::State after { { notes->begin(), notes->end() }, before.events };
    applyPatternNotes(&w, clip->id, clip->patternId, after);
    w.undoStack->push(new PatternEditCommand(&w, &applyPatternNotes, clip->id, clip->patternId, before, after, 0,
                                             QStringLiteral("Set Pattern Notes")));
    return true;
}

namespace {

ClipData* clipForUid(const MainWindow& w, const QVariant& uid)
{
    const std::optional<int64_t> id = morvellan::scriptargs::wholeNumber(uid);
    if (!id || !w.timeline)
        return nullptr;
    ClipItem* item = w.timeline->clipItemForId(int(*id));
    return item ? item->clip : nullptr;
}

bool placementArgsValid(const MainWindow& w, const QVariantMap& args)
{
    const std::optional<int64_t> track = morvellan::scriptargs::wholeNumber(args.value(QStringLiteral("track")));
    const std::optional<double> start = morvellan::scriptargs::number(args.value(QStringLiteral("startSeconds")));
    // Both values are required here, unlike in the move action, and the track has to be a row that
    // takes clips.
    return track && trackAcceptsClips(w, int(*track)) && start && *start >= 0.0;
}

bool patternArgValid(const MainWindow& w, const QVariantMap& args)
{
    const std::optional<QString> id = morvellan::scriptargs::text(args.value(QStringLiteral("patternId")));
    return id && (w.patternBook.find(*id) || firstClipOfPattern(w, *id));
}

Actions::Action action(const char* id, const char* label, QList<Actions::Param> params)
{
    Actions::Action a;
    a.id = QString::fromLatin1(id);
    a.label = QString::fromLatin1(label);
    a.scope = Actions::Global;
    a.hidden = true; // for scripts, not the command palette
    a.undoable = true;
    a.params = std::move(params);
    return a;
}

} // namespace

namespace {
void registerPatternCreate(MainWindow& w);
}

void registerArrangementActions(MainWindow& w)
{
    QPointer<MainWindow> guard(&w);
    {
        Actions::Action a = action("clip.move", "Move Clip",
                                   { { QStringLiteral("uid"), 0, {}, {} },
                                     { QStringLiteral("startSeconds"), 1, {}, {} },
                                     { QStringLiteral("track"), 0, {}, {} } });
        // The start and the track are each optional, but at least one has to be given. A value
        // that is given has to be valid; a bad track refuses the whole move even when the start is
        // fine.
        a.enabled = [guard](const QVariantMap& args) {
            if (!guard || !clipForUid(*guard, args.value(QStringLiteral("uid"))))
                return false;
            const bool hasStart = args.contains(QStringLiteral("startSeconds"));
            const bool hasTrack = args.contains(QStringLiteral("track"));
            if (!hasStart && !hasTrack)
                return false;
            if (hasStart) {
                const auto start = morvellan::scriptargs::number(args.value(QStringLiteral("startSeconds")));
                if (!start || *start < 0.0)
                    return false;
            }
            if (hasTrack) {
                const auto track = morvellan::scriptargs::wholeNumber(args.value(QStringLiteral("track")));
                if (!track || !trackAcceptsClips(*guard, int(*track)))
                    return false;
            }
            return true;
        };
        a.handler = [guard](const QVariantMap& args) {
            ClipData* clip = guard ? clipForUid(*guard, args.value(QStringLiteral("uid"))) : nullptr;
            if (!clip)
                return false;
            const auto start = morvellan::scriptargs::number(args.value(QStringLiteral("startSeconds")));
            const auto track = morvellan::scriptargs::wholeNumber(args.value(QStringLiteral("track")));
            // An argument that was left out falls back to the clip's present value, so giving only
            // a track moves the clip straight up or down without changing its time.
            const double newStart = start ? *start : clip->timelinePositionSeconds;
            const int newTrack = track ? int(*track) : clip->trackIndex;
            auto* move = new MoveClipCommand(guard->timeline, clip->id, clip->timelinePositionSeconds, clip->trackIndex,
                                             newStart, newTrack);
            // Pushing onto the stack runs the command and hands over its ownership. Without a
            // stack both have to be done here: run it once, then delete it.
            if (guard->undoStack)
                guard->undoStack->push(move);
            else {
                move->redo();
                delete move;
            }
            return true;
        };
        Actions::registerAction(std::move(a));
    }
    {
        Actions::Action a = action("clip.placePattern", "Place Pattern",
                                   { { QStringLiteral("patternId"), 3, {}, {} },
                                     { QStringLiteral("track"), 0, {}, {} },
                                     { QStringLiteral("startSeconds"), 1, {}, {} } });
        a.enabled = [guard](const QVariantMap& args) {
            return guard && placementArgsValid(*guard, args) && patternArgValid(*guard, args);
        };
        a.handler = [guard](const QVariantMap& args) {
            if (!guard)
                return false;
            const QString id = args.value(QStringLiteral("patternId")).toString();
            // The optionals are read without a test, so this handler counts on the enabled check
            // having accepted the same arguments.
            const int track = int(*morvellan::scriptargs::wholeNumber(args.value(QStringLiteral("track"))));
            const double start = *morvellan::scriptargs::number(args.value(QStringLiteral("startSeconds")));
            // Snapping is on, so the clip can start elsewhere than asked when the spot is taken.
            // The script gets the id of the new clip as the result and can look up where it went.
            ClipData* clip = placeClipAt(*guard, id, track, start, true);
            if (clip)
                Actions::setResult(clip->id);
            return clip != nullptr;
        };
        Actions::registerAction(std::move(a));
    }
    registerPatternCreate(w);
}

namespace {

void registerPatternCreate(MainWindow& w)
{
    QPointer<MainWindow> guard(&w);
    Actions::Action a = action("pattern.create", "New Pattern", { { QStringLiteral("name"), 3, {}, {} } });
    // A name that is given but is not text is refused before a pattern is created. Without a name,
    // the pattern keeps the one it got from createPattern.
    a.handler = [guard](const QVariantMap& args) {
        std::optional<QString> name;
        if (args.contains(QStringLiteral("name"))) {
            name = morvellan::scriptargs::text(args.value(QStringLiteral("name")));
            if (!name)
                return false;
        }
        if (!guard || !guard->timeline)
            return false;
        const QString id = guard->createPattern(QColor(), QString());
        if (id.isEmpty())
            return false;
        // Set before recordPatternCreation, so that the creation is recorded with the final name.
        if (name)
            guard->patterns[id].name = name->trimmed();
        guard->recordPatternCreation(id, QStringLiteral("New Pattern"));
        Actions::setResult(id);
        return true;
    };
    Actions::registerAction(std::move(a));
}

} // namespace

void registerLauncherActions(MainWindow& w)
{
    QPointer<MainWindow> guard(&w);
    Actions::Action a = action("launcher.setSlot", "Set Launcher Slot",
                               { { QStringLiteral("slot"), 0, {}, {} }, { QStringLiteral("uid"), 0, {}, {} } });
    a.scope = Actions::Global;
    a.undoable = false; // the launcher's slots are not part of the undo history
    a.handler = [guard](const QVariantMap& args) {
        const auto slot = morvellan::scriptargs::wholeNumber(args.value(QStringLiteral("slot")));
        const auto uid = morvellan::scriptargs::wholeNumber(args.value(QStringLiteral("uid")));
        // The range is tested on the wide integer, before the slot is narrowed to int.
        // defineLaunchSlotFromClip tests it again against the launcher's own slot count.
        if (!guard || !slot || !uid || *slot < 0 || *slot > 1023)
            return false;
        QString why;
        if (!defineLaunchSlotFromClip(*guard, int(*slot), int(*uid), &why)) {
            showStatus(*guard, QStringLiteral("Clip Launcher: this clip cannot be launched (%1).").arg(why));
            return false;
        }
        return true;
    };
    Actions::registerAction(std::move(a));
}

} // namespace patternclips

// Counts clips and not patterns: with three placements of A, two of B and one of C the result is 3
// + 2 = 5. Detached definitions are left out, since they are not placements.
int MainWindow::countSharedClips() const
{
    if (!timeline)
        return 0;
    QHash<QString, int> counts;
    for (const ClipData* c : std::as_const(timeline->clips))
        if (c && !c->detached && c->kind == QLatin1String("pattern") && !c->patternId.isEmpty())
            ++counts[c->patternId];
    int shared = 0;
    for (int n : std::as_const(counts))
        if (n >= 2)
            shared += n;
    return shared;
}

// Redo side of forkPatternForCopy: restores the entry, its place after the source, and the effect
// chain and instrument if the fork had any. The effect copies that were silenced on undo are
// switched on again.
void MainWindow::reinstateForkedPattern(patternclips::ForkedPattern& record)
{
    const QString id = record.entry.id;
    restorePattern(record.entry);
    patternclips::placeAfterSource(*this, id, record.sourceId);
    if (!patternBatchFlag())
        refreshPatternBin();
    if (record.chain)
        midiFxChainsByKey.insert(id, *record.chain);
    if (record.instrument)
        patternInstruments.insert(id, *record.instrument);
    for (std::int32_t copy : std::as_const(record.effectCopies))
        setPluginBypassInEngine(copy, false);
}

// Undo side of forkPatternForCopy. The entry is deleted only if nothing uses it, so the clip has
// to be back on its old pattern by then; makeUniqueStep and the placement macro see to that
// through the order of their commands.
void MainWindow::withdrawForkedPattern(patternclips::ForkedPattern& record)
{
    const QString id = record.entry.id;
    // A later redo brings back the fork's latest notes.
    if (auto it = patterns.find(id); it != patterns.end())
        record.entry = it->second;
    midiFxChainsByKey.remove(id);
    patternInstruments.remove(id);
    if (deletePatternIfUnused(id) && !patternBatchFlag())
        refreshPatternBin();
    // The copies stay loaded, silent, for the redo.
    for (std::int32_t copy : std::as_const(record.effectCopies))
        setPluginBypassInEngine(copy, true);
}
