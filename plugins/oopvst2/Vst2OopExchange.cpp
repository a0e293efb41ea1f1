// Out-of-process VST2 client: block creation, pipeline depth, the per-block
// exchange on the audio thread, MIDI and parameter queues and their scheduler.

#include "plugins/oopvst2/Vst2OopProcess.h"

#include "engine/MvpEngineHooks.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/transport/TransportControl.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace morvellan::plugins {

using namespace hostproto;

namespace {

// Moves audio, events and parameter changes between the host and the child process through a
// shared block of numbered slots. Each exchange reads the answer to the block submitted depth
// exchanges earlier and then submits the current one, so real-time rendering does not wait for the
// child. MIDI and parameter producers fill rings, which flushEvents must empty before processBlock
// if their contents are to travel with that block. processOne and processAll follow that order for
// one instance or for the published list. Late answers are covered by fades and silence, and a
// long run of them leads to a check whether the child still lives.
std::atomic<std::uint64_t> g_totalMisses{0};
std::atomic<std::uint64_t> g_totalOverruns{0};

void logLine(const std::string& text)
{
    const std::string line = "Morvellan VST2 OOP: " + text + "\n";
    if (::write(2, line.data(), line.size()) < 0) {
        // debugger output is best effort
    }
}

// An override from the environment wins over the computed depth. A negative sample rate is passed
// on as 0, which selects the fallback depth of 2.
std::uint32_t depthFor(const Vst2OopInstance::Config& c)
{
    const std::int32_t forced = oopDepthOverride();
    if (forced > 0)
        return static_cast<std::uint32_t>(forced);
    return static_cast<std::uint32_t>(
        pipelineDepthFor(c.runwayMs, c.blockFrames, static_cast<std::uint32_t>(std::max(0, c.sampleRate))));
}

} // namespace

std::uint64_t vst2TotalMisses()
{
    return g_totalMisses.load();
}

std::uint64_t vst2TotalOverruns()
{
    return g_totalOverruns.load();
}

// Counts the blocks needed to cover the runway, rounded up and held between 1 and 22. With 512
// frames at 48000 Hz a block lasts 10.67 ms, so a 40 ms runway gives 3.75 and thus 4 blocks.
std::int32_t pipelineDepthFor(double runwayMs, std::int32_t blockFrames, std::uint32_t sampleRate)
{
    if (blockFrames <= 0 || sampleRate == 0)
        return 2;
    const double blockMs = static_cast<double>(blockFrames) * 1000.0 / sampleRate;
    const double q = runwayMs / blockMs;
    // Written as a negated comparison so that NaN also lands here; neither NaN nor a huge quotient
    // could be converted to an integer below.
    if (!(q <= 1000.0))
        return 22;
    return std::clamp(static_cast<std::int32_t>(std::ceil(q)), 1, 22);
}

// Returns 0 for no override. Leading digits count, so "12ab" gives 12, "abc" gives 0 and "50" is
// cut to 22. The limit of 7 characters keeps the sum within 32 bits.
std::int32_t parseDepthOverride(const char* value)
{
    if (value == nullptr)
        return 0;
    const std::size_t n = std::strlen(value);
    if (n < 1 || n > 7)
        return 0;
    std::int32_t v = 0;
    for (std::size_t i = 0; i < n && value[i] >= '0' && value[i] <= '9'; ++i)
        v = v * 10 + (value[i] - '0');
    return v <= 0 ? 0 : std::min(v, 22);
}

std::int32_t oopDepthOverride()
{
    // The environment is read once, on the first call; later changes to the variable have no
    // effect.
    static const std::int32_t depth = parseDepthOverride(std::getenv("MORVELLAN_OOP_DEPTH"));
    return depth;
}

// The block must already be mapped, as its header and slots are initialised through the pointer
// here.
void Vst2OopProcess::prepareInstance(Vst2OopInstance& inst)
{
    const Vst2OopInstance::Config& config = inst.config;
    initVst2Block(*inst.block, config.sampleRate, config.maxBlock, config.inputs, config.outputs, inst.id);
    inst.depth.store(depthFor(config));
    log("instance " + std::to_string(inst.id) + " pipeline depth=" + std::to_string(inst.depth.load())
        + " blocks (runway target " + std::to_string(static_cast<std::int64_t>(config.runwayMs)) + " ms at "
        + std::to_string(config.blockFrames) + " frames)");
}

