// Recording what is played into a pattern clip: arming, the pattern choice,
// placing the clip under the playhead, notes at the playhead less the latency,
// held notes that grow, patterns that grow by whole bars, and the take's end
// with its copy of the pattern for Discard.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"

#include "engine/devices/AudioDevices.h"
#include "engine/devices/MidiIo.h"
#include "engine/transport/TransportControl.h"
#include "model/ClipData.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mainwindow/transport/MidiTakeTimes.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

namespace miditake {

// Any mode other than the exact text "pattern" counts as song mode, an empty or unknown one
// included.
bool songMode(const MainWindow& w) { return w.transportMode != QLatin1String("pattern"); }

// Without a timeline the tempo passed on is 0.0. Callers that divide by the result first test that
// it is above zero, and that test also turns away NaN.
double stepSeconds(const MainWindow& w)
{
    return secondsPerStep(w.songTempo, w.timeline ? w.timeline->tempoBpm() : 0.0);
}

int barOf(const MainWindow& w) { return barSteps(w.songMetreNumerator, w.songMetreDenominator); }

// When the songPositionSeconds hook is set, the window's own playing flag answers instead of the
// engine, so both halves of the answer come from the same source. An engine call that throws
// counts as stopped.
bool engineRuns(const MainWindow& w)
{
    if (w.songPositionSeconds)
        return w.playing;
    try {
        return engine::isPlaying();
    } catch (...) {
        return false;
    }
}

// A failing engine reads as 0.0. That is why recordPlayheadSeconds and padHitSeconds take a
// position of zero as no answer and fall back to the playhead line.
double songPosition(const MainWindow& w)
{
    if (w.songPositionSeconds)
        return w.songPositionSeconds();
    try {
        return engine::positionSeconds();
    } catch (...) {
        return 0.0;
    }
}

double patternPosition(const MainWindow& w)
{
    if (w.midiTake.patternPositionSeconds)
        return w.midiTake.patternPositionSeconds();
    try {
        return engine::patternPositionSeconds();
    } catch (...) {
        return 0.0;
    }
}

// The result is negative when t lies before the clip, so callers that store it clamp it
// themselves. The clip must not be null.
double stepsFromClipStart(const MainWindow& w, const ClipData* clip, double t)
{
    const TimelineView* view = w.timeline.data();
    // With tempo changes no single step length fits, so the distance is taken in beats at four
    // steps to a beat. With a constant tempo the division below does: a clip at 2.0 s, t at 3.0 s
    // and 0.125 s per step give 8 steps.
    if (view && !view->tempoMap().isConstant())
        return (view->tempoMap().beatsAt(t) - view->tempoMap().beatsAt(clip->timelinePositionSeconds)) * 4.0;
    const double sps = stepSeconds(w);
    return sps > 0.0 ? (t - clip->timelinePositionSeconds) / sps : 0.0;
}

void growPatternTo(ClipData& clip, double position, int bar)
{
    // A position equal to the length already lies outside the pattern, as steps count from 0: with
    // 16 steps, 15.9 returns here and 16.0 grows the pattern.
    if (position < std::max(clip.patternSteps, 1))
        return;
    clip.patternSteps = grownSteps(clip.patternSteps, position, bar);
    // Steps, beats and the lock change together. Four steps make a beat, so 32 steps are 8 beats.
    clip.patternBeats = clip.patternSteps * 0.25;
    clip.patternLengthLocked = true;
}

void startMidiInput(MainWindow& w)
{
    if (w.midiTake.startMidiInput) {
        w.midiTake.startMidiInput();
        return;
    }
    // Input that fails to start is swallowed here, so arming goes on without it.
    try {
        if (!midiio::isInputRunning())
            midiio::startInputThread(true);
    } catch (...) {
    }
}

} // namespace miditake

using miditake::barOf;
using miditake::engineRuns;
using miditake::patternPosition;
using miditake::songMode;
using miditake::songPosition;
using miditake::stepSeconds;
using miditake::stepsFromClipStart;

