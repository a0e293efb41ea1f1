// The tick's song display: the song end the engine gets, the repeat of a song
// that ended by itself, the timeline playhead smoothed between audio blocks, and
// the notes of pattern clips the window plays through the song sampler.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginId.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/transport/TransportControl.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/AudioLCDDisplay.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

namespace {

// Counts from the first call, so only differences between two readings mean anything. Unlike the
// wall clock it doesn't jump when the system time is set.
double monotonicSeconds()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.nsecsElapsed() / 1e9;
}

// Drops whatever the call throws. A variable the call was to assign keeps its earlier value, so
// callers set a usable default first.
template <class F>
void swallow(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

} // namespace

// One tick of the song display. The order matters: the repeat test needs the last tick's position,
// and the display, the sampler notes and the piano roll need the position after a possible repeat.
void MainWindow::runSongDisplay()
{
    // A songPositionSeconds function counts as a running transport by itself, without devices or
    // engine.
    const bool running = songPositionSeconds || (startsDevices && !deviceless && engine::isProcessing());
    if (!timeline || !running)
        return;
    if (transportMode == QStringLiteral("pattern")) {
        followPatternPlayhead();
        if (lcdDisplay)
            lcdDisplay->setPatternMode(patternPlaying);
        timeline->setPlayheadHidden(true);
        // The tick after the pattern stopped repaints once more, so the last drawn playhead
        // doesn't stay on screen.
        if (patternPlaying || patternPlayedLastTick)
            timeline->viewport()->update();
        patternPlayedLastTick = patternPlaying;
        return;
    }
    patternPlayedLastTick = false;
    const bool lastPlaying = songDisplayPlayedLastTick;
    bool t = false;
    // A missing function or an exception leaves t false, so the transport is taken as stopped.
    swallow([&] { t = transportCalls.isPlaying && transportCalls.isPlaying(); });
    songDisplayPlayedLastTick = t;
    const double contentEnd = timeline->contentEndSeconds();

    // The song end; anything recording or counting in raises it to a day.
    const bool recording = recordingAudio || midiRecording || countInBarsLeft > 0
        || (countInTimer && countInTimer->isActive()) || recordFlow.loopOn
        || (recordFlow.punchTimer && recordFlow.punchTimer->isActive());
    const double end = songdisplay::songEndSeconds(contentEnd, recording);
    if (setEngineSongEnd)
        setEngineSongEnd(end);
    else
        swallow([&] { engine::setSongEndSeconds(end); });

    // The position; a stop the user made is consumed once the transport stopped.
    double v = 0.0;
    // Copied before the branches below may clear the flag, because the repeat test must still see
    // that the user stopped the song.
    const bool stoppedByUser = userStopped;
    if (t) {
        if (!lastPlaying)
            userStopped = false; // a stop before this start is not this play's end
        v = songPositionSeconds ? songPositionSeconds()
                                : (transportCalls.positionSeconds ? transportCalls.positionSeconds() : 0.0);
        v = std::max(v, 0.0);
    } else {
        // While stopped, the timeline's own playhead is the position, so a move made by hand is
        // picked up here.
        v = timeline->playheadSeconds();
        if (lastPlaying && userStopped)
            userStopped = false;
    }
    // lastPlayheadSeconds still holds the previous tick's position at this point; it must not be
    // updated before this test.
    if (songdisplay::repeatsSong(contentEnd, lastPlaying, t, stoppedByUser, false, renderingPattern,
                                 lastPlayheadSeconds)) {
        swallow([&] {
            if (transportCalls.seek)
                transportCalls.seek(0.0);
            songPlayFromSeconds = 0.0;
            if (transportCalls.start)
                transportCalls.start();
        });
        // The rest of this tick and the next one have to see a song that is playing from 0.
        // Otherwise the stopped branch at the end would reset the smoother and the next tick would
        // take this for a new start.
        playing = true;
        t = true;
        songDisplayPlayedLastTick = true;
        v = 0.0;
    }
    // Kept for the sampler notes, which get both ends of the step. After a repeat the step runs
    // backwards, from near the song's end to 0.
    const double previous = lastPlayheadSeconds;
    lastPlayheadSeconds = v;
    if (lcdDisplay) {
        lcdDisplay->setPatternMode(false);
        lcdDisplay->setCurrentBeat(0); // no pattern beat in song mode
        if (t)
            lcdDisplay->setTimeSecondsSlot(v); // the engine's position, not last tick's smoothed one
    }
    updateSongSamplerNotes(previous, v, t);

    // The piano roll follows the clip that plays its pattern, unless its playhead is dragged.
    bool follows = false;
    const bool rollDragged = pianoRollView && pianoRollView->rulerSeeking;
    if (!rollDragged && pianoRollView && pianoRollView->clip && pianoRollView->inContext) {
        // A clip edited in place: the roll counts from its context's start.
        const double steps = timeline->tempoMap().beatsAt(std::max(v, 0.0)) * 4.0 - pianoRollView->contextOrigin;
        // Steps are sixteenths, four to a beat: beat 6 is step 24, and with a context origin of 16
        // the roll shows step 8, turned into seconds by the step length.
        pianoRollView->setPlayhead(steps * patternStepSeconds(), true, pianoRollView->patternLengthSeconds(), false);
        follows = t;
    } else if (!rollDragged && pianoRollView && pianoRollView->clip) {
        double step = 0.0;
        // step is written only if a clip with this pattern sounds at v; otherwise the roll's
        // playhead stays where it is.
        if (t && patternClipPlayingAt(pianoRollView->clip, v, &step)) {
            pianoRollView->setPlayhead(step * patternStepSeconds(), true, pianoRollView->patternLengthSeconds(), false);
            follows = true;
        }
    }
    pianoRollFollows = follows;
    timeline->setPlayheadHidden(false);

    // The timeline playhead between audio blocks.
    const double now = displayClockSeconds ? displayClockSeconds() : monotonicSeconds();
    // The first tick has no earlier reading and passes a full second. The clock is also updated on
    // stopped ticks, so a new play doesn't count the whole pause as elapsed time.
    const double dt = lastDisplayClock < 0 ? 1.0 : now - lastDisplayClock;
    lastDisplayClock = now;
    if (!t) {
        // A fresh smoother keeps the end of this play from pulling on the start of the next.
        playheadSmoother = {};
        timeline->clearFollowState();
        return;
    }
    // Only the timeline gets the smoothed value; the display, the sampler notes and the roll work
    // with v itself.
    const double shown = std::max(playheadSmoother.step(v, dt), 0.0);
    timeline->setPlayheadSeconds(timeline->xForSeconds(shown));
}

