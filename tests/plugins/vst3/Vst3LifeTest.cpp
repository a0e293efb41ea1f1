// Ready copies, the state vault around a device restart, component restarts and
// sample-rate changes of in-process instances, driven through the fault-injection
// test plug-in.

#include "engine/core/DebugOut.h"
#include "plugins/vst3/StateVault.h"
#include "plugins/vst3/Vst3Logs.h"
#include "plugins/vst3/Vst3Module.h"
#include "interchange/presets/Vst3StateBlob.h"
#include "tests/plugins/vst3/FaultPluginFixture.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/ScopedEnv.h"
// Last: it brings in Qt's keyword macros.
#include "plugins/mvphost/InHousePluginHost.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <thread>

using namespace vst3host;

namespace {

// Guards gLines. captureLine appends and lines() copies under it, so a line logged from a
// background thread, such as a copy builder, cannot collide with the test's read.
std::mutex gLinesLock;
std::string gLines;

// Appends the text exactly as it arrives and adds no separator. A newline in an expected text,
// such as the one after latency=64, therefore has to come from the logged line itself.
void captureLine(const char* line, void*)
{
    std::lock_guard<std::mutex> lock(gLinesLock);
    gLines += line;
}

// Slurps the whole file through its stream buffer. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes one character after the start of the last match, so overlapping matches count
// too: "aa" occurs twice in "aaa".
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Written by hook() without a lock; the test compares it after load() has returned.
std::string gHookPath;

void hook(const char* path)
{
    gHookPath = path;
}

} // namespace

// Fixture for tests that play both sides. Through `control` a test sets how the plug-in behaves,
// through requestRestart_ it makes the plug-in ask for a restart, and it then checks the host's
// records together with two logs: the timing file, read by timing(), and the debug lines, read by
// lines(). Both logs start empty for each test, so counts of log lines need no baseline.
class Vst3Life : public FaultPluginTest
{
protected:
    void SetUp() override
    {
        // Both switches are read once per process, so they are set before anything runs.
        const char* sandbox = std::getenv("HOME");
        // The path falls back to /tmp when HOME is unset. It must be known before the base SetUp
        // runs, because the variable set from it is read just once.
        timingPath_ = std::string(sandbox != nullptr ? sandbox : "/tmp") + "/load-timing.log";
        ::setenv("MORVELLAN_LOAD_TIMING", timingPath_.c_str(), 1);
        ::setenv("MORVELLAN_IPDBG", "1", 1);
        // The log stays open for appending: emptied, it holds this test's lines only.
        std::ofstream(timingPath_, std::ios::trunc);
        FaultPluginTest::SetUp();
        // dlopen on a file that is already loaded hands back the same image with one more
        // reference, so the function looked up here works on the plug-in the host uses. Nothing in
        // this fixture closes the handle: it keeps the image mapped, and requestRestart_ valid,
        // even after the host has let go of its own reference.
        handle_ = ::dlopen(binary().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle_);
        requestRestart_ = reinterpret_cast<std::int32_t (*)(std::int32_t)>(::dlsym(handle_, "faultPluginRequestRestart"));
        ASSERT_NE(nullptr, requestRestart_);
        {
            // Emptied before the sink is installed, so lines() starts with what is logged after
            // SetUp.
            std::lock_guard<std::mutex> lock(gLinesLock);
            gLines.clear();
        }
        engine::setDebugSink(&captureLine, nullptr);
    }

    void TearDown() override
    {
        // The base class tears down first, while the sink is still in place; whatever that logs
        // lands in gLines, which the next SetUp clears. The empty lister then removes the one a
        // test may have installed, whose made-up ids would otherwise turn up in later captures.
        FaultPluginTest::TearDown();
        engine::setDebugSink(nullptr, nullptr);
        statevault::setInstanceLister({});
    }

    // Reads the file anew on each call. A string kept from an earlier call does not show lines
    // logged since.
    std::string timing() const { return readFile(timingPath_); }

