// The network run over windows: frame counts and times, thread-count
// independence, cancel and worker start failures, and the embedded graph
// against the published model run by TensorFlow.js.

#include "tools/audiotomidi/Transcription.h"

#include "tests/tools/audiotomidi/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The count is signed like the ones runModel takes, and a negative one is clamped to 0 before the
// cast, which would otherwise turn it into a huge size. The rate is fixed at 22050 Hz, so 22050
// values make one second.
std::vector<float> tone(std::int64_t n, double hz, double level = 0.4)
{
    std::vector<float> v(std::size_t(std::max<std::int64_t>(n, 0)));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(level * std::sin(2.0 * M_PI * hz * double(i) / 22050.0));
    return v;
}

} // namespace

// Steps through the edges of the count rule. The expected counts equal floor(count * 142 / 36164):
// 254 samples give 0.997 and so no frame, 255 give 1.001 and so one, and 80000 give 314.
TEST(ModelRun, FrameCountsAndTimes)
{
    if (!a2mtest::haveModel())
        GTEST_SKIP() << a2mtest::kFetchHint;
    struct Case
    {
        std::int64_t count;
        std::int32_t frames;
    };
    for (const Case& c : std::vector<Case> { { 0, 0 }, { 254, 0 }, { 255, 1 }, { 22050, 86 }, { 36164, 142 }, { 80000, 314 } }) {
        const std::vector<float> audio = tone(c.count, 440.0);
        a2m::ModelFrames frames;
        // A stale value, so the empty case proves that runModel resets the count instead of
        // leaving the caller's struct untouched.
        frames.frameCount = 99;
        std::string error;
        ASSERT_TRUE(a2m::runModel(audio.data(), c.count, frames, nullptr, 2, &error)) << error;
        EXPECT_EQ(frames.frameCount, c.frames) << c.count;
        EXPECT_EQ(frames.noteActivations.size(), std::size_t(c.frames) * 88);
        EXPECT_EQ(frames.contours.size(), std::size_t(c.frames) * 264);
        // Fatal on a mismatch, because the loop below indexes frameTimes up to the expected count.
        ASSERT_EQ(frames.frameTimes.size(), std::size_t(c.frames));
        for (std::int32_t f = 0; f < c.frames; ++f) {
            // Frames come in groups of 142 that begin 36164 samples apart, with a hop of 256
            // inside a group. Frame 313 is number 29 of group 2, so it lies at 29 * 256 + 2 *
            // 36164 = 79752 samples. The sum is exact in a double and is divided once, which is
            // why the comparison can be exact too.
            const double want = double((f % 142) * 256 + (f / 142) * 36164) / 22050.0;
            ASSERT_EQ(frames.frameTimes[std::size_t(f)], want) << f;
        }
        // The join between two groups, spelled out in plain numbers. The step there is 36164 -
        // 36096 = 68 samples and not 256, so times must not be computed as frame * 256.
        if (c.frames > 142) {
            EXPECT_EQ(frames.frameTimes[141], 36096.0 / 22050.0);
            EXPECT_EQ(frames.frameTimes[142], 36164.0 / 22050.0);
        }
    }
}

// Compares the outputs bit for bit, so the split of windows over threads must not change even the
// rounding. Six seconds of audio span several windows, which gives the threads something to share.
TEST(ModelRun, OneAndEightThreadsGiveTheSameFrames)
{
    if (!a2mtest::haveModel())
        GTEST_SKIP() << a2mtest::kFetchHint;
    // A fixed seed keeps the input the same from run to run.
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> audio = tone(22050 * 6, 330.0);
    for (float& v : audio)
        v += noise(rng);
    a2m::ModelFrames one, eight;
    ASSERT_TRUE(a2m::runModel(audio.data(), std::int64_t(audio.size()), one, nullptr, 1, nullptr));
    ASSERT_TRUE(a2m::runModel(audio.data(), std::int64_t(audio.size()), eight, nullptr, 8, nullptr));
    EXPECT_EQ(one.frameCount, eight.frameCount);
    EXPECT_EQ(one.noteActivations, eight.noteActivations);
    EXPECT_EQ(one.onsetActivations, eight.onsetActivations);
    EXPECT_EQ(one.contours, eight.contours);
    // The held 330 Hz tone (MIDI 64, key 43) is the strongest note.
    const std::size_t mid = std::size_t(one.frameCount / 2) * 88;
    // Activations are stored row after row with 88 keys per frame, so frame f starts at f * 88.
    // Only the middle row is searched, well away from the start and end of the tone.
    const auto best = std::max_element(one.noteActivations.begin() + std::ptrdiff_t(mid),
                                       one.noteActivations.begin() + std::ptrdiff_t(mid + 88));
    EXPECT_EQ(best - (one.noteActivations.begin() + std::ptrdiff_t(mid)), 43);
}