void Vst2OopInstance::setBlockFrames(std::int32_t frames)
{
    if (frames == 0)
        return;
    config.blockFrames = frames;
    const std::uint32_t old = depth.load();
    const std::uint32_t now = depthFor(config);
    if (now == old)
        return;
    // A new depth shifts which answer the next exchange reads. If exchange 10 read block 7 at
    // depth 3, exchange 11 at depth 4 reads 7 again, while going from 4 to 3 skips a block.
    depth.store(now);
    logLine("instance " + std::to_string(id) + " depth " + std::to_string(old) + " -> " + std::to_string(now) + " for "
            + std::to_string(frames) + " frames (ring kept in sync with the child)");
}

void Vst2OopProcess::setBlockFrames(std::int32_t frames)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& entry : m_instances)
        entry.second->setBlockFrames(frames);
    publishLocked();
}

std::uint32_t Vst2OopProcess::depthOf(std::int32_t id)
{
    InstancePtr inst = find(id);
    return inst ? inst->depth.load() : 0;
}

// Returns true if the outputs carry an answer or a fade-out, false if they are silent. n is the
// length that fits a slot and total the caller's length; what lies between them is filled with
// silence.
bool Vst2OopInstance::exchangeBlock(const float* const* inputs, int inCount, float* const* outputs, int outCount,
                                    int n, int total, double tempo, double songFrame, bool playing)
{
    // Counts each exchange, even if the submission below is skipped. A skipped number is never
    // answered and shows up as a miss when its turn comes, which keeps the distance between
    // reading and writing equal to the depth.
    const std::uint64_t s = ++submitSeq;
    const std::uint32_t d = depth.load();
    bool result = false;
    Vst2Header& h = block->header;
    auto zeroAll = [&] {
        for (int c = 0; c < outCount; ++c)
            if (outputs[c] != nullptr)
                std::fill_n(outputs[c], total, 0.0f);
    };
    // Nothing submitted is old enough yet: at depth 3, exchanges 1 to 3 are silent and exchange 4
    // reads block 1.
    if (s <= d) {
        zeroAll();
    } else {
        const std::uint64_t r = s - d;
        Vst2Slot& slot = block->slots[r % kVst2Slots];
        // Offline rendering has no deadline to meet, so it polls for up to 5 seconds rather than
        // accept a gap. Death, deactivation or cancelling ends the wait early.
        if (engine::isOfflineRendering()) {
            const std::uint64_t deadline = platform::getTickCount64() + 5000;
            while (loadAcquire(slot.doneSeq) != r && platform::getTickCount64() < deadline
                   && loadAcquire(h.state) != kStateDead && active.load() && !engine::isOfflineRenderCancelled())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // Slots are reused in turn, so the number must match exactly; an older one belongs to an
        // earlier round.
        if (loadAcquire(slot.doneSeq) == r) {
            const int m = std::min<int>(static_cast<int>(slot.frames), n);
            for (int c = 0; c < outCount; ++c) {
                if (outputs[c] == nullptr)
                    continue;
                const float* src = c < kVst2SlotOutputs ? slot.output[c] : nullptr;
                if (src == nullptr) {
                    std::fill_n(outputs[c], total, 0.0f);
                    continue;
                }
                if (fadeInPending) {
                    // The first answer after a miss is faded in linearly to avoid a click. Five
                    // frames get gains 0, 0.25, 0.5, 0.75 and 1. Below two frames the divisor
                    // would be zero or negative, hence the fixed step.
                    const float g = m < 2 ? 1.0f : 1.0f / static_cast<float>(m - 1);
                    for (int j = 0; j < m; ++j)
                        outputs[c][j] = static_cast<float>(j) * g * src[j];
                } else {
                    std::copy_n(src, m, outputs[c]);
                }
                if (m < total)
                    std::fill(outputs[c] + m, outputs[c] + total, 0.0f);
            }
            // A fade-out reads this slot again while nothing was submitted to it since.
            lastOutputChannels = std::min(outCount, kVst2SlotOutputs);
            lastOutputFrames = static_cast<std::uint32_t>(m);
            lastOutputSeq = r;
            haveLastOutput = true;
            fadeInPending = false;
            consecutiveMisses.store(0);
            sameBeatEpisodes = 0;
            result = true;
        } else {
            missCount.fetch_add(1);
            g_totalMisses.fetch_add(1);
            const std::int32_t e = consecutiveMisses.fetch_add(1) + 1;
            // Remembered before the flag is set again, so that only the first miss of a run fades
            // out and the following ones are silent.
            const bool wasFading = fadeInPending;
            fadeInPending = true;
            const Vst2Slot& last = block->slots[lastOutputSeq % kVst2Slots];
            // The last output can be replayed only while its slot still carries that number as
            // both submitted and answered. Otherwise the slot has been given new work and its
            // samples may be changing.
            if (!haveLastOutput || wasFading || loadAcquire(last.submitSeq) != lastOutputSeq
                || loadAcquire(last.doneSeq) != lastOutputSeq) {
                zeroAll();
            } else {
                const int m = std::min<int>(static_cast<int>(lastOutputFrames), n);
                const float step = m < 2 ? 1.0f : 1.0f / static_cast<float>(m - 1);
                for (int c = 0; c < outCount; ++c) {
                    if (outputs[c] == nullptr)
                        continue;
                    if (c >= lastOutputChannels) {
                        std::fill_n(outputs[c], total, 0.0f);
                        continue;
                    }
                    // Repeats the last block with falling gain, for five frames 1, 0.75, 0.5, 0.25
                    // and 0, so the sound ends without a step.
                    for (int j = 0; j < m; ++j)
                        outputs[c][j] = (1.0f - static_cast<float>(j) * step) * last.output[c][j];
                    if (m < total)
                        std::fill(outputs[c] + m, outputs[c] + total, 0.0f);
                }
                result = true;
            }
            const double rate = config.sampleRate == 0 ? 48000.0 : config.sampleRate;
            const int frames = n == 0 ? 1 : n;
            // About 2.3 seconds of misses, but at least 200 blocks. At 48000 Hz, 512 frames give
            // 216, while 1024 frames give 108 and are raised to 200.
            const std::int32_t threshold = std::max<std::int32_t>(200, 1 + static_cast<std::int32_t>(2.3 * rate / frames));
            if (e >= threshold) {
                const std::uint32_t beat = loadAcquire(h.heartbeat);
                // A heartbeat that has moved shows a living child, and it is stored for the next
                // check. Two checks in a row that find it unchanged count as a hang; a delivered
                // block in between resets that count.
                if (beat == lastChildBeat) {
                    if (++sameBeatEpisodes >= 2) {
                        hangFlag.store(true);
                        markCrashed();
                    }
                } else {
                    lastChildBeat = beat;
                    sameBeatEpisodes = 0;
                    logLine("instance " + std::to_string(id) + " STARVING CONTINUOUSLY while the child is alive - host submit="
                            + std::to_string(s) + " depth=" + std::to_string(d) + "; block sequences look desynced");
                }
                // Restarting the count makes the next check wait for another full run of misses.
                consecutiveMisses.store(0);
            }
        }
    }

    // Submission.
    if (loadAcquire(h.state) == kStateDead) {
        markCrashed();
        return result;
    }
    Vst2Slot& out = block->slots[s % kVst2Slots];
    // The child has not finished what this slot got a round ago, so writing now would change data
    // under it. The audio of this block is dropped, but the gathered events stay and go with the
    // next submission.
    if (loadAcquire(out.doneSeq) < loadAcquire(out.submitSeq)) {
        overrunCount.fetch_add(1);
        g_totalOverruns.fetch_add(1);
        return result;
    }
    // Repeated here because the hang check above may have just marked the instance as crashed.
    if (crashed.load() != 0 || !active.load())
        return result;
    // The channels after the last one given read silence on the host's side; a gap is cleared.
    int filled = 0;
    for (int c = 0; c < inCount && inputs != nullptr; ++c)
        if (inputs[c] != nullptr)
            filled = c + 1;
    for (int c = 0; c < filled; ++c) {
        if (inputs[c] != nullptr)
            std::copy_n(inputs[c], n, out.input[c]);
        else
            std::fill_n(out.input[c], n, 0.0f);
    }
    // Packs two counts into one word, inputs in the low 16 bits and outputs in the high 16: 2 in
    // and 4 out give 0x00040002.
    out.channels = static_cast<std::uint32_t>(filled) | static_cast<std::uint32_t>(std::max(outCount, 1)) << 16;
    out.frames = static_cast<std::uint32_t>(n);
    const int count = std::min(eventCount, kVst2SlotEvents);
    std::copy_n(events, count, out.events);
    out.eventCount = static_cast<std::uint32_t>(count);
    eventCount = 0;
    out.tempo = tempo;
    out.songFrame = songFrame;
    out.playing = playing ? 1 : 0;
    const engine::BlockMusicalPosition mp = engine::blockMusicalPosition();
    std::int32_t num = 4, den = 4;
    // The engine's musical position is used only if it describes this very block. Otherwise the
    // position is worked out from tempo and time signature.
    if (mp.samplePosition == songFrame) {
        out.ppqPos = mp.beats;
        out.barStartPpq = mp.barStartBeats;
        num = mp.numerator;
        den = mp.denominator;
    } else {
        const double t = tempo > 0 ? tempo : 120.0;
        const double rate = config.sampleRate == 0 ? 48000.0 : config.sampleRate;
        // Position in quarter notes: frame 96000 at 48000 Hz is 2 seconds, which at 120 beats per
        // minute makes 4.
        const double q = rate > 0 ? songFrame / rate * t / 60.0 : 0.0;
        engine::projectTimeSignature(num, den);
        if (num < 1)
            num = 4;
        if (den < 1)
            den = 4;
        const double bar = num * 4.0 / den;
        out.ppqPos = q;
        // Rounds down to the bar start. In 6/8 a bar is 3 quarters long, so position 7 gives 6.
        // The small addend keeps a position that rounding left just below a bar line from falling
        // into the previous bar.
        out.barStartPpq = std::floor(q / bar + 0.000000001) * bar;
    }
    storeRelease(h.timeSigNumerator, num);
    storeRelease(h.timeSigDenominator, den);
    // Published last with release order, so a child that sees the number also sees the finished
    // slot. The wake-up has to come after it.
    storeRelease(out.submitSeq, s);
    requestEvent.set();
    return result;
}

// Limits channels and frames to what a slot holds before the exchange. An unusable instance yields
// silence and does not advance the sequence.
bool Vst2OopInstance::processBlock(const float* const* inputs, int inCount, float* const* outputs, int outCount,
                                   int frames, double tempo, double songFrame, bool playing)
{
    inCount = std::min(inCount, kVst2SlotInputs);
    outCount = std::min(outCount, kVst2SlotOutputs);
    const int n = std::min(frames, kVst2SlotFrames);
    if (crashed.load() != 0 || !active.load() || block == nullptr || frames <= 0) {
        for (int c = 0; c < outCount; ++c)
            if (outputs[c] != nullptr && frames > 0)
                std::fill_n(outputs[c], frames, 0.0f);
        return false;
    }
    return exchangeBlock(inputs, inCount, outputs, outCount, n, frames, tempo, songFrame, playing);
}

// A false return from the checks before processBlock leaves the output buffers untouched, whereas
// a false from processBlock leaves them silent.
bool Vst2OopProcess::processOne(std::int32_t id, const float* const* input, float* const* output, std::int32_t frames,
                                bool allNotesOff, const float* const* sidechain, float* const* extraBuses,
                                std::int32_t extraBusCount)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr || inst->block == nullptr)
        return false;
    const OopExchangeMark mark(inst->inExchange);
    // A fault the host reported (state 2) is noticed here, since such an instance
    // never reaches the exchange again.
    if (inst->crashed.load() == 0 && loadAcquire(inst->block->header.state) == kStateDead)
        inst->markCrashed();
    if (inst->crashed.load() != 0 || !inst->active.load() || inst->suspended.load()
        || loadAcquire(inst->block->header.state) != kStateReady)
        return false;
    // Queued ahead of flushEvents, so these note-offs come before newly due notes in the slot and
    // do not cut them.
    if (allNotesOff)
        inst->queueAllNotesOff();
    inst->flushEvents(Vst2BlockRecord{blockStart.load(), blockFrames.load(), generation.load()});
    const float* ins[4] = {input != nullptr ? input[0] : nullptr, input != nullptr ? input[1] : nullptr, nullptr,
                           nullptr};
    int inCount = 2;
    if (loadAcquire(inst->block->header.pluginInputs) > 3) {
        inCount = 4;
        if (sidechain != nullptr && sidechain[0] != nullptr) {
            ins[2] = sidechain[0];
            // A mono sidechain feeds both sidechain channels.
            ins[3] = sidechain[1] != nullptr ? sidechain[1] : sidechain[0];
        }
    }
    float* outs[kVst2SlotOutputs] = {output[0], output[1]};
    const std::int32_t buses = std::min(extraBusCount, extraOutputBuses(id));
    int outCount = 2;
    for (std::int32_t k = 0; k < buses && extraBuses != nullptr; ++k) {
        outs[outCount++] = extraBuses[2 * k];
        outs[outCount++] = extraBuses[2 * k + 1];
    }
    const bool ok = inst->processBlock(ins, inCount, outs, outCount, frames, tempo.load(), songFrame.load(),
                                       playing.load());
    if (ok) {
        const std::int32_t pluginOuts = loadAcquire(inst->block->header.pluginOutputs);
        // Extra bus k uses plugin channels 2k+2 and 2k+3. If the second does not exist the bus is
        // mono and its left side is copied: with 5 outputs, bus 1 lacks channel 5.
        for (std::int32_t k = 0; k < buses; ++k)
            if (2 * k + 3 >= pluginOuts && extraBuses[2 * k] != nullptr && extraBuses[2 * k + 1] != nullptr)
                std::copy_n(extraBuses[2 * k], frames, extraBuses[2 * k + 1]);
    }
    return ok;
}

