// The song display's rules: the song end, the repeat of a song that ended by
// itself, the smoothed playhead, and the song sampler's voices.
#include "ui/mainwindow/header/SongDisplay.h"

#include <gtest/gtest.h>

using namespace songdisplay;

TEST(SongDisplay, SongEndAndRepeat)
{
    // A negative content end counts as zero. With the flag set the end is at least 86400 s, but
    // longer content still wins, as the 90000 s line shows.
    EXPECT_EQ(songEndSeconds(12.5, false), 12.5);
    EXPECT_EQ(songEndSeconds(-1.0, false), 0.0);
    EXPECT_EQ(songEndSeconds(12.5, true), 86400.0);
    EXPECT_EQ(songEndSeconds(90000.0, true), 90000.0);

    struct Case {
        const char* what;
        bool userStopped, scrub, rendering, playsNow;
        double last;
        bool repeats;
    };
    // The song ends at 10.0 s and a stop counts as its end within 50 ms: 9.96 is 0.04 s away, 9.9
    // is 0.1 s. The rows with a flag set all lie inside that window, so the flag alone prevents
    // the repeat.
    const Case cases[] = {
        {"ended by itself", false, false, false, false, 9.96, true},
        {"stopped by the user within 50 ms of the end", true, false, false, false, 9.97, false},
        {"stopped by itself far from the end", false, false, false, false, 9.9, false},
        {"a scrub", false, true, false, false, 9.99, false},
        {"a render", false, false, true, false, 9.99, false},
        {"still playing", false, false, false, true, 9.99, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repeatsSong(10.0, true, c.playsNow, c.userStopped, c.scrub, c.rendering, c.last), c.repeats)
            << c.what;
    EXPECT_FALSE(repeatsSong(-1.0, true, false, false, false, false, 5.0)) << "no content end";
}

TEST(SongDisplay, ThePlayheadGlidesBetweenBlocksAndSnapsAfterAStall)
{
    PlayheadSmoother s;
    EXPECT_EQ(s.step(1.0, 0.016), 1.0) << "the first reading is taken as it is";
    // The engine's position jumps 48 ms on every third 16 ms tick. The shown position may run
    // ahead or lag in between, but has to stay within the 0.08 s at which it would snap.
    double engine = 1.0;
    for (int i = 0; i < 30; ++i) {
        if (i % 3 == 0)
            engine += 0.016 * 3; // the engine moves in blocks
        const double shown = s.step(engine, 0.016);
        EXPECT_NEAR(shown, engine, 0.08);
    }
    // Gliding on by the elapsed 0.3 s would also land near the reading, so the exact match shows
    // that the long tick itself causes the snap. In the next call the tick is short and the error
    // alone, about 0.28 s, does it.
    EXPECT_EQ(s.step(engine + 0.3, 0.3), engine + 0.3) << "a 300 ms stall snaps";
    EXPECT_EQ(s.step(engine + 0.6, 0.016), engine + 0.6) << "an error over 0.08 s snaps";
}

TEST(SongDisplay, SongSamplerVoices)
{
    QStringList log;
    SongSamplerNotes notes;
    notes.stopVoice = [&](std::int32_t id, int pitch) { log << QStringLiteral("off %1:%2").arg(id).arg(pitch); };
    notes.startVoice = [&](quint64, const SamplerNote& n) { log << QStringLiteral("on %1:%2").arg(n.pluginId).arg(n.pitch); };
    // The hash key identifies the note. The two hashes differ only in the key, so the second is a
    // new strike of the same pitch on the same sampler.
    const QHash<quint64, SamplerNote> kick{{1, {36, 0, 100}}};
    const QHash<quint64, SamplerNote> kickAgain{{2, {36, 0, 100}}};

    notes.update(0.0, 0.1, true, kick);
    notes.update(0.1, 0.12, true, kick);
    EXPECT_EQ(log, QStringList{"on 0:36"}) << "a sounding note keeps sounding";
    log.clear();
    // The old voice must stop before the new one starts; in the other order the stop would silence
    // the new strike, as both use the same sampler and pitch.
    notes.update(0.12, 0.14, true, kickAgain);
    EXPECT_EQ(log, (QStringList{"off 0:36", "on 0:36"})) << "a new note of the same pitch strikes again";
    log.clear();
    // The key is unchanged, so only the jump of 0.36 s can cause this strike.
    notes.update(0.14, 0.5, true, kickAgain);
    EXPECT_EQ(log, (QStringList{"off 0:36", "on 0:36"})) << "a jump over 0.25 s strikes the sampler again";
    log.clear();
    notes.update(0.5, 0.2, true, {});
    EXPECT_EQ(log, QStringList{"off 0:36"}) << "a backward seek stops the notes first";
    log.clear();
    notes.update(0.2, 0.25, true, kick);
    // Stopping ends the voice even though the note is still under the playhead, and leaves nothing
    // marked as sounding.
    notes.update(0.25, 0.25, false, kick);
    EXPECT_EQ(log, (QStringList{"on 0:36", "off 0:36"}));
    EXPECT_TRUE(notes.sounding.isEmpty());
}
