// Levels to lit segments, the output cell's peak text and the spectrum feed.
#include "ui/mainwindow/plugins/OutputMeterFeeds.h"
#include "ui/mainwindow/header/StatusOutputCell.h"
#include "ui/mixer/MixerSpectrumDisplay.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <vector>

// The scale runs from -60 dB to +6 dB, 66 dB in all, and the lit count is the level's share of it.
// At 1.0 (0 dB) 60/66 of 44 gives 40 and 60/66 of 20 gives 18.18, so 18. Anything above the floor
// lights at least one segment: 0.00101 is about -59.9 dB, a share far below one segment, yet 1 is
// lit. Negative and NaN levels light none, and 2.0 and above fill the bar.
TEST(OutputMeter, LevelsToSegments)
{
    struct Case {
        double level;
        int n;
        int lit;
    };
    for (const Case c : { Case { 0.0, 44, 0 }, Case { 0.001, 44, 0 }, Case { 0.00101, 44, 1 },
                          Case { 0.00101, 20, 1 }, Case { 1.0, 44, 40 }, Case { 1.0, 20, 18 },
                          Case { 2.0, 44, 44 }, Case { 10.0, 20, 20 }, Case { -1.0, 44, 0 },
                          Case { std::nan(""), 44, 0 } }) {
        SCOPED_TRACE(testing::Message() << c.level << " of " << c.n);
        EXPECT_EQ(meterSegments(c.level, c.n), c.lit);
    }
    // The amplitude for -30 dB lies 30 dB above the floor, hence 30/66 of the scale.
    EXPECT_DOUBLE_EQ(meterUnit(std::pow(10.0, -30.0 / 20.0)), 30.0 / 66.0);
}

namespace {

// An output cell whose clock is a plain number, so a test decides how many milliseconds pass
// between two calls.
struct FakeClockCell {
    StatusOutputCell cell;
    std::int64_t now = 1000;
    FakeClockCell()
    {
        // The lambda holds this object's address and reads now afresh on each call. The object
        // must therefore stay where it was built; tests move time on by adding to f.now.
        cell.clock = [this] { return now; };
    }
};

} // namespace

// The text is 20*log10 of the hold, rounded to one decimal. A hold of 0.9999 is about -0.0009 dB
// and must not read "-0.0". The plus sign comes with the first value that rounds to 0.1: 1.0057 is
// 0.0494 dB and stays "0.0", while 1.0058 is 0.0502 dB and reads "+0.1". Below -60 dB (0.0009 is
// about -60.9 dB) the text is empty.
TEST(OutputMeter, PeakTextsAreRoundedWithoutNegativeZeroAndSignedFromAFifthOfADecibel)
{
    struct Case {
        float hold;
        const char* text;
    };
    for (const Case c : { Case { 1.0f, "0.0" }, Case { 0.9999f, "0.0" }, Case { 1.01f, "+0.1" },
                          Case { 1.0057f, "0.0" }, Case { 1.0058f, "+0.1" }, Case { 0.5f, "-6.0" }, Case { 0.0009f, "" },
                          Case { 0.0f, "" } }) {
        SCOPED_TRACE(c.hold);
        // A fresh cell for each case, so the limit on how often the text may change cannot hold
        // back a later case.
        FakeClockCell f;
        f.cell.setLevels(0, 0, c.hold, 0, false);
        EXPECT_EQ(f.cell.peakText, QString::fromLatin1(c.text));
    }
    FakeClockCell f; // the larger hold counts
    // The right hold of 0.5 wins with -6.0; the left one of 0.25 would have read -12.0.
    f.cell.setLevels(0, 0, 0.25f, 0.5f, false);
    EXPECT_EQ(f.cell.peakText, QStringLiteral("-6.0"));
}

