#pragma once
// What the note grid asks of the piano roll around it and of the main window:
// the articulation map, the step-lane rows, the auditions and the end-of-gesture
// notifications. The grid holds a pointer that may be null; every call then
// gives the neutral value. The view implements it and forwards the main-window
// calls. GUI thread only.

#include <QList>
#include <QString>

#include <cstdint>

namespace artic { struct Map; }

class PianoRollGridHost
{
public:
    virtual ~PianoRollGridHost() = default;

    /** The current instrument's articulation map; null when it has none. */
    virtual const artic::Map* articulationMap() { return nullptr; }
    /** The pitch row of each step lane of the pattern, by lane index. */
    virtual QList<int> stepLaneRows() { return {}; }
    /** Whether the event lane exists, is visible and shows the articulation lane. */
    virtual bool articulationLaneShown() { return false; }
    /** The pattern's length in seconds (used when the grid has no duration of its own). */
    virtual double patternLengthSeconds() { return 0.0; }
    /** Seconds per step of the song; 0 when unknown. */
    virtual double patternStepSeconds() { return 0.125; }
    /** Width of the viewport that scrolls the grid; 0 when there is none. */
    virtual int viewportWidth() { return 0; }

    /** Set while a move or resize runs; cleared through onNotesChanged. */
    bool noteGestureActive = false;
    /** Writes the grid's notes back after a gesture. */
    virtual void onNotesChanged() {}
    /** The view hands the grid's new zoom to its other widgets. */
    virtual void setZoom(double /*pixelsPerStep*/, double /*rowHeight*/) {}
    /** Stops the held audition and plays newPitch (a step lane's sound on a lane row). */
    virtual void auditionPitch(int /*oldPitch*/, int /*newPitch*/, int /*velocity*/) {}
    /** Repaints the event lane after an articulation paint. */
    virtual void repaintEventLane() {}
    /** Files dropped on the grid: a MIDI file imported at a step, an audio file made the pattern's sample
        (false when it was not). */
    virtual void importMidiFile(const QString& /*path*/, int /*step*/) {}
    virtual bool useDroppedAudioFile(const QString& /*path*/) { return false; }

    // The main window's side, reached through the view.
    virtual void noteRollInteraction() {}
    virtual void previewNote(int /*pitch*/, int /*velocity*/) {}
    virtual void windowAuditionPitch(int /*pitch*/, int /*velocity*/) {}
    virtual void auditionStepLane(int /*laneIndex*/, int /*velocity*/) {}
    virtual void stopAuditionNotes() {}
    virtual void refreshZoomLimits() {}
};
