#pragma once
// Song time in seconds <-> song time in beats.
//
// A map is built once (on the GUI thread, from the markers' tempo changes) and
// then only read: every look-up is a pure binary search that allocates nothing,
// so a copy of a built map may be read from any thread, the audio thread too.

#include <QtCore/qcontainerfwd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvellan {
struct MarkerState;
}

/** One change point of a tempo map, in seconds. */
struct TempoSegment {
    double startSeconds = 0.0; // start of the segment on the song timeline
    double bpm = 120.0;        // tempo at the start, 20..999
    bool ramp = false;         // tempo moves linearly in time to the next segment's bpm

    bool operator==(const TempoSegment&) const = default;
};

/** A tempo change given in beats, as the markers hold it. */
struct TempoPoint {
    double beats = 0.0;    // position in quarter notes
    double bpm = 120.0;    // tempo set here
    std::uint8_t shape = 0; // 0 jump, 1 ramp over beats, 2 bent curve, 3 ramp over time
    double bend = 0.0;     // bend of shape 2, -1..1

    bool operator==(const TempoPoint&) const = default;
};

class TempoMap {
public:
    double baseTempo = 120.0;               // tempo before the first segment
    std::vector<TempoSegment> segments;     // ascending by startSeconds; empty = constant
    std::vector<double> segmentBeats;       // beat position of each segment's start

    TempoMap() = default;
    explicit TempoMap(double bpm) { reset(bpm); }

    /** Not finite -> 120; otherwise limited to 20..999. [[ any_thread ]] */
    static double clampBpm(double bpm);

    /** The tempo curve of a bent change: u (clamped to 0..1) for every shape but 2;
        shape 2 eases exponentially by the bend (-1..1, times 5). [[ any_thread ]] */
    static double curveShape(double u, int shape, double bend);

    /** Constant map at clampBpm(bpm). */
    void reset(double bpm);

    /** Base tempo plus change points; bad starts are skipped, tempos clamped, starts
        sorted stably. A map whose changes all equal the base stays constant. */
    void assign(double bpm, const std::vector<TempoSegment>& list);

    /** Beats covered t seconds after the start of segment i. [[ any_thread ]] */
    double beatsInSegment(std::size_t i, double t) const;

    /** Seconds at a beat position. [[ any_thread ]] */
    double secondsAt(double beats) const;
    /** Beats at a time in seconds. [[ any_thread ]] */
    double beatsAt(double seconds) const;
    /** Tempo at a time in seconds. [[ any_thread ]] */
    double bpmAt(double seconds) const;

    bool isConstant() const { return segments.empty(); }

    /** Map from tempo changes given in beats; shapes 1 and 2 are approximated by
        `steps` (shape 2: twice that) linear-in-time pieces. Callers pass 32. */
    static TempoMap fromPoints(double bpm, const std::vector<TempoPoint>& points, int steps = 32);

    /** Drops points that only repeat the running tempo; keeps every ramp end. */
    static std::vector<TempoPoint> simplified(std::vector<TempoPoint> points, double bpm);

    bool operator==(const TempoMap&) const = default;

private:
    std::size_t lastSegmentAtBeats(double beats) const;
    std::size_t lastSegmentAtSeconds(double seconds) const;
};

/** One point per marker with a tempo (> 0), in marker order, then sorted by beats
    (stable): beats (0 when not positive), clampBpm(tempo), shape 0..3, bend -1..1. */
std::vector<TempoPoint> tempoPointsFromMarkers(const QList<morvellan::MarkerState>& markers);
