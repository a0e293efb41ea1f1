// The curve rule every reader shares, the value texts and typed values per
// target kind, the point reduction against shapely, and the shape generator.
#include "EditorFixture.h"

#include "engine/mixer/Automation.h"
#include "model/AutomationCurve.h"
#include "ui/mainwindow/transport/LiveAutomation.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using autotest::pt;

namespace {

// The limits give the range that a lane's 0..1 values are spread over; kinds shown without limits
// below use 0 to 1.
Automation::Target target(int kind, double min = 0.0, double max = 1.0)
{
    Automation::Target t;
    t.kind = kind;
    t.minimum = min;
    t.maximum = max;
    return t;
}

// Copies the editor's points into the engine's own type, so both readers can be compared on the
// same curve. Tension, shape and the two control values must all be carried over, or shaped
// segments would differ.
engine::AutomationLane engineLane(const QList<Automation::Point>& points, bool step)
{
    engine::AutomationLane lane;
    lane.holdSteps = step ? 1 : 0;
    // A window this wide keeps every tested time inside the lane, including -1 s and 9 s, so only
    // the points decide the value.
    lane.startSeconds = -1e9;
    lane.endSeconds = 1e9;
    for (const Automation::Point& p : points) {
        engine::AutomationPoint q;
        q.time = p.t;
        q.value = p.v;
        q.tension = p.c;
        q.shape = p.s;
        q.control1 = p.y1;
        q.control2 = p.y2;
        lane.points.push_back(q);
    }
    return lane;
}

} // namespace

TEST(AutomationCurveRule, EveryReaderGivesThePointsOwnValueAtItsExactTime)
{
    // A hold segment, a tension curve, a cubic and a zero-length jump.
    Automation::Clip clip;
    // A segment takes its shape from the point that starts it: hold from 0 to 1, tension 0.5 from
    // 1 to 2, cubic from 2 to 3, then a jump at 3 from 0.6 to 0.9 and a straight line to 4.
    clip.points = { pt(0.0, 0.2, 0.0, 1), pt(1.0, 0.8, 0.5, 0), pt(2.0, 0.3, 0.0, 2), pt(3.0, 0.6), pt(3.0, 0.9),
                    pt(4.0, 0.1) };
    clip.points[2].y1 = 0.2;
    clip.points[2].y2 = 0.9;
    clip.durationSeconds = 5.0;
    struct Case {
        double t;
        int curveType;
        double expected;
    };
    // At the jump the later point wins, so 3.0 reads 0.9. Times outside the points take the
    // nearest end: -1 reads 0.2 and 9 reads 0.1. Curve type 1 holds every segment, so 1.5 reads
    // 0.8 despite the tension.
    const Case cases[] = {
        { 1.0, 0, 0.8 }, { 1.0, 1, 0.8 }, { 2.0, 0, 0.3 }, { 2.0, 1, 0.3 }, { 3.0, 0, 0.9 }, { 3.0, 1, 0.9 },
        { 0.5, 0, 0.2 }, { 0.5, 1, 0.2 }, { 1.5, 1, 0.8 }, { 4.0, 0, 0.1 }, { -1.0, 0, 0.2 }, { 9.0, 1, 0.1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " type " << c.curveType);
        EXPECT_DOUBLE_EQ(BreakpointCurve::valueAt(clip, c.t, c.curveType), c.expected);
        const engine::AutomationLane lane = engineLane(clip.points, c.curveType == 1);
        EXPECT_DOUBLE_EQ(engine::laneValueAt(lane, c.t, nullptr), c.expected);
    }
    // Inside segments the readers agree too; the plug-in playback reads shaped lanes.
    for (double t = 0.05; t < 4.0; t += 0.1) {
        // Sampling starts at 0.05 and moves by 0.1, so these times fall between the points at
        // whole seconds, where the shapes are really computed.
        const engine::AutomationLane lane = engineLane(clip.points, false);
        EXPECT_DOUBLE_EQ(engine::laneValueAt(lane, t, nullptr), BreakpointCurve::valueAt(clip, t, 0)) << t;
        EXPECT_DOUBLE_EQ(liveauto::clipValueAt(clip, t), BreakpointCurve::valueAt(clip, t, 0)) << t;
    }
    // A clip without points reads 0 instead of failing.
    EXPECT_DOUBLE_EQ(BreakpointCurve::valueAt(Automation::Clip {}, 1.0, 0), 0.0);
}

