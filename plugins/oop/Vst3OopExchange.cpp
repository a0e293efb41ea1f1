// The audio-thread half of the out-of-process VST3 client: event scheduling into
// the block's rings and the (optionally pipelined) block exchange. No locks; no
// allocation outside markCrashed.

#include "plugins/oop/Vst3OopProcess.h"

#include "engine/Vst3EngineHooks.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <immintrin.h>

namespace morvellan::plugins {

using namespace hostproto;

namespace {

// Consecutive unanswered blocks at which countMiss declares the host hung: after 124 misses the
// instance still runs, the 125th marks it crashed. With blocks of 480 frames at 48 kHz that is
// 1.25 seconds.
constexpr std::int32_t kHangMisses = 125;

void zeroChannels(float* const* outputs, std::int32_t count, std::int32_t from, std::int32_t to)
{
    for (std::int32_t c = 0; c < count; ++c)
        if (outputs[c] != nullptr && to > from)
            std::fill(outputs[c] + from, outputs[c] + to, 0.0f);
}

// Appends one event to the ring read by the host process, or returns false without writing when it
// is full. The indices run freely and are reduced only to address an entry, so their unsigned
// difference is the fill level even across a wrap: write 2 and read 0xFFFFFFFE give 4.
bool pushMidi(Vst3SharedBlock& b, std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int32_t offset)
{
    const std::uint32_t w = b.midiWrite;
    if (w - loadAcquire(b.midiRead) >= static_cast<std::uint32_t>(kRingEntries))
        return false;
    b.midiRing[w % kRingEntries] = MidiRingEntry{status, d1, d2, 0, offset};
    // The entry must be complete before the index moves; the release store keeps the reader from
    // seeing the new index with old contents.
    storeRelease(b.midiWrite, w + 1);
    return true;
}

} // namespace

// Callers take one copy per pass, so processAll measures the events of all its instances against
// the same block.
Vst3OopProcess::Timing Vst3OopProcess::timing() const
{
    return Timing{blockStartSample.load(std::memory_order_relaxed), blockFrames.load(std::memory_order_relaxed),
                  generation.load(std::memory_order_relaxed)};
}

// Moves queued events and parameter points into the shared rings, keeping back events that belong
// to a later block. It dereferences the block unchecked, so callers first raise inExchange and
// test kStateReady, and they submit the audio request afterwards so that the events are there when
// the host starts the block.
void Vst3OopProcess::flushEvents(Vst3OopInstance& inst, const Timing& t)
{
    // Drain the pending ring into the staged events.
    std::int32_t r = inst.pendingRead.load(std::memory_order_relaxed);
    const std::int32_t w = inst.pendingWrite.load(std::memory_order_acquire);
    // When the staging array is full, the remaining events stay in the pending ring for a later
    // pass.
    while (r != w && inst.stagedCount < Vst3OopInstance::kPendingCapacity) {
        inst.staged[inst.stagedCount++] = inst.pending[r % Vst3OopInstance::kPendingCapacity];
        ++r;
    }
    inst.pendingRead.store(r, std::memory_order_release);

    Vst3SharedBlock& b = *inst.block;
    const std::uint64_t blockEnd = t.blockStart + t.frames;
    // Furthest time still believed to be a scheduled one. With blockStart 1000, 256 frames and a
    // lookahead of 2 blocks, the block ends at 1256 and the horizon is 1000 + 256 * 6 = 2536.
    const std::uint64_t horizon = t.blockStart + std::uint64_t{t.frames} * (engine::sequencerLookaheadBlocks() + 4);
    // Stamping noteOffMark with the pass number saves clearing the table for each block. When the
    // counter wraps to 0 the table is cleared, as old stamps could match again, and numbering
    // resumes at 1 because 0 means "no note-off yet".
    ++inst.passNumber;
    if (inst.passNumber == 0)
        std::fill(std::begin(inst.noteOffMark), std::end(inst.noteOffMark), 0u), inst.passNumber = 1;
    std::int32_t kept = 0;
    std::int32_t maxOffset = 0;
    for (std::int32_t i = 0; i < inst.stagedCount; ++i) {
        // Copied by value because the loop compacts the array in place: kept never exceeds i, but
        // the two can name the same element.
        const OopEvent e = inst.staged[i];
        const std::uint8_t hi = e.status & 0xF0;
        const bool noteOn = hi == 0x90 && e.data2 > 0;
        const bool noteOff = hi == 0x80 || (hi == 0x90 && e.data2 == 0);
        // Only note-ons are dropped for their generation; note-offs and controllers still go out,
        // so notes that already sound can end.
        if (noteOn && t.generation - e.generation >= 1)
            continue;
        std::int32_t offset = 0;
        // For a block from 1000 to 1256 and a horizon of 2536: time 1100 gives offset 100, time
        // 900 is late and gives 0, time 2000 stays staged, and time 3000 lies past the horizon and
        // goes out at once instead of waiting. Without a block length there is no clock to compare
        // with, so everything goes out.
        if (t.frames != 0 && e.time != OopEvent::kAtOnce) {
            if (e.time < blockEnd) {
                offset = e.time > t.blockStart ? static_cast<std::int32_t>(e.time - t.blockStart) : 0;
            } else if (e.time <= horizon) {
                inst.staged[kept++] = e;
                continue;
            }
        }
        // Keeps offsets from running backwards, so that events reach the host in queue order:
        // computed offsets 40 and 10 are sent as 40 and 40.
        offset = std::max(offset, maxOffset);
        maxOffset = offset;
        const std::size_t key = static_cast<std::size_t>(e.status & 0x0F) * 128 + (e.data1 & 0x7F);
        if (noteOff) {
            // A second note-off for the same channel and key in one pass is redundant and skipped.
            // A note-on in between clears the mark, so off, on, off sends all three.
            if (inst.noteOffMark[key] == inst.passNumber)
                continue;
            inst.noteOffMark[key] = inst.passNumber;
        } else if (noteOn) {
            inst.noteOffMark[key] = 0;
        }
        pushMidi(b, e.status, e.data1, e.data2, offset);
    }
    inst.stagedCount = kept;

    // Parameter points waiting in the instance's queue.
    std::int32_t pr = inst.paramQueueRead.load(std::memory_order_relaxed);
    const std::int32_t pw = inst.paramQueueWrite.load(std::memory_order_acquire);
    for (; pr != pw; ++pr) {
        const auto& p = inst.paramQueue[pr % Vst3OopInstance::kParamQueueCapacity];
        const std::uint32_t bw = b.paramWrite;
        if (bw - loadAcquire(b.paramRead) >= static_cast<std::uint32_t>(kRingEntries))
            continue;
        b.paramRing[bw % kRingEntries] =
            ParamRingEntry{static_cast<std::uint32_t>(p.paramId), 0, p.value, p.sampleOffset, 0};
        storeRelease(b.paramWrite, bw + 1);
    }
    inst.paramQueueRead.store(pr, std::memory_order_release);
}

// Writes the point straight into the shared ring at offset 0, bypassing the instance's queue. True
// means that the id is published, not that the host has the value: an inactive instance still has
// it recorded through noteAudioSet.
bool Vst3OopProcess::setParameterNow(std::int32_t id, std::uint32_t paramId, double value)
{
    Vst3OopInstance* inst = findPublished(id);
    if (inst == nullptr)
        return false;
    // Raised before the state is tested: quiesce clears active and then waits for this counter, so
    // either the test below sees the instance inactive or quiesce waits for the write to finish.
    const OopExchangeMark mark(inst->inExchange);
    if (inst->crashed.load() == 0 && inst->active.load() && inst->blockIs(kStateReady)) {
        Vst3SharedBlock& b = *inst->block;
        const std::uint32_t bw = b.paramWrite;
        if (bw - loadAcquire(b.paramRead) < static_cast<std::uint32_t>(kRingEntries)) {
            b.paramRing[bw % kRingEntries] = ParamRingEntry{paramId, 0, value, 0, 0};
            storeRelease(b.paramWrite, bw + 1);
        }
    }
    inst->noteAudioSet(static_cast<std::int32_t>(paramId), value, answeredBlocks(*inst));
    return true;
}

void Vst3OopProcess::countMiss(Vst3OopInstance& inst)
{
    if (inst.consecutiveMisses.fetch_add(1) + 1 >= kHangMisses) {
        inst.hangFlag.store(true);
        inst.markCrashed();
    }
}

// Waits in three stages: a short counted spin, a timed spin, then sleeping on the response event
// until the timeout. Only an exact match of the sequence number counts as an answer, and the
// caller decides what a false result means.
bool Vst3OopProcess::waitForResponse(Vst3OopInstance& inst, std::uint64_t seq)
{
    const SharedBlockHeader& h = inst.block->header;
    for (std::int32_t i = 0; i < inst.config.spinCount; ++i) {
        if (loadAcquire(h.responseSeq) == seq)
            return true;
        _mm_pause();
    }
    // While a state is being restored the host may be busy for long, so the audio thread gives up
    // after the first spin instead of stalling on it.
    if (inGraceWindow(inst))
        return false;
    // The answer is due within the block: keep spinning for a quarter of it before
    // sleeping, since waking a sleeping audio thread costs more than that wait.
    const double rate = inst.config.sampleRate > 0 ? inst.config.sampleRate : 48000.0;
    // frames * 250000 / rate is a quarter of the block in microseconds: 256 frames at 48 kHz give
    // 1333. For 480 frames it would be 2500, which the cap cuts to 2000.
    const auto spinFor = std::chrono::microseconds(
        std::min<std::int64_t>(2000, static_cast<std::int64_t>(loadAcquire(h.frames) * 250000.0 / rate)));
    const auto spinUntil = std::chrono::steady_clock::now() + spinFor;
    while (std::chrono::steady_clock::now() < spinUntil) {
        for (int i = 0; i < 64; ++i) {
            if (loadAcquire(h.responseSeq) == seq)
                return true;
            _mm_pause();
        }
        if (inst.crashed.load() || loadAcquire(h.state) == kStateDead)
            return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, inst.config.responseTimeoutMs));
    for (;;) {
        if (loadAcquire(h.responseSeq) == seq)
            return true;
        // A host that faulted raises the response without an answer: no use waiting.
        if (inst.crashed.load() || loadAcquire(h.state) == kStateDead)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // The cast rounds down, so with 0.4 ms left it yields 0; adding 1 makes the thread sleep
        // rather than poll until the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        const auto waited = inst.responseEvent.wait(static_cast<int>(left) + 1);
        if (waited == platform::SharedEvent::WaitResult::Failed)
            return false;
    }
}

