// The whole transcription: guards, cancel, the drum path and, on pieces
// rendered by FluidSynth, the notes of a piano scale, a bass line and a beat.

#include "tools/audiotomidi/Transcription.h"

#include "tests/tools/audiotomidi/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Looks for the sound font, the synthesizer and the Python MIDI module. The file check comes
// first, so no process is started when the font is absent.
bool canRender()
{
    return std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2") &&
           a2mtest::run("command -v fluidsynth >/dev/null 2>&1") == 0 &&
           a2mtest::run("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") == 0;
}

// Interleaved stereo at the given rate.
std::vector<float> render(const std::string& kind, int rate)
{
    const auto out = a2mtest::scratch(kind + "-" + std::to_string(rate) + ".f32");
    const std::string command = "/usr/bin/python3 '" A2M_TEST_SCRIPTS "/render_midi.py' " + kind + " " +
                                std::to_string(rate) + " '" + out.string() + "'";
    // Not an ASSERT, since those need a function returning void. After a failure the caller gets
    // whatever could be read, which is an empty vector if there is no file.
    EXPECT_EQ(a2mtest::run(command), 0) << command;
    std::vector<float> v = a2mtest::readFloats(out);
    std::filesystem::remove(out);
    return v;
}

a2m::Options modeOptions(int mode)
{
    a2m::Options o;
    o.mode = mode;
    return o;
}

// Eight beeps at 44100 Hz make a buffer of 2.25 s. Burst b starts at 0.25 * (b + 0.5) s, so the
// last begins at 1.875 s and its 30 ms end well inside the buffer.
std::vector<float> beeps(double rate, int count)
{
    // Short noise bursts every 0.25 s, alternating loud and soft.
    std::vector<float> v(std::size_t(rate * 0.25 * (count + 1)), 0.0f);
    unsigned seed = 1;
    for (int b = 0; b < count; ++b) {
        const std::size_t at = std::size_t(rate * 0.25 * (b + 0.5));
        const float level = b % 2 ? 0.3f : 0.9f;
        for (std::size_t i = 0; i < std::size_t(rate * 0.03); ++i) {
            // A small generator that relies on unsigned wraparound, so the noise is the same on
            // each run.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23 lie in [0, 2), and subtracting 1 centres them on
            // zero. The decay has a time constant of 10 ms, so a burst has faded to about 5% when
            // it is cut off at 30 ms.
            v[at + i] = level * (float(seed >> 8) / 8388608.0f - 1.0f) * float(std::exp(-double(i) / (rate * 0.01)));
        }
    }
    return v;
}

} // namespace

TEST(Transcribe, GuardsGiveNoAudio)
{
    const float one[2] = { 0.1f, 0.2f };
    struct Case
    {
        const float* samples;
        std::int64_t frames;
        std::int32_t channels;
        double rate;
    };
    // Each case breaks one precondition and keeps the others valid, so a guard that goes missing
    // shows up by itself.
    for (const Case& c : std::vector<Case> { { nullptr, 1, 1, 44100 }, { one, 0, 1, 44100 }, { one, 1, 0, 44100 },
                                             { one, 1, 1, 0.0 }, { one, 1, 1, -5.0 } }) {
        const a2m::Result r = a2m::transcribe(c.samples, c.frames, c.channels, c.rate, a2m::Options(), {});
        EXPECT_EQ(r.error, "no audio");
        EXPECT_EQ(r.duration, 0.0);
        EXPECT_FALSE(r.cancelled);
        EXPECT_TRUE(r.notes.empty());
    }
    // A default result must be empty and not cancelled, so that the fields a guard leaves alone
    // read as "nothing found".
    const a2m::Result fresh;
    EXPECT_TRUE(fresh.notes.empty() && fresh.error.empty() && !fresh.cancelled && fresh.duration == 0.0);
}

