/*
 * Checks how a tempo automation lane becomes tempo points, how those points become markers in a
 * project, and how a tempo map reports its tempo at a given second. Lane times are in seconds and
 * are turned into beats at the project's base tempo, so the base decides where each point lands.
 * Converting a lane also moves the project's times, because a position must keep its beat while
 * the tempo under it changes. The helpers at the top build lanes with a range of 60 to 180 BPM,
 * which the expected tempos rely on.
 */
#include "model/ProjectState.h"
#include "model/TempoLane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using morvellan::AutomationClipState;
using morvellan::AutomationLaneState;
using morvellan::ProjectState;

namespace {

// Point times are on the song's timeline, not relative to the clip: a clip starting at 1 s has its
// first point at 1, not at 0. The values are fractions of the lane's range.
Automation::Clip clip(double start, double duration, std::initializer_list<std::pair<double, double>> points)
{
    Automation::Clip c;
    c.startSeconds = start;
    c.durationSeconds = duration;
    for (const auto& [t, v] : points) {
        Automation::Point p;
        p.t = t;
        p.v = v;
        c.points.append(p);
    }
    return c;
}

// With this range a value v stands for 60 + 120 * v BPM, so 0.5 is 120 and 1.0 is 180. A curveType
// of 1 holds each value until the next point; 0 ramps between them.
Automation::Lane lane(bool step, QList<Automation::Clip> clips)
{
    Automation::Lane l;
    l.target.kind = Automation::Tempo;
    l.target.minimum = 60.0;
    l.target.maximum = 180.0;
    l.curveType = step ? 1 : 0;
    l.clips = std::move(clips);
    return l;
}

// Builds the form in which a project stores a lane. Both points carry the same value, so an
// unmuted tempo lane describes one steady tempo and needs just one marker.
AutomationLaneState storedLane(int id, int kind, bool muted, double value)
{
    AutomationLaneState s;
    s.laneId = id;
    s.targetKind = kind;
    s.muted = muted;
    s.minValue = 60.0;
    s.maxValue = 180.0;
    AutomationClipState c;
    c.startSeconds = 0.0;
    c.durationSeconds = 2.0;
    c.points = { { 0.0, value }, { 2.0, value } };
    s.clips = { c };
    return s;
}

} // namespace

TEST(TempoLane, PointsFromLane)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Wanted points read beats, BPM, shape, bend. Beats are seconds * base / 60: at 120 the ramp's
    // end at 2 s falls on beat 4, and at a base raised to 20 a point at 3 s falls on beat 1. Shape
    // 1 marks the start of a ramp. In the overlap case, "later" means the later start, not the
    // place in the list, and the earlier clip's steady 120 leaves no point because it equals the
    // base.
    const struct {
        const char* what;
        Automation::Lane lane;
        double base;
        std::vector<TempoPoint> want;
    } cases[] = {
        { "a ramp across one clip", lane(false, { clip(0, 2, { { 0, 0.5 }, { 2, 1.0 } }) }), 120,
          { { 0, 120, 1, 0 }, { 4, 180, 0, 0 } } },
        { "step mode holds", lane(true, { clip(1, 2, { { 1, 0.0 }, { 2, 1.0 } }) }), 120,
          { { 2, 60, 0, 0 }, { 4, 180, 0, 0 } } },
        { "a later clip replaces the overlap and ends the earlier ramp",
          lane(false, { clip(2, 2, { { 2, 1.0 }, { 4, 1.0 } }), clip(0, 4, { { 0, 0.5 }, { 4, 0.5 } }) }), 120,
          { { 4, 180, 0, 0 } } },
        { "a clip before 0 s starts at beat 0 with the value there",
          lane(false, { clip(-1, 2, { { -1, 0.0 }, { 1, 1.0 } }) }), 120, { { 0, 120, 1, 0 }, { 2, 180, 0, 0 } } },
        { "empty and zero-length clips give nothing",
          lane(false, { clip(0, 2, {}), clip(1, 0, { { 1, 1.0 } }) }), 120, {} },
        { "a base below 20 BPM counts as 20", lane(false, { clip(0, 3, { { 0, 0.0 }, { 3, 1.0 } }) }), 10,
          { { 0, 60, 1, 0 }, { 1, 180, 0, 0 } } },
        { "a base that is not finite counts as 120", lane(false, { clip(0, 3, { { 0, 0.0 }, { 3, 1.0 } }) }), nan,
          { { 0, 60, 1, 0 }, { 6, 180, 0, 0 } } },
        { "values are clamped to the range", lane(true, { clip(0, 1, { { 0, 1.7 } }) }), 120, { { 0, 180, 0, 0 } } },
    };
    for (const auto& c : cases) {
        const std::vector<TempoPoint> got = morvellan::tempoPointsFromLane(c.lane, c.base);
        // Stops the test before the loop below indexes the wanted list with a size that doesn't
        // match.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].beats, c.want[i].beats, 1e-9) << c.what << " #" << i;
            EXPECT_NEAR(got[i].bpm, c.want[i].bpm, 1e-9) << c.what << " #" << i;
            EXPECT_EQ(got[i].shape, c.want[i].shape) << c.what << " #" << i;
        }
    }
}

