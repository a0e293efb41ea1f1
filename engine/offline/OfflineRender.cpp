/*
 * Renders a span of the song or pattern faster or slower than real time by calling the audio
 * callback in a loop, with the device stream paused. beginOfflineRender saves the transport state,
 * computes the frame counts and starts playback; renderOffline is then called until it returns
 * fewer frames than asked; finishOfflineRender restores what was saved. The job and the stem
 * capture are shared singletons, so one render runs at a time. Capture channels must be chosen
 * before the render begins, and their frames are fetched with takeCapturedFrames.
 */
#include "engine/offline/OfflineRender.h"

#include "engine/callback/AudioCallback.h"
#include "engine/clips/ClipReader.h"
#include "engine/core/ControlMutex.h"
#include "engine/core/EnvOptions.h"
#include "engine/core/ProgramLog.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/EngineMeasurements.h"
#include "engine/graph/MasterInserts.h"
#include "engine/graph/PluginBackend.h"
#include "engine/mixer/ChannelActivity.h"
#include "engine/mixer/MixerState.h"
#include "engine/mixer/SideTables.h"
#include "engine/pads/PadSampler.h"
#include "engine/pdc/DelayCompensation.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/transport/CommandRing.h"
#include "engine/transport/RetireList.h"
#include "engine/transport/TransportControl.h"
#include "engine/transport/TransportState.h"
#include "engine/workers/MixWorkers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

// Upper limit for the discarded lead-in, about 10.9 s at 48000 Hz, however much latency the
// plugins report.
constexpr std::uint64_t kMaxPreroll = 524288;

struct OfflineRender {
    std::atomic<bool> active { false };
    std::atomic<std::uint64_t> bodyFrames { 0 };
    std::atomic<std::uint64_t> tailFrames { 0 };
    std::atomic<std::uint64_t> prerollFrames { 0 };
    std::atomic<std::uint32_t> renderBlockFrames { 512 };
    // Frames rendered while the transport ran. Preroll blocks count here too, so the transport
    // stops after exactly bodyFrames, and the frames held back by latency come out during the
    // tail.
    std::atomic<std::uint64_t> transportFrames { 0 };
    std::atomic<std::uint64_t> tailFramesDone { 0 };
    std::uint64_t prerollFramesDone = 0;
    std::uint64_t outputFrames = 0;
    bool inTail = false;
    double savedPositionSeconds = 0.0;
    bool savedPatternMode = false;
    bool savedPlaying = false;
    bool streamWasRunning = false;
    std::atomic<std::uint64_t> lateBlocks { 0 };
    double bodyEndSeconds = -1.0;
    // The block the last render used and the callback count when it finished: a render's
    // last callback is its short final block, which is no device block to take.
    std::uint32_t lastRenderBlock = 0;
    std::uint64_t callbacksAtFinish = ~std::uint64_t(0);
};

OfflineRender& job()
{
    static OfflineRender r;
    return r;
}

std::atomic<bool> g_cancel { false };
std::atomic<bool> g_ringOut { false };
std::atomic<std::uint64_t> g_renderedFrames { 0 };

// Stem capture.
struct Capture {
    // The flags answer the per-channel test during a block, while the list below drives the loops
    // in renderOffline. Both are filled together and must name the same channels.
    std::array<std::atomic<bool>, kMaxChannels> flags {};
    std::vector<std::int32_t> channels;
    std::atomic<bool> active { false };
    std::array<std::vector<float>, kMaxChannels> buffers;
    std::uint64_t position = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

Capture& capture()
{
    static Capture c;
    return c;
}

// Hold one block per channel. rtCaptureChannel overwrites them from the start in each block, and
// renderOffline appends them to the buffers afterwards.
float g_captureLeft[kMaxChannels][kBlockFrames];
float g_captureRight[kMaxChannels][kBlockFrames];
float g_prerollScratch[2 * kBlockFrames];

int offlineBlockOption()
{
    static const int value = envIntOption("MORVELLAN_OFFLINE_BLOCK", 0);
    return value;
}

int tailRingOutOption()
{
    static const int value = envIntOption("MORVELLAN_TAIL_RINGOUT", 1);
    return value;
}

} // namespace

bool offlineCancelRequested() { return g_cancel.load(std::memory_order_relaxed); }

