// Every installed VST2, VST3 and CLAP plug-in through the router and the engine's
// per-id entries: load, one second of a sine (and a held note for instruments),
// a parameter change, the state read and applied to a fresh instance, unload.
// Each format prints one summary line.

#include "plugins/clap/ClapHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/vst3/InProcHost.h"

#include "engine/EngineSettings.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginId.h"
#include "engine/transport/TransportState.h"
#include "plugins/PluginStateEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace morvellan::plugins;

namespace {

// Frames in each block that the sweep sends. SetUp gives ClapHost the same number as its largest
// block, so a larger block here has to go through this constant and not through a local size.
constexpr int kFrames = 512;
constexpr int kRate = 48000;

// Plug-ins whose own faults the sweep reports by name instead of failing on them,
// by file name without its extension. ZamAutoSat's VST3 build refuses the 1-byte
// state it gives (its VST2 build takes it back).
const std::set<std::string> kRejectsItsOwnState = {"ZamAutoSat"};
// Plug-ins that give no sound for a sine in their default settings: a side-chain
// imposer that needs its second input, and measuring tools that output nothing.
const std::set<std::string> kSilentByDesign = {"AmplitudeImposer", "latency-meter", "profiler-mono",
                                                "profiler-stereo"};
// Files in the plug-in folders that are not plug-ins: the shared library of the LSP set.
const std::set<std::string> kNotAPlugIn = {"lsp-plugins-vst2-1.2.5"};

// Returns the sorted paths in folder that end with ending, or an empty list when the folder is
// missing, which the tests turn into a skip. The recursive walk takes regular files only. The flat
// walk takes directories too, which a VST3 bundle needs because it is a folder whose name ends in
// .vst3.
std::vector<std::string> installed(const std::string& folder, const std::string& ending, bool recursive)
{
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return out;
    auto take = [&](const fs::directory_entry& e) {
        const std::string p = e.path().string();
        // The strict size test comes first because the subtraction is unsigned: a path shorter
        // than the ending would wrap round to a huge offset. It also drops a path that is nothing
        // but the ending.
        if (p.size() > ending.size() && p.compare(p.size() - ending.size(), ending.size(), ending) == 0)
            out.push_back(p);
    };
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec))
                take(*it);
    } else {
        for (const auto& e : fs::directory_iterator(folder, ec))
            take(e);
    }
    // Directory iteration has no defined order, so sorting keeps the sweep and its printed lists
    // in the same order from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Gives the name that the exception sets are keyed by. Only the listed suffixes are cut, so dots
// inside a name survive: "lsp-plugins-vst2-1.2.5.so" becomes "lsp-plugins-vst2-1.2.5".
std::string stem(const std::string& path)
{
    std::string name = fs::path(path).filename().string();
    // "-vst.so" has to stand before ".so", since the first match wins. "ZamAutoSat-vst.so" then
    // becomes "ZamAutoSat", the same name its VST3 and CLAP files give; with ".so" first it would
    // stay "ZamAutoSat-vst" and miss its entry in kRejectsItsOwnState.
    for (const char* suffix : {"-vst.so", ".so", ".vst3", ".clap"}) {
        const std::string s = suffix;
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
            return name.substr(0, name.size() - s.size());
    }
    return name;
}

// Polls done about every 2 ms. The condition is tested before the clock, so something already true
// succeeds even with a timeout of 0, and a condition that turns true during the last sleep still
// counts as success.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/** What one format's sweep counted. */
struct Tally
{
    // Every plug-in tried adds to total and then either to loaded or to notLoaded.
    // withoutParameters overlaps with the other counts: in the VST2 and VST3 sweeps such a plug-in
    // still takes its own state back and lands in restored or notRestored, while the CLAP sweep
    // enters it in neither.
    int total = 0;
    int loaded = 0;
    int sounded = 0;
    int restored = 0;
    int withoutParameters = 0;
    std::vector<std::string> silent;
    std::vector<std::string> notRestored;
    std::vector<std::string> notLoaded;

