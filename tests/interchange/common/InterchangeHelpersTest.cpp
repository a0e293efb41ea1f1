// The helpers the project readers and writers share: lane pieces, value
// conversions, file probes and metre changes.
#include "interchange/common/AutomationPieces.h"
#include "interchange/common/FileProbes.h"
#include "interchange/common/ValueHelpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

using morvellan::AutomationClipState;
using morvellan::AutomationLaneState;
using morvellan::AutomationPointState;
using flpexport::lanes::Piece;

AutomationPointState point(double t, double v, int s = 0, double c = 0, double y1 = 0, double y2 = 0)
{
    AutomationPointState p;
    p.t = t;
    p.v = v;
    p.s = s;
    p.c = c;
    p.y1 = y1;
    p.y2 = y2;
    return p;
}

// Point times are in song seconds, not relative to the clip: a clip at 2 lasting 4 has its points
// between 2 and 6.
AutomationClipState clip(double start, double duration, QList<AutomationPointState> points)
{
    AutomationClipState c;
    c.startSeconds = start;
    c.durationSeconds = duration;
    c.points = points;
    return c;
}

// Writes each piece as start, end, start value, end value, curve, shape and the two handles, so
// that a whole lane compares as one string.
std::string text(const std::vector<Piece>& pieces)
{
    std::string out;
    for (const Piece& p : pieces)
        out += QStringLiteral("(%1,%2,%3,%4,c%5,s%6,%7,%8)")
                   .arg(p.startTime).arg(p.endTime).arg(p.startValue).arg(p.endValue)
                   .arg(p.curve).arg(p.shape).arg(p.y1).arg(p.y2).toStdString();
    return out;
}

} // namespace

TEST(AutomationPieces, piecesCoverTheSong)
{
    AutomationLaneState empty;
    // A clip without points adds nothing. With the flag set, the default value 0.3 fills the song
    // up to 10; without it there are no pieces at all.
    empty.clips = {clip(1, 2, {})};
    EXPECT_EQ(text(flpexport::lanes::fromLane(empty, 0.3, true, 10)), "(0,10,0.3,0.3,c0,s0,0,0)");
    EXPECT_TRUE(flpexport::lanes::fromLane(empty, 0.3, false, 10).empty());

    AutomationLaneState lane;
    // The points are given out of order and have to be sorted. The clip's first value leads in
    // from 2 to 3 and its last is held from 5 to the clip's end at 6. Outside the clip the flag
    // decides: set, the default 0.2 fills both gaps; not set, the start is left out and the last
    // value runs on to 8.
    lane.clips = {clip(2, 4, {point(5, 1.0), point(3, 0.5)})};
    EXPECT_EQ(text(flpexport::lanes::fromLane(lane, 0.2, true, 8)),
              "(0,2,0.2,0.2,c0,s0,0,0)(2,3,0.5,0.5,c0,s0,0,0)(3,5,0.5,1,c0,s0,0,0)(5,6,1,1,c0,s0,0,0)"
              "(6,8,0.2,0.2,c0,s0,0,0)");
    EXPECT_EQ(text(flpexport::lanes::fromLane(lane, 0, false, 8)),
              "(2,3,0.5,0.5,c0,s0,0,0)(3,5,0.5,1,c0,s0,0,0)(5,6,1,1,c0,s0,0,0)(6,8,1,1,c0,s0,0,0)");
}

