// The SCNet network: spectral transforms, a tiny checkpoint against the NumPy
// reference forward pass, thread-count independence, weight loading messages
// and the full-size shapes.
#include "tools/stems/ModelImpl.h"

#include "StemsTestSupport.h"

#include <cmath>
#include <random>

namespace {

using sepscnet::Act;
using sepscnet::Config;
using sepscnet::Model;

// The pool size is fixed per process: 8 unless the thread comparison asks for another.
class PoolSize : public ::testing::Environment
{
public:
    // An environment's SetUp runs before the first test, so the pool size is in place before a
    // test can start the pool.
    void SetUp() override
    {
        const char* t = std::getenv("SEP_TEST_THREADS");
        sepk::setThreadCount(t ? std::atoi(t) : 8);
    }
};
// The variable exists to make the registration run during static initialisation, before main
// starts the tests. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const poolSize = ::testing::AddGlobalTestEnvironment(new PoolSize);

// The dims, depths and dual-path layers repeat the numbers in kTinyArgs. Change both together, or
// the generated weights no longer fit the network built from this config.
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
    return c;
}

const std::string kTinyArgs = "--dims 4,6,8,10 --depths 2,1,1 --dp-layers 2";
constexpr int kTinyN = 300;

// A sine with noise on top, repeatable for a given seed; different seeds give channels that
// differ, so swapped channels do not go unnoticed.
std::vector<float> testAudio(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0.5f * std::sin(0.05f * float(i)) + noise(rng);
    return v;
}

// Relative error above a magnitude of 1, absolute below it. A size mismatch starts at 1e9 and so
// fails the callers' limits, but two empty vectors give 0, so a caller that needs output has to
// check the size itself.
double worstError(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = a.size() == b.size() ? 0.0 : 1e9;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(double(a[i]) - b[i]) / std::max(1.0, std::abs(double(b[i]))));
    return worst;
}

// Uses a new Model per call, so no earlier load can affect the message.
std::string loadMessage(const std::filesystem::path& p, const Config& c = tinyConfig())
{
    Model m;
    std::string error;
    return m.load(p, c, &error) ? std::string("ok") : error;
}

// Runs the reference script: writes the tiny checkpoint and the reference output.
struct TinyCase
{
    std::filesystem::path checkpoint;
    std::vector<float> input, reference;
    bool ok = false;
};

const TinyCase& tinyCase()
{
    // A static local, so the script runs once per process, on first use, and a failure is
    // remembered too. The child process of the thread comparison runs it again for itself.
    static const TinyCase c = [] {
        TinyCase t;
        const auto dir = stemstest::workDir("tiny");
        t.checkpoint = dir / "tiny.pt";
        // Both channels lie one after the other, 600 samples in all; tinyForward finds the second
        // one at offset 300.
        t.input = testAudio(2 * kTinyN, 3);
        // The script reads this file, so it has to be written first.
        stemstest::writeFloats(dir / "in.f32", t.input);
        t.ok = stemstest::python(std::string("'") + STEMS_TEST_SCRIPTS + "/scnet_reference.py' '" + STEMS_GENERATOR
                                 + "' '" + t.checkpoint.string() + "' '" + (dir / "in.f32").string() + "' '"
                                 + (dir / "ref.f32").string() + "' " + std::to_string(kTinyN));
        if (t.ok)
            t.reference = stemstest::readFloats(dir / "ref.f32");
        return t;
    }();
    return c;
}

// Loads a new Model each time, so loading and the forward pass both run under the kernel setting
// in force at the call.
std::vector<float> tinyForward()
{
    const TinyCase& t = tinyCase();
    Model m;
    std::string error;
    EXPECT_TRUE(m.load(t.checkpoint, tinyConfig(), &error)) << error;
    const float* ch[2] = { t.input.data(), t.input.data() + kTinyN };
    std::vector<float> out;
    m.forward(ch, kTinyN, out);
    return out;
}