TEST(AutomationCurveRule, StepLanesPlayHeldAndRecordOnOff)
{
    // A mute lane: played, it holds each value up to the next point.
    Automation::Lane lane;
    lane.laneId = 9;
    // Curve type 1 makes the lane a stepped one, both for playing and for recording.
    lane.curveType = 1;
    lane.target.kind = Automation::PluginParam;
    lane.target.pluginId = 12;
    lane.target.paramId = 3;
    lane.clips.append({ QStringLiteral("Mute"), 0.0, 4.0, { pt(0.0, 0.0), pt(2.0, 1.0) }, 0 });
    EXPECT_DOUBLE_EQ(liveauto::clipValueAt(lane.clips[0], 1.5, 1), 0.0);
    liveauto::Playback play;
    QList<double> sent;
    // Collects what playback would send to the plug-in. A ramp from 0 at 0 s to 1 at 2 s would
    // give 0.75 at 1.5 s; the held value is 0.
    play.pass({ lane }, 1.5, true, [&](std::int32_t, std::uint32_t, double v) {
        sent.append(v);
        return true;
    });
    EXPECT_EQ(sent, QList<double> { 0.0 }) << "not 0.75 of a ramp";

    // Recorded, the control's values are written as off or on.
    lane.clips[0].points.clear();
    double value = 0.2;
    liveauto::Writer writer;
    writer.armedLane = lane.laneId;
    liveauto::Writer::Hooks hooks;
    // Reads value through a reference, so each assignment below acts as a move of the control
    // before the next tick.
    hooks.readTarget = [&] { return std::optional<double>(value); };
    // Stores the points in the same lane that is passed to tick, so every tick sees what the
    // earlier ones recorded.
    hooks.setPoints = [&](std::int32_t, int clip, const QList<Automation::Point>& p) { lane.clips[clip].points = p; };
    writer.tick(&lane, true, false, 1.0, hooks);
    value = 0.7;
    writer.tick(&lane, true, false, 1.1, hooks);
    value = 0.45;
    writer.tick(&lane, true, false, 1.2, hooks);
    // Three ticks leave two points: the starting value 0.2 leaves none, 0.7 is written as on and
    // 0.45 as off.
    ASSERT_EQ(lane.clips[0].points.size(), 2);
    EXPECT_DOUBLE_EQ(lane.clips[0].points[0].v, 1.0);
    EXPECT_DOUBLE_EQ(lane.clips[0].points[1].v, 0.0);
    // A shaped lane keeps the values read.
    lane.curveType = 0;
    lane.clips[0].points.clear();
    // A new writer, so nothing remembered from the stepped recording affects this one.
    liveauto::Writer shaped;
    shaped.armedLane = lane.laneId;
    value = 0.2;
    shaped.tick(&lane, true, false, 1.0, hooks);
    value = 0.7;
    shaped.tick(&lane, true, false, 1.1, hooks);
    ASSERT_EQ(lane.clips[0].points.size(), 1);
    // The same move from 0.2 to 0.7 is stored as 0.7 here, where the stepped lane stored 1.0.
    EXPECT_DOUBLE_EQ(lane.clips[0].points[0].v, 0.7);
}

