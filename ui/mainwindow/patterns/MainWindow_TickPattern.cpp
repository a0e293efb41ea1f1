// The pattern display of the tick, the pattern position after a stop, whether
// the song plays, and the stop of capture and playback that shrinks a pattern a
// take grew past its notes.
#include "ui/mainwindow/MainWindow.h"

#include "engine/sequencer/LiveEventRing.h"
#include "engine/transport/TransportControl.h"
#include "model/PatternClipRules.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/AudioLCDDisplay.h"

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

// Turns the stored step position into seconds for the engine and the step display. A position at
// or past the clip's end gives 0 and is not wrapped: in a 16-step pattern, step 12 gives 12 step
// lengths, while 16 and 20 both give 0. A negative position counts as 0, and so does a null clip.
double MainWindow::patternPlayheadSeconds(const ClipData* clip) const
{
    if (!clip)
        return 0.0;
    const double p = std::max(0.0, patternPositionSteps);
    return p < patternStepCount(*clip) ? p * patternStepSeconds() : 0.0;
}

void MainWindow::resyncPatternPosition()
{
    // Without a roll or a clip in it this is null; the engine then keeps its pattern length and is
    // sent to 0.
    const ClipData* clip = pianoRollView ? pianoRollView->clip : nullptr;
    if (engineReady && transportMode == QLatin1String("pattern")) {
        try {
            // The length goes out before the seek, so the engine gets the new position against the
            // loop length it belongs to.
            if (clip && transportCalls.changePatternLengthBeats)
                transportCalls.changePatternLengthBeats(patternStepCount(*clip) / 4.0);
            if (transportCalls.seekPattern)
                transportCalls.seekPattern(patternPlayheadSeconds(clip));
        } catch (...) {
            // the views still move
        }
    }
    if (pianoRollView && pianoRollView->clip && !pianoRollView->rulerSeeking)
        pianoRollView->setPlayhead(std::max(0.0, patternPositionSteps) * patternStepSeconds(), true,
                                   pianoRollView->patternLengthSeconds(), false);
    if (StepSequencerPanel* panel = stepseqwin::panelOf(*this)) {
        const int m = std::max(1, panel->lengthSteps);
        // The 1e-9 offsets rounding in the division: a quotient of 4.9999999999 would otherwise
        // floor to step 4 instead of 5.
        const int step = std::max(0, int(std::floor(patternPlayheadSeconds(clip) / patternStepSeconds() + 1e-9)));
        panel->setPlayingStep(step % m);
    }
}

// Outside song mode the answer is false even while a pattern plays. With the engine ready its own
// answer counts, and a missing or throwing call reads as stopped; the playing flag decides only
// without an engine.
bool MainWindow::songIsPlaying() const
{
    if (transportMode != QLatin1String("song"))
        return false;
    if (!engineReady)
        return playing;
    try {
        return transportCalls.isPlaying && transportCalls.isPlaying();
    } catch (...) {
        return false;
    }
}

void MainWindow::stopCaptureAndPlayback()
{
    // Runs before the fitting below, so that whatever it changes in the clip is there when
    // fittedStepCount measures it.
    finishAllRecordedMidiNotes();
    const bool patternMode = transportMode == QLatin1String("pattern");
    if (midiRecording && midiTake.baseline && midiTake.baseline->clip) {
        ClipData* c = midiTake.baseline->clip;
        const int before = std::max(1, midiTake.baseline->patternSteps);
        if (c->patternSteps > before) {
            // The fit never goes below the length the pattern had when the take began. With 16
            // steps before, 64 after growth and content needing 32, the clip ends at 32 steps and
            // 8 beats; with content needing 8 it returns to 16.
            const int fitted = std::max(
                before, morvellan::fittedStepCount(*c, std::max(timeSigNumerator, 1), std::max(timeSigDenominator, 1)));
            if (fitted < c->patternSteps) {
                c->patternSteps = fitted;
                c->patternBeats = fitted / 4.0;
                // A pattern that stays longer than before is locked at its new length; one that is
                // back at its old length gets its old lock state back.
                c->patternLengthLocked = fitted > before ? true : midiTake.baseline->patternLengthLocked;
                if (patternMode && engineReady && transportCalls.changePatternLengthBeats) {
                    try {
                        transportCalls.changePatternLengthBeats(c->patternBeats);
                    } catch (...) {
                    }
                }
                // Both calls come after steps, beats and lock are set, so they work from the final
                // shape of the clip.
                syncPatternToLibrary(*c);
                publishSequencerSnapshot();
                if (pianoRollView && pianoRollView->clip == c && pianoRollView->grid
                    && pianoRollView->grid->lengthSteps() != fitted)
                    pianoRollView->grid->setLengthSteps(fitted);
                if (StepSequencerPanel* panel = stepseqwin::panelOf(*this))
                    panel->setStepCount(fitted);
            }
        }
    }
    // Pattern mode ends here; the transport calls below are for the song only.
    if (patternMode) {
        playing = false;
        if (patternPlaying)
            stopEnginePlayback();
        return;
    }
    // Declared outside the try so that it survives a throwing stop(): the play button is still
    // reset if the engine had reported that it was playing.
    bool enginePlays = false;
    try {
        enginePlays = engineReady && transportCalls.isPlaying && transportCalls.isPlaying();
        if (enginePlays) {
            // Set before stop(), so that code reached during that call already sees a stop asked
            // for by the user.
            userStopped = true;
            transportCalls.stop();
        }
    } catch (...) {
    }
    playing = false;
    if (enginePlays) {
        setPlayButtonState(false);
        animatePlayStateChange(false);
    }
}