TEST(Spectral, StftAndIstftAreInverses)
{
    Model::Impl impl;
    // No checkpoint is loaded in this test, so the plan that the transforms need is created by
    // hand.
    impl.fft = std::make_unique<sepscnet::FftPlan>(impl.config.nfft);
    const int n = 485100;
    const std::vector<float> l = testAudio(n, 1), r = testAudio(n, 2);
    const float* ch[2] = { l.data(), r.data() };
    Act x;
    impl.stft(ch, n, x);
    // Each of the two audio channels gives a real and an imaginary channel; 2049 bins are half of
    // a 4096-point transform plus one.
    EXPECT_EQ(x.channels, 4);
    EXPECT_EQ(x.freq, 2049);
    EXPECT_EQ(x.time, 476);
    // The iSTFT ignores the imaginary parts at DC and Nyquist.
    for (int c : { 1, 3 })
        for (int k : { 0, 2048 })
            std::fill_n(x.row(c, k), x.time, 5.0f);
    std::vector<float> out;
    impl.istft(x, n, out);
    // The left channel fills the first n samples and the right channel the next n.
    ASSERT_EQ(out.size(), std::size_t(2 * n));
    EXPECT_LT(worstError(std::vector<float>(out.begin(), out.begin() + n), l), 1e-5);
    EXPECT_LT(worstError(std::vector<float>(out.begin() + n, out.end()), r), 1e-5);
    // A length that is already a multiple of the hop still grows, here from 475 to 477 hops.
    EXPECT_EQ(sepscnet::paddedLength(475 * 1024, 1024), 477 * 1024);
}

TEST(Spectral, TimeTransformsReturnTheInputAndCacheTheirMatrices)
{
    Model::Impl impl;
    Act x, y, z;
    x.reset(3, 5, 476);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-1, 1);
    for (float& v : x.data)
        v = d(rng);
    impl.timeRfft(x, y);
    // Real and imaginary parts double the 3 channels to 6, and 476 time steps give 476 / 2 + 1 =
    // 239 frequencies.
    EXPECT_EQ(y.channels, 6);
    EXPECT_EQ(y.time, 239);
    impl.timeIrfft(y, z);
    EXPECT_EQ(z.channels, 3);
    EXPECT_EQ(z.time, 476);
    // The pair has to carry its own normalisation, as no scale factor is applied here.
    EXPECT_LT(worstError(z.data, x.data), 1e-5);
    // The same address after another transform of this length shows that the matrix was neither
    // rebuilt nor moved.
    const float* cached = impl.rfftMatrix(476).data();
    impl.timeRfft(x, y);
    EXPECT_EQ(impl.rfftMatrix(476).data(), cached);
    EXPECT_EQ(impl.rfftCache.size(), 1u);
}

TEST(Network, TinyCheckpointMatchesTheReferenceForward)
{
    const TinyCase& t = tinyCase();
    ASSERT_TRUE(t.ok) << "the NumPy reference failed";
    const std::vector<float> out = tinyForward();
    // 8 output signals of 300 samples make 2400. Without this check two empty vectors would pass
    // the comparison below.
    ASSERT_EQ(out.size(), std::size_t(8 * kTinyN));
    EXPECT_LT(worstError(out, t.reference), 1e-4);
}

TEST(Network, PortableKernelsGiveTheSameForward)
{
    const TinyCase& t = tinyCase();
    ASSERT_TRUE(t.ok);
    sepk::forcePortableKernels(true);
    const std::vector<float> out = tinyForward();
    // Switched back before the check, with no ASSERT in between that could leave the test early
    // and keep the later tests on the portable kernels.
    sepk::forcePortableKernels(false);
    EXPECT_LT(worstError(out, t.reference), 1e-4);
}

// Helper run by the thread comparison in a child process with one pool thread.
TEST(Network, WriteTinyForwardForThreadComparison)
{
    // This variable is set for the child alone, and it also names the file through which the
    // result goes back to the parent.
    const char* path = std::getenv("SEP_TEST_OUT");
    if (!path)
        GTEST_SKIP() << "runs only as the one-thread child of OneAndEightThreadsAgree";
    ASSERT_TRUE(tinyCase().ok);
    stemstest::writeFloats(path, tinyForward());
}