// The values are positions from 0 to 1 that are first spread over the target's limits and then
// worded for its kind.
TEST(AutomationValues, TextsPerTargetKind)
{
    struct Case {
        Automation::Target target;
        double value;
        const char* text;
    };
    // For kind 0 with limits 0 to 2, 0.5 is a gain of 1, so 0.0 dB, and 1e-5 is too quiet to print
    // as a number. For kind 1, 0.25 becomes -0.5, so "50 Left". For kind 10, 60 + 0.5 * 120 gives
    // 120 BPM. Kind 2 prints a percentage over 0 to 1 but a plain number over 0 to 1000.
    const Case cases[] = {
        { target(0, 0.0, 2.0), 0.0, "-inf dB" },
        { target(0, 0.0, 1.0), 1e-5, "-inf dB" },
        { target(0, 0.0, 2.0), 0.5, "0.0 dB" },
        { target(12, 0.0, 2.0), 1.0, "6.0 dB" },
        { target(1, -1.0, 1.0), 0.5, "Centre" },
        { target(1, -1.0, 1.0), 0.25, "50 Left" },
        { target(7, -1.0, 1.0), 1.0, "100 Right" },
        { target(5), 0.5, "On" },
        { target(9), 0.49, "Off" },
        { target(10, 60.0, 180.0), 0.5, "120.0 BPM" },
        { target(11, 0.0, 2.0), 0.5, "100%" },
        { target(2), 0.256, "25.6%" },
        { target(3, -60.0, 12.0), 1.0, "12.0" },
        { target(4, -24.0, 24.0), 0.5625, "3.00" },
        { target(2, 0.0, 1000.0), 0.5, "500" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(autoeditor::automationValueText(c.target, c.value), QString::fromLatin1(c.text)) << c.text;
}

// Typed text goes the other way, from the displayed unit back to a position from 0 to 1.
TEST(AutomationValues, TypedValuesPerTargetKind)
{
    struct Case {
        Automation::Target target;
        const char* text;
        bool ok;
        double value;
    };
    // "3" means 3 dB, a gain of about 1.413, and half of the 0 to 2 range gives 0.706. "20l" is
    // -0.2, which lies at 0.4 between -1 and 1. "150" is a percentage, 1.5 out of 2, so 0.75. A
    // comma works as the decimal sign.
    const Case cases[] = {
        { target(0, 0.0, 2.0), "minus inf", true, 0.0 },
        { target(0, 0.0, 2.0), "3", true, std::pow(10.0, 3.0 / 20.0) / 2.0 },
        { target(0, 0.0, 2.0), "loud", false, 0.0 },
        { target(1, -1.0, 1.0), "20l", true, 0.4 },
        { target(1, -1.0, 1.0), "30 R", true, 0.65 },
        { target(1, -1.0, 1.0), "-10", true, 0.45 },
        { target(1, -1.0, 1.0), "centre", true, 0.5 },
        { target(5), "yes", true, 0.0 },
        { target(6), "On", true, 1.0 },
        { target(9), "1", true, 1.0 },
        { target(11, 0.0, 2.0), "150", true, 0.75 },
        { target(2), "40%", true, 0.4 },
        { target(2), "0,25", true, 0.25 },
        { target(2, 0.0, 1000.0), "250", true, 0.25 },
        { target(2), "", false, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts outside 0 to 1, so a parse that reports success without writing the value fails
        // the comparison.
        double v = -1.0;
        EXPECT_EQ(autoeditor::parseAutomationValue(c.target, QString::fromLatin1(c.text), &v), c.ok);
        if (c.ok) {
            EXPECT_NEAR(v, c.value, 1e-12);
        }
    }
}

TEST(AutomationValues, DetentsOfSwitchAndCentredLanes)
{
    struct Case {
        int kind;
        double in, out;
    };
    // Kinds 1, 4, 7 and 11 have a detent at the middle: 0.525 is pulled to 0.5 while 0.47 stays.
    // Kinds 5, 6 and 9 go to 0 or 1, with 0.5 itself counting as on. Kinds 0 and 2 pass through
    // unchanged.
    const Case cases[] = { { 1, 0.49, 0.5 }, { 1, 0.51, 0.5 }, { 1, 0.47, 0.47 }, { 11, 0.525, 0.5 }, { 4, 0.52, 0.5 },
                           { 7, 0.46, 0.46 }, { 5, 0.5, 1.0 },   { 6, 0.49, 0.0 },   { 9, 0.7, 1.0 },   { 2, 0.49, 0.49 },
                           { 0, 0.51, 0.51 } };
    for (const Case& c : cases) {
        autotest::Editor e(c.kind);
        EXPECT_DOUBLE_EQ(e.panel->quantiseValue(c.in), c.out) << c.kind << " " << c.in;
    }
}

TEST(AutomationReduce, KeepsTheSamePointsAsShapelySimplify)
{
    // The system's Python, where python3-shapely installs.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 missing";
    // Imports the module on its own first, so a machine without it skips the test instead of
    // failing it.
    QProcess probe;
    probe.start(python, { QStringLiteral("-c"), QStringLiteral("import shapely") });
    probe.waitForFinished(30000);
    if (probe.exitCode() != 0)
        GTEST_SKIP() << "python3-shapely missing";

    // A wobbly drawn stroke in editor pixels: 914 px per 4 s, a 276 px value band.
    const double xScale = 914.0 / 4.0, yScale = 276.0;
    // A fixed seed gives the same strokes on every run, so a mismatch can be reproduced.
    QRandomGenerator rng(7);
    for (int stroke = 0; stroke < 4; ++stroke) {
        QList<Automation::Point> samples;
        const int n = 80 + stroke * 60;
        for (int i = 0; i < n; ++i) {
            const double t = 0.3 + 3.4 * i / (n - 1);
            // The noise reaches 0.002 either way, about 0.55 px on the 276 px band. That is below
            // the 1.6 px tolerance, so the wobble alone should not keep points.
            const double v = 0.5 + 0.3 * std::sin(t * (1.5 + stroke)) + 0.004 * (rng.generateDouble() - 0.5);
            samples.append(pt(t, v));
        }
        const QList<Automation::Point> kept = reduceAutomationPoints(samples, xScale, yScale, 1.6);
        QString coords;
        // Seventeen significant digits carry a double through text without loss, so both sides
        // reduce the same numbers.
        for (const Automation::Point& p : samples)
            coords += QStringLiteral("%1 %2\n").arg(p.t * xScale, 0, 'g', 17).arg(p.v * yScale, 0, 'g', 17);
        QProcess py;
        // With preserve_topology off, shapely runs plain Douglas-Peucker. The tolerance is the
        // same 1.6 and the coordinates are already in pixels, matching the scales given to
        // reduceAutomationPoints.
        py.start(python,
                 { QStringLiteral("-c"),
                   QStringLiteral("import sys\nfrom shapely.geometry import LineString\n"
                                  "pts=[tuple(map(float,l.split())) for l in sys.stdin if l.strip()]\n"
                                  "s=LineString(pts).simplify(1.6, preserve_topology=False)\n"
                                  "for x,y in s.coords: print(repr(x), repr(y))\n") });
        py.waitForStarted();
        py.write(coords.toLatin1());
        // The script reads until its input ends; without closing the channel it would wait and the
        // test would run into the 30 s timeout.
        py.closeWriteChannel();
        ASSERT_TRUE(py.waitForFinished(30000));
        const QStringList lines = QString::fromLatin1(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Has to stop the test on a mismatch, as the loop below indexes lines by the position of
        // the kept point.
        ASSERT_EQ(lines.size(), kept.size()) << "stroke " << stroke;
        for (int i = 0; i < kept.size(); ++i) {
            const QStringList xy = lines[i].split(u' ');
            EXPECT_NEAR(xy[0].toDouble(), kept[i].t * xScale, 1e-6);
            EXPECT_NEAR(xy[1].toDouble(), kept[i].v * yScale, 1e-6);
            EXPECT_EQ(kept[i].c, 0.0);
            EXPECT_EQ(kept[i].s, 0);
        }
    }
    // Fewer than three samples come back as they are.
    const QList<Automation::Point> two = { pt(0, 0.1, 0.3, 1), pt(1, 0.2) };
    // The first point's tension and hold shape must survive too, so the list is compared whole.
    EXPECT_EQ(reduceAutomationPoints(two, 100, 100, 1.6), two);
}

TEST(AutomationShapes, GeneratorEndsOnTheStretchAndRandomFollowsItsSeed)
{
    // A 2 s stretch at 0.5 s per cycle: four sine cycles, the last point at the end.
    const QList<Automation::Point> sine = automationShapePoints(0, 1.0, 3.0, 0.5, 0.5, 0.25, 1);
    // Four cycles of four quarter points make 16, and the closing point at 3.0 makes 17.
    ASSERT_EQ(sine.size(), 17);
    EXPECT_DOUBLE_EQ(sine.back().t, 3.0);
    EXPECT_DOUBLE_EQ(sine.back().v, 0.5);
    // The first quarter is the crest: centre 0.5 plus height 0.25.
    EXPECT_DOUBLE_EQ(sine[1].v, 0.75);
    EXPECT_DOUBLE_EQ(sine[0].c, 0.122);
    EXPECT_DOUBLE_EQ(sine[1].c, -0.122);
    // Square jumps with a gap of min(0.01 p, 0.001).
    const QList<Automation::Point> square = automationShapePoints(3, 0.0, 1.0, 1.0, 0.5, 0.5, 1);
    // With a period of 1 s, 0.01 p is 0.01, so the 0.001 limit applies and the high level ends at
    // 0.499 s.
    EXPECT_DOUBLE_EQ(square[1].t, 0.5 - 0.001);
    EXPECT_DOUBLE_EQ(square[2].v, 0.0);
    // A stretch shorter than a period still ends on it, on the curve.
    const QList<Automation::Point> tri = automationShapePoints(1, 0.0, 0.25, 1.0, 0.5, 0.25, 1);
    // The stretch is a quarter of the 1 s period, so only its start and its cut-off end are left,
    // where the triangle crosses the centre.
    ASSERT_EQ(tri.size(), 2);
    EXPECT_DOUBLE_EQ(tri.back().t, 0.25);
    EXPECT_DOUBLE_EQ(tri.back().v, 0.5);
    EXPECT_EQ(automationShapePoints(5, 0, 2, 0.5, 0.5, 0.25, 9), automationShapePoints(5, 0, 2, 0.5, 0.5, 0.25, 9));
    EXPECT_NE(automationShapePoints(5, 0, 2, 0.5, 0.5, 0.25, 9), automationShapePoints(5, 0, 2, 0.5, 0.5, 0.25, 10));
    // The first random value of seed 1: (1664525 + 1013904223) >> 8 scaled into lo..hi.
    const double first = 0.25 + double((1664525u + 1013904223u) >> 8) / 16777216.0 * 0.5;
    // Dropping the low 8 bits leaves a 24-bit number, and dividing by 2^24 keeps it below 1. Here
    // 1015568748 >> 8 is 3967065, about 0.2365, which gives roughly 0.368 between 0.25 and 0.75.
    EXPECT_DOUBLE_EQ(automationShapePoints(5, 0, 2, 0.5, 0.5, 0.25, 1)[0].v, first);
    // A stretch of no length yields no points at all.
    EXPECT_TRUE(automationShapePoints(0, 1.0, 1.0, 0.5, 0.5, 0.25, 1).isEmpty());
}