    // The parameter hides the member of the same name, hence this-> on the counter. Failures here
    // are non-fatal, so one bad plug-in does not end the sweep.
    void count(const std::string& name, bool sounded, bool finite)
    {
        if (sounded)
            ++this->sounded;
        else
            silent.push_back(name);
        EXPECT_TRUE(finite) << name << " gave output that is not finite";
        // Checked both ways: a plug-in outside kSilentByDesign has to sound, and one inside it has
        // to stay silent. For "latency-meter" the set count is 1, so the expected value is false,
        // and a sound from it fails the test until its entry is removed.
        EXPECT_EQ(sounded, kSilentByDesign.count(name) == 0) << name << (sounded ? " sounded" : " was silent");
    }

    void print(const char* format) const
    {
        std::printf("%s sweep: %d installed, %d loaded, %d sounded, %d state restored (%d without parameters)\n",
                    format, total, loaded, sounded, restored, withoutParameters);
        auto list = [](const char* what, const std::vector<std::string>& names) {
            if (names.empty())
                return;
            std::string text;
            for (const auto& n : names)
                text += (text.empty() ? "" : ", ") + n;
            std::printf("  %s: %s\n", what, text.c_str());
        };
        list("not loaded", notLoaded);
        list("silent", silent);
        list("state not restored", notRestored);
        // The sweeps run plug-in code in this process, so the summary is flushed at once and
        // cannot be lost in the buffer if something later brings the process down.
        std::fflush(stdout);
    }
};