TEST(Network, OneAndEightThreadsAgree)
{
    // Keeps the child from starting a child of its own if its filter were ever widened.
    if (std::getenv("SEP_TEST_OUT"))
        GTEST_SKIP();
    ASSERT_TRUE(tinyCase().ok);
    // The parent has to run with 8 threads, or the comparison would prove nothing.
    ASSERT_EQ(sepk::threadCount(), 8);
    const auto path = stemstest::workDir("tiny") / "one-thread.f32";
    // Removes an earlier result, so that a child that writes nothing cannot pass on old data.
    std::filesystem::remove(path);
    // Starts this same program again through its /proc link, limited to the one helper test and to
    // a single pool thread.
    const std::string cmd = "SEP_TEST_THREADS=1 SEP_TEST_OUT='" + path.string() + "' '"
                            + std::filesystem::read_symlink("/proc/self/exe").string()
                            + "' --gtest_filter=Network.WriteTinyForwardForThreadComparison > /dev/null";
    // A test program returns nonzero when a test fails, so a failure in the child stops the
    // comparison here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_LT(worstError(stemstest::readFloats(path), tinyForward()), 1e-5);
}

class Loading : public ::testing::Test
{
protected:
    // Has the generator write a checkpoint and returns its path even on failure, since EXPECT only
    // records it; the load that follows then fails too.
    static std::filesystem::path make(const std::string& name, const std::string& args)
    {
        const auto p = stemstest::workDir("loading") / name;
        EXPECT_TRUE(stemstest::generator("scnet '" + p.string() + "' " + args));
        return p;
    }
};

TEST_F(Loading, StructuralMessages)
{
    const auto good = make("good.pt", kTinyArgs);
    // Five dims describe four encoder blocks. The file itself is good, so the message must come
    // from the config.
    Config five = tinyConfig();
    five.dims = { 4, 6, 8, 10, 12 };
    EXPECT_EQ(loadMessage(good, five), "only three encoder blocks are supported");
    EXPECT_EQ(loadMessage(make("nobias.pt", kTinyArgs + " --omit decoder.2.1.convtrs.0.bias")),
              "missing weight decoder.2.1.convtrs.0.bias");
    EXPECT_EQ(loadMessage(make("noreverse.pt",
                               kTinyArgs + " --omit separation_net.dp_modules.0.lstm_layers.1.weight_hh_l0_reverse")),
              "missing weight separation_net.dp_modules.0.lstm_layers.1.weight_hh_l0_reverse");
    EXPECT_EQ(loadMessage(make("twosources.pt", kTinyArgs + " --sources 2")),
              "checkpoint does not match the source count");
    // Zero dual-path layers are a valid network, not an error.
    Config noDp = tinyConfig();
    noDp.dualPathLayers = 0;
    EXPECT_EQ(loadMessage(make("nodp.pt", "--dims 4,6,8,10 --depths 2,1,1 --dp-layers 0"), noDp), "ok");
}

TEST_F(Loading, MissingConvolutionBiasesLoadAsZeros)
{
    Model::Impl impl;
    impl.config = tinyConfig();
    Model::loadWeights(impl, make("convnobias.pt", kTinyArgs + " --omit-conv-bias"));
    // The lengths are the output channels: 8 is dims[2], 6 is dims[1], and 20 is twice dims[3]
    // because the fusion gives two values per channel. A missing convolution bias is allowed,
    // unlike the convtrs bias in StructuralMessages, which is an error.
    EXPECT_EQ(impl.encoder[1].bandConvs[2].bias, std::vector<float>(8, 0.0f));
    EXPECT_EQ(impl.encoder[0].convModules[0].layers[1].projectConv.bias, std::vector<float>(6, 0.0f));
    EXPECT_EQ(impl.decoder[0].fuse.bias, std::vector<float>(20, 0.0f));
}

TEST_F(Loading, ShortTensorFailsNamingItAndLeavesTheModelUnloaded)
{
    Model m;
    std::string error;
    // The model is loaded once with success first, so the failed load after it has to clear the
    // old weights and not merely leave a new model empty.
    ASSERT_TRUE(m.load(make("ok.pt", kTinyArgs), tinyConfig(), &error)) << error;
    EXPECT_TRUE(m.isLoaded());
    const std::string name = "separation_net.dp_modules.1.lstm_layers.0.weight_hh_l0";
    EXPECT_FALSE(m.load(make("short.pt", kTinyArgs + " --shorten " + name), tinyConfig(), &error));
    // Only the start of the message is fixed; the counts that follow are left open.
    EXPECT_NE(error.find("weight " + name + " holds"), std::string::npos) << error;
    EXPECT_FALSE(m.isLoaded());
    const float silence[16] = {};
    // 16 floats are 8 stereo frames. An unloaded model must come back with an error and no stems.
    const sepscnet::Result r = sepscnet::separate(m, silence, 8, 2, 44100.0, {});
    EXPECT_TRUE(r.stems.empty());
    EXPECT_FALSE(r.error.empty());
}