int rtOfflineMixThreads()
{
    if (!transportState().offlineRendering.load(std::memory_order_acquire))
        return 1;
    // The added one is the thread that runs the callback itself.
    return mixWorkerPool().activeWorkers.load(std::memory_order_acquire) + 1;
}
void rtAddRenderedFrames(std::uint32_t n) { g_renderedFrames.fetch_add(n, std::memory_order_relaxed); }
std::uint64_t offlineRenderedFrames() { return g_renderedFrames.load(std::memory_order_relaxed); }
std::uint64_t offlinePrerollFrames() { return job().prerollFrames.load(); }
std::uint32_t offlineRenderBlockFrames() { return job().renderBlockFrames.load(); }

bool isCapturingChannel(int channel)
{
    return channel >= 0 && channel < kMaxChannels && capture().active.load(std::memory_order_relaxed)
        && capture().flags[static_cast<std::size_t>(channel)].load(std::memory_order_relaxed);
}

void rtCaptureChannel(int channel, const float* left, const float* right, int frames)
{
    if (!isCapturingChannel(channel))
        return;
    std::memcpy(g_captureLeft[channel], left, sizeof(float) * static_cast<std::size_t>(frames));
    std::memcpy(g_captureRight[channel], right, sizeof(float) * static_cast<std::size_t>(frames));
}

// Blocks until the sequencer has scheduled up to targetClock and has seen the pending flushes,
// wakes, launches and publications. Cancelling also returns true, so false means just one thing: a
// second passed without it catching up.
bool waitForSequencer(std::uint64_t targetClock)
{
    SequencerProgress& seq = sequencerProgress();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // A sequencer that never started has nothing to produce: ready at once.
        if (!seq.started.load())
            return true;
        const bool caughtUp = seq.nextWakeFrame.load() >= targetClock && seq.flushSeen.load() >= seq.flushRequests.load()
            && seq.channelWakesSeen.load() >= seq.channelWakes.load()
            && seq.launchGenerationSeen.load() >= seq.launchGeneration.load()
            && seq.publicationsSeen.load() >= seq.publications.load();
        const std::uint64_t clock = transportState().engineClock.load();
        // With the handshake on, the sequencer must also have processed the present clock value,
        // not merely have scheduled far enough ahead.
        if (caughtUp && (!seq.offlineHandshake.load() || seq.processedFrame.load() == clock))
            return true;
        if (g_cancel.load())
            return true;
        if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(1))
            return false;
        if (seq.offlineHandshake.load()) {
            std::unique_lock<std::mutex> lock(seq.mutex);
            // The wait is cut to 1 ms so that the other conditions, the cancel flag and the
            // timeout are looked at again even if no notification comes.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            seq.wake.wait_until(lock, deadline, [&] {
                return seq.processedFrame.load() == clock || !seq.offlineHandshake.load();
            });
            if (seq.processedFrame.load() == clock)
                continue;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

