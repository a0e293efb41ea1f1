// Chunked separation around a tiny network: geometry, lengths, resampling,
// progress, cancel, rejected input and the timing report.
#include "tools/audiotomidi/Transcription.h"
#include "tools/stems/ModelImpl.h"

#include "StemsTestSupport.h"

#include <cmath>
#include <regex>
#include <sstream>

namespace {

using sepscnet::Config;
using sepscnet::Model;

// dims, convDepths and dualPathLayers must agree with the generator arguments in SetUpTestSuite,
// or the checkpoint will not fit the network. With 441 context samples on each side, an input of
// up to 882 frames needs no padding, while 10000 frames span several chunks of 4410.
Config tinyConfig()
{
    Config c;
    c.dims = { 4, 6, 8, 10 };
    c.convDepths[0] = 2;
    c.convDepths[1] = 1;
    c.convDepths[2] = 1;
    c.dualPathLayers = 2;
    c.nfft = 64;
    c.hop = 16;
    c.segmentSamples = 4410;
    c.contextSamples = 441;
    c.crossfadeHalfWidth = 44;
    return c;
}

// Interleaved test signal. Channel c runs at c + 1 times the base frequency and is shifted up by
// 0.05 * c, so swapped channels would show in the result and the normalisation has an offset to
// remove and restore.
std::vector<float> stereo(std::int64_t frames, int channels)
{
    std::vector<float> v(std::size_t(frames * channels));
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[std::size_t(i * channels + c)] = 0.3f * std::sin(0.01f * float(i) * float(c + 1)) + 0.05f * float(c);
    return v;
}

// The model is static: one checkpoint is generated and loaded for the whole suite, and the cases
// share it. A case must therefore not reload or replace it.
class Separation : public ::testing::Test
{
protected:
    static Model* model;
    static void SetUpTestSuite()
    {
        const auto p = stemstest::workDir("separate") / "tiny.pt";
        model = new Model;
        std::string error;
        // The || skips load() when the generator fails, so error then has no text to show. The
        // single quotes keep a path with spaces together as one shell argument.
        if (!stemstest::generator("scnet '" + p.string() + "' --dims 4,6,8,10 --depths 2,1,1 --dp-layers 2")
            || !model->load(p, tinyConfig(), &error))
            ADD_FAILURE() << "tiny model: " << error;
    }
    static void TearDownTestSuite()
    {
        delete model;
        model = nullptr;
    }
};
Model* Separation::model = nullptr;

// The figures are samples at 44100 Hz: a step of 396900 is 9 s and the pad is 1 s, added at both
// ends, which turns 60 s into 62 s. The head is pad + w, 44100 + 4410 = 48510, the point where the
// fade-in is complete.
TEST(ChunkPlan, DefaultsStepNineSecondsWithCrossFadesSummingToOne)
{
    const Config c;
    const sepscnet::ChunkPlan p = sepscnet::planChunks(c, 44100 * 60);
    EXPECT_EQ(p.step, 396900);
    EXPECT_EQ(p.pad, 44100);
    EXPECT_EQ(p.w, 4410);
    EXPECT_EQ(p.head, 48510);
    EXPECT_EQ(p.offset, 44100);
    EXPECT_EQ(p.padded, 44100 * 62);
    EXPECT_EQ(p.window[0], 0.0f);
    EXPECT_EQ(p.window[200000], 1.0f);
    // From p.step on, a chunk overlaps the start of the next one, whose own index is v - p.step.
    // The two weights must add up to 1, or the joined stems would dip or swell at each seam.
    for (std::int64_t v = p.step; v < p.f; ++v)
        ASSERT_NEAR(p.window[std::size_t(v)] + p.window[std::size_t(v - p.step)], 1.0f, 1e-6) << v;
    Config fade;
    fade.chunkOverlaps = 2;
    const sepscnet::ChunkPlan q = sepscnet::planChunks(fade, 44100 * 60);
    // With chunkOverlaps at 2 the step is half a chunk. 485100 is also the default step plus two
    // pads, 396900 + 2 * 44100. Here the first and last q.head weights of the window mirror each
    // other.
    EXPECT_EQ(q.step, 485100 / 2);
    for (std::int64_t j = 0; j < q.head; ++j)
        ASSERT_NEAR(q.window[std::size_t(j)] + q.window[std::size_t(q.f - q.head + j)], 1.0f, 1e-6);
    // Short input: no padding, one chunk.
    const sepscnet::ChunkPlan s = sepscnet::planChunks(c, 88200);
    EXPECT_EQ(s.offset, 0);
    EXPECT_EQ(s.chunks, 1);
}

// 10000 frames exceed twice the context of 441, so this input takes the padded path with several
// chunks. The padding must be cut off again for the stems to match the input length.
TEST_F(Separation, StemsAreAsLongAsTheInputAndProgressEndsAtOne)
{
    const std::int64_t frames = 10000;
    const std::vector<float> in = stereo(frames, 2);
    std::vector<double> seen;
    const sepscnet::Result r = sepscnet::separate(*model, in.data(), frames, 2, 44100.0, [&](double f) {
        seen.push_back(f);
        return true;
    });
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.frames, frames);
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_EQ(r.sources, (std::vector<std::string> { "drums", "bass", "other", "vocals" }));
    ASSERT_EQ(r.stems.size(), 4u);
    for (const auto& s : r.stems) {
        EXPECT_EQ(s.size(), std::size_t(2 * frames));
        for (float v : s)
            ASSERT_TRUE(std::isfinite(v));
    }
    const sepscnet::ChunkPlan plan = sepscnet::planChunks(tinyConfig(), frames);
    // The callback runs once per chunk, after that chunk's work, with (i + 1) / chunks. The last
    // value is therefore exactly 1.
    ASSERT_EQ(seen.size(), std::size_t(plan.chunks));
    EXPECT_GT(seen.size(), 1u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_DOUBLE_EQ(seen[i], double(i + 1) / double(seen.size()));
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_GT(r.seconds, 0.0);
}

// Repeats by hand what separate() does around the network, so an error in scaling, channel order
// or output layout shows up as a difference.
TEST_F(Separation, OneChunkIsTheNetworkOutputScaledBack)
{
    const std::int64_t frames = 800; // at most 2 * pad: no padding, one chunk with full weights
    const std::vector<float> in = stereo(frames, 2);
    const sepscnet::Result r = sepscnet::separate(*model, in.data(), frames, 2, 44100.0, {});
    ASSERT_EQ(r.stems.size(), 4u);
    double sum = 0, squares = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        // One mean and one deviation are taken from the average of both channels, not per channel.
        // Scaling the channels separately would change the stereo balance.
        const double m = (double(in[std::size_t(2 * i)]) + in[std::size_t(2 * i + 1)]) * 0.5;
        sum += m;
        squares += m * m;
    }
    const double mean = sum / frames, dev = std::sqrt(squares / frames - mean * mean);
    const int f = tinyConfig().segmentSamples;
    // The vectors start at zero, so the samples after the 800 real ones stay zero in the
    // normalised signal, which stands for the mean and not for zero in the original scale.
    std::vector<float> chunk[2] = { std::vector<float>(std::size_t(f)), std::vector<float>(std::size_t(f)) };
    for (int c = 0; c < 2; ++c)
        for (std::int64_t i = 0; i < frames; ++i)
            chunk[c][std::size_t(i)] = float((in[std::size_t(2 * i + c)] - mean) / dev);
    const float* ch[2] = { chunk[0].data(), chunk[1].data() };
    std::vector<float> out;
    model->forward(ch, f, out);
    // The network output is planar: stem s, channel c starts at (2 * s + c) * f. For stem 1, right
    // channel, that is 3 * 4410 = 13230. The stems in the result are interleaved. Every 37th frame
    // is compared.
    for (int s = 0; s < 4; ++s)
        for (std::int64_t i = 0; i < frames; i += 37)
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(r.stems[std::size_t(s)][std::size_t(2 * i + c)],
                            out[std::size_t((2 * s + c) * f + i)] * dev + mean, 1e-4);
}