// Registers the back ends for each test and takes them down again after it. The tests reach an
// instance by its id through block(), playSecond() and state(), which go through the engine's
// entries and not to a particular format's host.
class PluginSweep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
        ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
        // The engine and ClapHost each keep a sample rate, and block() computes its sine and its
        // transport from kRate as well. All of them have to agree, or the tone and the positions
        // would belong to different rates.
        engine::setSampleRate(kRate);
        ClapHost::setSampleRate(kRate);
        ClapHost::setMaxBlockSize(kFrames);
        registerPluginBackends();
        for (int n = 0; n < kFrames; ++n)
            sine_[std::size_t(n)] = 0;
    }

    // GoogleTest also runs this after a skip or a fatal assertion in the test body, so it clears
    // up instances a test left behind. The back ends leave the engine's table first, so that the
    // table no longer leads to hosts that are being shut down.
    void TearDown() override
    {
        unregisterPluginBackends();
        vst3OopClient().shutdown();
        for (Vst2OopProcess* p : vst2Processes())
            p->shutdown();
        ClapHost::removeAllInstances();
        vst3host::shutdownAll(vst3host::host());
    }

    /** One block through the engine's table for id. false when it gave no output. */
    bool block(std::int32_t id, float& peak, bool& finite)
    {
        // block() does not know which back end owns id, so the position and length go to every one
        // of them before processing. They all have to describe the same block as the transport set
        // below.
        vst3OopClient().blockStartSample.store(clock_);
        vst3OopClient().blockFrames.store(kFrames);
        for (Vst2OopProcess* p : vst2Processes()) {
            p->blockStart.store(clock_);
            p->blockFrames.store(kFrames);
        }
        ClapHost::setBlockPosition(std::int64_t(clock_), kFrames);
        engine::BlockTransport t;
        t.blockStartFrame = clock_;
        t.blockFrames = kFrames;
        t.sampleRate = kRate;
        engine::setBlockTransport(t);
        // The outputs start at zero, so a back end that writes nothing reads as silence and not as
        // stale data. The sine is computed from clock_ and therefore runs on without a phase jump:
        // the first block starts at frame 4096, the next at 4608.
        std::vector<float> l(kFrames), ol(kFrames, 0.0f), orr(kFrames, 0.0f);
        for (int n = 0; n < kFrames; ++n)
            l[std::size_t(n)] = float(0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(clock_ + n) / kRate));
        // Moves on only after the position has been published and the input made, since both use
        // the start of this block. It moves whether or not the block is processed.
        clock_ += kFrames;
        std::vector<float> r = l;
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        const engine::PluginBackend* b = engine::backendFor(id);
        // An id without a back end, or a back end without a process entry, gives false here
        // instead of a call through a null pointer.
        const bool ok = b && b->process && b->process(b->user, id, in, out, kFrames, false, nullptr, nullptr);
        engine::countProcessedBlock();
        for (const std::vector<float>* ch : {&ol, &orr})
            for (float v : *ch) {
                // finite is only ever cleared and peak only ever raised, so a caller can gather
                // both over many blocks but has to initialise them itself. Values that are not
                // finite never reach peak, and peak ignores a block that was not processed.
                if (!std::isfinite(v))
                    finite = false;
                else if (ok)
                    peak = std::max(peak, std::fabs(v));
            }
        return ok;
    }

    /** One second of audio with a held note; whether any output was heard. */
    bool playSecond(std::int32_t id, bool outOfProcess, bool& finite)
    {
        // As in an offline render, a bridged VST2 block is waited for: a busy
        // machine must not turn the second into misses.
        engine::transportState().offlineRendering.store(outOfProcess);
        // The note starts before the first block, so an instrument, which ignores the sine, has
        // something to play for the whole second.
        engine::noteOnLive(id, 60, 100);
        float peak = 0;
        // 48000 / 512 is 93 in whole numbers, and the extra one makes 94 blocks, or 48128 frames:
        // just over a second.
        for (int i = 0; i < kRate / kFrames + 1; ++i) {
            block(id, peak, finite);
            if (outOfProcess)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        engine::noteOffLive(id, 60);
        // The flag is engine-wide state, so it is cleared again before the blocks that follow the
        // played second.
        engine::transportState().offlineRendering.store(false);
        // 1e-5 is about -100 dB relative to full scale, far below the 0.5 amplitude of the input,
        // so tiny residue in the output does not count as sound.
        return peak > 1e-5f;
    }

    // Asks for the size with a null buffer, then fetches exactly that many bytes. No state, an
    // error and a size that changed between the two calls all come back as an empty vector, which
    // callers treat as nothing to restore.
    static std::vector<std::uint8_t> state(std::int32_t id)
    {
        const std::int32_t size = engine::getPluginState(id, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<std::uint8_t> blob(static_cast<std::size_t>(size));
        if (engine::getPluginState(id, blob.data(), size) != size)
            return {};
        return blob;
    }

    /** The far end of the range: every plug-in, stepped or not, keeps it exactly. */
    static double otherValue(double v) { return v < 0.5 ? 1.0 : 0.0; }

    // One running position for all instances in a test: a fresh instance gets its first block
    // wherever the clock stands, not at 4096.
    std::uint64_t clock_ = 4096;
    std::array<float, kFrames> sine_{};
};

// ---- VST2 ------------------------------------------------------------------------

bool vst2Ready(std::int32_t id)
{
    // A crash ends the wait as well, so that a dead host does not cost the full 20 seconds. True
    // therefore does not mean usable: the caller has to ask isReady() afterwards or rely on the
    // result of its next call.
    Vst2OopProcess* p = vst2ProcessOf(id);
    return p != nullptr && (p->isReady(id) || p->isCrashed(id));
}

/** The parameter the sweep changes: the first continuous one, else the first. */
struct Vst2Pick
{
    // The plug-in's own parameter index, not the row it was found in; -1 means that no row could
    // be read.
    std::int32_t index = -1;
    bool stepped = false;
};

// Walks the rows and skips those whose name or range cannot be read. If row 0 is stepped and row 2
// is the first continuous one, row 0 is held until row 2 replaces it and ends the loop. If all are
// stepped, the first readable one stays.
Vst2Pick vst2Pick(std::int32_t id)
{
    Vst2Pick pick;
    const std::int32_t rows = oophost::vst2ParameterCount(id);
    for (std::int32_t row = 0; row < rows; ++row) {
        char name[64];
        std::int32_t index = -1;
        double value = 0, lo = 0, hi = 1;
        bool stepped = false;
        if (!oophost::vst2ParameterName(id, row, name, sizeof name, &index, &value)
            || !oophost::vst2ParameterValues(id, row, &lo, &hi, &stepped))
            continue;
        if (pick.index < 0 || (pick.stepped && !stepped))
            pick = Vst2Pick{index, stepped};
        if (!stepped)
            break;
    }
    return pick;
}

/** The value of parameter index, read from the host again. */
bool vst2Value(std::int32_t id, std::int32_t index, double& value)
{
    if (oophost::vst2ParameterCount(id) <= 0)
        return false;
    // The name call wants a row while the sweep remembers an index, so the index is looked up
    // again for each instance. On false the value may be meaningless, and callers test the result
    // before using it.
    const std::int32_t row = oophost::vst2ParameterIndexOf(id, index);
    char name[64];
    std::int32_t found = -1;
    return row >= 0 && oophost::vst2ParameterName(id, row, name, sizeof name, &found, &value);
}

} // namespace