bool beginOfflineRender(double startSeconds, double endSeconds, double tailSeconds, bool patternMode)
{
    OfflineRender& r = job();
    // Written as a negated comparison so that a NaN bound is refused as well as an empty or
    // reversed range.
    if (r.active.load() || !(startSeconds < endSeconds))
        return false;
    TransportState& t = transportState();
    g_cancel.store(false);
    t.bodyEndClock.store(0);
    g_renderedFrames.store(0);
    resetMasterStageFrames();

    r.bodyFrames = 0;
    r.tailFrames = 0;
    r.prerollFrames = 0;
    r.renderBlockFrames = 512;
    r.transportFrames = 0;
    r.tailFramesDone = 0;
    r.prerollFramesDone = 0;
    r.outputFrames = 0;
    r.inTail = false;
    r.streamWasRunning = false;
    r.lateBlocks = 0;
    g_ringOut.store(false);

    const double rate = sampleRate();
    r.savedPositionSeconds = static_cast<double>(t.publishedSongFrame.load()) / rate;
    r.savedPatternMode = t.patternMode.load();
    r.savedPlaying = t.playing.load();

    // Adding 0.5 rounds to the nearest frame. A range shorter than half a frame becomes 0 and is
    // refused below, before the stream is paused or the transport moved.
    r.bodyFrames = static_cast<std::uint64_t>((endSeconds - startSeconds) * rate + 0.5);
    r.tailFrames = tailSeconds > 0.0 ? static_cast<std::uint64_t>(tailSeconds * rate + 0.5) : 0;
    if (r.bodyFrames == 0)
        return false;

    t.renderEndSeconds.store(-1.0);
    // The time of the last body frame, not of the one after it: a start at 2 s with 48000 frames
    // at 48000 Hz gives 2 + 47999/48000. Pattern mode has no song time, hence -1.
    r.bodyEndSeconds = patternMode ? -1.0 : startSeconds + static_cast<double>(r.bodyFrames - 1) / rate;

    const int option = offlineBlockOption();
    int block = option >= 1 ? std::clamp(option, 64, 2048) : static_cast<int>(lastDeviceFrames());
    // Keeps consecutive renders on the same block size. A 48000-frame render in blocks of 512 ends
    // with one of 384; without this check the next render would take 384 as the device size.
    if (option < 1 && r.lastRenderBlock > 0 && t.processedBlocks.load() == r.callbacksAtFinish)
        block = static_cast<int>(r.lastRenderBlock); // no device callback since the last render
    r.renderBlockFrames = static_cast<std::uint32_t>(std::clamp(block, 64, 2048));

    const std::uint64_t channelLatency = pdcLatency();
    const std::uint64_t masterLatency = masterInsertLatency();
    // Plugin latency delays the output, so this many leading frames are rendered and dropped to
    // line the file up with the start position.
    r.prerollFrames = std::min(channelLatency + masterLatency, kMaxPreroll);

    Capture& cap = capture();
    cap.position = 0;
    // Stems skip the channel latency alone, since the master inserts do not delay them. With 300
    // frames of channel and 200 of master latency, the mix drops 500 frames and the stems 300.
    cap.start = std::min(channelLatency, r.prerollFrames.load());
    cap.length = r.bodyFrames + r.tailFrames;
    for (std::int32_t c : cap.channels)
        cap.buffers[static_cast<std::size_t>(c)].clear();
    cap.active.store(!cap.channels.empty());

    appendProgramLog("pdc_log.txt",
                     "export preroll=" + std::to_string(r.prerollFrames.load()) + " (pdc=" + std::to_string(channelLatency)
                         + " master=" + std::to_string(masterLatency) + ") body=" + std::to_string(r.bodyFrames.load())
                         + " tail=" + std::to_string(r.tailFrames.load()) + " block="
                         + std::to_string(r.renderBlockFrames.load()) + " rate=" + std::to_string(sampleRate()) + "\n");

    resetPadVoices(); // pads played live do not sound into the export
    // The stream must be paused before the render begins, because renderOffline calls the same
    // audioCallback from its own thread.
    r.streamWasRunning = audiodev::pauseStreamForRender();
    beginOfflineMixWorkers();
    // Set after the workers have begun. The release store pairs with the acquire load in
    // rtOfflineMixThreads, so a reader that sees true also sees the setup done before it.
    t.offlineRendering.store(true, std::memory_order_release);

    SequencerProgress& seq = sequencerProgress();
    switchPatternMode(patternMode);
    seekSeconds(startSeconds);
    // The start position is in the stamp before playing is set, so a sequencer
    // pass never schedules from the position of an earlier render.
    publishTransportStamp(t.engineClock.load(), t.songFrame.load(), t.patternFrame.load());
    startTransport();
    // The device stream is paused, so commands still waiting are drained here, before the
    // positions below are published.
    drainTransportCommands(r.renderBlockFrames.load());
    const std::uint64_t passesAtStart = seq.passCount.load();

    t.publishedSongFrame.store(t.songFrame.load());
    t.publishedPatternFrame.store(t.patternFrame.load());
    publishTransportStamp(t.engineClock.load(), t.songFrame.load(), t.patternFrame.load());

    // Give a running sequencer two passes to catch up (at most 1 s); one that never started has nothing to do.
    if (seq.started.load()) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (seq.passCount.load() < passesAtStart + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // The engine clock at which the transport will have played the whole body, preroll blocks
    // included.
    t.bodyEndClock.store(t.engineClock.load() + r.bodyFrames.load());
    beginRenderCallbackStats(r.prerollFrames.load() + r.tailFrames.load() + r.bodyFrames.load());
    // Set last: until then renderOffline answers -1.
    r.active.store(true);
    return true;
}

// Returns the stereo frames written to out, or -1 without a running job. A count below frames
// means that the render is complete, was cancelled or could not get its clip frames. Preroll
// blocks do not count as written, so the first call renders the whole lead-in before it fills out.
int renderOffline(float* out, int frames)
{
    OfflineRender& r = job();
    if (!r.active.load())
        return -1;
    if (!out || frames < 1)
        return 0;
    TransportState& t = transportState();
    Capture& cap = capture();
    const std::uint64_t body = r.bodyFrames.load();
    const std::uint64_t tail = r.tailFrames.load();
    const std::uint64_t preroll = r.prerollFrames.load();
    int written = 0;
    for (;;) {
        if (g_cancel.load())
            return written;
        if (r.outputFrames >= body + tail)
            return written;
        // The transport position decides this, not the output position. With 1000 preroll and
        // 48000 body frames, the transport stops when 47000 frames have been written, and the last
        // 1000 come from the stopped engine.
        const bool enteringTail = !r.inTail && r.transportFrames.load() >= body;
        const bool inPreroll = r.prerollFramesDone < preroll;
        std::uint64_t n = r.renderBlockFrames.load();
        // Blocks are cut so that none crosses a boundary: end of preroll, end of output, end of
        // the body or end of the caller's buffer. A preroll of 700 with blocks of 512 runs as 512
        // and 188.
        if (inPreroll)
            n = std::min(n, preroll - r.prerollFramesDone);
        else
            n = std::min(n, body + tail - r.outputFrames);
        if (!r.inTail && !enteringTail)
            n = std::min(n, body - r.transportFrames.load());
        if (!inPreroll)
            n = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(frames - written));
        if (enteringTail)
            stopTransport();
        if (n < 1) {
            if (enteringTail)
                r.inTail = true;
            return written;
        }
        // A timeout is counted as a late block, and the block is rendered all the same. In the
        // tail the transport stands still, so there is nothing to wait for.
        if (!r.inTail && !enteringTail && !waitForSequencer(t.engineClock.load() + n))
            r.lateBlocks.fetch_add(1);
        const bool tailBlock = r.inTail || enteringTail;
        if (tailRingOutOption() != 0 && tailBlock) {
            t.renderEndSeconds.store(r.bodyEndSeconds);
            g_ringOut.store(true);
        } else {
            t.renderEndSeconds.store(-1.0);
            g_ringOut.store(false);
        }
        // Cleared before each block so that a channel the callback does not deliver is captured as
        // silence and stays aligned with the others.
        if (cap.active.load()) {
            for (std::int32_t c : cap.channels) {
                std::memset(g_captureLeft[c], 0, sizeof(float) * n);
                std::memset(g_captureRight[c], 0, sizeof(float) * n);
            }
        }
        // Clips read from files: the frames of this block must be in; later ones are asked for.
        if (!t.patternMode.load() && !waitForClipFrames(t.songFrame.load(), static_cast<std::uint32_t>(n), g_cancel))
            return written;
        float* target = inPreroll ? g_prerollScratch : out + 2 * static_cast<std::size_t>(written);
        audioCallback(nullptr, target, static_cast<unsigned long>(n), nullptr, 0, nullptr);

        SequencerProgress& seq = sequencerProgress();
        if (seq.offlineHandshake.load()) {
            { std::lock_guard<std::mutex> lock(seq.mutex); }
            // The mutex was taken and released just before, so a waiter that had checked its
            // condition but not yet gone to sleep cannot miss this notification.
            seq.wake.notify_all();
        }
        if (cap.active.load()) {
            // Keeps the part of the block that overlaps the capture window. With start 300, a
            // block of 256 at position 256 yields its frames 44 to 255; a block wholly before the
            // window makes from exceed to, and the loop is skipped.
            const std::uint64_t from = std::max(cap.position, cap.start);
            const std::uint64_t to = std::min(cap.position + n, cap.start + cap.length);
            for (std::int32_t c : cap.channels) {
                auto& buf = cap.buffers[static_cast<std::size_t>(c)];
                for (std::uint64_t f = from; f < to; ++f) {
                    buf.push_back(g_captureLeft[c][f - cap.position]);
                    buf.push_back(g_captureRight[c][f - cap.position]);
                }
            }
            cap.position += n;
        }
        // Latched after the block, so the first tail block already counts as tail frames and
        // stopTransport is not called for later ones.
        if (enteringTail)
            r.inTail = true;
        if (r.inTail)
            r.tailFramesDone.fetch_add(n);
        else
            r.transportFrames.fetch_add(n);
        if (inPreroll) {
            r.prerollFramesDone += n;
        } else {
            r.outputFrames += n;
            written += static_cast<int>(n);
        }
        if (written >= frames)
            return written;
    }
}