namespace {

/** Where an event handled now lies in the clip, in steps. */
double eventSteps(MainWindow& w, const ClipData* clip, double latency)
{
    // Used as a divisor in pattern mode, so recordMidiNote and finishRecordedMidiNote check
    // stepSeconds before they call this.
    const double sps = stepSeconds(w);
    double steps = 0.0;
    if (!songMode(w)) {
        const double p = patternPosition(w);
        // Close to the pattern's start the latency is left out rather than giving a time before
        // step 0: at 0.01 s with 0.03 s latency the note stays at 0.01 s, while at 0.50 s it moves
        // to 0.47 s.
        const double x = p - latency < 0.0 ? p : p - latency;
        steps = x / sps;
    } else {
        steps = stepsFromClipStart(w, clip, std::max(songPosition(w) - latency, 0.0));
    }
    // In song mode a note played before the clip begins lands on the clip's first step.
    return std::max(steps, 0.0);
}

bool onTimeline(const MainWindow& w, const ClipData* clip)
{
    // Only the address is compared and the clip is not read, so a pointer kept from earlier can be
    // tested here. The cast is there because the list holds non-const pointers.
    return w.timeline && clip && w.timeline->clips.contains(const_cast<ClipData*>(clip));
}

/** The clip still exists: on the timeline or as the active or shown clip. */
bool clipAlive(const MainWindow& w, const ClipData* clip)
{
    // Like onTimeline this compares addresses only, which lets held notes and the baseline check
    // their clip before reading it.
    return clip && (onTimeline(w, clip) || clip == patternclips::activeClip(w)
                    || (w.pianoRollView && w.pianoRollView->clip == clip));
}

double barStartAt(const MainWindow& w, double seconds)
{
    if (!w.timeline)
        return 0.0;
    // The small addend keeps a time on a bar line in its own bar: 3.9999999999 bars from rounding
    // becomes bar 4, not bar 3. Bars count from 0 here.
    return std::max(0.0, w.timeline->secondsAtBars(std::floor(w.timeline->barsAtSeconds(seconds) + 1e-9)));
}

bool isPatternClip(const ClipData* c) { return c && c->kind == QLatin1String("pattern"); }

// Call after a clip's notes or length have changed. The piano roll is refreshed only if it already
// shows this clip, so a change elsewhere does not switch the user's view.
void afterNoteChange(MainWindow& w, ClipData* clip)
{
    w.publishSequencerSnapshot();
    if (w.pianoRollView && w.pianoRollView->clip == clip)
        w.pianoRollView->showPattern(clip);
    if (w.timeline)
        w.timeline->viewport()->update();
}

} // namespace

// Gives how far back from now an event is placed. Note starts and ends pass the event's age with
// addAge true; growHeldRecordedNotes passes 0.0 and false because it measures the present moment,
// not an event.
double MainWindow::recordingLatencySeconds(double eventAge, bool addAge)
{
    double latency = 0.0;
    if (midiTake.outputLatencySeconds) {
        latency = midiTake.outputLatencySeconds();
    } else {
        try {
            // The device reports milliseconds, so 12 becomes 0.012. If the call throws, latency
            // stays 0.0 and only the age part is left to count.
            latency = audiodev::outputLatencyMs() / 1000.0;
        } catch (...) {
        }
    }
    return miditake::latencySeconds(latency, eventAge, addAge);
}

double MainWindow::recordPlayheadSeconds()
{
    const double p = songPosition(*this);
    // The engine is believed only while it runs and has moved past zero; otherwise the line drawn
    // on the timeline decides.
    if (engineRuns(*this) && p > 0.0)
        return p;
    if (timeline)
        return std::max(0.0, timeline->playheadLineSeconds());
    return 0.0;
}