// For each file: load, play, change one parameter, read the state, apply it to a second instance
// and compare the two. The first instance stays loaded until the second has been checked.
TEST_F(PluginSweep, EveryInstalledVst2PlugInThroughItsHostProgram)
{
    const std::vector<std::string> files = installed("/usr/lib/vst", ".so", true);
    if (files.empty())
        GTEST_SKIP() << "no VST2 plug-ins in /usr/lib/vst";
    Tally tally;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        ++tally.total;
        const std::string name = stem(path);
        const std::int32_t id = loadVst2(path, -1);
        Vst2OopProcess* host = id > 0 ? vst2ProcessOf(id) : nullptr;
        // The wait also ends on a crash, so isReady() decides. A file that does not load is
        // accepted only if kNotAPlugIn names it, and an id already handed out is still removed.
        if (host == nullptr || !waitFor([&] { return vst2Ready(id); }, 20000) || !host->isReady(id)) {
            tally.notLoaded.push_back(name);
            EXPECT_TRUE(kNotAPlugIn.count(name)) << name << " did not load";
            if (id > 0)
                removePluginInstance(id);
            continue;
        }
        ++tally.loaded;
        bool finite = true;
        // A bridged dynamics plug-in on a busy machine was seen quiet through its
        // first second now and then; one that sounds in the next counts as sounding.
        const bool sounded = playSecond(id, true, finite) || playSecond(id, true, finite);
        tally.count(name, sounded, finite);

        const Vst2Pick pick = vst2Pick(id);
        double before = 0;
        if (pick.index < 0 || !vst2Value(id, pick.index, before)) {
            // Nothing to compare: the plug-in must at least take its own state back.
            ++tally.withoutParameters;
            const std::vector<std::uint8_t> own = state(id);
            const std::int32_t fresh = loadVst2(path, -1);
            const bool taken = fresh > 0 && waitFor([&] { return vst2Ready(fresh); }, 20000)
                               && engine::applyPluginState(fresh, own.data(), std::int32_t(own.size()));
            // The cast gives both arms the type void, as push_back has, which the conditional
            // operator needs.
            taken ? void(++tally.restored) : tally.notRestored.push_back(name);
            if (kRejectsItsOwnState.count(name) == 0)
                EXPECT_TRUE(taken) << name << " refused its own state";
            if (fresh > 0)
                removePluginInstance(fresh);
            removePluginInstance(id);
            continue;
        }
        // The far end from the current value: 0.2 leads to 1, and 0.5 or more leads to 0. The
        // change is thus at least half the range, far above the 1e-3 tolerance used in the
        // comparison.
        const double target = otherValue(before);
        EXPECT_TRUE(engine::setPluginParamNormalized(id, pick.index, target));
        float peak = 0;
        // The new value needs processing calls to reach the plug-in in its host program, and the
        // short sleeps give that program time to run before the value is read back.
        for (int i = 0; i < 8; ++i) {
            block(id, peak, finite);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        double changed = 0;
        // The value read back, not target, is what the fresh instance is compared with, so a
        // plug-in that settles on a slightly different value is still judged only on its state.
        // This assertion is fatal and leaves the whole sweep.
        ASSERT_TRUE(vst2Value(id, pick.index, changed)) << name;
        const std::vector<std::uint8_t> blob = state(id);
        const std::int32_t fresh = loadVst2(path, -1);
        bool restored = false;
        if (!blob.empty() && fresh > 0 && waitFor([&] { return vst2Ready(fresh); }, 20000)
            && engine::applyPluginState(fresh, blob.data(), std::int32_t(blob.size()))) {
            // Some plug-ins take a state in at their next processing call.
            for (int i = 0; i < 8; ++i) {
                block(fresh, peak, finite);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // -1 lies outside the normalised range, so a value that could not be read shows up as
            // such in the printed line.
            double after = -1;
            restored = vst2Value(fresh, pick.index, after) && std::fabs(after - changed) < 1e-3;
            if (!restored)
                std::printf("%s: %g set, %g read back (default %g)\n", name.c_str(), changed, after, before);
        }
        if (restored)
            ++tally.restored;
        else
            tally.notRestored.push_back(name);
        // A plug-in listed here is still counted and printed as not restored; only the test
        // failure is held back.
        if (kRejectsItsOwnState.count(name) == 0) {
            EXPECT_TRUE(restored) << name << ": the state did not carry the parameter to a fresh instance";
        }
        if (fresh > 0)
            EXPECT_TRUE(removePluginInstance(fresh));
        EXPECT_TRUE(removePluginInstance(id));
    }
    tally.print("VST2");
    // Without this, a folder whose files are all in kNotAPlugIn would pass with nothing tested.
    EXPECT_GT(tally.loaded, 0);
}

namespace {

/** The parameter an in-process VST3 sweep changes: the first one the user may set. */
bool vst3Pick(std::int32_t id, std::uint32_t& paramId)
{
    // These bits follow the VST3 parameter flags. Flags of 1, automatable only, pass the mask;
    // flags of 3, automatable and read-only, do not. A program change is left out because it can
    // move other parameters along with it.
    constexpr std::int32_t kReadOnly = 1 << 1, kHidden = 1 << 4, kProgramChange = 1 << 15;
    vst3host::InProcHost& h = vst3host::host();
    const std::int32_t count = vst3host::parameterCount(h, id);
    for (std::int32_t i = 0; i < count; ++i) {
        char name[128];
        double def = 0;
        std::int32_t flags = 0;
        if (vst3host::parameterInfo(h, id, i, name, sizeof name, &paramId, &def, &flags)
            && (flags & (kReadOnly | kHidden | kProgramChange)) == 0)
            return true;
    }
    // paramId may by now hold the id of a rejected parameter, so only the return value tells
    // whether it can be used.
    return false;
}

// Reads the controller in this process, so it works for in-process ids only. With no live instance
// or no controller it gives -1, which cannot match a real normalised value.
double vst3Value(std::int32_t id, std::uint32_t paramId)
{
    vst3host::InProcInstance* r = vst3host::findLive(vst3host::host(), id);
    return r != nullptr && r->controller != nullptr ? r->controller->getParamNormalized(paramId) : -1.0;
}

} // namespace

// Loads each bundle twice, in process with a last argument of 0 and in its host program with 1.
// Parameter values are compared through in-process instances alone; the bridged instance is judged
// by the state it hands back.
TEST_F(PluginSweep, EveryInstalledVst3PlugInInAndOutOfProcess)
{
    const std::vector<std::string> bundles = installed("/usr/lib/vst3", ".vst3", false);
    if (bundles.empty())
        GTEST_SKIP() << "no VST3 plug-ins in /usr/lib/vst3";
    Tally inProcess, outOfProcess;
    for (const std::string& path : bundles) {
        SCOPED_TRACE(path);
        const std::string name = stem(path);
        ++inProcess.total;
        ++outOfProcess.total;
        const std::int32_t id = loadVst3(path.c_str(), -1, 0);
        const std::int32_t oop = loadVst3(path.c_str(), -1, 1);
        bool finite = true;
        if (id > 0) {
            ++inProcess.loaded;
            inProcess.count(name, playSecond(id, false, finite), finite);
        } else {
            inProcess.notLoaded.push_back(name);
            ADD_FAILURE() << name << " did not load in process";
        }
        Vst3OopProcess& client = vst3OopClient();
        if (oop > 0 && waitFor([&] { return client.isReady(oop) || client.isCrashed(oop); }, 20000)
            && client.isReady(oop)) {
            ++outOfProcess.loaded;
            finite = true;
            outOfProcess.count(name, playSecond(oop, true, finite), finite);
        } else {
            outOfProcess.notLoaded.push_back(name);
            ADD_FAILURE() << name << " did not load out of process";
        }
        // What follows reads values from the in-process instance, so without one there is nothing
        // to compare.
        if (id <= 0)
            continue;

        std::uint32_t paramId = 0;
        if (!vst3Pick(id, paramId)) {
            // Nothing to compare: the plug-in must at least take its own state back.
            ++inProcess.withoutParameters;
            ++outOfProcess.withoutParameters;
            const std::vector<std::uint8_t> own = state(id);
            const std::int32_t fresh = loadVst3(path.c_str(), -1, 0);
            const bool taken = fresh > 0 && engine::applyPluginState(fresh, own.data(), std::int32_t(own.size()));
            // The state is tried in process only, and that one answer is entered in both tallies.
            for (Tally* t : {&inProcess, &outOfProcess})
                taken ? void(++t->restored) : t->notRestored.push_back(name);
            if (kRejectsItsOwnState.count(name) == 0)
                EXPECT_TRUE(taken) << name << " refused its own state";
            if (fresh > 0)
                removePluginInstance(fresh);
            removePluginInstance(id);
            if (oop > 0)
                removePluginInstance(oop);
            continue;
        }
        const double target = otherValue(vst3Value(id, paramId));
        EXPECT_TRUE(engine::setPluginParamNormalized(id, std::int32_t(paramId), target));
        float peak = 0;
        for (int i = 0; i < 4; ++i)
            block(id, peak, finite);
        const double changed = vst3Value(id, paramId);
        const std::vector<std::uint8_t> blob = state(id);

        // In process: the state carries the value to a fresh instance.
        const auto restoresInto = [&](const std::vector<std::uint8_t>& bytes) {
            // Uses changed and paramId by reference, so it may be called only once both are final.
            // Each call makes its own instance and removes it on success and failure alike, so
            // that no result can come from bytes applied earlier.
            const std::int32_t fresh = loadVst3(path.c_str(), -1, 0);
            bool same = false;
            if (fresh > 0 && !bytes.empty() && engine::applyPluginState(fresh, bytes.data(), std::int32_t(bytes.size()))) {
                for (int i = 0; i < 4; ++i)
                    block(fresh, peak, finite);
                same = std::fabs(vst3Value(fresh, paramId) - changed) < 1e-3;
            }
            if (fresh > 0)
                removePluginInstance(fresh);
            return same;
        };
        const auto note = [&](Tally& t, bool restored) {
            if (restored)
                ++t.restored;
            else
                t.notRestored.push_back(name);
            if (kRejectsItsOwnState.count(name) == 0)
                EXPECT_TRUE(restored) << name << ": the state did not carry the parameter to a fresh instance";
        };
        note(inProcess, restoresInto(blob));
        // Out of process: the state goes into the host's instance and comes back whole.
        bool oopRestored = false;
        // The state travels from the in-process instance into the bridged one, out again and into
        // a fresh in-process instance, where the value can be read. isReady() is asked again
        // because the host program may have died while playing. If any link fails, oopRestored
        // stays false and is reported as not restored.
        if (oop > 0 && client.isReady(oop) && !blob.empty()
            && engine::applyPluginState(oop, blob.data(), std::int32_t(blob.size())))
            oopRestored = restoresInto(state(oop));
        note(outOfProcess, oopRestored);
        EXPECT_TRUE(removePluginInstance(id));
        if (oop > 0)
            EXPECT_TRUE(removePluginInstance(oop));
    }
    inProcess.print("VST3 in process");
    outOfProcess.print("VST3 out of process");
}

// A CLAP file can hold several plug-ins, so the sweep counts descriptors, not files. Those from
// one file share its stem as their name in the lists, and the trace with the descriptor id tells
// them apart in a failure.
TEST_F(PluginSweep, EveryInstalledClapPlugIn)
{
    const std::vector<std::string> files = installed("/usr/lib/clap", ".clap", false);
    if (files.empty())
        GTEST_SKIP() << "no CLAP plug-ins in /usr/lib/clap";
    Tally tally;
    std::vector<std::string> withoutState;
    for (const std::string& path : files) {
        ClapHost::openModule(path);
        std::vector<ClapDescriptorInfo> list;
        ClapHost::listPluginDescriptors(list);
        bool any = false;
        for (const ClapDescriptorInfo& d : list) {
            // Only descriptors from the file at hand are taken, so a plug-in from another open
            // module is not swept again under this file's name.
            if (d.modulePath != path)
                continue;
            any = true;
            SCOPED_TRACE(d.id);
            const std::string name = stem(path);
            ++tally.total;
            const std::int32_t id = ClapHost::createInstance(path.c_str(), d.id.c_str(), -1);
            if (id <= 0) {
                tally.notLoaded.push_back(name);
                ADD_FAILURE() << name << " did not load";
                continue;
            }
            ++tally.loaded;
            bool finite = true;
            tally.count(name, playSecond(id, false, finite), finite);
            std::uint32_t paramId = 0;
            char pname[128];
            double def = 0, mn = 0, mx = 0;
            std::uint32_t flags = 0;
            // Takes parameter 0 as it is, without looking at its flags. A plug-in without one is
            // counted and removed here, and its state is not tried.
            if (ClapHost::paramCount(id) <= 0
                || !ClapHost::paramInfo(id, 0, pname, sizeof pname, &paramId, &def, &flags, &mn, &mx)) {
                ++tally.withoutParameters;
                removePluginInstance(id);
                continue;
            }
            const double target = otherValue(ClapHost::paramNormalized(id, paramId));
            EXPECT_TRUE(engine::setPluginParamNormalized(id, std::int32_t(paramId), target));
            float peak = 0;
            for (int i = 0; i < 4; ++i)
                block(id, peak, finite);
            const double changed = ClapHost::paramNormalized(id, paramId);
            const std::vector<std::uint8_t> blob = state(id);
            if (blob.empty()) {
                // zam-plugins' CLAP builds keep no state: counted and listed, not failed.
                withoutState.push_back(name);
                // Such a plug-in appears in both lists, so the "state not restored" line includes
                // those that keep no state and the last line of the summary says how many they
                // are.
                tally.notRestored.push_back(name);
                removePluginInstance(id);
                continue;
            }
            const std::int32_t fresh = ClapHost::createInstance(path.c_str(), d.id.c_str(), -1);
            bool restored = false;
            if (fresh > 0 && engine::applyPluginState(fresh, blob.data(), std::int32_t(blob.size()))) {
                for (int i = 0; i < 4; ++i)
                    block(fresh, peak, finite);
                // Both values are normalised, so the same 1e-3 tolerance holds whatever the
                // parameter's own range is.
                restored = std::fabs(ClapHost::paramNormalized(fresh, paramId) - changed) < 1e-3;
            }
            if (restored)
                ++tally.restored;
            else
                tally.notRestored.push_back(name);
            if (kRejectsItsOwnState.count(name) == 0)
                EXPECT_TRUE(restored) << name << ": the state did not carry the parameter to a fresh instance";
            if (fresh > 0)
                removePluginInstance(fresh);
            removePluginInstance(id);
        }
        // Fails for a file that gave no descriptor at all, which would otherwise pass unnoticed
        // because the inner loop has nothing to do.
        EXPECT_TRUE(any) << path << " lists no plug-in";
    }
    tally.print("CLAP");
    if (!withoutState.empty())
        std::printf("  keeps no state: %zu of %d\n", withoutState.size(), tally.loaded);
}