// Adds the instances to the destination without clearing it, so the caller provides the starting
// contents.
void Vst2OopProcess::processAll(const float* const* input, float* const* destination, float* scratchLeft,
                                float* scratchRight, std::int32_t frames, const std::int32_t* excluded,
                                std::int32_t excludedCount)
{
    if (input == nullptr || destination == nullptr || destination[0] == nullptr || destination[1] == nullptr
        || scratchLeft == nullptr || scratchRight == nullptr || frames <= 0)
        return;
    const PublishedList* list = publishedList();
    const Vst2BlockRecord record{blockStart.load(), blockFrames.load(), generation.load()};
    for (const auto& [id, inst] : list->entries) {
        const OopExchangeMark mark(inst->inExchange);
        if (inst->block != nullptr && inst->crashed.load() == 0 && loadAcquire(inst->block->header.state) == kStateDead)
            inst->markCrashed();
        if (inst->crashed.load() != 0 || !inst->active.load() || inst->block == nullptr || inst->suspended.load()
            || loadAcquire(inst->block->header.state) != kStateReady)
            continue;
        // Skipped before flushEvents, so the queued events of an excluded instance remain for the
        // call that does render it.
        if (excluded != nullptr && std::find(excluded, excluded + excludedCount, id) != excluded + excludedCount)
            continue;
        inst->flushEvents(record);
        float* outs[2] = {scratchLeft, scratchRight};
        const std::int32_t n = std::min(frames, kVst2SlotFrames);
        if (!inst->processBlock(input, 2, outs, 2, n, tempo.load(), songFrame.load(), playing.load()))
            continue;
        float ls = 1, rs = 1, le = 1, re = 1;
        if (engine::pluginOutputGains(id, n, ls, rs, le, re)) {
            // The gain moves in n equal steps and stops one short of its end value: 0 to 1 over 4
            // frames gives 0, 0.25, 0.5, 0.75. A following block starting at 1 continues evenly.
            const float dl = (le - ls) / static_cast<float>(n);
            const float dr = (re - rs) / static_cast<float>(n);
            for (std::int32_t i = 0; i < n; ++i) {
                destination[0][i] += scratchLeft[i] * (ls + dl * static_cast<float>(i));
                destination[1][i] += scratchRight[i] * (rs + dr * static_cast<float>(i));
            }
        } else {
            for (std::int32_t i = 0; i < n; ++i) {
                destination[0][i] += scratchLeft[i];
                destination[1][i] += scratchRight[i];
            }
        }
    }
}