// Returns the clip to record into, or null when the user cancels, so callers must test the result.
ClipData* MainWindow::promptForRecordPattern(const QString& title)
{
    // The linear and simple workflows record onto a track.
    if (workflow::linearOrSimple(patternclips::workflowNumber(*this)))
        return promptForRecordTrack();

    // The library in its order, then patterns only timeline clips know.
    QStringList ids, names;
    // ids and names grow in step, so an index into one fits the other. Ids the book cannot find
    // are skipped in both.
    for (const QString& id : patternBook.orderedIds())
        if (const morvellan::PatternLibraryEntry* e = patternBook.find(id)) {
            ids << id;
            names << e->name;
        }
    // A pattern with several clips is listed once, because its id is in ids after the first of
    // them.
    if (timeline)
        for (const ClipData* c : std::as_const(timeline->clips))
            if (isPatternClip(c) && !c->patternId.isEmpty() && !ids.contains(c->patternId)) {
                ids << c->patternId;
                names << c->name;
            }

    auto makeNew = [this]() -> ClipData* {
        const int track = firstTrackWithoutClips();
        return patternclips::addMidiPatternClip(*this, track, barStartAt(*this, recordPlayheadSeconds()), false);
    };
    // With no pattern to choose from, a new one is made without asking.
    if (ids.isEmpty())
        return makeNew();

    const ClipData* current = patternclips::activeClip(*this);
    // The active clip's pattern is preselected. With no active clip, or one whose pattern is not
    // listed, the index becomes ids.size(), which is the entry for a new pattern.
    int currentIndex = current ? int(ids.indexOf(current->patternId)) : -1;
    if (currentIndex < 0)
        currentIndex = int(ids.size());
    QStringList items = names;
    items << QStringLiteral("<New pattern>");
    int chosen = -1;
    if (askRecordPattern) {
        chosen = askRecordPattern(title, items, currentIndex);
    } else {
        bool ok = false;
        const QString picked = QInputDialog::getItem(this, title, QStringLiteral("Record into which pattern?"), items,
                                                     currentIndex, false, &ok);
        chosen = ok ? int(items.indexOf(picked)) : -1;
    }
    // A cancelled dialog gives -1. The upper check covers the askRecordPattern hook, whose answer
    // is not limited to the list.
    if (chosen < 0 || chosen >= items.size())
        return nullptr;
    // The new pattern entry sits just after the known ones: with three patterns, 0 to 2 are theirs
    // and 3 lands here. This must come before ids[chosen], which has no such index.
    if (chosen == ids.size())
        return makeNew();
    const QString id = ids[chosen];
    if (ClipData* first = patternclips::firstClipOfPattern(*this, id))
        return first;
    return patternclips::resolvePatternClip(*this);
}

// Makes sure that in song mode a clip of the chosen pattern lies under the playhead, trying the
// clip itself, then another clip of the pattern, then a new placement. The result may be a
// different clip from the one passed in, so callers go on with the returned pointer.
ClipData* MainWindow::recordPlacementAtPlayhead(ClipData* clip)
{
    if (!clip || !timeline || !songMode(*this) || patternclips::workflowNumber(*this) != 0)
        return clip;
    const double a = recordPlayheadSeconds();
    // The start belongs to the clip and the end does not: a clip at 4.0 s lasting 2.0 s covers 4.0
    // but not 6.0, which is left to the next clip. The tolerance absorbs rounding, and a muted
    // clip does not count.
    const auto covers = [a](const ClipData* c) {
        return !c->isMuted && c->timelinePositionSeconds <= a + 1e-6
            && a < c->timelinePositionSeconds + c->clipLengthSeconds - 1e-6;
    };
    if (onTimeline(*this, clip) && covers(clip))
        return clip;
    // Without a pattern id there is nothing to match other clips by or to place.
    if (clip->patternId.isEmpty())
        return clip;
    for (ClipData* c : std::as_const(timeline->clips))
        if (isPatternClip(c) && c->patternId == clip->patternId && covers(c))
            return c;
    // placeClipAt is given only the pattern id, so the clip's present state goes to the library
    // first.
    syncPatternToLibrary(*clip);
    ClipData* placed = patternclips::placeClipAt(*this, clip->patternId, firstTrackWithoutClips(), barStartAt(*this, a),
                                                 false);
    if (!placed)
        return clip;
    // Bars count from 0 inside and from 1 in the message.
    flashStatus(QStringLiteral("Recording into %1 at bar %2")
                   .arg(placed->name)
                   .arg(int(std::floor(timeline->barsAtSeconds(placed->timelinePositionSeconds) + 1e-9)) + 1));
    return placed;
}