TEST_F(Separation, ResamplesOnlyRatesHalfAHertzAway)
{
    const std::int64_t frames = 4800;
    const std::vector<float> in = stereo(frames, 2);
    // 44099.6 is only 0.4 Hz from 44100, below the half-hertz limit, so the frame count stays as
    // it is.
    EXPECT_EQ(sepscnet::separate(*model, in.data(), frames, 2, 44099.6, {}).frames, frames);
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i)
        left[std::size_t(i)] = in[std::size_t(2 * i)];
    // The expected length comes from the resampler itself, so its rounding at the ends need not be
    // repeated here.
    const std::int64_t expected = std::int64_t(a2m::resample(left.data(), frames, 48000.0, 44100.0).size());
    const sepscnet::Result r = sepscnet::separate(*model, in.data(), frames, 2, 48000.0, {});
    EXPECT_EQ(r.frames, expected);
    EXPECT_EQ(r.stems[0].size(), std::size_t(2 * expected));
    // Mono and three channels both give stereo stems; silence is not normalised.
    EXPECT_EQ(sepscnet::separate(*model, stereo(3000, 1).data(), 3000, 1, 44100.0, {}).stems[3].size(), 6000u);
    EXPECT_EQ(sepscnet::separate(*model, stereo(3000, 3).data(), 3000, 3, 44100.0, {}).stems[1].size(), 6000u);
    // Silence has a deviation of zero. Dividing by it would give NaN or infinity, which the loop
    // below would catch.
    const std::vector<float> silence(6000, 0.0f);
    const sepscnet::Result quiet = sepscnet::separate(*model, silence.data(), 3000, 2, 44100.0, {});
    EXPECT_EQ(quiet.stems[0].size(), 6000u);
    for (float v : quiet.stems[0])
        ASSERT_TRUE(std::isfinite(v));
}