// A plugin latency of 64 with depth 4 and 512 frames gives 2112 when the pipeline is included.
// Negative figures count as 0.
std::uint32_t Vst2OopProcess::latencyOf(std::int32_t id, bool includePipeline, std::int32_t frames)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr || inst->block == nullptr)
        return 0;
    std::uint32_t latency = static_cast<std::uint32_t>(std::max(0, loadAcquire(inst->block->header.latency)));
    if (includePipeline)
        latency += inst->depth.load() * static_cast<std::uint32_t>(std::max(0, frames));
    return latency;
}

std::uint32_t Vst2OopProcess::latencyChangeCount()
{
    return latencySeqSum();
}

bool Vst2OopProcess::blockStatistics(std::int32_t id, std::uint64_t& misses, std::uint64_t& overruns)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr)
        return false;
    misses = inst->missCount.load();
    overruns = inst->overrunCount.load();
    return true;
}

std::int32_t Vst2OopProcess::extraOutputBuses(std::int32_t id)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr || inst->block == nullptr)
        return 0;
    const std::int32_t outs = std::min(16, loadAcquire(inst->block->header.pluginOutputs));
    // The first two outputs are the main pair, and a leftover single channel counts as a bus of
    // its own: 3 outputs give 1, 5 give 2, and 16 or more give 7.
    return outs > 2 ? (outs - 1) / 2 : 0;
}