// Runs one block, either waiting for its own answer or, when pipelined, returning an earlier one.
// The caller must hold the instance's inExchange mark. A false result comes with silence in the
// outputs, except that nothing is written when frames is not positive.
bool Vst3OopProcess::exchangeBlock(Vst3OopInstance& inst, const float* const* inputs, std::int32_t inCount,
                                   float* const* outputs, std::int32_t outCount, std::int32_t frames)
{
    if (inst.crashed.load() || !inst.active.load() || inst.block == nullptr || frames <= 0) {
        if (frames > 0)
            zeroChannels(outputs, outCount, 0, frames);
        return false;
    }
    const std::int32_t n = std::min(frames, kMaxFrames);
    const std::int32_t ic = std::clamp(inCount, 0, kMaxChannels);
    const std::int32_t oc = std::clamp(outCount, 0, kMaxChannels);
    if (inst.pipelined)
        return exchangePipelined(inst, inputs, ic, outputs, oc, frames, n);
    const std::uint64_t seq = submitDirect(inst, inputs, ic, n);
    if (frames > n)
        zeroChannels(outputs, outCount, n, frames);
    return collectDirect(inst, seq, outputs, oc, outCount, n);
}

// Fills the inputs, then publishes the request and returns its number for collectDirect or
// pendingSeq. Missing input channels become silence, since the shared buffer still holds the
// previous block.
std::uint64_t Vst3OopProcess::submitDirect(Vst3OopInstance& inst, const float* const* inputs, std::int32_t ic,
                                           std::int32_t n)
{
    Vst3SharedBlock& b = *inst.block;
    for (std::int32_t c = 0; c < ic; ++c) {
        if (inputs != nullptr && inputs[c] != nullptr)
            std::memcpy(b.input[c], inputs[c], sizeof(float) * static_cast<std::size_t>(n));
        else
            std::fill_n(b.input[c], n, 0.0f);
    }
    storeRelease(b.header.frames, static_cast<std::uint32_t>(n));
    const std::uint64_t seq = b.header.requestSeq + 1;
    // Reset before the request is published; afterwards it could wipe out the signal of a quick
    // answer.
    inst.responseEvent.reset();
    // Publishes the inputs and the frame count written above, so it must come after them and
    // before the wake-up.
    storeRelease(b.header.requestSeq, seq);
    inst.requestEvent.set();
    return seq;
}