    std::string lines()
    {
        std::lock_guard<std::mutex> lock(gLinesLock);
        return gLines;
    }

    // The lock is let go on return, so the pointer is good only as long as the test does not
    // remove the instance. Tests use it to shift time stamps and clear flags directly in the
    // host's record.
    InProcInstance* record(int id)
    {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        return findLive(host(), id);
    }

    // Polls every 5 ms, so the default 5000 gives up to 1000 polls. Running out of time raises no
    // failure; a caller that depends on the state has to check it afterwards.
    void waitForState(std::int32_t wanted, int maxMs = 5000)
    {
        for (int i = 0; i < maxMs / 5 && readyCopyState(bundle().c_str()) != wanted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Builds a saved state as the test plug-in understands it: the component part is the eight raw
    // bytes of the double, in the machine's own byte order, and the controller part stays empty.
    std::vector<std::uint8_t> gainState(double gain)
    {
        std::vector<std::uint8_t> component(sizeof gain);
        std::memcpy(component.data(), &gain, sizeof gain);
        std::vector<std::uint8_t> blob;
        packState(component, {}, blob);
        return blob;
    }

    /** One restart request from the plug-in, then the GUI thread's poll. */
    void latencyChange(std::uint32_t latency)
    {
        // The new latency must be in place before the request, since the restart reads it back
        // from the plug-in. The request itself only leaves a mark; the work happens in
        // handleRestartRequests.
        control->latency = latency;
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ(kResultOk, faultPluginRequestRestart(kLatencyChanged));
        handleRestartRequests(host());
    }

    /** The plug-in calls restartComponent(flags) on its component handler. */
    std::int32_t faultPluginRequestRestart(std::int32_t flags) { return requestRestart_(flags); }

    std::string timingPath_;
    void* handle_ = nullptr;
    std::int32_t (*requestRestart_)(std::int32_t) = nullptr;
};

// ---- ready copies ---------------------------------------------------------------

TEST_F(Vst3Life, aSlowPluginIsTakenFromItsReadyCopyAndReplaced)
{
    // The delay keeps the build running long enough for the checks below and for load() to arrive
    // while it is unfinished, which is what brings out the waiting lines in the log.
    control->initializeDelayMs = 300;
    setReadyCopyUsedHook(&hook);
    ASSERT_TRUE(requestReadyCopy(bundle().c_str()));
    EXPECT_EQ(kReadyCopyBuilding, readyCopyState(bundle().c_str()));
    EXPECT_GE(readyCopyBuildAgeMs(bundle().c_str()), 0);
    // The same bundle named by its module file shares the record; urgency raises it once.
    ASSERT_TRUE(requestReadyCopyUrgent(binary().c_str()));
    ASSERT_TRUE(requestReadyCopyUrgent(bundle().c_str()));
    {
        std::lock_guard<std::mutex> lock(host().readyCopiesLock);
        ASSERT_EQ(1u, host().readyCopies.size());
        EXPECT_EQ(1, host().readyCopies.front()->priorityRaises.load());
    }

    const unsigned long guiThread = static_cast<unsigned long>(pthread_self());
    const int id = load();
    ASSERT_GT(id, 0);
    EXPECT_NE(guiThread, faultPluginInitializeThread(control)) << "initialised off the GUI thread";
    EXPECT_EQ(bundle(), gHookPath);
    const std::string log = timing();
    EXPECT_NE(std::string::npos, log.find("vst3 a ready copy is still being built: waiting for it"));
    EXPECT_NE(std::string::npos, log.find("vst3 waited for the ready copy"));
    EXPECT_NE(std::string::npos, log.find("vst3 ready copy built (background thread)"));
    EXPECT_NE(std::string::npos, log.find("vst3 using the READY COPY"));
    EXPECT_NE(std::string::npos, log.find("    ready copy thread windows: none"));
    EXPECT_NE(std::string::npos, log.find("vst3 load TOTAL (engine side)"));
    // A replacement is built at once for the next load.
    EXPECT_EQ(2, countOf(log, "vst3 ready copy: building "));
    // Zero would mean no copy at all. The replacement may be building or built by now, so no
    // particular state is expected.
    EXPECT_NE(0, readyCopyState(bundle().c_str()));

    // The instance made from the copy runs.
    EXPECT_TRUE(chainBlock(id, 64, 0.25f));
    EXPECT_FLOAT_EQ(0.25f, out[0][10]);
    // Lets the replacement finish, so that teardown does not meet a build in progress.
    waitForState(kReadyCopyBuilt);
}

TEST_F(Vst3Life, aCopyWhoseInitializeFailsEndsAsFailedAndReleasesItsModule)
{
    // With pinning switched off the module really is given up after the failure, which the ExitDll
    // and FreeLibrary lines and the exit count below depend on.
    const testsupport::ScopedEnv pin("MORVELLAN_PIN_VST3_MODULES", "0");
    control->initializeResult = kResultFalse;
    const int exitsBefore = control->exitCalls;
    ASSERT_TRUE(requestReadyCopy(bundle().c_str()));
    waitForState(kReadyCopyFailed);
    EXPECT_EQ(kReadyCopyFailed, readyCopyState(bundle().c_str()));
    const std::string log = timing();
    EXPECT_NE(std::string::npos, log.find("vst3 ready copy FAILED (background thread)"));
    EXPECT_NE(std::string::npos, log.find("vst3 ExitDll"));
    EXPECT_NE(std::string::npos, log.find("vst3 FreeLibrary"));
    EXPECT_EQ(exitsBefore + 1, control->exitCalls);
    // A failed record does not block a new build; it stays, and still answers for its plug-in.
    control->initializeResult = kResultOk;
    ASSERT_TRUE(requestReadyCopy(bundle().c_str()));
    EXPECT_EQ(2, countOf(timing(), "vst3 ready copy: building "));
    // The builder logs before it marks the record built: wait for the mark.
    for (int i = 0; i < 2000; ++i) {
        {
            // Looks at the newest record, at the back, instead of asking readyCopyState, because
            // the failed record at the front answers for the same path. The lock is taken afresh
            // on each pass and released before the sleep, leaving the builder free to take it.
            std::lock_guard<std::mutex> lock(host().readyCopiesLock);
            if (host().readyCopies.size() == 2 && host().readyCopies.back()->state.load() == kReadyCopyBuilt)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(host().readyCopiesLock);
    ASSERT_EQ(2u, host().readyCopies.size());
    EXPECT_EQ(kReadyCopyFailed, host().readyCopies.front()->state.load());
    EXPECT_EQ(kReadyCopyBuilt, host().readyCopies.back()->state.load());
}

TEST_F(Vst3Life, aFaultWhileTheCopyIsBuiltCostsOnlyTheCopy)
{
    // Names the plug-in call that is to fault. Clearing the first character further down empties
    // the name, so the same call succeeds during load().
    crash("initialize");
    ASSERT_TRUE(requestReadyCopy(bundle().c_str()));
    waitForState(kReadyCopyFailed);
    EXPECT_NE(std::string::npos, timing().find("    ready copy: the plug-in FAULTED while being set up"));
    control->crash[0] = 0;
    const int id = load();
    EXPECT_GT(id, 0) << "the next load opens the module the ordinary way";
    EXPECT_EQ(std::string::npos, timing().find("vst3 using the READY COPY"));
}

TEST_F(Vst3Life, droppingABuildingCopyReleasesItWhenItsBuildEnds)
{
    // Long enough for the drop to arrive while the builder is still inside initialize.
    control->initializeDelayMs = 200;
    ASSERT_TRUE(requestReadyCopy(bundle().c_str()));
    dropReadyCopy(bundle().c_str());
    // A dropped copy is no longer offered under its path, although its record stays in the list
    // until the builder is done with it.
    EXPECT_EQ(0, readyCopyState(bundle().c_str()));
    {
        std::lock_guard<std::mutex> lock(host().readyCopiesLock);
        EXPECT_EQ(1u, host().readyCopies.size()) << "still building";
    }
    const int terminates = control->terminateCalls;
    // Two waits, because the log line comes before the state changes: first up to 5 s for the
    // line, then up to half a second for the record to leave the building state. Reaping earlier
    // would find a record that is still in use.
    for (int i = 0; i < 1000 && countOf(timing(), "vst3 ready copy built (background thread)") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 100 && host().readyCopies.front()->state.load() == kReadyCopyBuilding; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    releaseAllReadyCopies(); // reaps
    std::lock_guard<std::mutex> lock(host().readyCopiesLock);
    EXPECT_TRUE(host().readyCopies.empty());
    // Exactly one more terminate call shows that the dropped copy was closed, and closed once.
    EXPECT_EQ(terminates + 1, control->terminateCalls);
}

TEST_F(Vst3Life, aLoaderThatWaitsTooLongLoadsTheOrdinaryWayAndTheCopyStays)
{
    control->initializeDelayMs = 400;
    // The build needs at least 400 ms and the loader waits 50, so load() gives up long before the
    // copy is ready.
    setReadyCopyWaitLimitMs(50);
    ASSERT_TRUE(requestReadyCopy(bundle().c_str()));
    const int id = load();
    ASSERT_GT(id, 0);
    EXPECT_NE(std::string::npos, timing().find("vst3 gave up waiting for the ready copy; loading the ordinary way"));
    EXPECT_EQ(std::string::npos, timing().find("vst3 using the READY COPY"));
    // Giving up does not cancel the build: the copy is completed and stays available to a later
    // load.
    waitForState(kReadyCopyBuilt);
    EXPECT_EQ(kReadyCopyBuilt, readyCopyState(bundle().c_str()));
}

TEST_F(Vst3Life, shutDownDuringABuildLeavesItAndTheProcessMustEndAtOnce)
{
    // Fresh: after it the process must end.
    testsupport::inFreshProcess([this] {
        // The 700 ms outlast shutdownAll, so shut-down meets a running build. The 800 ms sleep at
        // the end starts after the request and so covers what is left of the delay.
        control->initializeDelayMs = 700;
        ASSERT_TRUE(requestReadyCopy(bundle().c_str()));
        shutdownAll(host());
        EXPECT_TRUE(host().buildAbandoned.load());
        EXPECT_NE(std::string::npos,
                  timing().find("vst3 quit during a ready-copy build: left it, the process ends at once"));
        EXPECT_FALSE(requestReadyCopy(bundle().c_str())) << "no build after shut-down began";
        // Let the abandoned builder finish before the test process ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    });
}

TEST_F(Vst3Life, requestsWithoutAPathAnswerFalse)
{
    EXPECT_FALSE(requestReadyCopy(nullptr));
    EXPECT_FALSE(requestReadyCopy(""));
    EXPECT_FALSE(requestReadyCopy("/no/such/plugin.vst3"));
    // Zero stands for no copy and -1 for no build to measure, so an age of 0 remains a valid
    // answer for a build that has just begun.
    EXPECT_EQ(0, readyCopyState(nullptr));
    EXPECT_EQ(-1, readyCopyBuildAgeMs(""));
}

// ---- the state vault -------------------------------------------------------------

TEST_F(Vst3Life, aDeviceRestartAtANewRateVaultsAndRestoresStates)
{
    const int id = load();
    ASSERT_GT(id, 0);
    const auto blob = gainState(0.8);
    // Gives the plug-in a gain that can be told apart from the 0.1 written below, so the final
    // check proves the value came out of the vault.
    ASSERT_TRUE(statevault::restoreOne(host(), id, blob.data(), static_cast<std::int64_t>(blob.size())));
    // One in-process VST3, one bridged VST2 and one CLAP instance.
    statevault::setInstanceLister([](std::vector<std::pair<std::int32_t, std::string>>& list) {
        // The real instances come from the host; the two ids added after them have no plug-in
        // behind them here. The capture counts them as skipped, not as failed.
        appendInstanceList(host(), list);
        list.emplace_back(100000, "bridged");
        list.emplace_back(810000, "clap");
    });

    // The order matters: a capture made after the gain is overwritten would vault 0.1, and a
    // restore before the rate change would not show that the state survives it.
    statevault::captureAll(); // the device layer, before it stops the stream
    control->gain = 0.1;      // what a re-prepared plug-in may lose
    changeSampleRate(host(), 96000.0);
    EXPECT_DOUBLE_EQ(96000.0, control->lastSampleRate);
    statevault::restoreAll(); // after the engine started again at the new rate
    EXPECT_DOUBLE_EQ(0.8, control->gain);
    // Restoring uses the vault up; a second restoreAll would find no entries.
    EXPECT_TRUE(statevault::vaultEntries().empty());

    // The total counts listed instances: 1 vaulted + 2 skipped + 0 failed = 3. The restore line
    // counts vault entries instead, hence 1 of 1.
    const std::string summary = "capture: 1 of 3 plugins vaulted (2 skipped by design, 0 failed)";
    EXPECT_NE(std::string::npos, lines().find("Morvellan vault: " + summary + "\n"));
    EXPECT_NE(std::string::npos, lines().find("Morvellan vault: restore: 1 of 1 plugins restored\n"));
    // The file carries the same two summaries without the "Morvellan vault: " prefix, directly one
    // after the other.
    const std::string file = readFile(programLogFolder() + "/plugin_state_log.txt");
    EXPECT_NE(std::string::npos, file.find(summary + "\nrestore: 1 of 1 plugins restored\n")) << file;

    // The instance keeps running at the new rate.
    EXPECT_TRUE(chainBlock(id, 64, 0.25f));
    // 0.4 is 1.6 times the 0.25 passed to chainBlock, twice the restored gain of 0.8.
    EXPECT_FLOAT_EQ(0.4f, out[0][3]);
}

TEST_F(Vst3Life, failedCapturesAndRestoresAreLoggedAndCounted)
{
    const int id = load();
    ASSERT_GT(id, 0);
    crash("getState"); // nothing applied yet, so the faulting read answers false
    statevault::captureAll();
    EXPECT_NE(std::string::npos, lines().find("capture FAILED id=" + std::to_string(id) + " (save returned false)"));
    EXPECT_NE(std::string::npos, lines().find("capture: 0 of 1 plugins vaulted (0 skipped by design, 1 failed)"));
    control->crash[0] = 0;

    // The faulted instance is not asked again; a second one is vaulted, then removed.
    const int second = load();
    ASSERT_GT(second, 0);
    statevault::discardVault();
    statevault::captureAll();
    // The crash setting is cleared by now, yet the first instance still counts as failed: one
    // fault is enough to keep it from being asked again.
    EXPECT_NE(std::string::npos, lines().find("capture: 1 of 2 plugins vaulted (0 skipped by design, 1 failed)"));
    ASSERT_EQ(1u, statevault::vaultEntries().size());
    EXPECT_EQ(second, statevault::vaultEntries().front().first);
    const std::size_t bytes = statevault::vaultEntries().front().second.size();
    // The controller part also holds one double here, so the size is 24 + 8 + 8 = 40 bytes.
    EXPECT_EQ(24u + 2 * sizeof(double), bytes); // header, component and controller parts
    // Removing the instance leaves a vault entry without an owner, which restoreAll must report
    // and count rather than pass over.
    removeInstance(host(), second);
    statevault::restoreAll();
    EXPECT_NE(std::string::npos,
              lines().find("restore FAILED id=" + std::to_string(second) + " bytes=" + std::to_string(bytes)));
    EXPECT_NE(std::string::npos, lines().find("restore: 0 of 1 plugins restored"));
}

TEST_F(Vst3Life, theDefaultListingVaultsInProcessAndInHouseInstances)
{
    auto& inHouse = morvellan::plugins::InHousePluginHost::instance();
    inHouse.openModule(QString::fromUtf8(FAKE_MVP_MODULE));
    const auto stock = inHouse.createInstance("test.probe", 0);
    // In-house ids start at kFirstId, which the listing order below does not follow: it puts the
    // in-process instance first.
    ASSERT_GE(stock, morvellan::plugins::InHousePluginHost::kFirstId);
    const int id = load();
    ASSERT_GT(id, 0);

    statevault::captureAll();
    ASSERT_EQ(2u, statevault::vaultEntries().size());
    EXPECT_EQ(id, statevault::vaultEntries()[0].first) << "in-process instances come first";
    EXPECT_EQ(stock, statevault::vaultEntries()[1].first);
    EXPECT_EQ(std::vector<std::uint8_t>({'P', 'R', 'B', '1'}), statevault::vaultEntries()[1].second);
    statevault::restoreAll();
    EXPECT_NE(std::string::npos, lines().find("capture: 2 of 2 plugins vaulted (0 skipped by design, 0 failed)"));
    EXPECT_NE(std::string::npos, lines().find("restore: 2 of 2 plugins restored"));
    // The in-house host is a process-wide object that outlives this test, so its instance has to
    // be removed by hand.
    inHouse.removeInstance(stock);
}

// ---- component restarts -------------------------------------------------------------

TEST_F(Vst3Life, latencyRestartsAreThrottledToFourInTenSeconds)
{
    const int id = load();
    ASSERT_GT(id, 0);
    InProcInstance* r = record(id);
    ASSERT_NE(nullptr, r);
    // activatedAt counts nanoseconds, so this moves the switch-on 5 s into the past without
    // sleeping. Otherwise the reports would fall within the three seconds in which an echo is
    // looked for.
    r->activatedAt -= 5000000000LL; // past the switch-on echo window
    const std::uint32_t countBefore = latencyChangeCount();
    // Reports latencies 101 to 106. The first four restart the instance; 105 and 106 are refused,
    // and the refusal is logged once for both.
    for (std::uint32_t i = 1; i <= 6; ++i)
        latencyChange(100 + i);
    const std::string l = lines();
    EXPECT_EQ(4, countOf(l, "IPDBG LATENCY RESTART id=" + std::to_string(id)));
    EXPECT_EQ(1, countOf(l, "IPDBG RESTART skipped (too many) id=" + std::to_string(id) + "\n"));
    EXPECT_NE(std::string::npos, l.find("LATENCY RESTART id=" + std::to_string(id) + " before=101 after=101 outCh=2"));
    // Stays at the value of the fourth restart, although the plug-in already reports 106: a
    // refused restart does not take over the new latency.
    EXPECT_EQ(104, r->latencySamples);
    // Six reports plus one per handling that restarted.
    EXPECT_EQ(countBefore + 6 + 4, latencyChangeCount());

    // Twelve seconds after the first restart a new window opens.
    r->restartWindowStart -= 12000000000LL;
    latencyChange(200);
    // The four from the first window plus this one.
    EXPECT_EQ(5, countOf(lines(), "IPDBG LATENCY RESTART id="));
    EXPECT_EQ(200, r->latencySamples);
}

TEST_F(Vst3Life, aLatencyReportThatEchoesTheSwitchOnIsIgnored)
{
    control->latency = 64;
    const int id = load();
    ASSERT_GT(id, 0);
    // The host already took 64 from the plug-in while loading, so the report brings nothing new
    // and a restart would be wasted.
    latencyChange(64);
    const std::string l = lines();
    EXPECT_NE(std::string::npos,
              l.find("LATENCY RESTART skipped (echo of its switch-on) id=" + std::to_string(id) + " latency=64\n"));
    // The skip line also contains "LATENCY RESTART", so the search includes " id=" right after it
    // to match real restarts alone.
    EXPECT_EQ(std::string::npos, l.find("IPDBG LATENCY RESTART id="));
    // A changed latency inside the same three seconds is no echo.
    latencyChange(96);
    EXPECT_NE(std::string::npos, lines().find("LATENCY RESTART id=" + std::to_string(id) + " before=96 after=96"));
}

TEST_F(Vst3Life, aReportFromInsideItsOwnRestartOnlyCountsTheLatencyChange)
{
    const int id = load();
    ASSERT_GT(id, 0);
    record(id)->activatedAt -= 5000000000LL;
    // Makes the plug-in report again from within setActive, which the host calls during the
    // restart it is just carrying out.
    control->restartFromSetActive = true;
    const std::uint32_t before = latencyChangeCount();
    latencyChange(10);
    EXPECT_EQ(1, countOf(lines(), "IPDBG LATENCY RESTART id="));
    EXPECT_EQ(before + 3, latencyChangeCount()); // the report, the one from setActive, the restart
    // The nested report must not leave a request behind. If it did, the next poll would restart
    // the instance, which would report again, and so on without end.
    EXPECT_FALSE(restartPending.load());
    handleRestartRequests(host());
    EXPECT_EQ(1, countOf(lines(), "IPDBG LATENCY RESTART id="));
}

TEST_F(Vst3Life, aMidiAssignmentChangeReadsTheMappingAgainWithoutARestart)
{
    const int id = load();
    ASSERT_GT(id, 0);
    InProcInstance* r = record(id);
    // Two flags are cleared by hand, one per controller and one per channel and controller, so
    // that they can be true again only if the mapping was really read anew.
    r->ccMapped[7] = false;
    r->channelControllerMapped[3][2] = false;
    ASSERT_EQ(kResultOk, faultPluginRequestRestart(kMidiCCAssignmentChanged));
    handleRestartRequests(host());
    EXPECT_TRUE(r->ccMapped[7]);
    EXPECT_EQ(2u, r->ccParams[7]);
    EXPECT_TRUE(r->channelControllerMapped[3][2]); // CC 74 on channel 3
    EXPECT_TRUE(r->hasPitchBendParam);
    EXPECT_NE(std::string::npos, lines().find("IPDBG MIDI MAPPING re-read id=" + std::to_string(id) + "\n"));
    // Searches for the bare word, which rules out restarts of either kind as well as lines about
    // skipped ones.
    EXPECT_EQ(std::string::npos, lines().find("RESTART"));
}

TEST_F(Vst3Life, parameterValueOrTitleChangesAloneRestartNothing)
{
    const int id = load();
    ASSERT_GT(id, 0);
    EXPECT_EQ(kResultOk, faultPluginRequestRestart(kParamValuesChanged | kParamTitlesChanged));
    // The request is accepted with kResultOk but raises no flag, so the poll that follows has
    // nothing to do.
    EXPECT_FALSE(restartPending.load());
    handleRestartRequests(host());
    EXPECT_EQ(std::string::npos, lines().find("RESTART"));
}

TEST_F(Vst3Life, anIoRestartReadsTheBusesAgainAndDropsVanishedOutputPairs)
{
    control->extraOutputChannels = 8;
    const int id = load();
    ASSERT_GT(id, 0);
    InProcInstance* r = record(id);
    // Eight extra channels make four stereo pairs.
    ASSERT_EQ(4u, r->outputPairs.size());
    // The plug-in changes its buses behind the host's back; the host's record keeps the old layout
    // until the restart reads it again.
    control->mainOutputBuses = 1;
    ASSERT_EQ(kResultOk, faultPluginRequestRestart(kIoChanged));
    handleRestartRequests(host());
    EXPECT_TRUE(r->outputPairs.empty());
    EXPECT_EQ(1, r->audioOutputBuses);
    EXPECT_TRUE(r->processingReady);
    // The switch-on time is not moved back here, yet the restart goes ahead: the echo check does
    // not hold up a bus change. Both latencies are 0 as the test sets none.
    EXPECT_NE(std::string::npos, lines().find("IO RESTART id=" + std::to_string(id) + " before=0 after=0 outCh=2"));
}

TEST_F(Vst3Life, aBusyTableLeavesTheRequestForTheNextPoll)
{
    const int id = load();
    ASSERT_GT(id, 0);
    // record() takes the table lock itself, so this has to happen before the holder thread has it.
    record(id)->activatedAt -= 5000000000LL;
    control->latency = 5;
    ASSERT_EQ(kResultOk, faultPluginRequestRestart(kLatencyChanged));
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    // The lock must be held by another thread. It is recursive, so the test thread would simply
    // get it a second time and the table would not look busy.
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        locked.store(true);
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Without this wait the poll could run before the holder has the lock and find the table free.
    while (!locked.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Has to return without waiting for the lock: the holder lets go only when this same thread
    // sets `release` below, so a blocking poll would hang the test.
    handleRestartRequests(host());
    EXPECT_TRUE(restartPending.load());
    release.store(true);
    holder.join();
    handleRestartRequests(host());
    EXPECT_EQ(1, countOf(lines(), "IPDBG LATENCY RESTART id="));
}

TEST_F(Vst3Life, aRefusedSampleRateLeavesTheInstanceSilent)
{
    const int id = load();
    ASSERT_GT(id, 0);
    control->setupProcessingResult = kResultFalse;
    // The refusal is printed to standard output, not sent to the debug sink, so lines() would not
    // show it.
    testing::internal::CaptureStdout();
    changeSampleRate(host(), 44100.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("Morvellan: in-process plugin refused the new sample rate; it will stay silent until reloaded"));
    EXPECT_FALSE(record(id)->processingReady);
    const int calls = control->processCalls;
    // The instance stays in the table but its process call is no longer made, which the unchanged
    // counter shows.
    chainBlock(id, 64);
    EXPECT_EQ(calls, control->processCalls);
}

TEST_F(Vst3Life, aPluginThatNeedsToHaveBeenActiveAcceptsTheRateOnTheSecondAttempt)
{
    const int id = load();
    ASSERT_GT(id, 0);
    control->setupFailsUntilActive = true;
    // Loading has already activated the plug-in once, so the mark is cleared to make it refuse the
    // first attempt again.
    control->everActive = false;
    const int setups = control->setupProcessingCalls;
    changeSampleRate(host(), 88200.0);
    // Two calls: the first is refused, the second is accepted once the plug-in has been active in
    // between.
    EXPECT_EQ(setups + 2, control->setupProcessingCalls);
    EXPECT_DOUBLE_EQ(88200.0, control->lastSampleRate);
    EXPECT_TRUE(record(id)->processingReady);
}

// ---- input-method guard ----------------------------------------------------------------

TEST(Vst3ImeGuard, readsItsSwitchOncePerThreadAndHooksNothing)
{
    ::setenv("MORVELLAN_IME_GUARD", "0", 1);
    // The decision belongs to the thread that makes it, so each case runs on a new one. Each is
    // joined before the main thread touches the variable again, so the environment does not change
    // while startImeGuard reads it.
    std::thread([] {
        startImeGuard();
        EXPECT_TRUE(imeGuardDecided());
        EXPECT_FALSE(imeGuardWanted());
        ::setenv("MORVELLAN_IME_GUARD", "1", 1);
        startImeGuard(); // decided already
        EXPECT_FALSE(imeGuardWanted());
    }).join();
    ::unsetenv("MORVELLAN_IME_GUARD");
    // A new thread starts undecided, whatever the first one settled on. With the variable unset
    // the guard is wanted, so it takes an explicit "0" to turn it off.
    std::thread([] {
        EXPECT_FALSE(imeGuardDecided());
        startImeGuard();
        EXPECT_TRUE(imeGuardWanted());
    }).join();
}