double offlineRenderProgress()
{
    const OfflineRender& r = job();
    if (!r.active.load())
        return 0.0;
    const std::uint64_t total = r.prerollFrames.load() + r.bodyFrames.load() + r.tailFrames.load();
    if (total == 0)
        return 1.0;
    // Each rendered frame, preroll included, was added to one of the two counters, so their sum
    // reaches the total when the render completes.
    return std::min(1.0, static_cast<double>(r.transportFrames.load() + r.tailFramesDone.load()) / static_cast<double>(total));
}

// The flag stays set until the next beginOfflineRender. A cancelled job is still active and needs
// finishOfflineRender to restore the transport and the stream.
void cancelOfflineRender() { g_cancel.store(true); }

std::uint64_t offlineLateBlocks() { return job().lateBlocks.load(); }

namespace {

/** The closing log line: frames rendered, then each master insert with the frames it processed. */
std::string exportDoneLine()
{
    std::int32_t ids[128] = {};
    int count = 0;
    {
        // Held for the copy alone; the latency queries below run without the mutex.
        std::lock_guard<std::mutex> lock(mixerStateMutex());
        copyMasterInserts(ids, count);
    }
    count = std::clamp(count, 0, 128);
    const std::int32_t block = std::max(static_cast<std::int32_t>(effectiveBlockFrames()), std::int32_t { 1 });
    std::string line = "export done rendered=" + std::to_string(g_renderedFrames.load()) + " masterStages="
                       + std::to_string(count);
    for (int i = 0; i < count; ++i) {
        const std::int32_t id = ids[i];
        line += " [" + std::to_string(i) + " id=" + std::to_string(id) + " frames="
                + std::to_string(masterStageFrames(i)) + " latencyNow="
                + std::to_string(id >= 1 ? pluginLatency(id, true, block) : 0) + "]";
    }
    return line + "\n";
}

} // namespace