// Gives the beat within the bar, from 1 to the numerator. secondsPerBeat is a quarter note, which
// 4/d converts to the signature's unit. In 6/8 with 0.5 s quarters, 1.75 s is 3.5 quarters or 7
// eighths, and 7 mod 6 plus 1 shows beat 2.
int MainWindow::patternBeatAt(double u, double secondsPerBeat, int numerator, int denominator)
{
    const int n = std::max(numerator, 1);
    const int d = std::max(denominator, 1);
    const double q = std::max(secondsPerBeat * 0.25, 1e-6) * 4.0;
    const double beats = std::floor(std::max(u, 0.0) / q / (4.0 / d) + 1e-9);
    return int(std::fmod(beats, double(n))) + 1;
}

void MainWindow::followPatternPlayhead()
{
    const double beat = patternStepSeconds() * 4.0;
    // Stays 0 when the position call throws, so the tick still updates the displays.
    double position = 0.0;
    try {
        position = midiTake.patternPositionSeconds ? midiTake.patternPositionSeconds()
                                                   : engine::patternPositionSeconds();
    } catch (...) {
    }
    if (patternPlaying) {
        ClipData* clip = resolvePlayClip();
        if (clip) {
            if (pianoRollView && pianoRollView->clip != clip && clip->kind == QLatin1String("pattern"))
                showClipInRoll(clip);
            if (clip->patternId.isEmpty() && !clip->samplePath.isEmpty())
                useSongSamplerSample(clip->samplePath);
            const int b = std::max(patternStepCount(*clip), 1);
            // Loop length in seconds, at least 0.1 so that the fmod below never divides by zero.
            const double e = std::max(b * 0.25 * beat, 0.1);
            const ClipItem* dragged = timeline ? timeline->activeDragClip() : nullptr;
            // A clip being dragged on the timeline keeps its length, since this runs on each tick
            // and would overwrite the drag.
            if (!dragged || dragged->clip != clip)
                clip->clipLengthSeconds = std::max(std::max(clip->patternSteps, 1) * 0.25 * beat, 0.1);
            try {
                if (transportCalls.changePatternLengthBeats)
                    transportCalls.changePatternLengthBeats(b * 0.25);
            } catch (...) {
            }
            const double f = std::fmod(std::max(position, 0.0), e);
            patternSecondsPerStep = e / b;
            // With 16 steps of 0.125 s the loop is 2 s, so position 2.6 folds to 0.6 and gives
            // step 4. The clamp keeps rounding at the loop's end from yielding step 16.
            const int h = std::clamp(int(std::floor(f / std::max(e / b, 1e-6))), 0, b - 1);
            // The panel and the followed notes change only when a new step is reached, not on each
            // tick.
            if (h != patternStepShown) {
                if (h < patternStepShown) { // the pattern wrapped
                    followedNoteKeys.clear();
                    followedNotes.clear();
                }
                StepSequencerPanel* panel = stepseqwin::panelOf(*this);
                const ClipData* shown = patternclips::activeClip(*this);
                // Another placement of the same pattern lights the panel too. Empty ids must not
                // match, or two unrelated clips without a pattern id would count as one.
                if (panel && shown && (shown == clip || (!clip->patternId.isEmpty() && shown->patternId == clip->patternId))) {
                    const int m = std::max(panel->lengthSteps, 1);
                    panel->setPlayingStep((m + h % m) % m);
                }
                QSet<int> notes;
                QSet<int> keys;
                for (int i = 0; i < clip->midiNotes.size(); ++i) {
                    const morvellan::Note& n = clip->midiNotes[i];
                    const std::int32_t instrument = n.pluginId > 0 ? n.pluginId : clip->pluginId;
                    // Leaves unmuted notes without an instrument that cover step h. The end is
                    // exclusive: start 4 with length 2 covers steps 4 and 5.
                    if (n.mute || instrument > 0 || !(n.startStep <= h)
                        || !(h < n.startStep + std::max(n.lengthSteps, 1.0 / 256)))
                        continue;
                    const int start = int(std::int64_t(n.startStep * 128) & 0xfffff);
                    notes.insert(int((quint64(i) << 20) + quint64(start) + quint64(n.note & 0x7f)));
                    keys.insert(int(std::max(instrument, 0)) * 256 + n.note);
                }
                followedNoteKeys = notes;
                followedNotes = keys; // the stop path releases them
                patternShownId = clip->patternId;
                patternStepShown = h;
            }
        }
    }

    // The beat shown and the piano roll's playhead.
    double u = 0.0;
    PianoRollView* roll = pianoRollView;
    if (patternPlaying) {
        const ClipData* clip = resolvePlayClip();
        // Uses the same step count and 0.1 s minimum as the loop above, so the beat, time and roll
        // playhead wrap together with the step.
        const double loop = clip ? std::max(patternStepCount(*clip) * 0.25 * beat, 0.1) : 0.0;
        u = loop > 0 ? std::fmod(std::max(position, 0.0), loop) : std::max(position, 0.0);
    } else if (roll && roll->clip) {
        // While stopped, the displays show the parked position, without folding it into the
        // pattern.
        u = std::max(patternPositionSteps, 0.0) * patternStepSeconds();
    }
    // The transport display shows the pattern position, as time or as bars.
    if (lcdDisplay) {
        lcdDisplay->setCurrentBeat(patternBeatAt(u, beat, timeSigNumerator, timeSigDenominator));
        lcdDisplay->setTimeSecondsSlot(u);
    }
    if (roll && roll->clip && !roll->rulerSeeking)
        roll->setPlayhead(u, true, roll->patternLengthSeconds(), false);
    pianoRollFollows = patternPlaying && roll && roll->clip;
}