TEST(AutomationPieces, segmentShapes)
{
    AutomationLaneState lane;
    // The clip ends at 4 although the song length passed is 3, and its last piece is not cut off
    // there. After the two nearly equal points the next piece starts from the later one's value,
    // 0.2.
    lane.clips = {clip(0, 4, {point(0, 0.1, 1, 0.4, 2, 3), point(1, 0.9, 2, 0.5, 4, 5), point(1 + 5e-10, 0.2),
                              point(3, 0.6)})};
    // A hold keeps its value; two points 0.5 ns apart make no segment; Bezier keeps its handles.
    EXPECT_EQ(text(flpexport::lanes::fromLane(lane, 0, false, 3)),
              "(0,1,0.1,0.1,c0.4,s0,2,3)(1,3,0.2,0.6,c0,s0,0,0)(3,4,0.6,0.6,c0,s0,0,0)");
    lane.clips = {clip(0, 3, {point(0, 0.1, 2, 0.4, 2, 3), point(3, 0.9)})};
    EXPECT_EQ(text(flpexport::lanes::fromLane(lane, 0, false, 3)), "(0,3,0.1,0.9,c0.4,s2,2,3)");
    lane.curveType = 1; // stepped: flat, but still with the handles
    EXPECT_EQ(text(flpexport::lanes::fromLane(lane, 0, false, 3)), "(0,3,0.1,0.1,c0,s0,2,3)");

    // The second clip starts inside the first: its lead-in starts at the cursor.
    AutomationLaneState overlap;
    // The second clip would lead in from 1, but the first has already covered the time up to 4, so
    // 0.5 is held from 4 to 5 and no two pieces overlap.
    overlap.clips = {clip(0, 4, {point(0, 0), point(2, 1)}), clip(1, 5, {point(5, 0.5), point(6, 0.7)})};
    EXPECT_EQ(text(flpexport::lanes::fromLane(overlap, 0, false, 6)),
              "(0,2,0,1,c0,s0,0,0)(2,4,1,1,c0,s0,0,0)(4,5,0.5,0.5,c0,s0,0,0)(5,6,0.5,0.7,c0,s0,0,0)");

    AutomationLaneState range;
    // A maximum of 0 cannot be divided by, so the result is 0. With a maximum of 2, the value 3 is
    // limited to 1 and 0.5 becomes 0.25.
    range.maxValue = 0;
    EXPECT_EQ(flpexport::lanes::unitValue(range, 0.5), 0.0);
    range.maxValue = 2;
    EXPECT_EQ(flpexport::lanes::unitValue(range, 3), 1.0);
    EXPECT_EQ(flpexport::lanes::unitValue(range, 0.5), 0.25);
}

TEST(ValueHelpers, volumesColoursAndCents)
{
    // Low volumes rise in a straight line: 500 gives half the gain of 1000. Above the 12800 entry
    // the last ratio repeats, so another 2800 multiplies by 1.8148 again. 6250 gives the geometric
    // mean of its two neighbours, since gains in between are interpolated by ratio.
    const struct { std::uint32_t volume; double gain; double tolerance; } volumes[] = {
        {0, 0, 0}, {500, 0.0187, 1e-6}, {1000, 0.0374, 1e-6}, {10000, 1.0, 1e-6}, {12800, 1.8148, 1e-5},
        {15600, 1.8148 * 1.8148, 1e-4}, {6250, std::sqrt(0.2816 * 0.5582), 1e-5},
    };
    for (const auto& v : volumes)
        EXPECT_NEAR(flp::volumeToGain(v.volume), v.gain, v.tolerance) << v.volume;

    // Red and blue change places: FF 80 00 becomes 00 80 FF. The leading # may be missing.
    EXPECT_EQ(interchange::colorToBgr(QStringLiteral("#FF8000"), -1), 0x80FF);
    EXPECT_EQ(interchange::colorToBgr(QStringLiteral("ff8000"), -1), 0x80FF);
    // Five digits, a letter that is not hexadecimal, a doubled # and an empty text all return the
    // fallback that was passed in.
    for (const char* bad : {"#FF800", "#FF80G0", "##FF8000", ""})
        EXPECT_EQ(interchange::colorToBgr(QLatin1String(bad), -7), -7) << bad;
    EXPECT_EQ(interchange::boolText(false), QStringLiteral("false"));

    // Cents are split into the nearest whole semitone and a rest: 150 stays at 1 with 50 over,
    // while 151 goes to 2 with -49. Beyond 24 semitones either way the shift is limited and the
    // rest is dropped.
    const struct { double cents; float semitones; float rest; } shifts[] = {
        {150, 1, 50}, {-150, -1, -50}, {151, 2, -49}, {3000, 24, 0}, {-2401, -24, 0},
    };
    for (const auto& s : shifts) {
        std::array<float, 6> v {};
        // Filled with a value that is not expected anywhere, so an entry the function fails to
        // write is noticed.
        v.fill(9);
        interchange::centsToTranspose(s.cents, v);
        EXPECT_EQ(v[0], s.semitones) << s.cents;
        EXPECT_FLOAT_EQ(v[1], s.rest) << s.cents;
        EXPECT_EQ(v[2], 0.0f);
        EXPECT_EQ(v[3], 0.0f);
        EXPECT_EQ(v[4], 100.0f);
        EXPECT_EQ(v[5], 0.0f);
    }

    EXPECT_EQ(fourCcText(0x41424344), QStringLiteral("ABCD"));
    // Bytes that are not printable, here 00 and 0A, become question marks.
    EXPECT_EQ(fourCcText(0x4142000A), QStringLiteral("AB??"));
    detail::Node node;
    // With a repeated name the first entry wins. Names are matched by case, and a missing one
    // gives a null pointer from attributeOf but an empty string from attribute.
    node.attributes = {{QStringLiteral("id"), QStringLiteral("first")}, {QStringLiteral("id"), QStringLiteral("second")}};
    ASSERT_NE(node.attributeOf("id"), nullptr);
    EXPECT_EQ(*node.attributeOf("id"), QStringLiteral("first"));
    EXPECT_EQ(node.attributeOf("ID"), nullptr);
    EXPECT_EQ(node.attribute("name"), QString());
}