bool Vst2OopProcess::hasSidechainInput(std::int32_t id)
{
    Vst2OopInstance* inst = findPublished(id);
    return inst != nullptr && inst->block != nullptr && loadAcquire(inst->block->header.pluginInputs) > 3;
}

// Queues.

bool Vst2OopProcess::queueMidi(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int64_t time)
{
    // The event is stamped with the current generation, by which flushEvents later recognises
    // note-ons that have gone stale.
    return withInstance(id, [&](Vst2OopInstance& inst) {
        pushQueued(inst.midiWrite, inst.midiRead, inst.midiRing, Vst2OopInstance::kRing,
                   Vst2QueuedMidi{status, d1, d2, time, generation.load()});
        if ((status & 0xF0) == 0xC0)
            inst.dirty.store(true); // a program change: the state holds it
    });
}

bool Vst2OopProcess::queueEvent(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                                std::uint64_t time)
{
    // The shared senders' kAtOnce turns into -1, the ring's word for at once.
    return queueMidi(id, status, d1, d2, static_cast<std::int64_t>(time));
}

bool Vst2OopProcess::sendMidi(std::int32_t id, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                              std::int64_t frame)
{
    if (status < 0x80 || status > 0xEF)
        return false;
    // Data bytes are cut to 7 bits, and a negative frame becomes -1, which the scheduler treats as
    // due at once.
    return queueMidi(id, status, data1 & 0x7F, data2 & 0x7F, frame < 0 ? -1 : frame);
}

