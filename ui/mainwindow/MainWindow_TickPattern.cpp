// The pattern position after a stop, whether the song plays, and the stop of
// capture and playback that shrinks a pattern a take grew past its notes.
#include "ui/mainwindow/MainWindow.h"

#include "model/PatternClipRules.h"
#include "ui/mainwindow/StepSeqWindow.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/stepseq/StepSequencerPanel.h"

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

// Turns the stored pattern position, counted in steps, into the playhead that the engine, the
// piano roll and the step sequencer show, and handles the stop that ends a take. The stop first
// closes recorded notes, then shrinks a pattern that grew during the take, and only then halts
// playback, by one path for pattern mode and another for the song. Engine calls go through
// optional hooks that may throw, so they are tested and wrapped, and the window's own state is
// updated even when they fail.
double MainWindow::patternPlayheadSeconds(const ClipData* clip) const
{
    if (!clip)
        return 0.0;
    const double p = std::max(0.0, patternPositionSteps);
    // A position at or past the end restarts at zero and is not wrapped: step 20 of a 16-step
    // pattern gives 0.0, not the time of step 4.
    return p < patternStepCount(*clip) ? p * patternStepSeconds() : 0.0;
}

void MainWindow::resyncPatternPosition()
{
    const ClipData* clip = pianoRollView ? pianoRollView->clip : nullptr;
    if (engineReady && transportMode == QLatin1String("pattern")) {
        try {
            // Steps are sixteenths, so 16 steps make 4 beats. The length is sent before the seek,
            // so that the seek meets the pattern's current length.
            if (clip && transportCalls.changePatternLengthBeats)
                transportCalls.changePatternLengthBeats(patternStepCount(*clip) / 4.0);
            if (transportCalls.seekPattern)
                transportCalls.seekPattern(patternPlayheadSeconds(clip));
        } catch (...) {
            // the views still move
        }
    }
    // The roll gets the unreset position, which may lie past the pattern's end, unlike the
    // engine's seek above.
    if (pianoRollView && pianoRollView->clip)
        pianoRollView->setPlayhead(std::max(0.0, patternPositionSteps) * patternStepSeconds(), true,
                                   pianoRollView->patternLengthSeconds(), false);
    if (StepSequencerPanel* panel = stepseqwin::panelOf(*this)) {
        const int m = std::max(1, panel->lengthSteps);
        // The small addition keeps a quotient such as 2.9999999999 from being floored to step 2
        // when step 3 is meant.
        const int step = std::max(0, int(std::floor(patternPlayheadSeconds(clip) / patternStepSeconds() + 1e-9)));
        panel->setPlayingStep(step % m);
    }
}

bool MainWindow::songIsPlaying() const
{
    if (transportMode != QLatin1String("song"))
        return false;
    // With no engine ready, the window's own flag is the only answer there is.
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
    finishAllRecordedMidiNotes();
    const bool patternMode = transportMode == QLatin1String("pattern");
    if (midiRecording && midiTake.baseline && midiTake.baseline->clip) {
        ClipData* c = midiTake.baseline->clip;
        const int before = std::max(1, midiTake.baseline->patternSteps);
        // Only a pattern that is longer now than at the start of the take is refitted; one that
        // kept its length or got shorter is left alone.
        if (c->patternSteps > before) {
            // The length before the take is the lower limit: grown from 16 to 64 steps, a fit of
            // 20 gives 20, and a fit of 12 gives 16.
            const int fitted = std::max(
                before, morvellan::fittedStepCount(*c, std::max(timeSigNumerator, 1), std::max(timeSigDenominator, 1)));
            if (fitted < c->patternSteps) {
                c->patternSteps = fitted;
                c->patternBeats = fitted / 4.0;
                // A pattern that stays longer than before is locked at its new length; one that
                // falls back to the old length also gets its old lock flag back.
                c->patternLengthLocked = fitted > before ? true : midiTake.baseline->patternLengthLocked;
                if (patternMode && engineReady && transportCalls.changePatternLengthBeats) {
                    try {
                        transportCalls.changePatternLengthBeats(c->patternBeats);
                    } catch (...) {
                    }
                }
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
    if (patternMode) {
        playing = false;
        if (patternPlaying)
            stopEnginePlayback();
        return;
    }
    bool enginePlays = false;
    try {
        enginePlays = engineReady && transportCalls.isPlaying && transportCalls.isPlaying();
        if (enginePlays) {
            // Set before the call, so that anything stop() sets off already sees a stop made by
            // the user.
            userStopped = true;
            transportCalls.stop();
        }
    } catch (...) {
    }
    // Cleared even if the engine threw; the button changes only if the engine had reported that it
    // was playing.
    playing = false;
    if (enginePlays) {
        setPlayButtonState(false);
        animatePlayStateChange(false);
    }
}