TEST(FileProbes, contentsFoldersAndMetres)
{
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its bytes are on disk before a probe opens
    // the path.
    auto file = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // The length is given because the text contains a zero byte; without it the array would end
    // after "alpha".
    const QString some = file("some.bin", QByteArray("alpha\0beta", 10));
    EXPECT_TRUE(fileContainsAll(some, {}));
    EXPECT_TRUE(fileContainsAll(some, {"beta", "alpha"}));
    EXPECT_FALSE(fileContainsAll(some, {"beta", "gamma"}));
    // An empty list of parts matches a file with content, but not an empty or a missing one.
    EXPECT_FALSE(fileContainsAll(file("empty.bin", {}), {}));
    EXPECT_FALSE(fileContainsAll(dir.filePath("none.bin"), {}));
    // Sparse: one byte past 2 GiB without writing it.
    QFile huge(dir.filePath("huge.bin"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // A file system that refuses this size skips the check and does not fail the test.
    if (huge.resize(2147483649LL)) {
        huge.close();
        EXPECT_FALSE(fileContainsAll(huge.fileName(), {}));
    }

    // The drive folder is found whatever its case and written back in lower case; everything after
    // it is replaced.
    EXPECT_EQ(programDataFolder(QStringLiteral("/home/u/.wine/DRIVE_C/Program Files/Maker/plugin.dll")),
              QStringLiteral("/home/u/.wine/drive_c/ProgramData"));
    EXPECT_EQ(programDataFolder(QStringLiteral("C:\\x\\drive_c\\Program Files\\p.dll")),
              QStringLiteral("C:/x/drive_c/ProgramData"));
    // Paths without a drive folder fall back to this variable, so it is cleared first to make the
    // built-in default show, and cleared again afterwards for later tests.
    qunsetenv("ProgramData");
    EXPECT_EQ(programDataFolder(QStringLiteral("/usr/lib/vst/p.so")), QStringLiteral("C:/ProgramData"));
    qputenv("ProgramData", "D:\\Data");
    EXPECT_EQ(programDataFolder(QStringLiteral("/usr/lib/vst/p.so")), QStringLiteral("D:/Data"));
    qunsetenv("ProgramData");

    morvellan::MarkerState a, b, c;
    // A marker before the song starts counts from beat 0. The second marker sets no numerator and
    // so is not a metre change, which leaves two of the three.
    a.beats = -2;
    a.sigNum = 3;
    a.sigDen = 4;
    b.beats = 4;
    b.sigDen = 4;
    c.beats = 8;
    c.sigNum = 7;
    c.sigDen = 8;
    const QList<TimeSignatureChange> changes = timeSignatureChanges({a, b, c});
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].beats, 0.0);
    EXPECT_EQ(changes[0].numerator, 3);
    EXPECT_EQ(changes[1].beats, 8.0);
    EXPECT_EQ(changes[1].denominator, 8);
}