TEST(TempoLane, ConvertKeepsOtherTempoLanesMuted)
{
    // A conversion takes the first unmuted tempo lane out of the project and mutes the other tempo
    // lanes, so that no second lane competes with the new markers. In the last case lane 3 goes
    // and lane 4 turns muted, while the volume lane keeps its flag. That muting is also why a
    // second pass finds nothing to convert.
    const struct {
        const char* what;
        QList<AutomationLaneState> lanes;
        int made;
        QList<int> leftIds;   // lanes left, in order
        QList<bool> leftMuted;
        int markers;
    } cases[] = {
        { "no tempo lane", { storedLane(1, Automation::TrackVolume, false, 0.5) }, 0, { 1 }, { false }, 0 },
        { "only muted tempo lanes stay", { storedLane(1, Automation::Tempo, true, 1.0),
                                           storedLane(2, Automation::TrackPan, false, 0.5) },
          0, { 1, 2 }, { true, false }, 0 },
        { "the first unmuted lane converts, the second stays muted",
          { storedLane(1, Automation::TrackVolume, false, 0.5), storedLane(2, Automation::Tempo, true, 0.0),
            storedLane(3, Automation::Tempo, false, 1.0), storedLane(4, Automation::Tempo, false, 0.0) },
          1, { 1, 2, 4 }, { false, true, true }, 1 },
    };
    for (const auto& c : cases) {
        ProjectState state;
        // The converted lane asks for 180 BPM, which differs from this base and so leaves one
        // marker.
        state.metadata.tempo = 120.0;
        state.automation = c.lanes;
        EXPECT_EQ(morvellan::convertTempoLane(state), c.made) << c.what;
        QList<int> ids;
        QList<bool> muted;
        for (const AutomationLaneState& l : state.automation) {
            ids.append(l.laneId);
            muted.append(l.muted);
        }
        EXPECT_EQ(ids, c.leftIds) << c.what;
        EXPECT_EQ(muted, c.leftMuted) << c.what;
        EXPECT_EQ(state.markers.size(), c.markers) << c.what;
        // A second pass converts nothing more.
        EXPECT_EQ(morvellan::convertTempoLane(state), 0) << c.what;
    }
}

TEST(TempoLane, ConvertWritesMarkersAndRetimes)
{
    ProjectState state;
    state.metadata.tempo = 120.0;
    // The playhead has to stay on beat 4: 2 s at 120 BPM becomes 4 * 60 / 180, about 1.333 s, once
    // the lane's tempo applies.
    state.metadata.playheadPositionSeconds = 2.0; // beat 4
    morvellan::MarkerState named;
    named.id = 5;
    named.name = QStringLiteral("Intro");
    named.beats = 0.0;
    state.markers = { named };
    state.automation = { storedLane(1, Automation::Tempo, false, 1.0) }; // 180 BPM from 0 s
    EXPECT_EQ(morvellan::convertTempoLane(state), 1);
    ASSERT_EQ(state.markers.size(), 1); // the marker at beat 0 takes the tempo
    EXPECT_EQ(state.markers[0].name, QStringLiteral("Intro"));
    EXPECT_DOUBLE_EQ(state.markers[0].tempo, 180.0);
    EXPECT_TRUE(state.automation.isEmpty());
    EXPECT_NEAR(state.metadata.playheadPositionSeconds, 4.0 * 60.0 / 180.0, 1e-9);
}

TEST(TempoLane, MarkersGainTempoOnlyWhereNoneIs)
{
    morvellan::MarkerState a;
    a.id = 3;
    a.beats = 4.0;
    a.tempo = 90.0;
    QList<morvellan::MarkerState> markers = { a };
    // The points come in out of order and the markers end up sorted by beat. The marker at beat 4
    // already has a tempo, so its 90 is kept and the point there gets a marker of its own behind
    // it. The 1500 BPM is limited to 999, and new markers must not share an id.
    morvellan::addMissingTempoMarkers(markers, { { 8.0, 1500.0, 1, 0.0 }, { 4.0, 100.0, 0, 0.0 } });
    ASSERT_EQ(markers.size(), 3);
    EXPECT_DOUBLE_EQ(markers[0].beats, 4.0);
    EXPECT_DOUBLE_EQ(markers[0].tempo, 90.0);
    EXPECT_EQ(markers[0].id, 3);
    EXPECT_DOUBLE_EQ(markers[1].tempo, 100.0);
    EXPECT_DOUBLE_EQ(markers[2].beats, 8.0);
    EXPECT_DOUBLE_EQ(markers[2].tempo, 999.0);
    EXPECT_EQ(markers[2].tempoShape, 1);
    EXPECT_NE(markers[1].id, markers[2].id);
}

TEST(TempoLane, BpmAtFollowsTheChangePoints)
{
    TempoMap map;
    // Positions here are seconds, and the flag makes a point ramp to the next one. At 2 s the
    // tempo is halfway from 140 to 60, which is 100; that this equals the base is chance, as the
    // base applies only before the first point.
    map.assign(100.0, { { 1.0, 140.0, true }, { 3.0, 60.0, false }, { 5.0, 80.0, false } });
    const struct {
        double t;
        double bpm;
    } cases[] = {
        { 0.5, 100.0 }, // before the first point: the base, though the point differs
        { 1.0, 140.0 }, // exactly at a point
        { 2.0, 100.0 }, // halfway along the ramp
        { 3.0, 60.0 },  { 4.0, 60.0 }, // a held point
        { 5.0, 80.0 },  { 50.0, 80.0 }, // past the last point
    };
    for (const auto& c : cases)
        EXPECT_NEAR(map.bpmAt(c.t), c.bpm, 1e-9) << c.t;
    // A map built from a tempo alone has no change points, so the base holds at 10 s as well.
    EXPECT_DOUBLE_EQ(TempoMap(97.0).bpmAt(10.0), 97.0);
}