bool Vst3OopProcess::collectDirect(Vst3OopInstance& inst, std::uint64_t seq, float* const* outputs, std::int32_t oc,
                                   std::int32_t outCount, std::int32_t n)
{
    Vst3SharedBlock& b = *inst.block;
    if (waitForResponse(inst, seq)) {
        inst.consecutiveMisses.store(0);
        for (std::int32_t c = 0; c < oc; ++c)
            if (outputs[c] != nullptr)
                std::memcpy(outputs[c], b.output[c], sizeof(float) * static_cast<std::size_t>(n));
        return true;
    }
    // Order matters: a dead host is marked at once, a host inside its grace window has its misses
    // forgiven, and only the remaining case counts towards a hang.
    if (loadAcquire(b.header.state) == kStateDead)
        inst.markCrashed();
    else if (inGraceWindow(inst))
        inst.consecutiveMisses.store(0);
    else
        countMiss(inst);
    zeroChannels(outputs, outCount, 0, n);
    return false;
}

// Trades one block of latency for overlap with the host: each call first collects the request left
// by the previous one, then hands over its own input. The first call therefore returns false and
// silence, and the second returns the first block's audio.
bool Vst3OopProcess::exchangePipelined(Vst3OopInstance& inst, const float* const* inputs, std::int32_t ic,
                                       float* const* outputs, std::int32_t oc, std::int32_t frames, std::int32_t n)
{
    Vst3SharedBlock& b = *inst.block;
    if (inst.pendingSeq != 0) {
        if (waitForResponse(inst, inst.pendingSeq)) {
            for (std::int32_t c = 0; c < oc; ++c)
                std::memcpy(inst.storedOutput[c], b.output[c], sizeof(float) * static_cast<std::size_t>(n));
            inst.storedFrames = n;
            inst.hasOutput = 1;
            inst.pendingSeq = 0;
            inst.consecutiveMisses.store(0);
        } else if (loadAcquire(b.header.state) == kStateDead) {
            inst.markCrashed();
        } else if (inGraceWindow(inst)) {
            inst.consecutiveMisses.store(0);
            inst.hasOutput = 0;
        } else {
            countMiss(inst);
        }
    }
    bool result = false;
    if (inst.hasOutput) {
        const std::int32_t m = std::min(inst.storedFrames, n);
        for (std::int32_t c = 0; c < oc; ++c)
            if (outputs[c] != nullptr)
                std::memcpy(outputs[c], inst.storedOutput[c], sizeof(float) * static_cast<std::size_t>(m));
        zeroChannels(outputs, oc, m, frames);
        result = true;
    } else {
        zeroChannels(outputs, oc, 0, frames);
    }
    // The shared block has a single input and output area, so a new request goes out only once the
    // former one is answered; pendingSeq 0 stands for none in flight.
    if (inst.pendingSeq == 0 && !inst.crashed.load() && inst.active.load())
        inst.pendingSeq = submitDirect(inst, inputs, ic, n);
    return result;
}