// Finds the clip for the next note: the active one, then the one in the piano roll, then whatever
// resolvePatternClip gives. It runs for every keyboard note and may change the active clip or
// place one on the timeline. Null means there is nowhere to record.
ClipData* MainWindow::ensureRecordTarget()
{
    ClipData* clip = patternclips::activeClip(*this);
    if (!clip && pianoRollView)
        clip = pianoRollView->clip;
    if (!clip)
        clip = patternclips::resolvePatternClip(*this);
    if (!clip)
        return nullptr;
    if (patternclips::activeClip(*this) != clip)
        patternclips::setActiveClip(*this, clip);
    // A clip that is not on the timeline gets its pattern placed at the playhead, and recording
    // moves on to the first timeline clip found for that pattern. If placing fails, the loose clip
    // is still recorded into.
    if (timeline && !onTimeline(*this, clip)) {
        if (clip->patternId.isEmpty())
            return clip;
        syncPatternToLibrary(*clip);
        if (!patternclips::placeClipAt(*this, clip->patternId, firstTrackWithoutClips(),
                                       std::max(0.0, timeline->playheadLineSeconds()), true))
            return clip;
        if (ClipData* first = patternclips::firstClipOfPattern(*this, clip->patternId)) {
            patternclips::setActiveClip(*this, first);
            return first;
        }
    }
    return clip;
}

// Copies the clip's notes, events and length as they stand before the take. endMidiTake reads the
// old length from it and restoreMidiTakeBaseline puts the whole copy back. It reads the active
// clip, so the target must be made active before this is called.
void MainWindow::captureMidiTakeBaseline()
{
    // Cleared first, so that a take without a clip cannot be measured against or restored from an
    // earlier one.
    midiTake.baseline.reset();
    ClipData* clip = patternclips::activeClip(*this);
    if (!clip)
        clip = patternclips::resolvePatternClip(*this);
    if (!clip)
        return;
    miditake::MidiTakeBaseline b;
    b.clip = clip;
    b.notes = clip->midiNotes;
    b.events = clip->midiEvents;
    b.patternSteps = clip->patternSteps;
    b.patternBeats = clip->patternBeats;
    b.patternLengthLocked = clip->patternLengthLocked;
    midiTake.baseline = b;
}

void MainWindow::beginMidiRecording()
{
    if (refuseWhilePluginsLoad())
        return;
    // When the pad sampler sits in its own window and that window is in front, the request goes to
    // the pads and nothing is armed here.
    if (padSamplerPanel && padSamplerPanel->isVisible() && padSamplerPanel->window()->isActiveWindow()
        && padSamplerPanel->window() != this) {
        if (midiTake.armPadRecording)
            midiTake.armPadRecording();
        return;
    }
    ClipData* clip = promptForRecordPattern(QStringLiteral("Record MIDI"));
    if (!clip) {
        flashStatus(QStringLiteral("Recording cancelled"));
        return;
    }
    // Placement comes before setActiveClip because it may return another clip, and the take's
    // baseline is read from the active one.
    clip = recordPlacementAtPlayhead(clip);
    patternclips::setActiveClip(*this, clip);
    const int workflow = patternclips::workflowNumber(*this);
    if (workflow == 0) {
        showPianoRollWorkspace(false);
    } else if (pianoRollView && pianoRollView->isVisible()) {
        pianoRollView->showPattern(clip);
    }
    miditake::startMidiInput(*this);
    applyMidiVelocitySettings();
    midiArmed = true;
    midiTake.armTarget = clip;
    if (pianoRollView)
        pianoRollView->setWarning(
            QStringLiteral("Recording starts when you press the spacebar or click the play button."));
    flashStatus(QStringLiteral("Armed for MIDI - press Play (or the spacebar) to start recording"));
    // If the transport already runs, no later press of Play would start the take, so it begins at
    // once. takeOwnsPlayback is not set on this path, and playback therefore goes on after the
    // take.
    if (songMode(*this) ? engineRuns(*this) : playing)
        beginMidiTake();
}