// Collects the notes that should sound at the position and hands them to songSamplerNotes, which
// works through the two callbacks. When nothing plays the set stays empty.
void MainWindow::updateSongSamplerNotes(double previous, double position, bool playing)
{
    // Installed once and left in place, since stopSongSamplerNotes also needs it outside this
    // method; it captures just the window.
    if (!songSamplerNotes.stopVoice)
        songSamplerNotes.stopVoice = [this](std::int32_t id, int pitch) {
            if (releaseNote)
                swallow([&] { releaseNote(id, pitch); });
            else if (id > 0)
                swallow([&] { engine::noteOffLive(id, pitch); });
            else
                swallow([&] { engine::queueLiveNoteOff(pitch, 0, 0); });
        };
    QHash<quint64, songdisplay::SamplerNote> wanted;
    QHash<quint64, int> clipOf;
    QHash<quint64, double> intoOf;
    if (playing && timeline) {
        // Clips in this set are left to the sequencer, so their notes don't sound twice.
        const QSet<int>& sequencerPlays = songSamplerClips();
        const QList<ClipData*>& clips = timeline->clips;
        for (int ci = 0; ci < clips.size(); ++ci) {
            const ClipData* c = clips[ci];
            if (!c || c->kind != QStringLiteral("pattern") || c->isMuted || c->heldOut || c->sampleOneShot
                || c->samplePath.isEmpty() || sequencerPlays.contains(c->id)
                || channelMuted(c->targetMixerChannel >= 0 ? c->targetMixerChannel : c->trackIndex))
                continue;
            // The end is exclusive: a clip at 4 s that is 2 s long counts from 4 up to, but not
            // including, 6.
            if (position < c->timelinePositionSeconds || position >= c->timelinePositionSeconds + c->clipLengthSeconds)
                continue;
            const int steps = std::max(c->patternSteps, 1);
            const double from = std::max(timeline->sixteenthsFromClipStart(*c, position), 0.0);
            const int p = std::max(0, std::min(steps - 1, int(std::floor(from))));
            const double offset = std::max(c->patternOffsetSteps, 0.0);
            int noteIndex = 0;
            for (const morvellan::Note& n : c->midiNotes) {
                // Counted before the skips, so muting one note doesn't change the keys of those
                // after it.
                const int index = noteIndex++;
                const std::int32_t instrument = n.pluginId > 0 ? n.pluginId : c->pluginId;
                if (n.mute || instrument > 0)
                    continue;
                const double d = n.startStep - offset;
                // Compares the whole step p to p + 1 with the note's span. A note at 4.5 with
                // length 1 is wanted in steps 4 and 5 but not in 6. Notes that start before the
                // pattern offset are left out, and the minimum of 1/256 keeps a note of zero
                // length from vanishing.
                if (d < 0 || !(p + 1 > d) || !(p < d + std::max(n.lengthSteps, 1.0 / 256)))
                    continue;
                // The pitch fills the low 8 bits, the note's index the next 24, and the clip's
                // place in the list the bits above. Clip 1, note 2, pitch 60 give (16777216 + 2) *
                // 256 + 60 = 4294967868.
                const quint64 key = ((quint64(ci) << 24) + quint64(index)) * 256 + quint64(n.note & 0xff);
                wanted.insert(key, {n.note, 0, std::clamp(int(n.velocity), 1, 127)});
                clipOf.insert(key, c->id);
                // A voice started in mid-note begins that far into the sample: position 3.0, note
                // at 2.5 and a sample start of 0.1 give 0.6 s.
                intoOf.insert(key, std::max(position - timeline->secondsAfterClipStart(*c, d), 0.0)
                                       + std::max(n.sampleStart, 0.0));
            }
        }
    }
    // Captures this call's local tables by reference, so it must be taken out again right after
    // the update.
    songSamplerNotes.startVoice = [&](quint64 key, const songdisplay::SamplerNote& note) {
        const int id = clipOf.value(key);
        for (const ClipData* c : std::as_const(timeline->clips))
            if (c && c->id == id) {
                playSongSamplerNote(c, note.pitch, note.velocity, intoOf.value(key));
                break;
            }
    };
    songSamplerNotes.update(previous, position, playing, wanted);
    songSamplerNotes.startVoice = nullptr;
    songSamplerNoteClips = clipOf;
}