// Undoes beginOfflineRender: playback stops and the offline flag is cleared before the workers
// end, then mode and position return, then the stream, and playback last if it was running.
// Without an active job it does nothing.
void finishOfflineRender()
{
    OfflineRender& r = job();
    if (!r.active.load())
        return;
    finishRenderCallbackStats();
    TransportState& t = transportState();
    stopTransport();
    resetPadVoices();
    g_ringOut.store(false);
    t.renderEndSeconds.store(-1.0);
    capture().active.store(false);
    t.offlineRendering.store(false, std::memory_order_release);
    endOfflineMixWorkers();
    t.bodyEndClock.store(0);

    appendProgramLog("pdc_log.txt", exportDoneLine());

    // The mode is restored before the seek, as at the start of the render.
    switchPatternMode(r.savedPatternMode);
    seekSeconds(r.savedPositionSeconds);
    if (r.streamWasRunning)
        audiodev::resumeStreamAfterRender();
    if (r.savedPlaying)
        startTransport();
    {
        std::lock_guard<std::mutex> lock(controlMutex());
        collectRetired();
    }
    // Kept for the next beginOfflineRender, which compares the callback count to tell whether a
    // device block has run since.
    r.lastRenderBlock = r.renderBlockFrames.load();
    r.callbacksAtFinish = t.processedBlocks.load();
    // Cleared last, so a new render or a change of capture channels is refused until everything is
    // restored.
    r.active.store(false);
}

// Replaces the selection and drops stem frames not yet taken. Null or a count of 0 leaves no
// channel selected. During a render the call is ignored, since the render loops over this list.
void setOfflineCaptureChannels(const std::int32_t* channels, int count)
{
    if (job().active.load())
        return;
    Capture& cap = capture();
    for (auto& f : cap.flags)
        f.store(false);
    for (std::int32_t c : cap.channels) {
        cap.buffers[static_cast<std::size_t>(c)].clear();
        // clear alone keeps the capacity, and a long stem takes much memory, so it is handed back
        // here.
        cap.buffers[static_cast<std::size_t>(c)].shrink_to_fit();
    }
    cap.channels.clear();
    for (int i = 0; channels && i < count; ++i) {
        const std::int32_t c = channels[i];
        // A repeated channel is skipped; listed twice, it would have each of its frames appended
        // twice.
        if (c < 0 || c > 127 || cap.flags[static_cast<std::size_t>(c)].load())
            continue;
        cap.flags[static_cast<std::size_t>(c)].store(true);
        cap.channels.push_back(c);
    }
}

// Moves the oldest captured frames to out and returns their number, so a long stem can be fetched
// in pieces until 0 comes back. The buffer has no lock, so this must not overlap a renderOffline
// call.
int takeCapturedFrames(int channel, float* out, int maxFrames)
{
    if (channel < 0 || channel > 127 || !out || maxFrames <= 0)
        return 0;
    auto& buf = capture().buffers[static_cast<std::size_t>(channel)];
    // Samples are interleaved in pairs: 1000 stored floats are 500 frames, so a request for 600
    // returns 500.
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(maxFrames), buf.size() / 2));
    if (n == 0)
        return 0;
    std::copy(buf.begin(), buf.begin() + 2 * n, out);
    buf.erase(buf.begin(), buf.begin() + 2 * n);
    return n;
}

} // namespace engine