void Vst3OopProcess::processAll(const float* const* inputs, float* mixLeft, float* mixRight, float* scratchLeft,
                                float* scratchRight, std::int32_t frames, const std::int32_t* skip,
                                std::int32_t skipCount)
{
    if (inputs == nullptr || mixLeft == nullptr || mixRight == nullptr || scratchLeft == nullptr
        || scratchRight == nullptr || frames <= 0)
        return;
    const PublishedList* list = publishedList();
    if (list->entries.empty())
        return;
    const Timing t = timing();
    float* scratch[2] = {scratchLeft, scratchRight};
    const std::int32_t n = std::min(frames, kMaxFrames);
    // First every direct request goes out, so that the host's threads work side by
    // side; then, in id order, each answer is collected (a pipelined instance
    // exchanges there) and mixed. Each instance stays marked from one pass to the other.
    for (const auto& [id, inst] : list->entries) {
        // Counted before the checks for the same reason as in setParameterNow. Skipped instances
        // give the count back here, the others in the second loop, so both loops must walk the
        // same list.
        inst->inExchange.fetch_add(1);
        if (inst->crashed.load() || !inst->active.load() || !inst->blockIs(kStateReady) || inst->suspended.load()
            || (skip != nullptr
                && std::find(skip, skip + std::max(0, skipCount), id) != skip + std::max(0, skipCount))) {
            inst->inExchange.fetch_sub(1);
            continue;
        }
        flushEvents(*inst, t);
        // batchSeq carries the choice to the second loop: a request number, the pipelined marker,
        // or 0 for an instance that was skipped.
        inst->batchSeq = inst->pipelined ? Vst3OopInstance::kBatchPipelined : submitDirect(*inst, inputs, 2, n);
    }
    for (const auto& [id, inst] : list->entries) {
        if (inst->batchSeq == 0)
            continue;
        const std::uint64_t seq = inst->batchSeq;
        inst->batchSeq = 0;
        bool answered = false;
        if (seq == Vst3OopInstance::kBatchPipelined) {
            answered = exchangeBlock(*inst, inputs, 2, scratch, 2, frames);
        } else {
            if (frames > n)
                zeroChannels(scratch, 2, n, frames);
            // The scratch buffers are shared by all instances, so each answer has to be mixed
            // before the next one is collected.
            answered = collectDirect(*inst, seq, scratch, 2, 2, n);
        }
        inst->inExchange.fetch_sub(1);
        if (!answered)
            continue;
        float ls = 1, rs = 1, le = 1, re = 1;
        if (engine::pluginOutputGains(id, frames, ls, rs, le, re)) {
            for (std::int32_t j = 0; j < frames; ++j) {
                // Linear ramp from start to end gain. Over 4 frames from 0 to 1 the factors are 0,
                // 0.25, 0.5 and 0.75; the end value itself is left to the next block.
                const float f = static_cast<float>(j) / static_cast<float>(frames);
                mixLeft[j] += scratchLeft[j] * (ls + f * (le - ls));
                mixRight[j] += scratchRight[j] * (rs + f * (re - rs));
            }
        } else {
            for (std::int32_t j = 0; j < frames; ++j) {
                mixLeft[j] += scratchLeft[j];
                mixRight[j] += scratchRight[j];
            }
        }
    }
}