TEST_F(Loading, FullSizeWeightsGiveThePublishedShapes)
{
    Model::Impl impl;
    Model::loadWeights(impl, make("full.pt", ""));
    // The fusion convolution nearest the output folds 64 inputs into 32.
    EXPECT_EQ(impl.decoder[2].fuse.inChannels, 32);
    std::map<std::string, septorch::Tensor> map;
    ASSERT_TRUE(septorch::loadCheckpoint(stemstest::workDir("loading") / "full.pt", map));
    const septorch::Tensor& raw = map.at("decoder.2.0.conv.weight"); // (64, 64, 3, 3)
    // Tap 4 is the centre of the 3 by 3 kernel, row 1 and column 1.
    const int o = 5, c = 7, tap = 4;
    // The file stores output, input, tap, so the two raw weights sit at (5 * 64 + 7) * 9 + 4 =
    // 2947 and, 32 inputs later, at 3235. The loaded layout is tap, output, input, at (4 * 64 + 5)
    // * 32 + 7 = 8359. Adding the halves is valid when both halves of the input carry the same
    // values, as w1 * x + w2 * x = (w1 + w2) * x.
    EXPECT_FLOAT_EQ(impl.decoder[2].fuse.weight[(std::size_t(tap) * 64 + o) * 32 + c],
                    raw.data[(std::size_t(o) * 64 + c) * 9 + tap] + raw.data[(std::size_t(o) * 64 + c + 32) * 9 + tap]);

    const int n = 485100;
    const std::vector<float> l = testAudio(n, 7), r = testAudio(n, 8);
    const float* ch[2] = { l.data(), r.data() };
    Act x, y;
    impl.stft(ch, n, x);
    EXPECT_EQ(x.time, 476);
    EXPECT_EQ(x.freq, 2049);
    Model::Impl::Saved saved[3];
    const int rows[3] = { 616, 186, 57 }, channels[3] = { 32, 64, 128 };
    const int trims[3][3] = { { 1, 0, 4 }, { 1, 1, 3 }, { 1, 1, 0 } };
    for (int i = 0; i < 3; ++i) {
        impl.sdBlock(x, impl.encoder[i], y, saved[i]);
        // The block's output becomes the input of the next one, so the checks below look at the
        // output through x.
        std::swap(x, y);
        if (i == 0) { // band borders 0, 359, 1162, 2049
            // The band heights are the differences of the borders, and 359 + 803 + 887 gives back
            // all 2049 rows.
            EXPECT_EQ(saved[0].inputRows[0], 359);
            EXPECT_EQ(saved[0].inputRows[1], 803);
            EXPECT_EQ(saved[0].inputRows[2], 887);
        }
        EXPECT_EQ(x.channels, channels[i]);
        EXPECT_EQ(x.freq, rows[i]);
        EXPECT_EQ(x.time, 476);
        for (int b = 0; b < 3; ++b) {
            const int s = impl.config.bandStride[b], k = impl.config.bandKernel[b];
            // The rows a transposed convolution would produce from this band. That must cover the
            // original height, and half of the excess, rounded down, is cut at the front. For
            // example, a stride and kernel of 16 would turn 56 rows into 896, 9 more than 887, for
            // a front trim of 4.
            const int full = s * (saved[i].bandRows[b] - 1) + k;
            EXPECT_GE(full, saved[i].inputRows[b]);
            EXPECT_EQ((full - saved[i].inputRows[b]) / 2, trims[i][b]) << i << " " << b;
        }
    }
    std::vector<float> out;
    impl.forward(ch, n, out);
    EXPECT_EQ(out.size(), std::size_t(8) * n);
    // ASSERT stops at the first bad value; EXPECT could report up to 3880800 of them.
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace
