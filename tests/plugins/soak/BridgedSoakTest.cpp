// Three hundred bridged ZamComp instances at play: 100 tracks of three inserts,
// VST3 and VST2 in turn, each loaded through the router into the host program it
// picks, play a looping clip on JACK's dummy back end at 64 frames and 48 kHz for
// ten minutes (MORVELLAN_SOAK_SECONDS sets another length). Reported on standard
// output and appended to <build>/soak-report.jsonl: callbacks that overran their
// block, the server's xruns, the exchanges that missed their block on either side
// and the spread of the callback's time. Those figures depend on the machine's
// load, so only a crashed or lost instance, a restarted host or a stalled stream
// fails the run.

#include "tests/engine/devices/JackServer.h"

#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/router/ProjectLoads.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace morvellan::plugins;

namespace {

// The test puts a counting copy of each bridged back end's function table in front of the real
// one, loads the instances, spreads them over the tracks and compares counters read before and
// after a measured window. During playback countedProcess fills g_tally and g_lastBlock, while the
// test thread opens and closes the window with g_counting. The order matters: tables and hooks are
// in place before the engine starts, instances are ready before they join a track, and a settling
// time passes before the first readings. TearDown takes everything apart again, audio first and
// server last.
constexpr const char* kZamVst3 = "/usr/lib/vst3/ZamComp.vst3";
constexpr const char* kZamVst2 = "/usr/lib/vst/ZamComp-vst.so";
constexpr int kRate = 48000;
constexpr int kFrames = 64;
constexpr int kTracks = 100;
constexpr int kInserts = 3;
// Playing time before the first readings, which keeps the start-up blocks out of the figures.
constexpr int kSettleSeconds = 5;

// An unset, non-numeric, zero or negative value gives 600 seconds, and larger ones are capped at
// an hour: "90" gives 90, "abc" gives 600, "7200" gives 3600.
int soakSeconds()
{
    const char* v = std::getenv("MORVELLAN_SOAK_SECONDS");
    const int s = v ? std::atoi(v) : 0;
    return s > 0 ? std::min(s, 3600) : 600;
}

// Every exchange of the two bridged back ends passes through a counting table.
enum Side { kVst3 = 0, kVst2 = 1 };
// First instance id of each back end, indexed by Side. It turns an id into a slot (200007 is VST3
// slot 7) and tells the two kinds apart, since ids below 200000 are treated as VST2.
constexpr std::int32_t kIdBase[2] = {200000, 100000};
// An instance beyond this many slots still counts as a call but is not checked for late answers.
constexpr int kTrackedIds = 1024;

// The counters are atomic because the mix workers may process several instances at once. Relaxed
// additions are enough, as no other data is published through them.
struct Tally
{
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint64_t> unanswered{0}; ///< no output at all
    std::atomic<std::uint64_t> repeated{0};   ///< the instance's previous block again: its answer came late
};
Tally g_tally[2];
// The real tables, reached from countedProcess without a null check, so they must be filled before
// the counting tables are handed to the engine.
const engine::PluginBackend* g_inner[2] = {};
engine::PluginBackend g_counted[2];
// Gates the tallies only. The fingerprints are kept up to date outside the window too, so the
// first counted block already has a predecessor to be compared with.
std::atomic<bool> g_counting{false};
// Fingerprint of the last block per back end and slot; 0 stands for silence, no output or no block
// yet.
std::atomic<std::uint64_t> g_lastBlock[2][kTrackedIds] {};

/** A fingerprint of a stereo block's bits (position-weighted sum); 0 for silence. */
std::uint64_t fingerprint(const float* const* out, std::int32_t frames)
{
    std::uint64_t h = 0;
    std::uint32_t sound = 0;
    for (int c = 0; c < 2; ++c)
        for (std::int32_t i = 0; i < frames; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &out[c][i], sizeof bits);
            // The sign bit is masked out, so a block of negative zeros is silence as well.
            sound |= bits & 0x7fffffffu;
            // The weight depends on channel and position, so swapping two different samples
            // changes the sum. At 64 frames the first left sample weighs 1 and the first right
            // sample 129.
            h += std::uint64_t(bits) * std::uint64_t(2 * (c * frames + i) + 1);
        }
    // Setting the lowest bit keeps a sounding block away from 0, even if its sum wraps round to
    // exactly that.
    return sound != 0 ? h | 1 : 0;
}

// The template argument picks the real table and the tally, because the user pointer belongs to
// the real back end and has to reach it unchanged. The real call runs first; its output is then
// only read.
template <int S>
bool countedProcess(void* user, std::int32_t id, const float* const* in, float* const* out, std::int32_t frames,
                    bool first, const float* const* sidechain, const engine::ExtraOutputs* extra)
{
    const bool produced = g_inner[S]->process(user, id, in, out, frames, first, sidechain, extra);
    // The output buffer is read only when the back end says it filled it.
    const std::uint64_t print = produced ? fingerprint(out, frames) : 0;
    const std::int32_t slot = id - kIdBase[S];
    std::uint64_t before = 0;
    // The exchange stores the new print and fetches the old one in one step. An id outside the
    // slots leaves the old print at 0, which can't count as late.
    if (slot >= 0 && slot < kTrackedIds)
        before = g_lastBlock[S][slot].exchange(print, std::memory_order_relaxed);
    if (!g_counting.load(std::memory_order_relaxed))
        return produced;
    // A block is either unanswered or possibly repeated, not both. Prints A, A count one repeat,
    // while 0, 0 counts none, because silence may rightly follow silence.
    Tally& t = g_tally[S];
    t.calls.fetch_add(1, std::memory_order_relaxed);
    if (!produced)
        t.unanswered.fetch_add(1, std::memory_order_relaxed);
    else if (print != 0 && print == before)
        t.repeated.fetch_add(1, std::memory_order_relaxed);
    return produced;
}

void tellBackEnds(const engine::BlockTransportInfo& info, void*) { oophost::setBlockPosition(info.clock, info.frames); }

/** Counts the xruns the server reports. */
class XrunWatch
{
public:
    // Joins the named server without starting one. On failure m_client stays null, which open()
    // reports and the destructor accepts.
    explicit XrunWatch(const std::string& server)
    {
        jack_status_t status{};
        m_client = jack_client_open("morvellan-soak-xruns",
                                    static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                    server.c_str());
        if (m_client == nullptr)
            return;
        // JACK wants callbacks set before the client is activated. The callback keeps this
        // object's address, which is why copying is deleted.
        jack_set_xrun_callback(m_client, &XrunWatch::onXrun, this);
        if (jack_activate(m_client) != 0) {
            jack_client_close(m_client);
            m_client = nullptr;
        }
    }
    ~XrunWatch()
    {
        if (m_client == nullptr)
            return;
        // Deactivating first ends the callbacks before the counter they write to goes away.
        jack_deactivate(m_client);
        jack_client_close(m_client);
    }
    XrunWatch(const XrunWatch&) = delete;
    XrunWatch& operator=(const XrunWatch&) = delete;
    bool open() const { return m_client != nullptr; }
    std::uint64_t count() const { return m_xruns.load(); }

private:
    // Called by JACK on a thread of its own, hence the atomic counter; 0 tells JACK the call
    // succeeded.
    static int onXrun(void* self)
    {
        static_cast<XrunWatch*>(self)->m_xruns.fetch_add(1);
        return 0;
    }
    jack_client_t* m_client = nullptr;
    std::atomic<std::uint64_t> m_xruns{0};
};

/** Two seconds of a stereo 220 Hz sine: whole blocks never repeat within it. */
std::shared_ptr<const engine::ClipSampleData> loopClip()
{
    auto data = std::make_shared<engine::ClipSampleData>();
    // Two seconds of two interleaved channels: 48000 * 2 * 2 = 192000 samples.
    data->samples.resize(std::size_t(kRate) * 2 * 2);
    // A period is about 218 samples, so neighbouring 64-frame blocks differ and a repeated one
    // stands out. Two seconds hold 440 whole periods, so the loop joins without a jump.
    for (int i = 0; i < 2 * kRate; ++i)
        data->samples[std::size_t(i) * 2] = data->samples[std::size_t(i) * 2 + 1] =
            static_cast<std::int16_t>(std::lround(0.3 * 32767.0 * std::sin(2.0 * M_PI * 220.0 * i / kRate)));
    return data;
}

// Takes the first number, the one-minute average; an unreadable file gives 0.
double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// gmtime_r fills a local buffer, so other threads asking for the time can't disturb it. The text
// takes 20 characters and its terminator.
std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

