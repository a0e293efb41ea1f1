// What a plug-in sees of the host: extensions, log, thread checks, timers,
// main-thread requests, restarts, size requests and file descriptors.

#include "ClapTestFixture.h"

#include "plugins/clap/ClapInternal.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// Calls the host's extension functions the way a plug-in would and watches the effect in the test
// module's counters, the log and ClapHost's own answers. hostExt fetches an extension's function
// table by its id; the cast is unchecked, so T has to be the type that belongs to that id. The
// fixture supplies one synth instance and the host pointer its module received. Callbacks,
// restarts and timers take effect on a later main-thread tick, so those tests make the request,
// run serviceMainThread or Qt's events, and only then check the counters.
template <class T>
const T* hostExt(const clap_host_t* host, const char* id)
{
    return static_cast<const T*>(host->get_extension(host, id));
}

} // namespace

class ClapHostSideTest : public ClapTest
{
protected:
    void SetUp() override
    {
        ClapTest::SetUp();
        id_ = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
        ASSERT_GT(id_, 0);
        // The probe holds a single host pointer for the module, so it is read straight after this
        // instance is created. Tests that need the host of another instance read lastHost again
        // themselves.
        host_ = static_cast<const clap_host_t*>(probe(synthPath()).lastHost);
    }
    PluginId id_ = 0;
    const clap_host_t* host_ = nullptr;
};

TEST_F(ClapHostSideTest, ExtensionsAreExactlyTheOnesThisHostAnswers)
{
    for (const char* id : {"clap.log", "clap.thread-check", "clap.latency", "clap.state", "clap.params",
                           "clap.audio-ports", "clap.note-ports", "clap.gui", "clap.timer-support",
                           "clap.posix-fd-support"})
        EXPECT_NE(host_->get_extension(host_, id), nullptr) << id;
    // Besides real extensions this host does not offer, the list has a known id with a suffix,
    // which would slip through if ids were compared by prefix only.
    for (const char* id : {"clap.voice-info", "clap.thread-pool", "clap.log.x", ""})
        EXPECT_EQ(host_->get_extension(host_, id), nullptr) << id;
    EXPECT_EQ(host_->get_extension(host_, nullptr), nullptr);
    const auto* notes = hostExt<clap_host_note_ports_t>(host_, CLAP_EXT_NOTE_PORTS);
    // Compared for equality, not tested bit by bit: an additional dialect such as MPE or MIDI 2
    // would fail here too.
    EXPECT_EQ(notes->supported_dialects(host_), static_cast<std::uint32_t>(CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI));
}

TEST_F(ClapHostSideTest, LogWritesWarningsAndWorseOnly)
{
    const auto* log = hostExt<clap_host_log_t>(host_, CLAP_EXT_LOG);
    log->log(host_, CLAP_LOG_INFO, "quiet");
    log->log(host_, CLAP_LOG_DEBUG, "quiet");
    log->log(host_, CLAP_LOG_ERROR, "boom");
    // A null text must not bring the host down; the checks after it are reached only if the call
    // returns.
    log->log(host_, CLAP_LOG_ERROR, nullptr);
    EXPECT_EQ(linesWith("quiet"), 0);
    EXPECT_TRUE(hasLine("Morvellan CLAP: [plugin] boom"));
}

TEST_F(ClapHostSideTest, ThreadCheckKnowsTheMainAndTheAudioThreads)
{
    const auto* check = hostExt<clap_host_thread_check_t>(host_, CLAP_EXT_THREAD_CHECK);
    // The main thread may have processed blocks in earlier tests: a fresh thread is asked instead.
    EXPECT_TRUE(check->is_main_thread(host_));
    // Each flag starts as the opposite of what is expected, so a value the thread did not write
    // would fail the test.
    bool main = true, audioBefore = true, audioAfter = false;
    std::thread t([&] {
        main = check->is_main_thread(host_);
        audioBefore = check->is_audio_thread(host_);
        std::vector<float> l(64), r(64);
        float* pair[2] = {l.data(), r.data()};
        // Processing a block is what turns the calling thread into an audio thread: the same
        // question is asked before and after, with only this call between. Input and output share
        // their buffers, so the block is processed in place.
        ClapHost::processInChain(id_, pair, pair, 64, false, nullptr, nullptr);
        audioAfter = check->is_audio_thread(host_);
    });
    t.join();
    EXPECT_FALSE(main);
    EXPECT_FALSE(audioBefore);
    EXPECT_TRUE(audioAfter);
}

