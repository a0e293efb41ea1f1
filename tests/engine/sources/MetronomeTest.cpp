// Metronome: synthesised clicks at exact frames, accents per metre, click
// files (search order, both-or-nothing, level), silence in offline renders.
#include "../EngineTestSupport.h"
#include "SourcesTestSupport.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The expected synthesised click at frame p after its beat. Comparing rendered output with this
// curve checks pitch, level and position in one step.
double synthClick(std::uint64_t p, bool accent, double rate)
{
    // The length is read from the engine, so a test must set the sample rate first. At 48 kHz it
    // is 104 frames, which the first test checks separately.
    const double length = static_cast<double>(clickLengthFrames());
    if (static_cast<double>(p) >= length)
        return 0.0;
    // The envelope rises over four frames (p = 2 gives a rise factor of 0.5) and falls linearly to
    // zero at the length. The outer max keeps it from going negative.
    const double env = std::max(0.0, std::min(p * 0.25, 1.0) * (1.0 - p / length));
    return env * (accent ? 0.9 : 0.55) * std::sin(2.0 * M_PI * (accent ? 2400.0 : 1600.0) * (p / rate));
}

// Creates the parent folders and a one-byte file. That is enough for the folder search, which
// accepts a file that holds no audio.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file.string()) << "x";
}

} // namespace

TEST(Metronome, theFirstClickIsA2400HzBurstOnFrameZeroOfBarOneAndOtherBeatsAre1600Hz)
{
    enginetest::playFromStart(48000);
    setMetronomeEnabled(true);
    // The synthesised click is expected while no click files are loaded, so this precondition is
    // checked before rendering.
    ASSERT_FALSE(metronomeClicksLoaded());
    // Four beats of 24000 frames plus 1000 more reach into bar 2, whose accent starts at frame
    // 96000.
    const auto out = enginetest::runFrames(4 * 24000 + 1000, 256);
    EXPECT_EQ(clickLengthFrames(), 104u);
    // The loop also covers the gap between the clicks: from frame 104 to 23999 the model gives 0,
    // so any stray sound there fails.
    for (std::uint64_t f = 0; f < 24000 + 200; ++f) {
        const double expected = f < 24000 ? synthClick(f, true, 48000) : synthClick(f - 24000, false, 48000);
        ASSERT_NEAR(out[2 * f], expected, 1e-5) << "frame " << f;
        ASSERT_NEAR(out[2 * f + 1], expected, 1e-5) << "frame " << f;
    }
    // Frame 5 is a quarter period of 2400 Hz at 48 kHz, so the sine is 1 and the level is 0.9 * (1
    // - 5/104), about 0.857.
    EXPECT_GT(out[2 * 5], 0.8f); // the 2400 Hz peak
    // Bar 2 starts with an accent again.
    EXPECT_NEAR(out[2 * (96000 + 5)], synthClick(5, true, 48000), 1e-5);
}

TEST(Metronome, accentsFollowTheMetre)
{
    struct Case {
        std::int32_t numerator, denominator;
        std::uint64_t clickFrames; // between clicks at 120 BPM, 48 kHz
        int clicksPerBar;
    };
    // A click falls on each unit of the denominator: quarters are 24000 frames apart and eighths
    // 12000.
    for (const Case c : { Case { 3, 4, 24000, 3 }, Case { 6, 8, 12000, 6 } }) {
        SCOPED_TRACE(c.numerator);
        enginetest::playFromStart(48000);
        const MeterChange change { 0.0, c.numerator, c.denominator };
        setMeterChanges(&change, 1);
        seekSeconds(0);
        setMetronomeEnabled(true);
        // Two clicks beyond the bar show the accent returning. In 3/4, k runs from 0 to 4, with
        // accents at 0 and 3.
        const auto out = enginetest::runFrames(c.clickFrames * (c.clicksPerBar + 2), 512);
        for (int k = 0; k < c.clicksPerBar + 2; ++k) {
            const bool accent = k % c.clicksPerBar == 0;
            // At frame 5 an accent is about 0.86 and a plain click about 0.45, so one sample tells
            // them apart.
            EXPECT_NEAR(out[2 * (k * c.clickFrames + 5)], synthClick(5, accent, 48000), 1e-5) << "click " << k;
        }
        setMetronomeEnabled(false);
    }
}

TEST(Metronome, stoppingLetsTheClickFadeAndStartsNoNewOne)
{
    enginetest::playFromStart(48000);
    setMetronomeEnabled(true);
    // Blocks of 8 frames let the stop land exactly 40 frames into the second click, with 64 of its
    // 104 frames left.
    enginetest::runFrames(24000 + 40, 8);
    stopTransport();
    const auto out = enginetest::runFrames(48000, 256);
    // The transport gain falls over 5 ms (240 frames) while the click ends.
    EXPECT_LT(std::fabs(out[2 * 10]), std::fabs(synthClick(50, false, 48000)) + 1e-6);
    // By frame 300 both the click and the gain fade are over. The run covers two more beats, so a
    // newly started click would show up here.
    for (std::size_t f = 300; f < 48000; ++f)
        ASSERT_EQ(out[2 * f], 0.0f) << f;
}

