// The left sidebar's row texts: pack names shortened, duration labels, peaks
// with the not-yet-loaded case asked again, and tab titles merged per turn.
#include "ui/mainwindow/layout/LeftSidebarNames.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace {

struct NamesCase {
    const char* name;
    QStringList names;
    QStringList shown;
};

TEST(LeftSidebarNames, PackNamesShortened)
{
    // An ending goes only when enough names share it: three do, two do not. The cut keeps to whole
    // words, so Kick, Brick and Stick lose ".wav" but not "ick". Names that are entirely equal
    // would have nothing left, so they lose just the extension.
    const NamesCase cases[] = {
        { "shared stem", { "Kick_Loop_120bpm.wav", "Snare_Loop_120bpm.wav", "Hat_Loop_120bpm.wav" },
          { "Kick", "Snare", "Hat" } },
        { "number prefix", { "01 Kick.wav", "02 Snare.wav", "03 Hat.wav" }, { "Kick", "Snare", "Hat" } },
        { "two names stay whole", { "Kick_Loop.wav", "Snare_Loop.wav" }, { "Kick_Loop.wav", "Snare_Loop.wav" } },
        { "dash tag", { "bass-wetter.wav", "pad-wetter.wav", "lead-wetter.wav", "keys.aif" },
          { "bass", "pad", "lead", "keys.aif" } },
        { "short dash tag", { "bass-wet.wav", "pad-wet.wav", "lead-wet.wav", "keys.aif" },
          { "bass-wet.wav", "pad-wet.wav", "lead-wet.wav", "keys.aif" } },
        { "dash tag under a shared extension", { "bass-wetter.wav", "pad-wetter.wav", "lead-wetter.wav", "keys.wav" },
          { "bass", "pad", "lead", "keys" } },
        { "partial word kept", { "Kick.wav", "Brick.wav", "Stick.wav" }, { "Kick", "Brick", "Stick" } },
        { "identical names keep their stem", { "Loop_A.wav", "Loop_A.wav", "Loop_A.wav" },
          { "Loop_A", "Loop_A", "Loop_A" } },
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.name);
        leftsidebar::DisplayNames names;
        // The shortening depends on the whole list, so it is worked out here before single names
        // are looked up.
        names.rebuild(c.names);
        QStringList shown;
        for (const QString& n : c.names)
            shown << names.displayName(n);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(LeftSidebarNames, DurationTexts)
{
    // The form is chosen before rounding: 9.96 is below ten and prints as 10.0s, while 10.0 prints
    // as 0:10. From there on the value is rounded to whole seconds first, so 59.5 gives 1:00.
    // Minutes are not split into hours, and zero or negative lengths give no text.
    const struct { double seconds; const char* text; } cases[] = {
        { 0.0, "" }, { -1.0, "" }, { 3.5, "3.5s" }, { 9.96, "10.0s" }, { 10.0, "0:10" }, { 65.4, "1:05" },
        { 59.5, "1:00" }, { 3600.0, "60:00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(leftsidebar::durationText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(LeftSidebarNames, PeaksOverSpans)
{
    // With 100 samples over 220 peaks, span i runs from i x 100 / 220 to (i + 1) x 100 / 220 in
    // whole numbers. Span 2 runs from 0 to 1 and span 219 from 99 to 100.
    QVector<float> short100(100, 0.0f);
    short100[0] = -0.5f;
    short100[99] = 2.0f;
    const QVector<float> peaks = leftsidebar::waveformPeaks(short100.constData(), short100.size());
    ASSERT_EQ(peaks.size(), 220);
    EXPECT_FLOAT_EQ(peaks[0], 0.0f); // spans 0 and 1 are empty
    EXPECT_FLOAT_EQ(peaks[1], 0.0f);
    EXPECT_FLOAT_EQ(peaks[2], 0.5f); // span 2 holds sample 0
    EXPECT_FLOAT_EQ(peaks[219], 1.0f); // limited
    EXPECT_EQ(leftsidebar::waveformPeaks(nullptr, 0), QVector<float>(220, 0.0f));
}

TEST(LeftSidebarNames, PeaksOfALoadingFileAreAskedAgain)
{
    leftsidebar::PeakCache cache;
    int loads = 0;
    bool loaded = false;
    auto load = [&](const QString& path) -> std::optional<QVector<float>> {
        ++loads;
        EXPECT_EQ(path, "/s/a.wav");
        if (!loaded)
            return std::nullopt;
        return QVector<float>(440, 0.25f);
    };
    EXPECT_TRUE(cache.peaks("/s/./a.wav", load).isEmpty());
    loaded = true;
    EXPECT_EQ(cache.peaks("/s/a.wav", load).size(), 220);
    EXPECT_EQ(cache.peaks("/s//a.wav", load).size(), 220);
    // The failed first load is not stored, the second one is, and the third call is answered from
    // the cache. The three spellings clean up to one path, hence one entry.
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(cache.size(), 1);
}

TEST(LeftSidebarNames, TabCountsMergedPerTurn)
{
    int updates = 0;
    leftsidebar::TabCountScheduler scheduler([&] { ++updates; });
    for (int i = 0; i < 50; ++i)
        scheduler.schedule();
    EXPECT_TRUE(scheduler.pending());
    EXPECT_EQ(updates, 0);
    QTRY_COMPARE_WITH_TIMEOUT(updates, 1, 10000);
    // Another turn of the event loop shows that no second update was left waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1);
    // Once the update has run, a new request is accepted again.
    scheduler.schedule();
    QTRY_COMPARE_WITH_TIMEOUT(updates, 2, 10000);
    EXPECT_EQ(leftsidebar::patternsTabTitle(4), "Patterns 4");
    EXPECT_EQ(leftsidebar::samplesTabTitle(10), "Samples 10");
}

} // namespace