// Has no model check, because the drum path must work in builds without the network.
TEST(Transcribe, DrumPathFromTransients)
{
    const std::vector<float> audio = beeps(44100.0, 8);
    std::vector<double> reports;
    const a2m::Result r = a2m::transcribe(audio.data(), std::int64_t(audio.size()), 1, 44100.0,
                                          modeOptions(a2m::Drums), [&](double p) {
                                              reports.push_back(p);
                                              return true;
                                          });
    EXPECT_TRUE(r.error.empty()) << r.error;
    // The drum path reports exactly twice, so a step added to it has to be reflected here.
    EXPECT_EQ(reports, (std::vector<double> { 0.1, 1.0 }));
    ASSERT_FALSE(r.notes.empty());
    float loudest = 0.0f;
    for (std::size_t i = 0; i < r.notes.size(); ++i) {
        const a2m::Note& n = r.notes[i];
        // Note lengths are held between 30 and 120 ms. The 1e-12 allows for rounding in end -
        // start.
        EXPECT_GE(n.end - n.start, 0.03 - 1e-12);
        EXPECT_LE(n.end - n.start, 0.12 + 1e-12);
        EXPECT_TRUE(n.bends.empty());
        // There are no network frames on this path, so both frame indices keep their zero.
        EXPECT_EQ(n.startFrame, 0);
        EXPECT_EQ(n.endFrame, 0);
        loudest = std::max(loudest, n.amplitude);
        if (i > 0) {
            EXPECT_GE(n.start, r.notes[i - 1].start);
        }
    }
    // Amplitudes are relative to the strongest hit: the loudest note reads 1.0 although the loud
    // bursts are generated at a level of 0.9.
    EXPECT_FLOAT_EQ(loudest, 1.0f);
    EXPECT_DOUBLE_EQ(r.duration, double(audio.size()) / 44100.0);

    // Refusing the first report must end the run with the cancelled flag, the message and no
    // notes.
    const a2m::Result stopped = a2m::transcribe(audio.data(), std::int64_t(audio.size()), 1, 44100.0,
                                                modeOptions(a2m::Drums), [](double) { return false; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.error, "cancelled");
    EXPECT_TRUE(stopped.notes.empty());
}

TEST(Transcribe, PitchedCallsCancelAndFailAsValues)
{
    const std::vector<float> audio(44100 * 3, 0.0f);
    // The load failure is checked before skipping. It is told apart from a cancel by the flag, and
    // the duration is filled in even though the run failed.
    if (!a2mtest::haveModel()) {
        const a2m::Result r = a2m::transcribe(audio.data(), std::int64_t(audio.size()), 1, 44100.0, a2m::Options(), {});
        EXPECT_EQ(r.error, "the embedded Basic Pitch model failed to load");
        EXPECT_FALSE(r.cancelled);
        EXPECT_DOUBLE_EQ(r.duration, 3.0);
        GTEST_SKIP() << a2mtest::kFetchHint;
    }
    std::vector<double> reports;
    const a2m::Result r = a2m::transcribe(audio.data(), std::int64_t(audio.size()), 1, 44100.0, a2m::Options(),
                                          [&](double p) {
                                              reports.push_back(p);
                                              return false;
                                          });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.error, "cancelled");
    EXPECT_DOUBLE_EQ(r.duration, 3.0);
    ASSERT_FALSE(reports.empty());
    // The first report of the pitched path is 0.05, so a refusal there stops the run at the
    // earliest point it offers.
    EXPECT_DOUBLE_EQ(reports.front(), 0.05);

    // Under 255 samples at 22050 Hz: no frames, no notes, no error.
    const a2m::Result tiny = a2m::transcribe(audio.data(), 500, 1, 44100.0, a2m::Options(), {});
    EXPECT_TRUE(tiny.error.empty()) << tiny.error;
    EXPECT_TRUE(tiny.notes.empty());

    a2m::failWorkerStartForTesting(0);
    const a2m::Result failed = a2m::transcribe(audio.data(), std::int64_t(audio.size()), 1, 44100.0, a2m::Options(), {});
    // Reset directly after the call, so the forced failure cannot reach later tests.
    a2m::failWorkerStartForTesting(-1);
    EXPECT_EQ(failed.error, "could not start worker threads");
    EXPECT_FALSE(failed.cancelled);
}

class RenderedPieces : public ::testing::Test
{
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests below need no
    // check of their own for the renderer.
    void SetUp() override
    {
        if (!canRender())
            GTEST_SKIP() << "skipped: needs fluidsynth, fluid-soundfont-gm and python3-mido (scripts/packages.txt)";
    }