void MainWindow::beginMidiTake()
{
    // Must come before the first note is added, or Discard would bring that note back.
    captureMidiTakeBaseline();
    midiTake.held.clear();
    try {
        // Moves the song's end out to 86400 seconds, a full day, for the take. A failure here does
        // not stop the recording.
        engine::setSongEndSeconds(86400.0);
    } catch (...) {
    }
    // With the clock invalid, the next pad hit made while the transport stands sets a new time
    // anchor.
    midiTake.wallClock.invalidate();
    midiRecording = true;
    midiArmed = false;
    if (pianoRollView)
        pianoRollView->setWarning(QString());
    flashStatus(QStringLiteral("Recording MIDI - Enter keeps the take, Backspace discards it"));
}

// Called when playback is about to start. True means a count-in is under way and the take begins
// when it ends; false means nothing was armed or the take has already begun.
bool MainWindow::startArmedMidiTakeIfAny()
{
    if (!midiArmed)
        return false;
    midiArmed = false;
    if (pianoRollView)
        pianoRollView->setWarning(QString());
    // Marks the playback as started for the take, so that endMidiTake stops it again.
    midiTake.takeOwnsPlayback = true;
    if (!songMode(*this)) {
        beginMidiTake();
        return false;
    }
    // The count-in may finish after the window is gone; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<MainWindow> self(this);
    startCountInThen([self] {
        if (self)
            self->beginMidiTake();
    });
    return countInBarsLeft > 0 || bool(countInAction);
}

// Adds a note at the moment of the key press with the smallest length. growHeldRecordedNotes
// lengthens it while the key is down and finishRecordedMidiNote sets its end.
void MainWindow::recordMidiNote(int note, int velocity)
{
    ClipData* clip = ensureRecordTarget();
    const double sps = stepSeconds(*this);
    if (!clip || !(sps > 0.0))
        return;
    const double position = eventSteps(*this, clip, recordingLatencySeconds(liveMidi.liveEventAgeSeconds, true));
    miditake::growPatternTo(*clip, position, barOf(*this));
    morvellan::Note n;
    n.note = std::clamp(note, 0, 127);
    n.velocity = std::clamp(velocity, 1, 127);
    n.startStep = position;
    n.lengthSteps = 1.0 / 256.0;
    n.pluginId = 0;
    bool instrumentSet = false;
    if (keyboardSampleOwnsKeyboard() && !liveMidi.keyboardSamplePath.isEmpty()) {
        // The first instrument played becomes the clip's own, but only if the clip has neither a
        // plugin nor a sample.
        if (clip->pluginId <= 0 && clip->samplePath.isEmpty()) {
            clip->samplePath = liveMidi.keyboardSamplePath;
            instrumentSet = true;
        }
    } else if (const std::int32_t live = liveMidiPluginId(); live > 0) {
        if (clip->pluginId <= 0 && clip->samplePath.isEmpty()) {
            clip->pluginId = live;
            instrumentSet = true;
        }
        // 0 stands for the clip's own plugin. With plugin 5 on the clip, a note played on 5 stores
        // 0 and one played on 7 stores 7.
        n.pluginId = live == clip->pluginId ? 0 : live;
        if (liveMidi.liveArticulationFor)
            n.artic = liveMidi.liveArticulationFor(live);
    }
    if (instrumentSet) {
        syncPatternToLibrary(*clip);
        if (pianoRollView && pianoRollView->clip == clip)
            pianoRollView->buildInstrumentList();
    }
    clip->midiNotes.append(n);
    // The note is remembered by its index, since a pointer into the list could break at the next
    // append. Striking the same key again before its release replaces this entry.
    midiTake.held[n.note] = { clip, int(clip->midiNotes.size() - 1), n.note, position };
    markDirty();
}