TEST(Metronome, thereIsNoClickInAnOfflineRender)
{
    enginetest::playFromStart(48000);
    stopTransport();
    // Lets the stop fade run out before the offline render begins.
    enginetest::runFrames(2048, 256);
    setMetronomeEnabled(true);
    ASSERT_TRUE(beginOfflineRender(0.0, 1.0, 0.0, false));
    std::vector<float> chunk(2 * 1024);
    float peak = 0.0f;
    int total = 0;
    // renderOffline returns the number of frames written, and the loop ends when that is no longer
    // positive. The chunk holds two floats per frame.
    for (int n; (n = renderOffline(chunk.data(), 1024)) > 0;) {
        total += n;
        for (int i = 0; i < 2 * n; ++i)
            peak = std::max(peak, std::fabs(chunk[static_cast<std::size_t>(i)]));
    }
    finishOfflineRender();
    // The frame count gives the silence check its meaning, since a render that produced nothing
    // would also have a peak of 0.
    EXPECT_EQ(total, 48000);
    EXPECT_EQ(peak, 0.0f);
}

TEST(Metronome, theFolderSearchTriesTheProgramFolderThenThreeAncestors)
{
    const fs::path root = sourcestest::freshFolder("search");
    // Counting up from bin, the ancestors are p4, p3 and p2; p1 is the fourth.
    const fs::path base = root / "p1" / "p2" / "p3" / "p4" / "bin";
    fs::create_directories(base);
    const fs::path own = base / "Audio" / "Tempo";
    EXPECT_EQ(searchMetronomeFolder(""), "");
    // With no click file anywhere in the tree, the search falls back to the program folder's own
    // path, even though that folder does not exist yet.
    EXPECT_EQ(searchMetronomeFolder(base.string()), own.string());

    struct Case {
        fs::path dir;
        bool found;
    };
    const Case cases[] = {
        { base, true },
        { root / "p1" / "p2" / "p3" / "p4", true },
        { root / "p1" / "p2", true },
        { root / "p1", false }, // a fourth ancestor is not searched
    };
    for (const Case& c : cases) {
        const fs::path folder = c.dir / "Morvellan" / "Audio" / "Tempo";
        touch(folder / "1st-beep.wav");
        EXPECT_EQ(searchMetronomeFolder(base.string()), c.found ? folder.string() : own.string()) << c.dir;
        // Each candidate is removed before the next case, otherwise a nearer folder could hide the
        // farther one under test.
        fs::remove_all(c.dir / "Morvellan");
    }
    touch(base / "Morvellan" / "Audio" / "Tempo" / "1st-beep.wav");
    touch(own / "1st-beep.wav");
    // With a file in both places beside the program, the direct Audio folder wins over the nested
    // one.
    EXPECT_EQ(searchMetronomeFolder(base.string()), own.string());
    EXPECT_FALSE(programFolder().empty());
}

TEST(Metronome, clickFilesNeedBothSoundsAreMixedToMonoResampledAndPlayAt085)
{
    REQUIRE_SOX();
    enginetest::playFromStart(48000);
    const std::string dir = sourcestest::freshFolder("clicks");
    ASSERT_TRUE(sourcestest::sox("-D -r 44100 -c 1 -n -b 16 " + dir + "/l.wav synth 441s sine 0 dcshift 0.4"));
    ASSERT_TRUE(sourcestest::sox("-D -r 44100 -c 1 -n -b 16 " + dir + "/r.wav synth 441s sine 0 dcshift 0.2"));
    // Merges 0.4 and 0.2 into one stereo file, so an average of the channels gives 0.3, which
    // neither channel has alone.
    ASSERT_TRUE(sourcestest::sox("-D -M " + dir + "/l.wav " + dir + "/r.wav " + dir + "/1st-beep.wav"));

    EXPECT_FALSE(loadMetronomeClicks(dir)); // only one of the two files
    EXPECT_FALSE(metronomeClicksLoaded());
    std::vector<float> mono;
    ASSERT_TRUE(loadClickSample(dir + "/1st-beep.wav", mono));
    EXPECT_EQ(mono.size(), 480u); // 441 * 48000 / 44100
    EXPECT_NEAR(mono[0], 0.3f, 1e-3);
    // A failed load also empties the output vector, so the 480 samples from the earlier load do
    // not remain.
    EXPECT_FALSE(loadClickSample(dir + "/missing.wav", mono));
    EXPECT_TRUE(mono.empty());

    // The negative level makes this sound impossible to confuse with the accent. 100 frames at
    // 22050 Hz become 217.7 at 48 kHz.
    ASSERT_TRUE(sourcestest::sox("-D -r 22050 -c 1 -n -b 16 " + dir + "/next-3-beep.wav synth 100s sine 0 dcshift -0.2"));
    ASSERT_TRUE(loadMetronomeClicks(dir));
    EXPECT_EQ(metronomeClickSampleRate(), 48000);

    std::vector<float> first, other;
    ASSERT_TRUE(loadClickSample(dir + "/1st-beep.wav", first));
    ASSERT_TRUE(loadClickSample(dir + "/next-3-beep.wav", other));
    EXPECT_EQ(other.size(), 217u); // truncated 217.7

    setMetronomeEnabled(true);
    const auto out = enginetest::runFrames(24000 + 1000, 256);
    // The range runs past the 480-frame sound, so the silence after its end is checked too.
    for (std::size_t f = 0; f < 600; ++f)
        ASSERT_NEAR(out[2 * f], f < first.size() ? 0.85f * first[f] : 0.0f, 1e-6) << f;
    for (std::size_t f = 0; f < 300; ++f)
        ASSERT_NEAR(out[2 * (24000 + f)], f < other.size() ? 0.85f * other[f] : 0.0f, 1e-6) << f;

    // A failed reload keeps the loaded sounds.
    fs::remove(dir + "/next-3-beep.wav");
    EXPECT_FALSE(loadMetronomeClicks(dir));
    EXPECT_TRUE(metronomeClicksLoaded());
}