bool Vst2OopProcess::queueParameter(std::int32_t id, std::int32_t index, double value)
{
    return withInstance(id, [&](Vst2OopInstance& inst) {
        pushQueued(inst.paramQueueWrite, inst.paramQueueRead, inst.paramQueue, Vst2OopInstance::kParamQueue,
                   Vst2OopInstance::ParamChange{index, value});
        journalSet(inst, index, value);
    });
}

// Takes the same queue as queueParameter but leaves out journalSet, so replaying a value does not
// record it a second time.
void Vst2OopProcess::replayValue(Vst2OopInstance& inst, std::int32_t param, double value)
{
    pushQueued(inst.paramQueueWrite, inst.paramQueueRead, inst.paramQueue, Vst2OopInstance::kParamQueue,
               Vst2OopInstance::ParamChange{param, value});
}

// Slots are filled in rotation, so the newest answer may sit in any of them and the highest number
// has to be searched for.
std::uint64_t Vst2OopProcess::answeredBlocks(const Vst2OopInstance& inst)
{
    std::uint64_t most = 0;
    if (inst.block != nullptr)
        for (const Vst2Slot& slot : inst.block->slots)
            most = std::max(most, loadAcquire(slot.doneSeq));
    return most;
}

// A value passes two stages, the queue emptied by flushEvents and the ring read by the child, and
// both must be empty. Without a block only the first counts.
bool Vst2OopProcess::valuesDelivered(const Vst2OopInstance& inst)
{
    return inst.paramQueueRead.load() == inst.paramQueueWrite.load()
        && (inst.block == nullptr
            || loadAcquire(inst.block->header.paramRead) == loadAcquire(inst.block->header.paramWrite));
}

