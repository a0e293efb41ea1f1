// Tempo, metre and beat maps, and retiming a project onto its tempo markers.
#include "model/BeatMap.h"
#include "model/MeterMap.h"
#include "model/ProjectState.h"
#include "model/Retime.h"
#include "model/TempoMap.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

QJsonObject loadJson(const char* name)
{
    QFile f(QString::fromStdString(testsupport::dataDir()) + "/model/" + name);
    // A failed open is recorded but doesn't end the test, since a fatal assertion can't be used in
    // a function that returns a value. The caller then gets an empty object and has to check for
    // it.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Seconds for `beats` under a tempo that moves linearly in beats from h to t over
// l beats: the integral of 60 / bpm over the beats.
double linearInBeatsSeconds(double h, double t, double l, double beats)
{
    // The two tempos must differ, or the slope is 0 and the division fails. For 60 to 120 BPM over
    // 4 beats the slope is 15 BPM a beat, so all 4 beats take 4 * ln 2, about 2.773 s.
    const double slope = (t - h) / l;
    return 60.0 / slope * std::log((h + slope * beats) / h);
}

// Simpson's rule over 60 / bpm(beat) for a bent change, as an independent check.
double bentSeconds(double h, double t, double l, double bend, double beats)
{
    // Simpson's rule needs an even number of steps; only then do the weights run 1, 4, 2, ... 4,
    // 1.
    const int n = 20000;
    const double step = beats / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double x = i * step;
        // The curve is read from TempoMap::curveShape with shape 2, so a change to that function
        // shifts these expected seconds too.
        const double bpm = h + TempoMap::curveShape(x / l, 2, bend) * (t - h);
        const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * 60.0 / bpm;
    }
    return sum * step / 3.0;
}

} // namespace

TEST(TempoMap, ClampsTempos)
{
    // Values that aren't finite fall back to 120 instead of going to the nearest limit, so
    // infinity gives 120 and not 999. Finite tempos are held within 20 to 999.
    const std::pair<double, double> cases[] = {
        {kNaN, 120.0}, {kInf, 120.0}, {-kInf, 120.0}, {10.0, 20.0}, {2000.0, 999.0}, {20.0, 20.0}, {133.5, 133.5},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(TempoMap::clampBpm(in), out) << in;
}

TEST(TempoMap, FromPointsWithoutUsableChangesIsConstant)
{
    // Three ways to end up without a change: no points, points whose position is negative or not
    // finite, and a point that repeats the base tempo. The map must then be constant, with beat 8
    // at 8 * 60 / 120 = 4 s.
    const std::vector<std::vector<TempoPoint>> lists = {
        {},
        {{-1.0, 90.0, 0, 0.0}, {kNaN, 90.0, 0, 0.0}, {kInf, 80.0, 3, 0.0}},
        {{8.0, 120.0, 0, 0.0}},
    };
    for (const auto& points : lists) {
        const TempoMap map = TempoMap::fromPoints(120.0, points);
        EXPECT_TRUE(map.isConstant());
        EXPECT_EQ(map.baseTempo, 120.0);
        EXPECT_DOUBLE_EQ(map.secondsAt(8.0), 4.0);
    }
    EXPECT_EQ(TempoMap::fromPoints(5000.0, {}).baseTempo, 999.0);
}

TEST(TempoMap, HeldChangeConvertsBothWays)
{
    const TempoMap map = TempoMap::fromPoints(120.0, {{4.0, 60.0, 0, 0.0}});
    ASSERT_EQ(map.segments.size(), 1u);
    // Beat 4 comes after 2 s at 120 BPM, and the next 4 beats last a second each, so beat 8 is at
    // 6 s. Before 0 the base tempo goes on backwards, which puts beat -2 at -1 s.
    const std::pair<double, double> beatsToSeconds[] = {{-2.0, -1.0}, {0.0, 0.0}, {2.0, 1.0}, {4.0, 2.0}, {8.0, 6.0}};
    for (auto [beats, seconds] : beatsToSeconds) {
        EXPECT_DOUBLE_EQ(map.secondsAt(beats), seconds) << beats;
        EXPECT_DOUBLE_EQ(map.beatsAt(seconds), beats) << seconds;
    }
    EXPECT_EQ(map.bpmAt(1.0), 120.0);
    // A change already applies at its own instant, not just after it.
    EXPECT_EQ(map.bpmAt(2.0), 60.0);
}

// The held-tempo map against an independent computation: mido's tick2second
// sums over a MIDI file with the same tempo and metre changes.
TEST(TempoMap, MatchesMidiFileTempoSums)
{
    const QJsonObject ref = loadJson("tempo_reference.json");
    const QJsonArray tempos = ref["tempos"].toArray();
    // Also guards the call to front() below, as an unreadable file leaves this array empty.
    ASSERT_GE(tempos.size(), 3);
    std::vector<TempoPoint> points;
    for (const QJsonValue v : tempos)
        points.push_back({v["beats"].toDouble(), v["bpm"].toDouble(), 0, 0.0});
    // With the first listed tempo as the base, any stretch before the first change runs at that
    // tempo too.
    const TempoMap map = TempoMap::fromPoints(points.front().bpm, points);

    for (const QJsonValue v : ref["points"].toArray()) {
        const double beats = v["beats"].toDouble(), seconds = v["seconds"].toDouble();
        EXPECT_NEAR(map.secondsAt(beats), seconds, 1e-9) << "beat " << beats;
        EXPECT_NEAR(map.beatsAt(seconds), beats, 1e-9) << "second " << seconds;
    }

    std::vector<MeterChange> changes;
    for (const QJsonValue v : ref["metres"].toArray())
        changes.push_back({v["beats"].toDouble(), v["numerator"].toInt(), v["denominator"].toInt()});
    const MeterMap metre = buildMeterMap(4, 4, changes);
    for (const QJsonValue v : ref["bars"].toArray()) {
        const int bar = v["bar"].toInt();
        const BarInfo info = metre.barBounds(bar);
        EXPECT_NEAR(info.startBeats, v["beats"].toDouble(), 1e-9) << "bar " << bar;
        EXPECT_NEAR(map.secondsAt(info.startBeats), v["seconds"].toDouble(), 1e-9) << "bar " << bar;
        // The small step past the bar line keeps the lookup inside the bar when the stored
        // position is rounded slightly low.
        EXPECT_EQ(metre.barAt(v["beats"].toDouble() + 0.01).number, bar);
    }
}

TEST(TempoMap, RampOverTimeIsExact)
{
    // 60 -> 120 BPM linear in time over 4 beats: 4 x 120 / 180 s.
    const TempoMap map = TempoMap::fromPoints(120.0, {{0.0, 60.0, 3, 0.0}, {4.0, 120.0, 0, 0.0}});
    // A tempo that is linear in time averages (60 + 120) / 2 = 90 BPM, so 4 beats take 4 * 60 /
    // 90, about 2.667 s.
    const double d = 4.0 * 120.0 / 180.0;
    // Shape 3 needs a single segment for the whole ramp plus one for the held tempo after it,
    // because the segments themselves ramp over time.
    ASSERT_EQ(map.segments.size(), 2u);
    EXPECT_NEAR(map.segments[1].startSeconds, d, 1e-12);
    EXPECT_NEAR(map.secondsAt(4.0), d, 1e-12);
    EXPECT_NEAR(map.bpmAt(d / 2), 90.0, 1e-9);
    const double k = 60.0 / d; // BPM per second
    for (double x : {0.5, 1.0, 2.5, 3.999}) {
        // The beats reached after t seconds are (60 * t + k * t * t / 2) / 60; this is the
        // positive root for t. With k = 22.5 and x = 4 the square root is 120, which gives 60 /
        // 22.5 = 2.667 s, the end of the ramp.
        const double t = (-60.0 + std::sqrt(60.0 * 60.0 + 120.0 * k * x)) / k;
        EXPECT_NEAR(map.secondsAt(x), t, 1e-9) << x;
        EXPECT_NEAR(map.beatsAt(t), x, 1e-9) << x;
    }
    // Two beats past the ramp at 120 BPM add exactly one second.
    EXPECT_NEAR(map.secondsAt(6.0), d + 1.0, 1e-9);
}

TEST(TempoMap, CurvedChangesFollowTheirTempoLine)
{
    const TempoMap line = TempoMap::fromPoints(120.0, {{0.0, 60.0, 1, 0.0}, {4.0, 120.0, 0, 0.0}});
    const TempoMap bentFlat = TempoMap::fromPoints(120.0, {{0.0, 60.0, 2, 0.0}, {4.0, 120.0, 0, 0.0}});
    const TempoMap bent = TempoMap::fromPoints(120.0, {{0.0, 60.0, 2, 0.7}, {4.0, 120.0, 0, 0.0}});
    // Shape 1 is cut into 32 pieces and shape 2 into 64, and the end point adds one more segment.
    EXPECT_EQ(line.segments.size(), 33u);
    EXPECT_EQ(bentFlat.segments.size(), 65u);
    for (double x : {0.5, 1.0, 2.0, 3.0, 4.0}) {
        // A shape 2 change with no bend must follow the same straight line as shape 1, so both are
        // held to one exact value. The pieces only approximate the curve, hence the wide
        // tolerances; going to seconds and back uses the same pieces both ways and stays within
        // 1e-9.
        const double exact = linearInBeatsSeconds(60.0, 120.0, 4.0, x);
        EXPECT_NEAR(line.secondsAt(x), exact, 2e-4) << x;
        EXPECT_NEAR(bentFlat.secondsAt(x), exact, 1e-4) << x;
        EXPECT_NEAR(bent.secondsAt(x), bentSeconds(60.0, 120.0, 4.0, 0.7, x), 1e-4) << x;
        EXPECT_NEAR(bent.beatsAt(bent.secondsAt(x)), x, 1e-9) << x;
    }
    // Each piece covers exactly a 32nd (64th) of the change.
    EXPECT_NEAR(line.segmentBeats[1], 4.0 / 32, 1e-12);
    EXPECT_NEAR(bentFlat.segmentBeats[1], 4.0 / 64, 1e-12);
}

TEST(TempoMap, SecondsAndBeatsAreInverse)
{
    // Chains the shapes 3, 2, 1 and 0, and the samples run from before beat 0 to well past the
    // last change, so the round trip also covers the stretches outside the changes.
    const TempoMap map = TempoMap::fromPoints(
        97.0, {{2.0, 140.0, 3, 0.0}, {6.0, 70.0, 2, -0.6}, {10.0, 180.0, 1, 0.0}, {14.0, 45.0, 0, 0.0}});
    for (double x = -3.0; x < 30.0; x += 0.37)
        EXPECT_NEAR(map.beatsAt(map.secondsAt(x)), x, 1e-9) << x;
}

TEST(TempoMap, SimplifiedDropsRepeatsAndKeepsRampEnds)
{
    const auto beatsOf = [](const std::vector<TempoPoint>& pts) {
        std::vector<double> b;
        for (const TempoPoint& p : pts)
            b.push_back(p.beats);
        return b;
    };
    // The 120 at beat 0 repeats the base and the one at beat 4 repeats it again, so only beat 8 is
    // left.
    EXPECT_EQ(beatsOf(TempoMap::simplified({{0, 120, 0, 0}, {4, 120, 0, 0}, {8, 140, 0, 0}}, 120)),
              std::vector<double>{8});
    // A ramp keeps its end point, even one equal to the tempo before the ramp.
    const auto up = TempoMap::simplified({{4, 140, 0, 0}, {0, 120, 1, 0}, {8, 140, 0, 0}}, 120);
    // The points were given unsorted. Beat 0 stays although it equals the base, because the ramp
    // starts there; beat 8 only repeats 140 and goes.
    EXPECT_EQ(beatsOf(up), (std::vector<double>{0, 4}));
    EXPECT_EQ(up[0].shape, 1);
    const auto back = TempoMap::simplified({{4, 140, 1, 0}, {8, 120, 0, 0}, {12, 120, 0, 0}}, 120);
    // Beat 8 returns to the base of 120 but ends the ramp from 140, so it must stay; beat 12
    // repeats it and is dropped.
    EXPECT_EQ(beatsOf(back), (std::vector<double>{4, 8}));
    // A ramp towards an equal tempo becomes a plain change.
    const auto flat = TempoMap::simplified({{0, 90, 3, 0}, {4, 90, 0, 0}}, 120);
    // Once the ramp has become a plain change, its end at beat 4 is a mere repeat and goes too.
    EXPECT_EQ(beatsOf(flat), std::vector<double>{0});
    EXPECT_EQ(flat[0].shape, 0);
}

TEST(TempoMap, AssignSkipsBadStartsAndSortsStably)
{
    TempoMap map;
    map.assign(120.0, {{4.0, 90.0, false}, {-1.0, 60.0, false}, {kNaN, 60.0, false}, {2.0, 5000.0, false},
                       {4.0, 100.0, false}});
    // The starts are in seconds here. The negative and NaN starts are left out, and the rest sort
    // to 2, 4 and 4, with the two equal starts in their given order.
    ASSERT_EQ(map.segments.size(), 3u);
    EXPECT_EQ(map.segments[0].bpm, 999.0);
    EXPECT_EQ(map.segments[1].bpm, 90.0);
    EXPECT_EQ(map.segments[2].bpm, 100.0);
    EXPECT_NEAR(map.segmentBeats[0], 4.0, 1e-12);
    // Beats add up segment by segment: 2 s at 120 BPM give 4, then 2 s at the limited 999 BPM add
    // 66.6 / 2 = 33.3. The next segment starts at the same second, so it adds none.
    EXPECT_NEAR(map.segmentBeats[1], 4.0 + 2.0 * 999.0 / 60.0, 1e-9);
    EXPECT_EQ(map.segmentBeats[2], map.segmentBeats[1]);
    // Equal starts resolve to the last of them.
    EXPECT_EQ(map.bpmAt(4.0), 100.0);
}

TEST(TempoMap, PointsFromMarkers)
{
    QList<morvellan::MarkerState> markers(4);
    markers[0].beats = 16;
    markers[0].tempo = 90;
    markers[0].tempoShape = 7;
    markers[0].tempoBend = -3;
    markers[1].beats = 4; // no tempo
    markers[2].beats = -2;
    markers[2].tempo = 5;
    markers[3].beats = 8;
    markers[3].tempo = 140;
    const auto points = tempoPointsFromMarkers(markers);
    ASSERT_EQ(points.size(), 3u);
    // A marker before 0 is moved to beat 0, unlike a point handed to fromPoints, which is dropped
    // there. Its tempo of 5 rises to 20, and further down shape 7 becomes 3 and bend -3 becomes
    // -1. The marker without a tempo gives no point, and the result is sorted by beat.
    EXPECT_EQ(points[0], (TempoPoint{0.0, 20.0, 0, 0.0}));
    EXPECT_EQ(points[1], (TempoPoint{8.0, 140.0, 0, 0.0}));
    EXPECT_EQ(points[2], (TempoPoint{16.0, 90.0, 3, -1.0}));
}

TEST(MeterMap, BarsAcrossAMetreChange)
{
    // The change at beat 10 cuts bar 2 short: it starts at 8 and is 2 beats long, and bar 3 begins
    // at the change.
    const MeterMap map = buildMeterMap(4, 4, {{10.0, 3, 4}});
    ASSERT_EQ(map.segments.size(), 2u);
    EXPECT_EQ(map.segments[1].firstBar, 3);
    EXPECT_EQ(map.segments[1].firstMetreBeat, 10);
    struct Case {
        double beats;
        BarInfo bar;
    };
    // Each bar reads number, start, length in beats, numerator, denominator. The position a hair
    // below 10 counts as bar 3, so rounding errors don't fall back into the bar before. Before 0
    // the first metre goes on, with bar -1 starting at beat -4.
    const Case cases[] = {
        {9.5, {2, 8.0, 2.0, 4, 4}},   {10.0, {3, 10.0, 3.0, 3, 4}}, {9.9999999999, {3, 10.0, 3.0, 3, 4}},
        {0.0, {0, 0.0, 4.0, 4, 4}},   {-0.5, {-1, -4.0, 4.0, 4, 4}}, {14.0, {4, 13.0, 3.0, 3, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.barAt(c.beats), c.bar) << c.beats;
    EXPECT_EQ(map.barBounds(2), (BarInfo{2, 8.0, 2.0, 4, 4}));
    EXPECT_EQ(map.barBounds(3), (BarInfo{3, 10.0, 3.0, 3, 4}));
    EXPECT_EQ(map.barBounds(-2), (BarInfo{-2, -8.0, 4.0, 4, 4}));
}

TEST(MeterMap, BarsToSeconds)
{
    // The fraction of a bar is taken of that bar's own length: 2.5 is half of the 2-beat bar 2, so
    // beat 9. The first 8 beats take 4 s at 120 BPM and the ninth takes 1 s at 60, which makes 5
    // s.
    const MeterMap metre = buildMeterMap(4, 4, {{10.0, 3, 4}});
    const TempoMap tempo = TempoMap::fromPoints(120.0, {{8.0, 60.0, 0, 0.0}});
    EXPECT_DOUBLE_EQ(barsToSeconds(tempo, metre, 1.5), 3.0);  // beat 6
    EXPECT_DOUBLE_EQ(barsToSeconds(tempo, metre, 2.5), 5.0);  // the cut bar 2: beat 9
    EXPECT_DOUBLE_EQ(barsToSeconds(tempo, metre, 3.0), 6.0);  // beat 10
    EXPECT_DOUBLE_EQ(barsToSeconds(tempo, metre, -0.5), -1.0); // beat -2
}

TEST(MeterMap, BuildSkipsRepeatsAndInvalidChanges)
{
    // Invalid song metre -> 4/4; a change at 0 replaces it; a repeat on a bar line,
    // invalid metres and bad positions are skipped.
    const MeterMap map = buildMeterMap(5, 6, {{0.0, 3, 4}, {6.0, 3, 4}, {7.0, 3, 4}, {8.0, 40, 4}, {-1.0, 2, 4},
                                              {kNaN, 2, 4}, {9.0, 6, 8}});
    // Beat 6 is a bar line in 3/4, so repeating the metre there changes nothing. Beat 7 cuts the
    // bar from 6 short and starts bar 3, and 6/8 at beat 9 cuts that one and starts bar 4.
    ASSERT_EQ(map.segments.size(), 3u);
    EXPECT_EQ(map.segments[0].numerator, 3);
    EXPECT_EQ(map.segments[1].startBeats, 7.0); // 3/4 again, off the bar line: a new segment
    EXPECT_EQ(map.segments[1].firstBar, 3);
    EXPECT_EQ(map.segments[2].numerator, 6);
    EXPECT_EQ(map.segments[2].denominator, 8);
    EXPECT_EQ(map.segments[2].firstBar, 4);
    EXPECT_EQ(map.segments[2].firstMetreBeat, 9);
    EXPECT_EQ(buildMeterMap(4, 4, {{8.0, 4, 4}}).segments.size(), 1u);
}

TEST(BeatMap, LinesThroughWarpMarkers)
{
    // Markers pair a time in seconds with a beat. Outside the markers the nearest line is
    // extended, so these two give 2 beats a second both at 2 s and at -1 s. A single marker is
    // joined to the origin instead: 1 beat at 0.5 s puts 3 s at beat 6.
    const QList<morvellan::WarpMarker> two = {{0.0, 0.0}, {1.0, 2.0}};
    EXPECT_DOUBLE_EQ(BeatMap::beatsAt(two, 2.0), 4.0);
    EXPECT_DOUBLE_EQ(BeatMap::beatsAt(two, -1.0), -2.0);
    EXPECT_DOUBLE_EQ(BeatMap::beatsAt(QList<morvellan::WarpMarker>{{0.5, 1.0}}, 3.0), 6.0);
    const std::vector<std::pair<double, double>> three = {{0.0, 0.0}, {1.0, 2.0}, {3.0, 3.0}};
    EXPECT_DOUBLE_EQ(BeatMap::beatsAt(three, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(BeatMap::beatsAt(three, 2.0), 2.5);
    EXPECT_DOUBLE_EQ(BeatMap::beatsAt(three, 5.0), 4.0);
    // Two markers at the same time have no slope; the first one's beat is returned instead of
    // dividing by 0.
    const std::vector<std::pair<double, double>> stuck = {{1.0, 7.0}, {1.0, 9.0}};
    EXPECT_DOUBLE_EQ(BeatMap::beatsAt(stuck, 4.0), 7.0);
}

TEST(BeatMap, SecondsAtIsTheInverseLine)
{
    const std::vector<std::pair<double, double>> three = {{0.0, 0.0}, {1.0, 2.0}, {3.0, 3.0}};
    const struct {
        double beat, seconds;
    } cases[] = {{1.0, 0.5}, {2.5, 2.0}, {4.0, 5.0}, {-2.0, -1.0}};
    // The line after the last marker gains half a beat a second, so beat 4 is 2 s past the marker
    // at 3 s. Going back must give the beat again, outside the markers as well.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(BeatMap::secondsAt(three, c.beat), c.seconds) << c.beat;
        EXPECT_DOUBLE_EQ(BeatMap::beatsAt(three, BeatMap::secondsAt(three, c.beat)), c.beat) << c.beat;
    }
    EXPECT_DOUBLE_EQ(BeatMap::secondsAt(QList<morvellan::WarpMarker>{{0.5, 1.0}}, 3.0), 1.5) << "half a second a beat";
    const std::vector<std::pair<double, double>> flat = {{2.0, 5.0}, {4.0, 5.0}};
    EXPECT_DOUBLE_EQ(BeatMap::secondsAt(flat, 6.0), 2.0) << "no beat extent: the first marker's time";
}

namespace {

morvellan::ClipState clipAt(double start, double length, const char* kind = "audio")
{
    morvellan::ClipState c;
    c.kind = QString::fromLatin1(kind);
    c.timelinePositionSeconds = start;
    c.clipLengthSeconds = length;
    return c;
}

// The base is 120 BPM and a marker sets 60 from beat 8, which is 4 s. Times up to 4 s therefore
// stay, and later ones double their distance from it: 6 s is beat 12 and moves to 4 + 4 = 8 s.
morvellan::ProjectState retimeFixture()
{
    morvellan::ProjectState s;
    s.metadata.tempo = 120.0;
    morvellan::MarkerState m;
    m.beats = 8.0;
    m.tempo = 60.0;
    s.markers = {m};
    morvellan::TrackState t;
    t.clips.append(clipAt(2.0, 1.0));
    t.clips.append(clipAt(6.0, 2.0));
    morvellan::ClipState warped = clipAt(6.0, 2.0);
    warped.warp.on = true;
    warped.warp.markers = {{0.0, 0.0}, {1.0, 2.0}};
    t.clips.append(warped);
    morvellan::ClipState pattern = clipAt(6.0, 1.0, "pattern");
    // Its 16 steps disagree with the stored length of 1 s on purpose of the check: the retimed
    // length must come from the steps.
    pattern.patternSteps = 16;
    t.clips.append(pattern);
    t.clips.append(clipAt(6.0, 2.0, "pattern"));
    t.compSegments = {{3.0, 6.0, 0}};
    s.tracks = {t};
    morvellan::AutomationLaneState lane;
    morvellan::AutomationClipState ac;
    ac.startSeconds = 2.0;
    ac.durationSeconds = 4.0;
    ac.points = {{}, {}};
    ac.points[0].t = 2.0;
    ac.points[1].t = 6.0;
    lane.clips = {ac};
    s.automation = {lane};
    s.metadata.playheadPositionSeconds = 6.0;
    s.metadata.loopStartSeconds = 6.0;
    s.metadata.loopEndSeconds = 5.0;
    s.metadata.punchInSeconds = 4.0;
    s.metadata.punchOutSeconds = 6.0;
    morvellan::ArrangementState other;
    // Holds the same track as the main project, so that any retiming of it would show up as a
    // difference.
    other.tracks = {t};
    s.arrangements = {other};
    return s;
}

} // namespace

TEST(Retime, MovesEveryTimeOntoTheTempoMarkers)
{
    morvellan::ProjectState s = retimeFixture();
    const morvellan::ProjectState before = s;
    morvellan::retimeToTempoMap(s);
    const auto& clips = s.tracks[0].clips;
    EXPECT_DOUBLE_EQ(clips[0].timelinePositionSeconds, 2.0); // beat 4, before the change
    EXPECT_DOUBLE_EQ(clips[0].clipLengthSeconds, 1.0);
    EXPECT_DOUBLE_EQ(clips[1].timelinePositionSeconds, 8.0); // beat 12
    EXPECT_DOUBLE_EQ(clips[1].clipLengthSeconds, 2.0);       // unwarped audio keeps its duration
    // The old end of 8 s is beat 16 and moves to 12 s, so the length is 12 - 8 = 4 s. Unwarped
    // audio plays at its own speed, so only its start moves.
    EXPECT_DOUBLE_EQ(clips[2].clipLengthSeconds, 4.0);       // warped: moved length
    EXPECT_DOUBLE_EQ(clips[3].clipLengthSeconds, 4.0);       // 16 steps = 4 beats at 60 BPM
    EXPECT_DOUBLE_EQ(clips[4].clipLengthSeconds, 4.0);       // no steps: moved length
    EXPECT_DOUBLE_EQ(s.tracks[0].compSegments[0].start, 3.0);
    EXPECT_DOUBLE_EQ(s.tracks[0].compSegments[0].end, 8.0);
    const auto& ac = s.automation[0].clips[0];
    EXPECT_DOUBLE_EQ(ac.startSeconds, 2.0);
    // Start and end are moved separately: the end goes from 6 to 8 s while the start stays at 2,
    // which leaves 6 s.
    EXPECT_DOUBLE_EQ(ac.durationSeconds, 6.0);
    EXPECT_DOUBLE_EQ(ac.points[1].t, 8.0);
    EXPECT_DOUBLE_EQ(s.metadata.playheadPositionSeconds, 8.0);
    EXPECT_DOUBLE_EQ(s.metadata.punchOutSeconds, 8.0);
    EXPECT_DOUBLE_EQ(s.metadata.loopStartSeconds, 6.0); // reversed loop range stays
    EXPECT_DOUBLE_EQ(s.metadata.loopEndSeconds, 5.0);
    // Markers are placed in beats, so new seconds don't touch them.
    EXPECT_EQ(s.markers, before.markers);
    EXPECT_EQ(s.arrangements, before.arrangements);
    EXPECT_EQ(s.metadata.tempo, 120.0);
}

TEST(Retime, WithoutTempoChangesNothingMoves)
{
    // A marker tempo of 0 means none, and 120 repeats the base, so neither changes the tempo. The
    // whole state must stay equal, including the 16-step pattern: its length stays 1 s, though 4
    // beats at 120 BPM would be 2 s.
    for (double tempo : {0.0, 120.0}) {
        morvellan::ProjectState s = retimeFixture();
        s.markers[0].tempo = tempo;
        const morvellan::ProjectState before = s;
        morvellan::retimeToTempoMap(s);
        EXPECT_EQ(s, before) << tempo;
    }
}