TEST(ModelRun, CancelAndWorkerFailuresAreReported)
{
    if (!a2mtest::haveModel())
        GTEST_SKIP() << a2mtest::kFetchHint;
    const std::vector<float> audio = tone(22050 * 20, 440.0);
    a2m::ModelFrames frames;
    std::string error;
    std::vector<double> reports;
    // Refuses at the first report. Returning false is how a callback asks runModel to stop.
    const a2m::Progress stop = [&](double p) {
        reports.push_back(p);
        return false;
    };
    EXPECT_FALSE(a2m::runModel(audio.data(), std::int64_t(audio.size()), frames, &stop, 1, &error));
    EXPECT_EQ(error, "cancelled");
    ASSERT_FALSE(reports.empty());
    // Progress opens at 0, so a caller gets the chance to cancel before any progress has been
    // made.
    EXPECT_EQ(reports.front(), 0.0);

    std::vector<double> progress;
    // Appends without a lock although two threads are requested, so it relies on runModel not
    // calling it from two threads at once.
    const a2m::Progress keep = [&](double p) {
        progress.push_back(p);
        return true;
    };
    // Reuses the frames and the error string of the cancelled run: an earlier cancel must not keep
    // a later run from succeeding.
    ASSERT_TRUE(a2m::runModel(audio.data(), 22050 * 3, frames, &keep, 2, &error));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    // Equal neighbours pass, but a report may not fall below the one before it.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Fails the start of the first worker, then of the second, where another one may already be
    // running. Both must come back as an ordinary error.
    for (int failing : { 0, 1 }) {
        a2m::failWorkerStartForTesting(failing);
        // Without this the message from the first pass could satisfy the check in the second.
        error.clear();
        EXPECT_FALSE(a2m::runModel(audio.data(), std::int64_t(audio.size()), frames, nullptr, 4, &error));
        EXPECT_EQ(error, "could not start worker threads") << failing;
    }
    // The setting outlives the call, so it is put back to -1 or later runs in this process would
    // fail as well.
    a2m::failWorkerStartForTesting(-1);
}

// The counterpart of the other tests here: it runs just when they skip, so a build without the
// model still has its error message checked.
TEST(ModelRun, WithoutTheModelTheRunSaysSo)
{
    if (a2mtest::haveModel())
        GTEST_SKIP() << "this build embeds the model";
    const std::vector<float> audio(1000, 0.0f);
    a2m::ModelFrames frames;
    std::string error;
    EXPECT_FALSE(a2m::runModel(audio.data(), 1000, frames, nullptr, 1, &error));
    EXPECT_EQ(error, "the embedded Basic Pitch model failed to load");
}

TEST(ModelRun, EmbeddedGraphMatchesTheTfjsModel)
{
    if (!a2mtest::haveModel())
        GTEST_SKIP() << a2mtest::kFetchHint;
    if (!a2mtest::haveTfjs())
        GTEST_SKIP() << "skipped: no @tensorflow/tfjs or node (scripts/fetch-basic-pitch.sh fetches it)";
    // A chord with a glide and noise, so every output has something to show.
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> window(43844);
    for (std::size_t i = 0; i < window.size(); ++i) {
        const double t = double(i) / 22050.0;
        // The third term has phase (110 + 40t)t, so its frequency is the derivative, 110 + 80t,
        // and glides from 110 Hz to about 269 Hz over the 1.99 s window. The last term enters
        // after one second and puts an onset inside the window.
        window[i] = float(0.3 * std::sin(2 * M_PI * 261.63 * t) + 0.2 * std::sin(2 * M_PI * 392.0 * t) +
                          0.2 * std::sin(2 * M_PI * (110.0 + 40.0 * t) * t) + (t > 1.0 ? 0.3 * std::sin(2 * M_PI * 659.3 * t) : 0.0)) +
                    noise(rng);
    }
    const auto in = a2mtest::scratch("window.f32"), out = a2mtest::scratch("reference.f32");
    a2mtest::writeFloats(in, window);
    const std::string command = "node '" A2M_REFERENCE_SCRIPT "' '" A2M_BASIC_PITCH_DIR "' '" + in.string() + "' '" +
                                out.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(a2mtest::run(command), 0) << command;
    const std::vector<float> reference = a2mtest::readFloats(out);
    // 172 frames with 440 values each, 75680 in total. A short or missing file stops here, before
    // the comparison indexes into it.
    ASSERT_EQ(reference.size(), std::size_t(172 * (88 + 88 + 264)));

    a2m::Tensor input;
    input.shape = { 1, 43844, 1 };
    input.floatData = window;
    std::vector<a2m::Tensor> outputs;
    std::string error;
    ASSERT_TRUE(a2m::Graph::run(*a2m::embeddedModel(), input, outputs, &error)) << error;
    ASSERT_EQ(outputs.size(), 3u);
    // The reference file holds the three outputs end to end in the order of names, so offset moves
    // on by the size of each output once it has been compared.
    std::size_t offset = 0;
    const char* names[] = { "onsets", "notes", "contours" };
    for (int o = 0; o < 3; ++o) {
        const std::vector<float>& got = outputs[std::size_t(o)].floatData;
        double worst = 0.0, peak = 0.0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            worst = std::max(worst, std::fabs(double(got[i]) - reference[offset + i]));
            // The peak gives the printed difference a scale and shows whether the output had any
            // signal to compare.
            peak = std::max(peak, double(reference[offset + i]));
        }
        offset += got.size();
        std::printf("%s: largest difference %.3g, peak %.3f\n", names[o], worst, peak);
        EXPECT_LT(worst, 1e-4) << names[o];
    }
    std::filesystem::remove_all(in.parent_path());
}