namespace {

void pushParamRing(Vst2Header& h, std::int32_t index, double value)
{
    const std::uint32_t w = h.paramWrite;
    // The unsigned difference stays right when the counters wrap: write 2 and read 0xFFFFFFFE
    // still mean 4 entries. A full ring does not accept the new value.
    if (w - loadAcquire(h.paramRead) >= static_cast<std::uint32_t>(kVst2ParamRing))
        return;
    h.paramRing[w % kVst2ParamRing] = Vst2ParamEntry{index, 0, value, 0, 0};
    storeRelease(h.paramWrite, w + 1);
}

} // namespace

// Bypasses the parameter queue and writes straight to the shared ring. The value is noted with the
// newest answered block even if the instance could not take it, and a known id returns true either
// way.
bool Vst2OopProcess::setParameterNow(std::int32_t id, std::int32_t index, double value)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr)
        return false;
    const OopExchangeMark mark(inst->inExchange);
    if (inst->crashed.load() == 0 && inst->active.load() && inst->block != nullptr
        && loadAcquire(inst->block->header.state) == kStateReady)
        pushParamRing(inst->block->header, index, value);
    inst->noteAudioSet(index, value, answeredBlocks(*inst));
    return true;
}

void Vst2OopInstance::drainPending()
{
    std::uint32_t r = midiRead.load(std::memory_order_relaxed);
    const std::uint32_t w = midiWrite.load(std::memory_order_acquire);
    // Stops when the staging array is full; the rest waits in the ring. The read position is
    // published after the copies, so a producer cannot overwrite entries still being read.
    while (r != w && stagedCount < kRing)
        staged[stagedCount++] = midiRing[r++ % kRing];
    midiRead.store(r, std::memory_order_release);
}

// Sends a note-off for the 128 notes of the first MIDI channel, as far as the event list has room.
void Vst2OopInstance::queueAllNotesOff()
{
    for (int note = 0; note < 128 && eventCount < kVst2SlotEvents; ++note)
        events[eventCount++] = Vst2SlotEvent{{0x80, static_cast<std::uint8_t>(note), 0}, 0, 0};
}