void MainWindow::finishRecordedMidiNote(int note)
{
    note = std::clamp(note, 0, 127);
    const auto it = midiTake.held.find(note);
    if (it == midiTake.held.end())
        return;
    const miditake::HeldRecordedNote held = it->second;
    // Removed before the checks below, so an entry whose note has vanished does not linger. The
    // copy above is needed because erasing ends the iterator.
    midiTake.held.erase(it);
    ClipData* clip = held.clip;
    // The clip or its notes may have been edited while the key was down. The index is used only if
    // it still points at a note of the same number.
    if (!clipAlive(*this, clip) || held.index < 0 || held.index >= clip->midiNotes.size()
        || clip->midiNotes[held.index].note != held.note)
        return;
    if (!(stepSeconds(*this) > 0.0))
        return;
    double end = eventSteps(*this, clip, recordingLatencySeconds(liveMidi.liveEventAgeSeconds, true));
    // In pattern mode an end before the start means playback has looped, so the note runs to the
    // pattern's end: start 14, release at step 1 and 16 steps give an end of 16 and a length of 2.
    // In song mode it falls back to the minimum length.
    if (end < held.start)
        end = songMode(*this) ? held.start : double(std::max(clip->patternSteps, 1));
    morvellan::Note& n = clip->midiNotes[held.index];
    const double length = end - held.start > 1.0 / 256.0 ? end - held.start : 1.0 / 256.0;
    // The length does not shrink below what the note reached while held.
    n.lengthSteps = std::max(n.lengthSteps, length);
    afterNoteChange(*this, clip);
}

void MainWindow::finishAllRecordedMidiNotes()
{
    // The numbers are copied first because finishRecordedMidiNote erases from the map, which would
    // break a loop running over it.
    QList<int> numbers;
    for (const auto& [number, held] : midiTake.held)
        numbers.append(number);
    for (int number : numbers)
        finishRecordedMidiNote(number);
    midiTake.held.clear();
}

void MainWindow::growHeldRecordedNotes()
{
    const double sps = stepSeconds(*this);
    if (!midiRecording || midiTake.held.empty() || !timeline || !(sps > 0.0))
        return;
    const double t = recordingLatencySeconds(0.0, false);
    double d = 0.0;
    if (!songMode(*this)) {
        const double p = patternPosition(*this);
        // Follows the same rule as eventSteps near the pattern's start, so growing and finishing a
        // note agree on the time.
        d = p - t < 0.0 ? p : p - t;
    } else {
        d = std::max(songPosition(*this) - t, 0.0);
    }
    ClipData* grown = nullptr;
    for (auto& [number, held] : midiTake.held) {
        ClipData* clip = held.clip;
        if (!clipAlive(*this, clip) || held.index < 0 || held.index >= clip->midiNotes.size()
            || clip->midiNotes[held.index].note != held.note)
            continue;
        // After a loop this is negative until the playhead passes the note's start again, and the
        // comparison below then leaves the length alone.
        const double o = (songMode(*this) ? stepsFromClipStart(*this, clip, d) : d / sps) - held.start;
        morvellan::Note& n = clip->midiNotes[held.index];
        if (n.lengthSteps < o) {
            n.lengthSteps = o;
            grown = clip;
        }
    }
    // Published once after the loop rather than for each note, and only if some note really grew.
    if (grown) {
        publishSequencerSnapshot();
        if (pianoRollView && pianoRollView->clip == grown)
            pianoRollView->showPattern(grown);
    }
}

int MainWindow::extendPatternWhileRecording()
{
    // Held notes and the recording clip grow in both modes. What follows lengthens the pattern and
    // applies to pattern mode alone.
    growHeldRecordedNotes();
    growRecordingClip();
    const double sps = stepSeconds(*this);
    if (songMode(*this) || !midiRecording || !timeline || !(sps > 0.0))
        return 0;
    ClipData* clip = patternclips::activeClip(*this);
    if (!clip)
        return 0;
    const int bar = barOf(*this);
    const int length = std::max(clip->patternSteps, 1);
    // The pattern grows as soon as its last bar is entered, so that playback does not loop back in
    // mid-take. With 32 steps and 16 to a bar, position 16 makes it 48; a one-bar pattern grows at
    // position 0.
    if (length - bar <= patternPosition(*this) / sps) {
        clip->patternLengthLocked = true;
        clip->patternSteps = length + bar;
        clip->patternBeats = clip->patternSteps * 0.25;
        // The clip has its new length already, so a failing call does not undo it.
        try {
            if (transportCalls.changePatternLengthBeats)
                transportCalls.changePatternLengthBeats(clip->patternBeats);
        } catch (...) {
        }
        publishSequencerSnapshot();
        syncPatternToLibrary(*clip);
        if (pianoRollView && pianoRollView->clip == clip)
            pianoRollView->showPattern(clip);
    }
    return 0;
}

