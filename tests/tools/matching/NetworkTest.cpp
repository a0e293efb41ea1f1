// The proposal network: file checks and messages, finding the file, the shared
// instance, the input picture and the proposals. Files come from a NumPy generator.
#include "tools/matching/IdentityBlock.h"
#include "tools/matching/KnobTable.h"
#include "tools/matching/Network.h"
#include "tools/matching/KnobRender.h"
#include "tools/matching/Reference.h"
#include "tools/matching/Session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<char>;

// Gives this build's identity block as 64 hex digits for the generator's command line. Bytes 20 to
// 23 are not written and stay 0, as the reserved field must. The hash goes in as two 32-bit
// halves, the low one first, which equals one little-endian 64-bit value at 24.
std::string identityHex()
{
    unsigned char block[32] = {};
    const auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            block[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    std::memcpy(block, "A2IE", 4);
    put(4, 1);
    put(8, a2ie::kEngineSpecVersion);
    put(12, static_cast<std::uint32_t>(a2ie::parameterTable().size()));
    put(16, a2ie::kMetricVersion);
    const std::uint64_t hash = a2ie::engineSpecHash();
    put(24, static_cast<std::uint32_t>(hash));
    put(28, static_cast<std::uint32_t>(hash >> 32));
    std::string hex;
    char pair[3];
    for (unsigned char b : block) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

// Reads the bytes unformatted, so whitespace is kept. A file that cannot be opened gives an empty
// vector.
Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const Bytes& bytes)
{
    // The temporary stream is closed at the end of the statement, so a load right after it sees
    // the full content.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites four bytes in place; at + 4 must lie within the bytes. memcpy avoids any demand on
// alignment.
void putWord(Bytes& bytes, std::size_t at, std::int32_t v)
{
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

class NetworkFile : public ::testing::Test {
protected:
    // Clears the variable that names a network file, so a setting in the developer's shell cannot
    // steer the lookups. Tests that need it set it themselves.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::unsetenv("MORVELLAN_A2IE_NET");
    }

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    // Runs the generator; returns the file's path.
    std::string generate(const std::string& name, const std::string& options = "")
    {
        const std::string out = path(name.c_str());
        const std::string command = std::string("/usr/bin/python3 ") + MORVELLAN_NETWORK_GENERATOR + " --out " + out +
                                    " --identity " + identityHex() + " " + options;
        // The function returns a value, so the fatal ASSERT form cannot be used here. A failed
        // generator is reported with its command, and the caller goes on with the path.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    // Generates the file on first use and keeps its bytes for later calls. The caller gets a copy
    // it may damage. The call also leaves good.a2in in the folder, which the test of
    // readNetworkFile relies on.
    Bytes good()
    {
        if (goodBytes.empty())
            goodBytes = readAll(generate("good.a2in"));
        return goodBytes;
    }

    // Returns an empty string if the bytes load, otherwise the message. A refusal that sets no
    // message shows up as "(none)", and the return value must agree with the network's loaded
    // flag.
    static std::string loadMessage(const Bytes& bytes)
    {
        a2ie::Network network;
        std::string message = "(none)";
        const bool ok = network.load(bytes.data(), bytes.size(), &message);
        EXPECT_EQ(ok, network.loaded);
        return ok ? "" : message;
    }

    QTemporaryDir dir;
    Bytes goodBytes;
};

TEST_F(NetworkFile, GeneratedFileLoadsAndMatchesNumPy)
{
    const Bytes bytes = good();
    a2ie::Network network;
    std::string message;
    ASSERT_TRUE(network.load(bytes.data(), bytes.size(), &message)) << message;
    EXPECT_EQ(network.testCount, 2);
    EXPECT_EQ(network.proposals, 2);
    EXPECT_EQ(network.labels, 44);
    EXPECT_LT(network.largestTestError, 1e-5f);

    a2ie::Network fromFile;
    EXPECT_TRUE(a2ie::readNetworkFile(fromFile, path("good.a2in"), &message)) << message;
    // The same object was loaded a moment ago. A failed read must clear that state, so the old
    // network cannot pass for the new one.
    EXPECT_FALSE(a2ie::readNetworkFile(fromFile, path("absent.a2in"), &message));
    EXPECT_EQ(message, "cannot open " + path("absent.a2in"));
    EXPECT_FALSE(fromFile.loaded);
}

TEST_F(NetworkFile, EveryFaultHasItsMessage)
{
    const Bytes base = good();
    // Loads the intact file only to measure its arrays, so the cut positions below follow the
    // generator's shapes.
    a2ie::Network shapes;
    ASSERT_TRUE(shapes.load(base.data(), base.size()));
    std::size_t arrays = 0;
    for (int n = 0; n < 3; ++n)
        arrays += shapes.convWeights[n].size() + shapes.convBiases[n].size();
    arrays += shapes.dense1Weights.size() + shapes.dense1Biases.size() + shapes.dense2Weights.size() +
              shapes.dense2Biases.size() + shapes.dense3Weights.size() + shapes.dense3Biases.size();
    // The arrays begin at byte 112 with four bytes per value, and the tests follow them directly.
    const std::size_t testsStart = 112 + 4 * arrays;
    // One test holds the 25 by 64 picture, 4 extras and two values per knob: 4 * (1600 + 4 + 88) =
    // 6768 bytes.
    const std::size_t testSize = 4 * (25 * 64 + 4 + 2 * 44);

    const std::string shape = "the network's shape is not one this build runs";
    const std::string cut = "the network file is cut short";
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string message;
    };
    const auto word = [](std::size_t at, std::int32_t v) { return [=](Bytes& b) { putWord(b, at, v); }; };
    const auto cutAt = [](std::size_t size) { return [=](Bytes& b) { b.resize(size); }; };
    // Offsets up to 60 are header words, and some cases also fix the order of the checks. A
    // 63-byte file has no full header, while one of 64 bytes passes that check and counts as cut
    // short. With both the label count and the shape wrong, the labels are named. A test count of
    // 0x7fffffff times 6768 bytes does not fit in 32 bits, so the size comparison must not wrap.
    const std::vector<Case> cases = {
        {"63 bytes", cutAt(63), "not a network file (no A2IN header)"},
        {"wrong magic", [](Bytes& b) { b[3] = 'X'; }, "not a network file (no A2IN header)"},
        {"64 bytes", cutAt(64), cut},
        {"version 3", word(4, 3), "a network file of version 3; this build reads version 2"},
        {"version -1", word(4, -1), "a network file of version -1; this build reads version 2"},
        {"W 12", word(8, 12), shape},
        {"P 65", word(24, 65), shape},
        {"P 0", word(24, 0), shape},
        {"L short before shape", [](Bytes& b) { putWord(b, 20, 43), putWord(b, 8, 12); },
         "the network has 43 labels, the engine 44 knobs"},
        {"C 24", word(12, 24), shape},
        {"W 72", word(8, 72), shape},
        {"E 5", word(16, 5), shape},
        {"huge K0", word(28, 0x7fffffff), shape},
        {"zero kernel", word(32, 0), shape},
        {"negative H1", word(52, -8), shape},
        {"zero H2", word(56, 0), shape},
        {"negative tests", word(60, -1), shape},
        {"wide K1 needs more bytes than the file has", word(36, 1 << 16), cut},
        {"many tests", word(60, 0x7fffffff), "the network's tests are cut short"},
        {"inside the dense-3 biases", cutAt(testsStart - 6), cut},
        {"inside the second test", cutAt(testsStart + testSize + 10), "the network's tests are cut short"},
        {"tests end exactly", cutAt(testsStart + 2 * testSize), ""},
    };
    for (const Case& c : cases) {
        Bytes bytes = base;
        c.change(bytes);
        EXPECT_EQ(loadMessage(bytes), c.message) << c.what;
    }

    Bytes foreign = base;
    // The identity block starts at 64 and its hash 24 bytes further on. Flipping bits in one hash
    // byte leaves the spec version equal, so the message still says v2 and differs only in the
    // hash.
    foreign[64 + 24] ^= 0x5a;
    // rfind with position 0 tests for a prefix; the rest of the message holds hashes that change
    // with the knob table.
    EXPECT_EQ(loadMessage(foreign).rfind("the network was made for engine spec v2 (hash ", 0), 0u) << loadMessage(foreign);
}

TEST_F(NetworkFile, SelfTestToleranceIsOneThousandth)
{
    // An offset of 0.001 still loads and 0.0011 does not. A file without tests has nothing to
    // disagree with and loads too.
    EXPECT_EQ(loadMessage(readAll(generate("close.a2in", "--zero-head --offset 0.001"))), "");
    EXPECT_EQ(loadMessage(readAll(generate("far.a2in", "--zero-head --offset 0.0011"))),
              "the network's own tests disagree with this build by 0.00110");
    EXPECT_EQ(loadMessage(readAll(generate("none.a2in", "--tests 0"))), "");
}

TEST_F(NetworkFile, FindingPrefersAnExistingVariable)
{
    const std::string base = dir.path().toStdString();
    const std::string inBase = base + "/a2i-models/engine_v7.a2in";
    EXPECT_EQ(a2ie::findNetworkFile(base), "");
    ASSERT_TRUE(QDir(dir.path()).mkdir("a2i-models"));
    // One byte is enough, since finding looks for the file and does not judge its content.
    writeAll(inBase, {'x'});
    EXPECT_EQ(a2ie::findNetworkFile(base), inBase);
    EXPECT_EQ(a2ie::findNetworkFile(""), "");

    ::setenv("MORVELLAN_A2IE_NET", "", 1);
    // An empty variable, or one that names a missing file, does not block the search: the base
    // folder is still used.
    EXPECT_EQ(a2ie::findNetworkFile(base), inBase);
    ::setenv("MORVELLAN_A2IE_NET", path("missing").c_str(), 1);
    EXPECT_EQ(a2ie::findNetworkFile(base), inBase);
    writeAll(path("named"), {'x'});
    ::setenv("MORVELLAN_A2IE_NET", path("named").c_str(), 1);
    EXPECT_EQ(a2ie::findNetworkFile(base), path("named"));
    // An existing file named by the variable needs no base folder.
    EXPECT_EQ(a2ie::findNetworkFile(""), path("named"));
}

// The shared network loads once per process; each case runs in its own process.
TEST_F(NetworkFile, SharedStatusWithoutAFile)
{
    // The folder must be set before the first sharedNetwork call, because that call settles the
    // result for the process.
    a2ie::setModelBaseFolder(dir.path().toStdString());
    std::string status;
    EXPECT_EQ(a2ie::sharedNetwork(status), nullptr);
    EXPECT_EQ(status, "no weights file found; the archetypes alone propose");
}

TEST_F(NetworkFile, SharedLoadIsNotRetried)
{
    // The four letters are right, but the file is shorter than the 64-byte header and is refused
    // with the same message as a wrong magic.
    writeAll(path("bad.a2in"), {'A', '2', 'I', 'N'});
    ::setenv("MORVELLAN_A2IE_NET", path("bad.a2in").c_str(), 1);
    std::string status;
    EXPECT_EQ(a2ie::sharedNetwork(status), nullptr);
    const std::string expected = path("bad.a2in") + ": not a network file (no A2IN header); the archetypes alone propose";
    EXPECT_EQ(status, expected);

    // The file is now valid, yet the first outcome must stand. Clearing the status shows that the
    // stored message is handed out again.
    writeAll(path("bad.a2in"), good());
    status.clear();
    EXPECT_EQ(a2ie::sharedNetwork(status), nullptr);
    EXPECT_EQ(status, expected);
}

TEST_F(NetworkFile, SharedLoadGivesThePath)
{
    const std::string file = generate("engine.a2in");
    ::setenv("MORVELLAN_A2IE_NET", file.c_str(), 1);
    std::string status;
    const a2ie::Network* network = a2ie::sharedNetwork(status);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(status, file);
    // A second call must return the same object and not load another copy.
    EXPECT_EQ(a2ie::sharedNetwork(status), network);
}

TEST_F(NetworkFile, SessionScoresProposalsBeforeTheBuiltIns)
{
    ::setenv("MORVELLAN_A2IE_NET", generate("engine.a2in", "--proposals 3").c_str(), 1);
    a2ie::Session::setBudgetScale(0.02);
    mvsynth::reference::Reference ref;
    // The reference and its rendering use the same hold and release times, so the audio fits the
    // note the session is told about.
    ref.holdMs = 300.0;
    ref.releaseMs = 200.0;
    a2ie::KnobRenderSettings r;
    r.holdMs = 300.0;
    r.releaseMs = 200.0;
    ref.audio = a2ie::renderKnobs(a2ie::defaultKnobs(), r);
    ref.description = a2ie::describeWithDefaults(ref.audio, ref.renderRate);
    a2ie::SessionHandle s = a2ie::Session::start(ref);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until tracks appear or the session fails. After 60 seconds the checks below fail,
    // instead of the test hanging.
    while (s->trackCount() == 0 && !s->failed() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const a2ie::SessionStats stats = s->stats();
    EXPECT_EQ(stats.proposals, 3u);
    EXPECT_EQ(stats.poolSize, 50u);
    EXPECT_EQ(stats.netNote, path("engine.a2in"));
    EXPECT_EQ(s->trackCount(), 6);
    a2ie::Session::cancel(s);
}

TEST_F(NetworkFile, ProposalsSwitchQuietLayersOff)
{
    const Bytes bytes = readAll(generate("half.a2in", "--zero-head --proposals 3"));
    a2ie::Network network;
    ASSERT_TRUE(network.load(bytes.data(), bytes.size()));
    const auto rows = a2ie::parameterTable();
    // The logit of 0.02 is ln(0.02 / 0.98), about -3.89; the sigmoid turns it back into position
    // 0.02.
    const float logit = std::log(0.02f / 0.98f);
    int noise = -1, tilt = -1;
    for (std::size_t j = 0; j < rows.size(); ++j) {
        if (rows[j].id == 64 || rows[j].id == 33) {
            // The biases are laid out proposal by proposal with 44 values each, so 44 + j is row j
            // of the second proposal. This index is the table row, whereas the proposals are
            // indexed by id.
            network.dense3Biases[44 + j] = logit;
            (rows[j].id == 64 ? noise : tilt) = rows[j].id;
        }
    }
    // Both start at -1, so this proves that the loop found the two rows and changed their biases.
    ASSERT_EQ(noise, 64);
    ASSERT_EQ(tilt, 33);

    const std::vector<float> input(a2ie::kNetworkInputSize, 0.25f);
    // One buffer holds the picture first and the extras right behind it, so the second pointer is
    // simply the first plus the picture's size.
    const std::vector<a2ie::KnobVector> proposals = network.propose(input.data(), input.data() + a2ie::kNetworkPicture);
    ASSERT_EQ(proposals.size(), 3u);
    const a2ie::KnobVector defaults = a2ie::defaultKnobs();
    for (int slot = 0; slot < a2ie::kKnobSlots; ++slot) {
        const bool inTable = a2ie::findParam(slot) != nullptr;
        // A zero output gives sigmoid(0) = 0.5 for each row, while slots without a row keep their
        // default.
        EXPECT_EQ(proposals[0][slot], inTable ? 0.5f : defaults[slot]) << slot;
    }
    // Both knobs came out at 0.02, but only the noise level, 64, snaps to 0 and silences its
    // layer. The tilt, 33, is no level and keeps its small value; the tone level, 32, stays at
    // 0.5.
    EXPECT_EQ(proposals[1][64], 0.0f);
    EXPECT_NEAR(proposals[1][33], 0.02f, 1e-6f);
    EXPECT_EQ(proposals[1][32], 0.5f);

    // The weights are still there, but a network not marked as loaded must propose nothing.
    network.loaded = false;
    EXPECT_TRUE(network.propose(input.data(), input.data() + a2ie::kNetworkPicture).empty());
}

TEST(NetworkInput, PictureAndExtras)
{
    SoundDescription d;
    d.frames = 10;
    d.bands = 24;
    d.spectrum.assign(10 * 24, -35.0f);
    d.envelope.assign(10, 1.0f);
    for (int b = 0; b < 24; ++b) {
        // The spectrum is stored frame by frame, so band b of frame 3 is at 3 * 24 + b. The values
        // -90 and 6 lie beyond the ends of the picture's scale and must land on exactly 0 and 1.
        d.spectrum[3 * 24 + b] = static_cast<float>(b == 0 ? -90.0 : 6.0); // frame 3 only
    }
    d.envelope[9] = 0.0f;
    mvsynth::reference::Reference ref;
    ref.note = 72;
    ref.holdMs = 1000.0;
    ref.releaseMs = 1000.0;

    const auto in = a2ie::networkInput(d, ref);
    for (int c = 0; c < 64; ++c) {
        // Ten frames are stretched over 64 columns by integer division: columns 20 to 25 show
        // frame 3, and columns 58 to 63 show frame 9.
        const int frame = c * 10 / 64;
        const float band0 = frame == 3 ? 0.0f : 128.0f / 255.0f;
        const float band5 = frame == 3 ? 1.0f : 128.0f / 255.0f;
        EXPECT_EQ(in[0 * 64 + c], band0) << c;
        EXPECT_EQ(in[5 * 64 + c], band5) << c;
        // Row 24 follows the 24 band rows and holds the envelope, which makes 25 * 64 = 1600
        // picture values. The four extras start at 1600.
        EXPECT_EQ(in[24 * 64 + c], frame == 9 ? 0.0f : 1.0f) << c;
    }
    EXPECT_NEAR(in[1600], 0.5f, 1e-6f);
    EXPECT_NEAR(in[1601], 0.5f, 1e-6f);
    EXPECT_NEAR(in[1602], 0.6667f, 1e-4f);
    EXPECT_NEAR(in[1603], 0.5714f, 1e-4f);
    // Picture values are held to steps of 1/255, as in an 8-bit image: -35 becomes 128/255.
    for (int i = 0; i < a2ie::kNetworkPicture; ++i)
        EXPECT_EQ(std::round(in[i] * 255.0f), in[i] * 255.0f) << i;

    // Without frames the extras are 0 as well, although the reference still has its note and
    // times.
    const auto empty = a2ie::networkInput(SoundDescription{}, ref);
    for (float v : empty)
        EXPECT_EQ(v, 0.0f);
}

} // namespace