// Processes a single instance for a caller that places it in a chain. False without a processed
// block leaves outputs untouched when the id is unknown or the instance is not ready, so the
// caller must not assume silence there.
bool Vst3OopProcess::processOne(std::int32_t id, const float* const* inputs, float* const* outputs,
                                std::int32_t frames, bool allNotesOff)
{
    if (inputs == nullptr || outputs == nullptr || frames <= 0)
        return false;
    Vst3OopInstance* inst = findPublished(id);
    if (inst == nullptr)
        return false;
    const OopExchangeMark mark(inst->inExchange);
    if (inst->crashed.load() || !inst->active.load() || inst->suspended.load() || !inst->blockIs(kStateReady))
        return false;
    // Sent ahead of the queued events, so a note-on flushed for this same block is not cut off.
    if (allNotesOff)
        for (int pitch = 0; pitch < 128; ++pitch)
            pushMidi(*inst->block, 0x80, static_cast<std::uint8_t>(pitch), 0, 0);
    flushEvents(*inst, timing());
    return exchangeBlock(*inst, inputs, 2, outputs, 2, frames);
}

// Empties what flushEvents would have delivered for this block, without sending it, so that a
// backlog does not burst out when the instance is next processed.
void Vst3OopProcess::dropDueEvents(std::int32_t id)
{
    Vst3OopInstance* found = findPublished(id);
    if (found == nullptr)
        return;
    Vst3OopInstance& inst = *found;
    std::int32_t r = inst.pendingRead.load(std::memory_order_relaxed);
    const std::int32_t w = inst.pendingWrite.load(std::memory_order_acquire);
    while (r != w && inst.stagedCount < Vst3OopInstance::kPendingCapacity)
        inst.staged[inst.stagedCount++] = inst.pending[r++ % Vst3OopInstance::kPendingCapacity];
    inst.pendingRead.store(r, std::memory_order_release);
    const Timing t = timing();
    if (t.frames == 0) {
        inst.stagedCount = 0;
        return;
    }
    const std::uint64_t blockEnd = t.blockStart + t.frames;
    const std::uint64_t horizon = t.blockStart + std::uint64_t{t.frames} * (engine::sequencerLookaheadBlocks() + 4);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < inst.stagedCount; ++i) {
        const OopEvent& e = inst.staged[i];
        // Same window as in flushEvents: events from the block's end up to the horizon stay, while
        // due, immediate and far-off ones go.
        if (e.time != OopEvent::kAtOnce && e.time >= blockEnd && e.time <= horizon)
            inst.staged[kept++] = e;
    }
    inst.stagedCount = kept;
}

} // namespace morvellan::plugins