// Closes held notes, trims the bars that were added but not used, and stops playback if the take
// started it. Notes are closed first because their final lengths count towards the content
// measured below.
void MainWindow::endMidiTake()
{
    finishAllRecordedMidiNotes();
    if (midiTake.baseline && clipAlive(*this, midiTake.baseline->clip)) {
        ClipData* clip = midiTake.baseline->clip;
        const int before = std::max(midiTake.baseline->patternSteps, 1);
        // A pattern that did not grow during the take keeps its length and lock.
        if (clip->patternSteps > before) {
            // Finds the furthest step in use by notes, controller events or step lanes, so that
            // trimming does not cut any of them off.
            double content = 0.0;
            for (const morvellan::Note& n : clip->midiNotes)
                content = std::max(content, n.startStep + n.lengthSteps);
            for (const morvellan::MidiCcPoint& e : clip->midiEvents)
                content = std::max(content, e.step);
            for (const morvellan::PatternStepLane& lane : clip->stepLanes)
                content = std::max(content, double(lane.steps.size()));
            const int steps = miditake::cutBackSteps(before, content, barOf(*this));
            // The trim can only shorten: if cutBackSteps asks for more than the present length,
            // that length stays.
            clip->patternSteps = std::min(clip->patternSteps, steps);
            clip->patternBeats = clip->patternSteps * 0.25;
            // A pattern that stays longer than before the take remains locked; one back at its old
            // length gets its old lock state.
            clip->patternLengthLocked = clip->patternSteps > before ? true : midiTake.baseline->patternLengthLocked;
            if (!songMode(*this) && transportCalls.changePatternLengthBeats) {
                try {
                    transportCalls.changePatternLengthBeats(clip->patternBeats);
                } catch (...) {
                }
            }
            syncPatternToLibrary(*clip);
            afterNoteChange(*this, clip);
        }
    }
    if (midiTake.takeOwnsPlayback) {
        // Cleared even when nothing is playing, so that it does not carry over to the next take.
        midiTake.takeOwnsPlayback = false;
        if (playing)
            stopEnginePlayback();
    }
}

void MainWindow::restoreMidiTakeBaseline()
{
    if (!midiTake.baseline)
        return;
    // Works on a copy, so nothing the calls below do to midiTake can change the values being
    // restored.
    const miditake::MidiTakeBaseline b = *midiTake.baseline;
    if (onTimeline(*this, b.clip)) {
        b.clip->midiNotes = b.notes;
        b.clip->midiEvents = b.events;
        b.clip->patternSteps = b.patternSteps;
        b.clip->patternBeats = b.patternBeats;
        b.clip->patternLengthLocked = b.patternLengthLocked;
        // The library follows the clip, or it would keep the notes of the discarded take.
        syncPatternToLibrary(*b.clip);
        afterNoteChange(*this, b.clip);
    }
}

// Ends the armed state for keyboard and pads alike and releases the record button. An empty
// message leaves the status line as it is.
void MainWindow::disarmPadRecording(const QString& message)
{
    midiArmed = false;
    midiTake.armTarget = nullptr;
    midiTake.takeOwnsPlayback = false;
    if (pianoRollView)
        pianoRollView->setWarning(QString());
    if (midiTake.disarmPadRecordButton)
        midiTake.disarmPadRecordButton();
    if (!message.isEmpty())
        flashStatus(message);
}