// Cancelling leaves the frame count filled in but returns no stems and no run time. Rejected input
// returns before the first progress call.
TEST_F(Separation, CancelAndRejectedInput)
{
    const std::vector<float> in = stereo(10000, 2);
    int calls = 0;
    const sepscnet::Result c = sepscnet::separate(*model, in.data(), 10000, 2, 44100.0, [&](double) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(c.cancelled);
    EXPECT_EQ(c.error, "cancelled");
    EXPECT_TRUE(c.stems.empty());
    EXPECT_EQ(c.frames, 10000);
    EXPECT_EQ(c.seconds, 0.0);
    calls = 0;
    auto count = [&](double) {
        ++calls;
        return true;
    };
    // One case each for a null pointer, zero frames and zero channels. They share the counter,
    // which must still be 0 after the loop. The sample rate is reported even for these.
    for (const sepscnet::Result& r :
         { sepscnet::separate(*model, nullptr, 100, 2, 44100.0, count),
           sepscnet::separate(*model, in.data(), 0, 2, 44100.0, count),
           sepscnet::separate(*model, in.data(), 100, 0, 44100.0, count) }) {
        EXPECT_EQ(r.error, "no audio");
        EXPECT_EQ(r.frames, 0);
        EXPECT_EQ(r.sampleRate, 44100);
        EXPECT_TRUE(r.stems.empty());
    }
    EXPECT_EQ(calls, 0);
}

// The first capture holds a cancelled run and a rejected one, the second a completed run. The
// variable is removed before the checks, so a failed assertion cannot leave it set for later
// cases.
TEST_F(Separation, ProfilePrintsFifteenLinesAfterCompletedRunsOnly)
{
    setenv("SEP_PROFILE", "", 1);
    const std::vector<float> in = stereo(3000, 2);
    testing::internal::CaptureStdout();
    sepscnet::separate(*model, in.data(), 3000, 2, 44100.0, [](double) { return false; });
    sepscnet::separate(*model, nullptr, 0, 2, 44100.0, {});
    const std::string none = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    sepscnet::separate(*model, in.data(), 3000, 2, 44100.0, {});
    const std::string report = testing::internal::GetCapturedStdout();
    unsetenv("SEP_PROFILE");
    EXPECT_EQ(none, "");
    std::istringstream lines(report);
    std::string line;
    std::vector<std::string> labels;
    // Two blanks, a label padded to six characters, then seconds with two decimals, as in "  stft
    // 0.12 s". The fixed width is why substr(2, 6) returns "stft  " with its trailing blanks.
    const std::regex format("  ([a-z0-9A-Z ]{6}) +[0-9]+\\.[0-9]{2} s");
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, format)) << line;
        labels.push_back(line.substr(2, 6));
    }
    ASSERT_EQ(labels.size(), 15u);
    EXPECT_EQ(labels[0], "stft  ");
    EXPECT_EQ(labels[4], "dp128 ");
    EXPECT_EQ(labels[14], "lrecT ");
}

} // namespace