class BridgedSoak : public ::testing::Test
{
protected:
    // GoogleTest runs this after a failed ASSERT or a skip too, so it may meet a setup that got
    // only part of the way. The transport and the engine stop before the listener, the back ends
    // and the clips they use are removed.
    void TearDown() override
    {
        g_counting.store(false);
        engine::stopTransport();
        audiodev::stopEngine();
        engine::setSubBlockListener(nullptr, nullptr);
        unregisterPluginBackends();
        engine::clearArrangementClips();
        vst3OopClient().shutdown();
        for (Vst2OopProcess* p : vst2Processes())
            p->shutdown();
        audiodev::setDeviceHooks(audiodev::DeviceHooks{});
        server.stop();
        // Only a run that got as far as the redirection has something to restore.
        if (savedStderr >= 0) {
            ::dup2(savedStderr, 2);
            ::close(savedStderr);
        }
    }

    devtest::JackServer server;
    int savedStderr = -1;
};

} // namespace

TEST_F(BridgedSoak, ThreeHundredInstancesPlayAt64FramesWithoutLosingOne)
{
    if (!fs::exists(kZamVst3) || !fs::exists(kZamVst2))
        GTEST_SKIP() << "zam-plugins missing";
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    const int seconds = soakSeconds();
    ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    std::string why;
    ASSERT_TRUE(server.start(&why, seconds + 300, kFrames)) << why;
    // ZamComp writes a line to standard error on every VST3 block; the host
    // programs inherit ours, and a pipe read slowly (ctest's) stalls them.
    std::fflush(stderr);
    // Done before the first load, because a child process receives the descriptors as they are
    // when it starts. The copy is what TearDown puts back.
    savedStderr = ::dup(2);
    // The close-on-exec flag stays on this descriptor; the duplicate made by dup2 does not carry
    // it, so the host programs inherit the redirected standard error.
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        ::dup2(null, 2);
        ::close(null);
    }

    // The back ends as the program wires them, with the counting tables in front.
    registerPluginBackends();
    // The whole table is copied, so every entry except process keeps going straight to the real
    // back end. The base id serves to look the table up.
    for (int s = 0; s < 2; ++s) {
        g_inner[s] = engine::backendFor(kIdBase[s]);
        ASSERT_NE(g_inner[s], nullptr);
        g_counted[s] = *g_inner[s];
    }
    g_counted[kVst3].process = &countedProcess<kVst3>;
    g_counted[kVst2].process = &countedProcess<kVst2>;
    engine::setPluginBackend(engine::BackendKind::OutOfProcessVst3, &g_counted[kVst3]);
    engine::setPluginBackend(engine::BackendKind::Vst2, &g_counted[kVst2]);
    // Starting from the current hooks keeps those that are not replaced here.
    audiodev::DeviceHooks hooks = audiodev::deviceHooks();
    hooks.setBackEndBlockSize = &oophost::setVst2BlockSize;
    hooks.shutdownVst3Host = &oophost::shutdownVst3Host;
    hooks.shutdownVst2Hosts = &oophost::shutdownVst2Hosts;
    audiodev::setDeviceHooks(hooks);
    engine::setSubBlockListener(&tellBackEnds, nullptr);

    audiodev::setPreferredBlockSize(kFrames);
    engine::startMixWorkers(-1);
    const std::string started = audiodev::startEngine();
    // Searching backwards from position 0 is a test for the prefix. Another device, rate or block
    // size would make the figures incomparable, so the run ends here.
    ASSERT_EQ(started.rfind("Audio Engine Started - system (JACK Audio Connection Kit) @ 48000 Hz, 64 smp", 0), 0u)
        << started;
    ASSERT_EQ(engine::blockFrames(), kFrames);

    // Loaded while the device runs, as a project opens.
    std::vector<std::int32_t> ids;
    // Even numbers load VST3 and odd ones VST2, 150 of each. With three inserts a track, the first
    // track gets VST3, VST2, VST3 and the second VST2, VST3, VST2.
    for (int i = 0; i < kTracks * kInserts; ++i) {
        const std::int32_t id = i % 2 == 0 ? loadVst3(kZamVst3, -1, 1) : loadVst2(kZamVst2, -1);
        ASSERT_GT(id, 0) << "instance " << i;
        ids.push_back(id);
    }
    Vst3OopProcess& client = vst3OopClient();
    // A VST2 instance lives in one of several host processes, so its process is looked up first;
    // an id that no process holds is not ready.
    auto ready = [&](std::int32_t id) {
        if (id >= kIdBase[kVst3])
            return client.isReady(id);
        Vst2OopProcess* p = vst2ProcessOf(id);
        return p != nullptr && p->isReady(id);
    };
    // One deadline shared by all instances, not 240 seconds for each. Once it has passed the waits
    // fall through, and the check after them names the first instance that is missing.
    const auto loadDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    for (const std::int32_t id : ids)
        while (!ready(id) && std::chrono::steady_clock::now() < loadDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const std::int32_t id : ids)
        ASSERT_TRUE(ready(id)) << "instance " << id << " did not become ready";

    std::vector<std::pair<std::int32_t, std::string>> inVst3Host;
    client.instanceNames(inVst3Host);
    std::vector<std::string> placement{"vst3:" + std::to_string(inVst3Host.size())};
    std::size_t placed = inVst3Host.size();
    // The first VST2 process is labelled x64 and later ones x86; a process without instances is
    // left out of the report.
    for (std::size_t k = 0; k < vst2Processes().size(); ++k)
        if (const std::size_t n = vst2Processes()[k]->instanceCount(); n > 0) {
            placement.push_back("vst2_" + std::string(k == 0 ? "x64" : "x86") + ":" + std::to_string(n));
            placed += n;
        }
    EXPECT_EQ(placed, ids.size());
    // Remembered for the end of the run: a host that died and was started again has another
    // process id, even if its instances came back.
    const std::int32_t vst3Pid = client.hostPid();
    const std::int32_t vst2Pid = vst2Processes()[0]->hostPid();

    const auto clip = loopClip();
    // One more than the tracks, because the clips go on channels 1 to 100.
    engine::setChannelCount(kTracks + 1);
    for (int t = 0; t < kTracks; ++t) {
        // Each track takes its own run of three ids: t = 2 puts ids[6] to ids[8] on channel 3.
        ASSERT_TRUE(engine::addAudioClip(t + 1, 0.0, clip, 2, kRate, -1, {}, 1.0, 0.0));
        engine::setChannelSourceAndInserts(t + 1, 0, ids.data() + t * kInserts, kInserts);
    }
    engine::setSongLoopRange(0.0, 2.0, true);
    engine::startTransport();
    // Opened before the settling time, so that whatever its joining causes falls ahead of the
    // first readings. As a local it is closed before TearDown stops the server.
    XrunWatch xruns(server.name());
    EXPECT_TRUE(xruns.open());
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));

    std::uint64_t vst2Misses = 0, vst2Overruns = 0;
    // Adds up the VST2 hosts' own counts, skipping VST3 ids and instances without statistics. The
    // counts keep running, so the report uses the difference between two calls.
    auto hostCounts = [&](std::uint64_t& misses, std::uint64_t& overruns) {
        misses = overruns = 0;
        for (const std::int32_t id : ids) {
            std::uint64_t m = 0, o = 0;
            if (Vst2OopProcess* p = id < kIdBase[kVst3] ? vst2ProcessOf(id) : nullptr; p && p->blockStatistics(id, m, o)) {
                misses += m;
                overruns += o;
            }
        }
    };
    hostCounts(vst2Misses, vst2Overruns);
    const double load = loadAverage();
    const std::uint64_t blocksBefore = engine::transportState().processedBlocks.load();
    const std::uint64_t underflowsBefore = engine::outputUnderflowCount();
    const std::uint64_t xrunsBefore = xruns.count();
    // Expected callbacks plus a reserve: 600 s * 48000 / 64 = 450000, and 8192 more.
    engine::resetCallbackTimings(std::uint64_t(seconds) * kRate / kFrames + 8192);
    g_counting.store(true);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    g_counting.store(false);
    const std::vector<std::uint64_t> samples = engine::takeCallbackTimings();
    const std::uint64_t blocks = engine::transportState().processedBlocks.load() - blocksBefore;
    const std::uint64_t underflows = engine::outputUnderflowCount() - underflowsBefore;
    const std::uint64_t xrunCount = xruns.count() - xrunsBefore;
    std::uint64_t missesAfter = 0, overrunsAfter = 0;
    hostCounts(missesAfter, overrunsAfter);

    // Callbacks whose body took longer than their block.
    std::vector<double> pct;
    pct.reserve(samples.size());
    std::size_t overruns = 0;
    for (const std::uint64_t s : samples) {
        // A sample holds the frame count above bit 40 and the nanoseconds below it. For 64 frames
        // the block lasts 1333333 ns, so a body of 1000000 ns comes to 75 per cent.
        const double frames = static_cast<double>(s >> 40);
        // An entry without frames has no block length to divide by; it is left out of the callback
        // count as well.
        if (frames <= 0)
            continue;
        const double p = static_cast<double>(s & ((1ull << 40) - 1)) / (frames / kRate * 1e9) * 100.0;
        pct.push_back(p);
        overruns += p > 100.0 ? 1 : 0;
    }
    std::sort(pct.begin(), pct.end());
    // Picks from the sorted list by position: with 450000 entries, 0.99 reads index 445500. The
    // index is held to the last entry, and an empty list gives 0.
    auto at = [&](double q) {
        return pct.empty() ? 0.0 : pct[std::min(static_cast<std::size_t>(static_cast<double>(pct.size()) * q), pct.size() - 1)];
    };
    // A bridged instance declared crashed or hung is dead to its client, not in the fault list.
    int faulted = 0;
    // An instance adds at most one, however many of the checks it fails. A VST2 id without a
    // process counts as crashed.
    for (const std::int32_t id : ids) {
        Vst2OopProcess* p = id < kIdBase[kVst3] ? vst2ProcessOf(id) : nullptr;
        const bool crashed = id >= kIdBase[kVst3] ? client.isCrashed(id) : (p == nullptr || p->isCrashed(id));
        faulted += crashed || !ready(id) || engine::pluginFaulted(id) ? 1 : 0;
    }

    std::string where;
    for (const std::string& p : placement)
        where += (where.empty() ? "" : ",") + ("\"" + p + "\"");
    char line[1024];
    std::snprintf(line, sizeof line,
                  "{\"when\":\"%s\",\"seconds\":%d,\"frames\":%d,\"rate\":%d,\"instances\":%zu,\"hosts\":[%s],"
                  "\"loadavg\":%.1f,\"blocks\":%llu,\"callbacks\":%zu,\"overruns\":%zu,\"xruns\":%llu,"
                  "\"underflows\":%llu,\"p50Pct\":%.1f,\"p99Pct\":%.1f,\"p999Pct\":%.1f,\"maxPct\":%.1f,"
                  "\"vst3Calls\":%llu,\"vst3Unanswered\":%llu,\"vst3Late\":%llu,\"vst2Calls\":%llu,"
                  "\"vst2Unanswered\":%llu,\"vst2Misses\":%llu,\"vst2Overruns\":%llu,\"faulted\":%d}\n",
                  utcNow().c_str(), seconds, kFrames, kRate, ids.size(), where.c_str(), load,
                  static_cast<unsigned long long>(blocks), pct.size(), overruns,
                  static_cast<unsigned long long>(xrunCount), static_cast<unsigned long long>(underflows), at(0.5),
                  at(0.99), at(0.999), pct.empty() ? 0.0 : pct.back(),
                  static_cast<unsigned long long>(g_tally[kVst3].calls.load()),
                  static_cast<unsigned long long>(g_tally[kVst3].unanswered.load()),
                  static_cast<unsigned long long>(g_tally[kVst3].repeated.load()),
                  static_cast<unsigned long long>(g_tally[kVst2].calls.load()),
                  static_cast<unsigned long long>(g_tally[kVst2].unanswered.load()),
                  static_cast<unsigned long long>(missesAfter - vst2Misses),
                  static_cast<unsigned long long>(overrunsAfter - vst2Overruns), faulted);
    std::fputs(line, stdout);
    std::fflush(stdout);
    // Appending keeps the lines of earlier runs. A file that can't be opened doesn't fail the
    // test, as the line is already on standard output.
    if (std::FILE* f = std::fopen(MORVELLAN_TEST_BUILD_DIR "/soak-report.jsonl", "ab")) {
        std::fputs(line, f);
        std::fclose(f);
    }

    EXPECT_EQ(faulted, 0);
    if (faulted != 0)
        for (const std::string& l : client.logLines())
            std::printf("VST3 client: %s\n", l.c_str());
    EXPECT_EQ(client.hostPid(), vst3Pid) << "the VST3 host was restarted";
    EXPECT_EQ(vst2Processes()[0]->hostPid(), vst2Pid) << "the VST2 host was restarted";
    // Half the nominal number is enough: 225000 of 450000 blocks in ten minutes, which leaves room
    // for a loaded machine.
    EXPECT_GE(blocks, std::uint64_t(seconds) * kRate / kFrames / 2) << "the stream stalled";
    // Shows that the blocks really went through the counting tables; otherwise zero missed answers
    // would mean nothing.
    EXPECT_GT(g_tally[kVst3].calls.load(), 0u);
    EXPECT_GT(g_tally[kVst2].calls.load(), 0u);
}