    static a2m::Result transcribeStereo(const std::vector<float>& stereo, int rate, a2m::Options options)
    {
        // The buffer is interleaved, so it holds half as many frames as floats. Passing the full
        // size would make transcribe read past the end.
        return a2m::transcribe(stereo.data(), std::int64_t(stereo.size() / 2), 2, rate, options, {});
    }
};

TEST_F(RenderedPieces, PianoScaleInKeysMode)
{
    if (!a2mtest::haveModel())
        GTEST_SKIP() << a2mtest::kFetchHint;
    const std::vector<int> keys = { 60, 62, 64, 65, 67, 69, 71, 72 };
    // 44100 Hz is exactly twice the model's rate, while 48000 Hz needs a fractional ratio.
    for (int rate : { 44100, 48000 }) {
        const std::vector<float> stereo = render("scale", rate);
        ASSERT_FALSE(stereo.empty());
        a2m::Options o = modeOptions(a2m::Keys);
        o.threads = 1;
        const a2m::Result r = transcribeStereo(stereo, rate, o);
        ASSERT_TRUE(r.error.empty()) << r.error;
        std::vector<int> pitches;
        for (const a2m::Note& n : r.notes) {
            pitches.push_back(n.pitch);
            std::printf("%d Hz: %d %.3f..%.3f %.2f\n", rate, n.pitch, n.start, n.end, n.amplitude);
        }
        // The exact list in time order: a missing, extra or wrongly pitched note fails. It is
        // fatal because the loop below indexes r.notes by key.
        ASSERT_EQ(pitches, keys) << rate;
        // Notes are due every half second from 0.2 s, so the eighth starts at 3.7 s. The tolerance
        // is two frames, about 23 ms.
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_NEAR(r.notes[i].start, 0.2 + 0.5 * double(i), 2 * 256.0 / 22050.0) << rate << " note " << i;
        // The thread comparison is made at one rate only. It checks the whole path, so resampling,
        // network and note building must together give identical doubles.
        if (rate == 44100) {
            o.threads = 8;
            const a2m::Result eight = transcribeStereo(stereo, rate, o);
            ASSERT_EQ(eight.notes.size(), r.notes.size());
            for (std::size_t i = 0; i < r.notes.size(); ++i) {
                EXPECT_EQ(eight.notes[i].pitch, r.notes[i].pitch);
                EXPECT_EQ(eight.notes[i].start, r.notes[i].start);
                EXPECT_EQ(eight.notes[i].end, r.notes[i].end);
                EXPECT_EQ(eight.notes[i].amplitude, r.notes[i].amplitude);
            }
        }
    }
}

TEST_F(RenderedPieces, BassLineInBassMode)
{
    if (!a2mtest::haveModel())
        GTEST_SKIP() << a2mtest::kFetchHint;
    const std::vector<float> stereo = render("bass", 44100);
    const a2m::Result r = transcribeStereo(stereo, 44100, modeOptions(a2m::Bass));
    ASSERT_TRUE(r.error.empty()) << r.error;
    std::vector<int> pitches;
    for (const a2m::Note& n : r.notes) {
        pitches.push_back(n.pitch);
        std::printf("bass: %d %.3f..%.3f %.2f\n", n.pitch, n.start, n.end, n.amplitude);
    }
    // Compares order and count too, so a harmonic or an octave error reported as an extra note
    // fails the test.
    EXPECT_EQ(pitches, (std::vector<int> { 40, 43, 45, 47, 50, 52 }));
}

TEST_F(RenderedPieces, DrumLoopInDrumsMode)
{
    const std::vector<float> stereo = render("drums", 44100);
    const a2m::Result r = transcribeStereo(stereo, 44100, modeOptions(a2m::Drums));
    ASSERT_TRUE(r.error.empty()) << r.error;
    // A set, since only the presence of a drum matters: repeated hits collapse, and additional
    // pitches do not fail the test.
    std::set<int> pitches;
    for (const a2m::Note& n : r.notes) {
        pitches.insert(n.pitch);
        std::printf("drums: %d %.3f %.2f\n", n.pitch, n.start, n.amplitude);
    }
    EXPECT_TRUE(pitches.count(36)) << "kick";
    EXPECT_TRUE(pitches.count(38)) << "snare";
    EXPECT_TRUE(pitches.count(42)) << "closed hat";
}