// Sorts the staged events into those sent with the coming block, those kept for later and those
// dropped, then moves parameter changes on to the shared ring. Kept events retain their order.
void Vst2OopInstance::flushEvents(const Vst2BlockRecord& record)
{
    std::bitset<16 * 128> offs;
    std::int32_t running = 0;
    drainPending();
    const std::uint64_t F = record.blockFrames;
    // A block submitted now is heard depth blocks later, so its window starts there. Block start
    // 48000, depth 3 and 512 frames give 49536 to 50048, and an event at 49600 gets offset 64.
    const std::int64_t windowStart = static_cast<std::int64_t>(record.blockStart + depth.load() * F);
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(F);
    // Limit for holding an event back. One timed beyond it is sent at once with no delay instead
    // of staying staged for a long time.
    const std::int64_t horizon =
        windowStart + static_cast<std::int64_t>((engine::sequencerLookaheadBlocks() + 4) * F);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < stagedCount; ++i) {
        const Vst2QueuedMidi e = staged[i];
        if (eventCount >= kVst2SlotEvents) {
            staged[kept++] = e;
            continue;
        }
        const std::uint8_t kind = e.status & 0xF0;
        const bool noteOn = kind == 0x90 && e.data2 != 0;
        const bool noteOff = kind == 0x80 || (kind == 0x90 && e.data2 == 0);
        // Drops note-ons from an older generation, while their note-offs still pass so that no
        // note hangs. The signed difference survives wrapping: generation 4 against 5 is dropped,
        // 6 against 5 is kept.
        if (noteOn && static_cast<std::int32_t>(static_cast<std::uint32_t>(record.generation)
                                                - static_cast<std::uint32_t>(e.generation)) > 0)
            continue;
        std::int32_t offset = 0;
        if (F != 0 && e.time != -1) {
            if (e.time < windowEnd)
                offset = e.time > windowStart ? static_cast<std::int32_t>(e.time - windowStart) : 0;
            else if (e.time <= horizon) {
                staged[kept++] = e;
                continue;
            }
        }
        // Offsets within a block must not decrease: an event at 40 staged after one at 100 also
        // goes out at 100, keeping the order.
        offset = std::max(offset, running);
        const std::size_t pair = static_cast<std::size_t>(e.status & 0x0F) * 128 + (e.data1 & 0x7F);
        if (noteOff) {
            // A repeated note-off for the same channel and note is redundant unless a note-on came
            // between, and leaving it out saves room in the slot.
            if (offs.test(pair))
                continue;
            offs.set(pair);
        } else if (noteOn) {
            offs.reset(pair);
        }
        events[eventCount++] = Vst2SlotEvent{{e.status, e.data1, e.data2}, 0, offset};
        running = offset;
    }
    stagedCount = kept;
    // Parameter changes for the next block.
    std::uint32_t r = paramQueueRead.load(std::memory_order_relaxed);
    const std::uint32_t w = paramQueueWrite.load(std::memory_order_acquire);
    while (r != w) {
        const ParamChange c = paramQueue[r % kParamQueue];
        ++r;
        // Released after the copy above, so the producer can reuse the entry. Without a block the
        // change is consumed and goes nowhere.
        paramQueueRead.store(r, std::memory_order_release);
        if (block != nullptr)
            pushParamRing(block->header, c.index, c.value);
    }
}

// Discards what flushEvents would send now, including events due at once, and keeps those timed
// for a later block within the horizon. The window must be computed as it is there, or the two
// would disagree about what is due.
void Vst2OopProcess::dropDueEvents(std::int32_t id)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr)
        return;
    const OopExchangeMark mark(inst->inExchange);
    if (!inst->active.load())
        return; // a reset owns the instance
    // Brings in the ring first, so that events still waiting there are judged as well.
    inst->drainPending();
    const std::uint64_t F = blockFrames.load();
    const std::int64_t windowStart = static_cast<std::int64_t>(blockStart.load() + inst->depth.load() * F);
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(F);
    const std::int64_t horizon =
        windowStart + static_cast<std::int64_t>((engine::sequencerLookaheadBlocks() + 4) * F);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < inst->stagedCount; ++i) {
        const Vst2QueuedMidi& e = inst->staged[i];
        if (F != 0 && e.time != -1 && e.time >= windowEnd && e.time <= horizon)
            inst->staged[kept++] = e;
    }
    inst->stagedCount = kept;
    // Events already gathered for a block but not yet submitted are dropped too.
    inst->eventCount = 0;
}

} // namespace morvellan::plugins