void MainWindow::stopSongSamplerNotes()
{
    songSamplerNotes.stopAll();
    songSamplerNoteClips.clear();
}

// Prefers the clip itself and then the first other clip with the same pattern. stepPosition is
// written only when a clip is returned.
ClipData* MainWindow::patternClipPlayingAt(const ClipData* clip, double x, double* stepPosition) const
{
    if (!clip || clip->kind != QLatin1String("pattern") || !timeline)
        return nullptr;
    auto holds = [&](ClipData* c) {
        if (!c || x < c->timelinePositionSeconds)
            return false;
        const double d = timeline->sixteenthsFromClipStart(*c, x);
        if (d < 0 || d >= std::max(c->patternSteps, 1))
            return false;
        // The step wraps at the pattern's length: offset 4 plus 14 steps into the clip is 18,
        // which in a pattern of 16 is step 2.
        double p = std::max(c->patternOffsetSteps, 0.0) + d;
        const int length = patternStepCount(*c);
        if (length > 0)
            p = std::fmod(p, double(length));
        if (stepPosition)
            *stepPosition = p;
        return true;
    };
    const QList<ClipData*>& clips = timeline->clips;
    // Going through the list means the clip itself is returned only while it is on the timeline.
    for (ClipData* c : clips)
        if (c == clip && holds(c))
            return c;
    // Without this check, clips with no pattern id would all match one another.
    if (clip->patternId.isEmpty())
        return nullptr;
    for (ClipData* other : clips)
        if (other != clip && other && other->kind == QLatin1String("pattern") && other->patternId == clip->patternId
            && holds(other))
            return other;
    return nullptr;
}