// Bars and text run at different rates: each call sets the lit counts, while the text waits until
// 100 ms have passed since it last changed, unless the clip latch changes.
TEST(OutputMeter, PeakTextChangesAtMostEveryHundredMillisecondsWhileBarsFollowEveryCall)
{
    FakeClockCell f;
    f.cell.mode = 2; // compact: 20 segments
    int textChanges = 0;
    QString shown = f.cell.peakText;
    for (int i = 0; i < 40; ++i) { // new texts every 30 ms for 1.2 s
        // The level climbs from 0.1 to 0.88, and even its last step is worth about 0.2 dB, so each
        // call brings a text that differs from the one before.
        const float level = 0.1f + 0.02f * float(i);
        f.cell.setLevels(level, level, level, 0, false);
        EXPECT_EQ(f.cell.leftLit, meterSegments(level, 20));
        EXPECT_EQ(f.cell.rightLit, meterSegments(level, 20));
        if (f.cell.peakText != shown) {
            ++textChanges;
            shown = f.cell.peakText;
        }
        f.now += 30;
    }
    // Calls come every 30 ms, so the first one at least 100 ms after a change is the fourth, at
    // 120 ms. The 40 calls span 0 to 1170 ms, which holds ten multiples of 120.
    EXPECT_EQ(textChanges, 10); // at 0, 120, 240, ... 1080 ms

    // Within 100 ms only a change of the clip latch shows the new text at once.
    f.now += 1000;
    f.cell.setLevels(0.5f, 0.5f, 0.5f, 0, false);
    f.now += 10;
    f.cell.setLevels(0.5f, 0.5f, 1.0f, 0, false);
    // Only 10 ms have passed since "-6.0" was shown, so the "0.0" of the new hold is held back.
    EXPECT_EQ(f.cell.peakText, QStringLiteral("-6.0"));
    f.now += 10;
    // Still only 20 ms after the last text, but the latch goes from false to true and the limit is
    // passed over.
    f.cell.setLevels(0.5f, 0.5f, 2.0f, 0, true);
    EXPECT_TRUE(f.cell.clipped);
    EXPECT_EQ(f.cell.peakText, QStringLiteral("+6.0"));
}

TEST(OutputMeter, SameTextRepaintsOnlyWhenBarsOrLatchChange)
{
    FakeClockCell f;
    f.cell.setLevels(0.5f, 0.5f, 0.5f, 0, false);
    const int repaints = f.cell.repaints;
    // Half a second is well over the 100 ms limit, so the missing repaint is due to equal content
    // and not to the limit.
    f.now += 500;
    f.cell.setLevels(0.5f, 0.5f, 0.5f, 0, false);
    EXPECT_EQ(f.cell.repaints, repaints);
    // Only the left level changes; the hold stays at 0.5 and so does the text. The shorter bar
    // alone must cause exactly one repaint.
    f.cell.setLevels(0.25f, 0.5f, 0.5f, 0, false);
    EXPECT_EQ(f.cell.repaints, repaints + 1);
}

TEST(OutputMeter, CellPaintsAtHeaderSizes)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    // The tuples deduce the file names as const char*, so names of different lengths still give
    // one element type for the list.
    for (const auto& [mode, width, name] : { std::tuple { 0, 220, "output-cell-full.png" },
                                            std::tuple { 2, 120, "output-cell-compact.png" } }) {
        FakeClockCell f;
        f.cell.mode = std::uint8_t(mode);
        f.cell.resize(width, 24);
        f.cell.setLevels(0.7f, 0.3f, 1.2f, 0, true);
        const QImage image = f.cell.grab().toImage();
        // grab() sizes its picture by the device pixel ratio, so this equality expects a ratio of
        // 1.
        EXPECT_EQ(image.width(), width);
        EXPECT_TRUE(image.save(QStringLiteral(UI_ARTEFACT_DIR "/") + QLatin1String(name)));
    }
}

// Curves 0 and 1 take the main pair, curves 2 and 3 the extra pair. Each call rewrites whole
// curves, so a shorter feed leaves no old bands behind.
TEST(SpectrumFeed, CopiesAtMost128BandsAndZeroFillsTheRest)
{
    std::vector<float> a(200, 1.0f), b(200, 2.0f), e1(200, 3.0f), e2(200, 4.0f);
    MixerSpectrumDisplay display;
    // The count of 200 is larger than a curve; index 127 is the last band looked at in the first
    // and the last curve.
    setSpectrumBands(&display, a.data(), b.data(), 200, e1.data(), e2.data());
    EXPECT_TRUE(display.hasMain);
    EXPECT_TRUE(display.hasExtra);
    EXPECT_EQ(display.curves[0][127], 1.0f);
    EXPECT_EQ(display.curves[3][127], 4.0f);

    // Ten bands now: index 9 is copied and index 10, which held 2.0 from the call before, is back
    // to zero. The extra pair needs both pointers: with the second one null, hasExtra is false and
    // curve 2 is zeroed although e1 was given.
    setSpectrumBands(&display, a.data(), b.data(), 10, e1.data(), nullptr);
    EXPECT_TRUE(display.hasMain);
    EXPECT_FALSE(display.hasExtra);
    EXPECT_EQ(display.curves[1][9], 2.0f);
    EXPECT_EQ(display.curves[1][10], 0.0f);
    EXPECT_EQ(display.curves[2][0], 0.0f);

    // The value 7.0 occurs in no input, so finding it afterwards shows that the curve was neither
    // copied over nor zeroed. A missing first main pointer only clears the two flags.
    display.curves[0][5] = 7.0f;
    setSpectrumBands(&display, nullptr, b.data(), 10, nullptr, nullptr);
    EXPECT_FALSE(display.hasMain);
    EXPECT_FALSE(display.hasExtra);
    EXPECT_EQ(display.curves[0][5], 7.0f); // nothing else changes
}