TEST_F(ClapHostSideTest, TimersHaveAnEightMillisecondFloorAndFireFromTheTick)
{
    const auto* timers = hostExt<clap_host_timer_support_t>(host_, CLAP_EXT_TIMER_SUPPORT);
    clap_id fast = 0, slow = 0;
    // Asks for 1 ms and is given 8, the shortest period the host grants.
    ASSERT_TRUE(timers->register_timer(host_, 1, &fast));
    EXPECT_EQ(morvellan::plugins::clapdetail::timerPeriod(fast), 8u);
    EXPECT_FALSE(timers->register_timer(host_, 100, nullptr));
    EXPECT_FALSE(timers->unregister_timer(host_, 9999));
    EXPECT_TRUE(timers->unregister_timer(host_, fast));

    TestClapProbe& p = probe(synthPath());
    ASSERT_TRUE(timers->register_timer(host_, 100, &slow));
    // Comes right after registering, well before the 100 ms are over, so it shows that a new timer
    // does not fire at once.
    ClapHost::serviceMainThread();
    EXPECT_EQ(p.timerFires, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    ClapHost::serviceMainThread();
    ClapHost::serviceMainThread(); // not due again yet
    EXPECT_EQ(p.timerFires, 1);
    // The slow timer is left registered on purpose. The fast one was unregistered above, so a
    // count of zero means that removal released the slow one.
    ClapHost::removeInstance(id_);
    EXPECT_EQ(morvellan::plugins::clapdetail::timerCount(), 0u); // released with its instance
}

TEST_F(ClapHostSideTest, TheQtTickServicesCallbacksAndRestartsOnTheMainThread)
{
    TestClapProbe& p = probe(synthPath());
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    // Both requests come from a thread that is neither main nor audio. Joining it at once makes
    // sure they are in place before the counters are read and the events run.
    std::thread([&] {
        host_->request_callback(host_);
        host_->request_restart(host_);
    }).join();
    // Read before any event is processed, so the restart has not been carried out yet and is
    // counted from here.
    const int activates = p.activates;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for both effects, as nothing here fixes which of them comes first. The deadline only
    // keeps a failure from hanging; the checks after the loop decide.
    while ((p.mainThreadCalls == 0 || p.activates == activates) && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(p.mainThreadCalls, 1);
    EXPECT_EQ(p.activates, activates + 1);
    EXPECT_EQ(p.deactivates, 1);

    // Port rescans ask for a restart as well.
    hostExt<clap_host_audio_ports_t>(host_, CLAP_EXT_AUDIO_PORTS)->rescan(host_, CLAP_AUDIO_PORTS_RESCAN_LIST);
    ClapHost::serviceMainThread();
    // Counted from the same starting value: one activation for the requested restart and one for
    // the port rescan.
    EXPECT_EQ(p.activates, activates + 2);
}

TEST_F(ClapHostSideTest, SizeRequestsNeedBothSidesAndAreTakenOnce)
{
    const auto* gui = hostExt<clap_host_gui_t>(host_, CLAP_EXT_GUI);
    std::int32_t w = 0, h = 0;
    // A refused request must also leave nothing behind, which is why the take that follows has to
    // fail.
    EXPECT_FALSE(gui->request_resize(host_, 0, 300));
    EXPECT_FALSE(ClapHost::takeEditorResize(id_, &w, &h));
    EXPECT_TRUE(gui->request_resize(host_, 640, 300));
    ASSERT_TRUE(ClapHost::takeEditorResize(id_, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 300);
    EXPECT_FALSE(ClapHost::takeEditorResize(id_, &w, &h));
    EXPECT_FALSE(gui->request_show(host_));
    // This plug-in has no editor.
    EXPECT_FALSE(ClapHost::openEditor(id_, 1234));
    EXPECT_FALSE(ClapHost::closeEditor(id_));
}

TEST_F(ClapHostSideTest, FileDescriptorsOfThePluginAreWatchedOnTheMainThread)
{
    const auto* fds = hostExt<clap_host_posix_fd_support_t>(host_, CLAP_EXT_POSIX_FD_SUPPORT);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_TRUE(fds->register_fd(host_, pipeFds[0], CLAP_POSIX_FD_READ));
    EXPECT_FALSE(fds->register_fd(host_, pipeFds[0], CLAP_POSIX_FD_READ)); // already watched
    // Makes the read end readable, which is the condition the plug-in asked to be told about.
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    TestClapProbe& p = probe(synthPath());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (p.fdCalls == 0 && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // At least one and not exactly one: the test does not read the byte itself, and a pipe stays
    // readable until somebody does, so the callback may come more than once.
    EXPECT_GE(p.fdCalls, 1);
    EXPECT_TRUE(fds->modify_fd(host_, pipeFds[0], CLAP_POSIX_FD_WRITE));
    // Unregistered before it is closed below. The system hands closed descriptor numbers out
    // again, and a watch left behind would then follow an unrelated file.
    EXPECT_TRUE(fds->unregister_fd(host_, pipeFds[0]));
    EXPECT_FALSE(fds->unregister_fd(host_, pipeFds[0]));
    bool fromOtherThread = true;
    // The write end was never registered, so the refusal cannot be the one for a descriptor
    // already watched; the calling thread is what differs.
    std::thread([&] { fromOtherThread = fds->register_fd(host_, pipeFds[1], CLAP_POSIX_FD_WRITE); }).join();
    EXPECT_FALSE(fromOtherThread);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST_F(ClapHostSideTest, EditorIsCreatedOncePerParentAndFollowsSizeNegotiation)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kMidiSynth, 0);
    ASSERT_TRUE(ClapHost::openEditor(id, 101));
    ASSERT_TRUE(ClapHost::openEditor(id, 101));
    // The second open with the same parent shows the existing editor again, hence one creation but
    // two shows.
    EXPECT_EQ(p.guiCreates, 1);
    EXPECT_EQ(p.guiShows, 2);
    EXPECT_EQ(p.guiParent, 101u);
    EXPECT_TRUE(morvellan::plugins::clapdetail::imeGuardInstalledOnThisThread());
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(ClapHost::takeEditorResize(id, &w, &h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    ASSERT_TRUE(ClapHost::openEditor(id, 202)); // another parent: made anew
    EXPECT_EQ(p.guiDestroys, 1);
    EXPECT_EQ(p.guiCreates, 2);
    EXPECT_EQ(p.guiParent, 202u);

    EXPECT_TRUE(ClapHost::editorCanResize(id));
    // The size goes in as a wish and comes back as what was agreed: 645 by 333 returns as 640 by
    // 330 in the same variables. Callers have to use the values after the call.
    std::uint32_t sw = 645, sh = 333;
    ASSERT_TRUE(ClapHost::setEditorSize(id, &sw, &sh));
    EXPECT_EQ(sw, 640u);
    EXPECT_EQ(sh, 330u);
    std::uint32_t ew = 0, eh = 0;
    ASSERT_TRUE(ClapHost::editorSize(id, &ew, &eh));
    EXPECT_EQ(ew, 640u);
    std::uint32_t zero = 0;
    // Only the width is zero, since sh still holds 330; one missing side is enough for a refusal.
    EXPECT_FALSE(ClapHost::setEditorSize(id, &zero, &sh));

    EXPECT_TRUE(ClapHost::closeEditor(id));
    // One destruction for the change of parent and one for this close.
    EXPECT_EQ(p.guiDestroys, 2);
    EXPECT_FALSE(ClapHost::editorSize(id, &ew, &eh)); // no editor now
    EXPECT_FALSE(ClapHost::editorCanResize(id));
}

TEST_F(ClapHostSideTest, ImeGuardIsLeftOutOnlyForExactlyZero)
{
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kMidiSynth, 0);
    ASSERT_TRUE(ClapHost::openEditor(id, 7));
    // Each thread decides once, on its first editor: each value on a thread of its own.
    const auto installedWith = [id](const char* value) {
        // Set before the thread starts and kept until after it is joined, so the value holds for
        // the whole time in which the thread makes its decision.
        const ScopedEnv imeGuard("MORVELLAN_IME_GUARD", value);
        bool installed = false;
        std::thread([&] {
            // The instance is looked up and used under the registry lock, so it cannot be taken
            // out of the registry while the editor is being attached.
            std::lock_guard<std::mutex> lock(ClapHost::registryMutex());
            ClapHost::findInstance(id)->attachEditor(7);
            installed = morvellan::plugins::clapdetail::imeGuardInstalledOnThisThread();
        }).join();
        return installed;
    };
    EXPECT_FALSE(installedWith("0"));
    // Zero as a number but not as a text: the setting is compared as a string, and anything but a
    // single 0 leaves the guard on.
    EXPECT_TRUE(installedWith("00"));
    EXPECT_TRUE(installedWith(nullptr));
}

TEST_F(ClapHostSideTest, OnlyInfoRescansRebuildTheRangeCache)
{
    // The parameter runs from 20 to 20000 and stands at 1000, so its normalised value is 980 /
    // 19980, about 0.049.
    EXPECT_DOUBLE_EQ(ClapHost::paramNormalized(id_, 1), (1000.0 - 20.0) / 19980.0); // builds the cache
    const auto* params = hostExt<clap_host_params_t>(host_, CLAP_EXT_PARAMS);
    std::shared_ptr<morvellan::plugins::ClapInstance> inst;
    {
        std::lock_guard<std::mutex> lock(ClapHost::registryMutex());
        // Copies the shared pointer under the lock, so the instance stays alive and its flag can
        // be read after the lock is released.
        inst = ClapHost::findInstance(id_);
    }
    EXPECT_FALSE(inst->paramsRescan.load());
    params->rescan(host_, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    EXPECT_FALSE(inst->paramsRescan.load());
    // Only raises the flag. The ranges are read again by the next paramNormalized call, which
    // clears it; that is why the flag is checked on both sides of that call.
    params->rescan(host_, CLAP_PARAM_RESCAN_INFO);
    EXPECT_TRUE(inst->paramsRescan.load());
    EXPECT_DOUBLE_EQ(ClapHost::paramNormalized(id_, 1), (1000.0 - 20.0) / 19980.0);
    EXPECT_FALSE(inst->paramsRescan.load());
}

TEST_F(ClapHostSideTest, FaultsInTheEditorAndInCallbacksQuarantineWithTheirMessages)
{
    TestClapProbe& p = probe(faultPath());
    const PluginId ed = ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.process", 0);
    ASSERT_GT(ed, 0);
    // Set after creation, so the instance comes up healthy and the fault happens in the editor
    // call alone.
    p.crashInGui = 1;
    EXPECT_FALSE(ClapHost::openEditor(ed, 5));
    EXPECT_TRUE(hasLine("Morvellan CLAP: CRASHED while opening its window (caught, quarantined): Fault Process"));
    EXPECT_EQ(pluginFaultKind(ed), kFaultEditor);
    EXPECT_FALSE(ClapHost::closeEditor(ed));
    EXPECT_EQ(ClapHost::paramCount(ed), 0); // quarantined: nothing calls into it
}

TEST_F(ClapHostSideTest, FaultInOnMainThreadIsCaughtOnTheTick)
{
    TestClapProbe& p = probe(faultPath());
    const PluginId id = ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.process", 0);
    ASSERT_GT(id, 0);
    const auto* host = static_cast<const clap_host_t*>(p.lastHost);
    p.crashInCallbacks = 1;
    // Nothing crashes at this point: the request is only noted, and the plug-in's callback runs,
    // and faults, inside the tick that follows.
    host->request_callback(host);
    ClapHost::serviceMainThread();
    EXPECT_TRUE(hasLine("Morvellan CLAP: CRASHED in on_main_thread (caught, quarantined): Fault Process"));
    EXPECT_EQ(pluginFaultKind(id), kFaultOther);
    // The healthy synth of another module goes on being serviced.
    host_->request_callback(host_);
    ClapHost::serviceMainThread();
    // Exactly one call, from its own request: a fault in one module neither blocks nor repeats the
    // callbacks of another.
    EXPECT_EQ(probe(synthPath()).mainThreadCalls, 1);
}

TEST_F(ClapHostSideTest, FaultInOnTimerIsCaughtOnTheTick)
{
    TestClapProbe& p = probe(faultPath());
    const PluginId id = ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.process", 0);
    ASSERT_GT(id, 0);
    const auto* host = static_cast<const clap_host_t*>(p.lastHost);
    const auto* timers = hostExt<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
    clap_id timer = 0;
    ASSERT_TRUE(timers->register_timer(host, 8, &timer));
    p.crashInCallbacks = 1;
    // Longer than the timer's 8 ms, so the timer is due at the next tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ClapHost::serviceMainThread();
    EXPECT_TRUE(hasLine("Morvellan CLAP: CRASHED in on_timer (caught, quarantined): Fault Process"));
    // A fault in a timer callback is counted as an editor fault, while one in on_main_thread is
    // filed under other.
    EXPECT_EQ(pluginFaultKind(id), kFaultEditor);
}
