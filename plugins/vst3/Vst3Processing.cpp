// Audio processing of in-process VST3 instances on the audio threads: per-thread
// process storage, the MIDI ring drain, bus layout, process context and the two
// process entries. No locks; the only allocation is each thread's storage on its
// first block.

#include "plugins/vst3/InProcHost.h"

#include "engine/Vst3EngineHooks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vst3host {

namespace {

// Renders blocks for in-process instances through two entries: processAdding mixes every
// qualifying instance of the published snapshot into a destination, and processInChain runs one
// instance, found by id, into its own outputs. Both split a long call into parts, and each part
// takes the same path: queued edits and MIDI become parameter points and events, ProcessData is
// filled, the buses are pointed at caller buffers or at thread storage, and process runs under the
// guard. The drain must come before the fill, which looks at the number of parameter changes. A
// fault suspends the instance, and qualifies then keeps it out of later blocks.
constexpr std::int32_t kMaxFrames = 2048;
constexpr int kMaxBuses = 16;

// Everything one process call needs besides the caller's buffers. The pointer tables refer to the
// float arrays of the same set or to caller memory, so they are valid just for the call they were
// prepared for.
struct ScratchSet
{
    MorvellanEventList events;
    MorvellanParamChanges inChanges;
    MorvellanParamChanges outChanges;
    AudioBusBuffers inBuses[kMaxBuses];
    AudioBusBuffers outBuses[kMaxBuses];
    float* inPtrs[kMaxBuses][16];
    float* outPtrs[kMaxBuses][16];
    // Shared by every input channel that has no source, so it has to stay all zero.
    float silent[kMaxFrames];
    // One row per channel number, shared by all output buses: channels nobody asked for are
    // written here and discarded, and two buses may overwrite each other's rows.
    float scratch[16][kMaxFrames];
    float sidechain[2][kMaxFrames];
    ProcessContext context;
    bool used = false;

    // Has to run before prepareProcessBuffersImpl, because on first use it would wipe the bus and
    // pointer tables set up there. Events, parameter changes and the context are left alone, so it
    // may follow the drain and fillProcessData.
    void zeroOnFirstUse()
    {
        if (used)
            return;
        std::memset(inBuses, 0, sizeof inBuses);
        std::memset(outBuses, 0, sizeof outBuses);
        std::memset(inPtrs, 0, sizeof inPtrs);
        std::memset(outPtrs, 0, sizeof outPtrs);
        std::memset(silent, 0, sizeof silent);
        std::memset(scratch, 0, sizeof scratch);
        std::memset(sidechain, 0, sizeof sidechain);
        used = true;
    }
};

// processAdding works in one set and processInChain in the other, so neither overwrites the
// other's events or pointers on the same thread.
struct ProcessScratch
{
    ScratchSet add;
    ScratchSet chain;
};

// Held by pointer because the sets are large: the scratch rows alone take 16 * 2048 * 4 = 131072
// bytes in each of the two.
thread_local std::unique_ptr<ProcessScratch> tScratch;
// Collects the records a drain postpones. One entry per ring slot is enough as long as the ring
// never holds more than kSlots unread records.
thread_local MidiRingEvent tDeferred[PluginMidiRing::kSlots];

ProcessScratch& scratch()
{
    if (!tScratch)
        tScratch = std::make_unique<ProcessScratch>(); // once per audio thread
    return *tScratch;
}

// Repeated values for one parameter collapse into a single point: edits of 0.2, 0.5 and 0.7 leave
// just 0.7 at offset 0. It must run before addPoint adds later offsets, or a zero would follow
// them and break the queue's ascending order.
void addPointAtZero(MorvellanParamChanges& changes, std::uint32_t id, double value)
{
    MorvellanParamValueQueue* q = changes.queueFor(id);
    if (q == nullptr)
        return;
    if (q->pointCount > 0 && q->points[q->pointCount - 1].offset == 0) {
        q->points[q->pointCount - 1].value = value;
        return;
    }
    if (q->pointCount < MorvellanParamValueQueue::kCapacity)
        q->points[q->pointCount++] = {0, value};
}

// Appends without sorting, so callers must pass offsets that never decrease; drainForFrames
// ensures this with its running offset. When no queue is available or the queue is full, the point
// is dropped.
void addPoint(MorvellanParamChanges& changes, std::uint32_t id, std::int32_t offset, double value)
{
    MorvellanParamValueQueue* q = changes.queueFor(id);
    if (q == nullptr || q->pointCount >= MorvellanParamValueQueue::kCapacity)
        return;
    q->points[q->pointCount++] = {offset, value};
}

// Replaces NaN, infinities and magnitudes below 1e-18 with zero, so a bad sample can't spread
// through the mix and denormals don't slow later stages. A null buffer is accepted.
void sanitize(float* buf, std::int32_t frames)
{
    if (buf == nullptr)
        return;
    for (std::int32_t i = 0; i < frames; ++i)
        if (!std::isfinite(buf[i]) || std::fabs(buf[i]) < 1e-18f)
            buf[i] = 0.0f;
}

// The release stores pair with the acquire load in qualifies, which rejects the instance from then
// on. processInChain also reads suspended to tell a fault from an ordinary failed result.
void markProcessFault(InProcInstance& r)
{
    r.suspended.store(true, std::memory_order_release);
    r.processFaulted.store(true, std::memory_order_release);
    recordPluginFault(r.id, kFaultProcessing);
}

void slowLine(const char* which, std::int32_t id, double ms, std::int32_t frames)
{
    if (!engine::ipdbgEnabled())
        return;
    char line[128];
    std::snprintf(line, sizeof line, "SLOW process(%s) id=%d %fms for %d smp", which, id, ms, frames);
    engine::ipdbgLog(line);
}

// The gate both entries use before touching an instance. An instance that fails it is skipped
// before its rings are drained, so its queued records stay where they are.
bool qualifies(const InProcInstance& r)
{
    return r.processor != nullptr && r.processingReady && !r.bypassed.load(std::memory_order_acquire)
           && !r.suspended.load(std::memory_order_acquire);
}

/** Calls process under the guard; false on a fault (the instance is then suspended). */
bool guardedProcess(InProcInstance& r, ProcessData& data, tresult& result, const char* which, std::int32_t frames)
{
    // On a fault result may never be assigned, so callers preset it to kResultFalse and test the
    // return value first.
    IAudioProcessor* processor = r.processor;
    std::uint32_t code = 0;
    const auto t0 = std::chrono::steady_clock::now();
    // The enter and leave marks bracket the guarded call, and isInPluginCall is what the entries
    // ask to avoid re-entering an instance. The leave sits after the guard so that it also runs
    // when process faults.
    enterPluginCall(r.id);
    const bool ok = callPluginGuardedFn([&] { result = processor->process(data); }, &code);
    leavePluginCall();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms > 12.0)
        slowLine(which, r.id, ms, frames);
    if (!ok)
        markProcessFault(r);
    return ok;
}

// Points each bus at its memory. Input channels start on the silent buffer and output channels on
// the scratch rows, then the channels that have a real source or target are redirected, so no
// channel pointer is left null. The caller's buffers are handed over directly, without a copy.
void prepareProcessBuffersImpl(ScratchSet& s, InProcInstance& r, float* const* inputs, float* const* outputs,
                               std::int32_t frames, ProcessData& data, float* const* sidechain,
                               const OutputRouteTable* routes)
{
    const std::int32_t nIn = std::clamp(r.audioInputBuses, 0, kMaxBuses);
    const std::int32_t nOut = std::clamp(r.audioOutputBuses, 0, kMaxBuses);
    const std::int32_t n = std::min(frames, kMaxFrames);

    // Bus 0 is the main input, so a sidechain bus has to be at least 1 and lie within the
    // instance's input buses.
    const bool scUsed = r.sidechainConnected && r.sidechainBus > 0 && r.sidechainBus < r.audioInputBuses;
    const std::int32_t scWidth = std::clamp(r.sidechainChannels, 1, 2);
    if (sidechain != nullptr && sidechain[0] != nullptr) {
        const float* l = sidechain[0];
        const float* rr = sidechain[1] != nullptr ? sidechain[1] : l;
        for (std::int32_t i = 0; i < n; ++i) {
            // A mono sidechain gets the average of both sides: 0.5 and 0.1 become 0.3. When the
            // right side is missing, the left one stands in for it, so the average is the left
            // signal unchanged.
            if (scWidth == 1) {
                s.sidechain[0][i] = (l[i] + rr[i]) * 0.5f;
            } else {
                s.sidechain[0][i] = l[i];
                s.sidechain[1][i] = rr[i];
            }
        }
    } else {
        // Without a source the connected bus still reads these rows, so they are cleared to keep
        // the previous block's sidechain from being heard again.
        std::memset(s.sidechain[0], 0, sizeof(float) * static_cast<std::size_t>(n));
        std::memset(s.sidechain[1], 0, sizeof(float) * static_cast<std::size_t>(n));
    }

    for (std::int32_t b = 0; b < nIn; ++b) {
        AudioBusBuffers& bus = s.inBuses[b];
        for (int c = 0; c < 16; ++c)
            s.inPtrs[b][c] = s.silent;
        bus.numChannels = 0;
        if (b == 0) {
            // The bus may be wider than the stereo pair the host supplies; channels from 2 up then
            // read silence.
            bus.numChannels = std::clamp(r.mainInputChannels, 0, 16);
            s.inPtrs[0][0] = inputs != nullptr && inputs[0] != nullptr ? inputs[0] : s.silent;
            s.inPtrs[0][1] = inputs != nullptr && inputs[1] != nullptr ? inputs[1] : s.silent;
        }
        if (scUsed && b == r.sidechainBus) {
            bus.numChannels = std::clamp(r.sidechainChannels, 1, 16);
            s.inPtrs[b][0] = s.sidechain[0];
            if (scWidth == 2)
                s.inPtrs[b][1] = s.sidechain[1];
        }
        bus.silenceFlags = 0;
        bus.channelBuffers32 = s.inPtrs[b];
    }

    for (std::int32_t b = 0; b < nOut; ++b) {
        AudioBusBuffers& bus = s.outBuses[b];
        for (int c = 2; c < 16; ++c)
            s.outPtrs[b][c] = s.scratch[c];
        s.outPtrs[b][0] = s.scratch[0];
        s.outPtrs[b][1] = s.scratch[1];
        if (b == 0) {
            // A main output reporting no channels is treated as stereo. The block functions use
            // the same fallback when they decide whether to copy left to right, so the places must
            // agree.
            bus.numChannels = std::clamp(r.mainOutputChannels < 1 ? 2 : r.mainOutputChannels, 0, 16);
            if (outputs != nullptr && outputs[0] != nullptr)
                s.outPtrs[0][0] = outputs[0];
            if (outputs != nullptr && outputs[1] != nullptr)
                s.outPtrs[0][1] = outputs[1];
        } else {
            const bool active = (r.activeOutputBusMask >> b) & 1u;
            const std::int32_t ch = static_cast<std::size_t>(b) < r.outputBusChannels.size()
                                        ? r.outputBusChannels[static_cast<std::size_t>(b)]
                                        : 0;
            // An inactive bus stays in the array with zero channels, which keeps the index of the
            // buses after it.
            bus.numChannels = active ? std::clamp(ch, 0, 16) : 0;
        }
        bus.silenceFlags = 0;
        bus.channelBuffers32 = s.outPtrs[b];
    }

    // Redirects output pairs from scratch to the caller's route buffers. A pair on bus 1 with
    // firstChannel 2 and two channels sets outPtrs[1][2] and outPtrs[1][3]. Entries with no left
    // buffer, an inactive bus or channels past 16 are skipped and keep their earlier target. The
    // limit of 31 is the number of entries in the route table.
    if (routes != nullptr) {
        const std::int32_t pairs = std::min<std::int32_t>(std::min(routes->count, 31),
                                                          static_cast<std::int32_t>(r.outputPairs.size()));
        for (std::int32_t i = 0; i < pairs; ++i) {
            const OutputPair& p = r.outputPairs[static_cast<std::size_t>(i)];
            if (routes->left[i] == nullptr || p.bus < 0 || p.bus >= nOut)
                continue;
            if (p.bus != 0 && ((r.activeOutputBusMask >> p.bus) & 1u) == 0)
                continue;
            if (p.firstChannel < 0 || p.firstChannel + p.channelCount > 16)
                continue;
            s.outPtrs[p.bus][p.firstChannel] = routes->left[i];
            if (p.channelCount > 1 && routes->right[i] != nullptr)
                s.outPtrs[p.bus][p.firstChannel + 1] = routes->right[i];
        }
    }

    data.numInputs = nIn;
    data.inputs = nIn > 0 ? s.inBuses : nullptr;
    data.numOutputs = nOut;
    data.outputs = nOut > 0 ? s.outBuses : nullptr;
}

void buildProcessContextAt(ProcessContext& ctx, std::uint64_t offset);

// Fills all of data except the audio buses, which prepareProcessBuffersImpl sets. Absent parameter
// changes and a missing event input are passed as null rather than as empty lists.
void fillProcessData(ScratchSet& s, InProcInstance& r, ProcessData& data, std::int32_t frames, std::uint64_t offset)
{
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.inputParameterChanges = s.inChanges.count > 0 ? &s.inChanges : nullptr;
    data.outputParameterChanges = &s.outChanges;
    data.inputEvents = r.eventInputBuses > 0 ? &s.events : nullptr;
    data.outputEvents = nullptr;
    buildProcessContextAt(s.context, offset);
    data.processContext = &s.context;
}

} // namespace

void buildProcessContext(ProcessContext& ctx)
{
    buildProcessContextAt(ctx, 0);
}

namespace {

// The context of a part of the block that starts offset frames into it.
void buildProcessContextAt(ProcessContext& ctx, std::uint64_t offset)
{
    const engine::BlockTransport& t = engine::blockTransport();
    std::memset(&ctx, 0, sizeof ctx);
    // The fallbacks of 44100 and 120 also protect the divisions and the tempo arithmetic below
    // from zero or negative transport values.
    ctx.sampleRate = t.sampleRate > 0.0 ? t.sampleRate : 44100.0;
    ctx.projectTimeSamples = static_cast<std::int64_t>(t.songFrame + offset);
    ctx.continousTimeSamples = static_cast<std::int64_t>(t.blockStartFrame + offset);
    ctx.systemTime = 0;
    ctx.tempo = t.tempo > 0.0 ? t.tempo : 120.0;
    if (t.musicalPositionValid) {
        ctx.timeSigNumerator = t.timeSigNumerator;
        ctx.timeSigDenominator = t.timeSigDenominator;
        // Converts the part's start from samples to quarter notes: an offset of 2048 at 48000 Hz
        // and tempo 120 adds 2048 / 48000 * 120 / 60, about 0.085.
        ctx.projectTimeMusic = t.ppqPosition + static_cast<double>(offset) / ctx.sampleRate * ctx.tempo / 60.0;
        ctx.barPositionMusic = t.barPositionPpq;
    } else {
        std::int32_t num = 4, den = 4;
        engine::projectTimeSignature(num, den);
        if (num <= 0)
            num = 4;
        if (den <= 0)
            den = 4;
        ctx.timeSigNumerator = num;
        ctx.timeSigDenominator = den;
        ctx.projectTimeMusic = static_cast<double>(t.songFrame + offset) / ctx.sampleRate * ctx.tempo / 60.0;
        // The bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3. At position 7.5 the bar then
        // starts at floor(2.5) * 3 = 6. The 1e-9 keeps a position that rounding left just under a
        // bar line from falling back into the previous bar.
        const double bar = num * 4.0 / den;
        ctx.barPositionMusic = std::floor(ctx.projectTimeMusic / bar + 1e-9) * bar;
    }
    ctx.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid
                | ProcessContext::kBarPositionValid | ProcessContext::kContTimeValid;
    if (t.playing)
        ctx.state |= ProcessContext::kPlaying;
}

} // namespace

namespace {

// Drains for a block of the given length from the transport's block start, so that no
// offset can reach past the buffers of the call.
void drainForFrames(InProcInstance& r, MorvellanEventList& events, MorvellanParamChanges& changes,
                    std::uint64_t frames, std::uint64_t startOffset = 0);

} // namespace

void drainMidiRing(InProcInstance& r, MorvellanEventList& events, MorvellanParamChanges& changes)
{
    drainForFrames(r, events, changes, engine::blockTransport().blockFrames);
}

namespace {

// Turns everything queued for the instance into input for one part of the block. Host edits and
// automation come first, at offset 0, then MIDI at its due offset. Read indices are loaded relaxed
// and stored with release, so just one thread at a time may drain an instance.
void drainForFrames(InProcInstance& r, MorvellanEventList& events, MorvellanParamChanges& changes,
                    std::uint64_t frames, std::uint64_t startOffset)
{
    if (MorvellanHostContext* ctx = r.hostContext) {
        const std::uint64_t w = ctx->editWrite.load(std::memory_order_acquire);
        std::uint64_t rd = ctx->editRead.load(std::memory_order_relaxed);
        for (; rd != w; ++rd) {
            const ParamEdit e = ctx->editRing[rd % MorvellanHostContext::kEditRingSize];
            addPointAtZero(changes, e.paramId, e.value);
        }
        ctx->editRead.store(rd, std::memory_order_release);
        // Applied after the edits, so when both address the same parameter the automation value
        // replaces the edited one.
        for (std::int32_t i = 0; i < ctx->automationCount; ++i)
            addPointAtZero(changes, ctx->automationQueue[i].paramId, ctx->automationQueue[i].value);
        ctx->automationCount = 0;
    }

    PluginMidiRing* ring = r.midiRing.get();
    if (ring == nullptr)
        return;
    const engine::BlockTransport& t = engine::blockTransport();
    const std::uint64_t blockStart = t.blockStartFrame + startOffset;
    const std::uint64_t blockEnd = blockStart + frames;
    // Records due after this part but up to here are kept for later. With a look-ahead of 2 blocks
    // and 512 frames it lies (2 + 4) * 512 = 3072 frames past the start.
    const std::uint64_t horizon = blockStart + (engine::sequencerLookaheadBlocks() + 4) * frames;
    const std::int32_t generation = noteGeneration();

    const std::uint64_t w = ring->writeIndex.load(std::memory_order_acquire);
    const std::uint64_t rd = ring->readIndex.load(std::memory_order_relaxed);
    bool keyDeferred[128] = {};
    std::int32_t noteOffAt[128];
    std::fill(std::begin(noteOffAt), std::end(noteOffAt), -1);
    std::size_t deferred = 0;
    std::int32_t running = 0;
    static const std::uint8_t kChannelCcs[5] = {74, 100, 101, 6, 38};

    for (std::uint64_t i = rd; i != w; ++i) {
        const MidiRingEvent e = ring->slots[i % PluginMidiRing::kSlots];
        const bool other = e.pitchBend || e.controlChange || e.channelPressure;
        const bool isNoteOn = e.noteOn && !other;
        const bool isNote = !other; // note-on or note-off
        const std::uint8_t key = e.number & 127;
        // Just note-ons are dropped. Note-offs from an older generation still pass, so notes
        // already sounding can end.
        if (isNoteOn && e.generation != generation)
            continue; // queued before the last stop or seek
        // Once a note of this key is postponed, later notes of the key must wait too, or a
        // note-off could overtake its note-on and leave the note hanging. The test ignores the
        // channel.
        if (isNote && keyDeferred[key]) {
            tDeferred[deferred++] = e;
            continue;
        }
        std::int32_t offset = 0;
        // A due frame of 0 means as soon as possible and gives offset 0. With the part starting at
        // 10000 and 512 frames long, due 10100 gives offset 100, a late 9990 gives 0, and 10600 is
        // deferred and lands at 88 when the next part starts at 10512. Records beyond the horizon
        // that aren't note-ons are delivered now.
        if (frames != 0 && e.dueFrame != 0) {
            if (e.dueFrame < blockEnd) {
                offset = e.dueFrame > blockStart ? static_cast<std::int32_t>(e.dueFrame - blockStart) : 0;
            } else if (e.dueFrame <= horizon) {
                tDeferred[deferred++] = e;
                if (isNote)
                    keyDeferred[key] = true;
                continue;
            } else if (isNoteOn) {
                continue; // a note-on far beyond the look-ahead would sound at the wrong time
            }
        }
        // Keeps ring order and ascending offsets: a record due at 40 that follows one placed at
        // 100 is also placed at 100.
        offset = std::max(offset, running);
        running = offset;

        const std::uint8_t ch = e.channel & 15;
        if (!isNote) {
            // Channels other than 0 use the per-channel table: slot 0 is pitch bend, 1 channel
            // pressure, and 2 to 6 the controllers in kChannelCcs, so controller 74 is slot 2 and
            // 38 is slot 6. Other controllers are dropped there. Channel 0 uses the instance-wide
            // mappings for bend and controllers.
            if (ch != 0) {
                int slot = -1;
                if (e.pitchBend)
                    slot = 0;
                else if (e.channelPressure)
                    slot = 1;
                else
                    for (int k = 0; k < 5; ++k)
                        if (e.number == kChannelCcs[k])
                            slot = k + 2;
                if (slot < 0 || !r.channelControllerMapped[ch][slot])
                    continue;
                // Parameter values are normalised to 0 to 1 from the 14-bit bend or the 7-bit
                // value; a centred bend of 8192 gives about 0.50003.
                const double v = e.pitchBend ? e.bendValue / 16383.0 : e.value / 127.0;
                addPoint(changes, r.channelControllerParams[ch][slot], offset, v);
            } else if (e.channelPressure) {
                if (r.channelControllerMapped[0][1])
                    addPoint(changes, r.channelControllerParams[0][1], offset, e.value / 127.0);
            } else if (e.pitchBend) {
                if (r.hasPitchBendParam)
                    addPoint(changes, r.pitchBendParam, offset, e.bendValue / 16383.0);
            } else if (r.ccMapped[e.number & 127]) {
                addPoint(changes, r.ccParams[e.number & 127], offset, e.value / 127.0);
            }
            continue;
        }

        Event ev;
        std::memset(&ev, 0, sizeof ev);
        ev.busIndex = 0;
        ev.ppqPosition = 0;
        ev.flags = 0;
        if (isNoteOn) {
            // A note-on at the same sample as the note-off of its key moves one sample later, so
            // the plug-in sees the order clearly: both at 100 become off at 100 and on at 101. At
            // the last sample, such as 511 of 512, there is no room, so the note-on is deferred
            // together with later notes of that key.
            if (noteOffAt[key] == offset) {
                if (static_cast<std::uint64_t>(offset) + 1 >= frames) {
                    tDeferred[deferred++] = e;
                    keyDeferred[key] = true;
                    continue;
                }
                ++offset;
                running = offset;
            }
            ev.sampleOffset = offset;
            ev.type = Event::kNoteOnEvent;
            ev.noteOn.channel = ch;
            ev.noteOn.pitch = key;
            ev.noteOn.tuning = 0.0f;
            ev.noteOn.velocity = e.value / 127.0f;
            ev.noteOn.length = 0;
            ev.noteOn.noteId = -1;
        } else {
            noteOffAt[key] = offset;
            ev.sampleOffset = offset;
            ev.type = Event::kNoteOffEvent;
            ev.noteOff.channel = ch;
            ev.noteOff.pitch = key;
            ev.noteOff.velocity = 0.0f;
            ev.noteOff.noteId = -1;
            ev.noteOff.tuning = 0.0f;
        }
        events.addEvent(ev);
    }

    // Deferred records move, in order, next to the write index.
    const std::uint64_t first = w - deferred;
    // With a write index of 20 and three deferred records, they go to positions 17 to 19 and
    // reading resumes at 17. The detour through tDeferred is needed because the targets may
    // overlap records not yet examined. The index is released after the copies, so that span isn't
    // given back to the writer.
    for (std::size_t k = 0; k < deferred; ++k)
        ring->slots[(first + k) % PluginMidiRing::kSlots] = tDeferred[k];
    ring->readIndex.store(first, std::memory_order_release);
}

} // namespace

namespace {

// Runs the qualifying instances one after another through the same work pair and adds each result
// to destination. An instance that faults or returns anything but kResultOk adds nothing, while
// the others still play.
void processAddingBlock(InProcHost& h, float* const* inputs, float* const* destination, float* workLeft,
                        float* workRight, std::int32_t frames, const std::int32_t* excludedIds,
                        std::int32_t excludedCount, std::uint64_t offset)
{
    const Snapshot* snap = h.published.load(std::memory_order_acquire);
    ScratchSet& s = scratch().add;
    for (InProcInstance* r : *snap) {
        if (!qualifies(*r) || r->audioOutputBuses < 1 || isInPluginCall(r->id))
            continue;
        bool excluded = false;
        for (std::int32_t i = 0; i < excludedCount && excludedIds != nullptr; ++i)
            if (excludedIds[i] == r->id)
                excluded = true;
        if (excluded)
            continue;

        // The work pair is reused by each instance, so without clearing, one that leaves its
        // output unwritten would repeat the previous instance's audio.
        std::memset(workLeft, 0, sizeof(float) * static_cast<std::size_t>(frames));
        std::memset(workRight, 0, sizeof(float) * static_cast<std::size_t>(frames));
        s.events.clear();
        s.inChanges.clear();
        s.outChanges.clear();
        drainForFrames(*r, s.events, s.inChanges, static_cast<std::uint64_t>(frames), offset);
        ProcessData data{};
        fillProcessData(s, *r, data, frames, offset);
        s.zeroOnFirstUse();
        float* work[2] = {workLeft, workRight};
        prepareProcessBuffersImpl(s, *r, inputs, work, frames, data, nullptr, nullptr);

        tresult result = kResultFalse;
        if (!guardedProcess(*r, data, result, "add", frames) || result != kResultOk)
            continue;

        const std::int32_t channels = std::clamp(r->mainOutputChannels < 1 ? 2 : r->mainOutputChannels, 1, 2);
        sanitize(workLeft, frames);
        if (channels == 2)
            sanitize(workRight, frames);
        // For a mono instance the left work buffer feeds both sides.
        const float* srcR = channels == 2 ? workRight : workLeft;
        float ls = 1, rs = 1, le = 1, re = 1;
        const bool gains = engine::pluginOutputGains(r->id, frames, ls, rs, le, re);
        for (std::int32_t i = 0; i < frames; ++i) {
            float gl = 1.0f, gr = 1.0f;
            if (gains) {
                // The gain moves linearly from the start value to the end value: from 0 to 1 over
                // 512 frames, sample 256 gets 0.5 and the last sample 511 / 512, just short of the
                // end.
                const float f = static_cast<float>(i) / static_cast<float>(frames);
                gl = ls + f * (le - ls);
                gr = rs + f * (re - rs);
            }
            if (destination[0] != nullptr)
                destination[0][i] += gl * workLeft[i];
            if (destination[1] != nullptr)
                destination[1][i] += gr * srcR[i];
        }
    }
}

bool processInChainBlock(InProcInstance* r, float* const* inputs, float* const* outputs, std::int32_t frames,
                         bool allNotesOff, float* const* sidechain, const OutputRouteTable* routes,
                         std::uint64_t offset)
{
    ScratchSet& s = scratch().chain;
    s.events.clear();
    s.inChanges.clear();
    s.outChanges.clear();
    // Added before the drain, so these note-offs for all 128 keys on channel 0, at offset 0,
    // precede any note queued for this block.
    if (allNotesOff) {
        for (int key = 0; key < 128; ++key) {
            Event ev;
            std::memset(&ev, 0, sizeof ev);
            ev.type = Event::kNoteOffEvent;
            ev.noteOff.pitch = static_cast<int16>(key);
            ev.noteOff.noteId = -1;
            s.events.addEvent(ev);
        }
    }
    drainForFrames(*r, s.events, s.inChanges, static_cast<std::uint64_t>(frames), offset);
    // The outputs are cleared before process reads its inputs, so the input buffers must not share
    // memory with them.
    for (int c = 0; c < 2; ++c)
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
    ProcessData data{};
    fillProcessData(s, *r, data, frames, offset);
    s.zeroOnFirstUse();
    prepareProcessBuffersImpl(s, *r, inputs, outputs, frames, data, sidechain, routes);

    tresult result = kResultFalse;
    // A fault may leave half-written audio, so the main outputs are cleared again. Any other
    // failed result returns false with the outputs as process left them.
    if (!guardedProcess(*r, data, result, "chain", frames)) {
        for (int c = 0; c < 2; ++c)
            if (outputs[c] != nullptr)
                std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
        return false;
    }
    if (result != kResultOk)
        return false;

    const std::int32_t channels = std::clamp(r->mainOutputChannels < 1 ? 2 : r->mainOutputChannels, 1, 2);
    sanitize(outputs[0], frames);
    if (channels == 1 && outputs[0] != nullptr && outputs[1] != nullptr)
        std::memcpy(outputs[1], outputs[0], sizeof(float) * static_cast<std::size_t>(frames));
    else
        sanitize(outputs[1], frames);
    // Has to use the same pair limit as prepareProcessBuffersImpl. For a mono pair the right
    // buffer was never handed to the plug-in, so it is filled from the left one after that has
    // been cleaned.
    if (routes != nullptr) {
        const std::int32_t pairs = std::min<std::int32_t>(std::min(routes->count, 31),
                                                          static_cast<std::int32_t>(r->outputPairs.size()));
        for (std::int32_t i = 0; i < pairs; ++i) {
            if (routes->left[i] == nullptr)
                continue;
            sanitize(routes->left[i], frames);
            if (routes->right[i] == nullptr)
                continue;
            if (r->outputPairs[static_cast<std::size_t>(i)].channelCount > 1)
                sanitize(routes->right[i], frames);
            else
                std::memcpy(routes->right[i], routes->left[i], sizeof(float) * static_cast<std::size_t>(frames));
        }
    }
    return true;
}

} // namespace

// Blocks longer than the process storage are rendered in parts of at most kMaxFrames,
// each with its own part of the events.

void processAdding(InProcHost& h, float* const* inputs, float* const* destination, float* workLeft,
                   float* workRight, std::int32_t frames, const std::int32_t* excludedIds, std::int32_t excludedCount)
{
    if (frames <= 0 || destination == nullptr || workLeft == nullptr || workRight == nullptr)
        return;
    // A call of 5000 frames runs as parts of 2048, 2048 and 904. An event due at frame 2100 is
    // deferred by the first part and placed at offset 52 by the second, which is why the part's
    // start is passed along.
    for (std::int32_t o = 0; o < frames; o += kMaxFrames) {
        const std::int32_t n = std::min(kMaxFrames, frames - o);
        float* in[2] = {inputs != nullptr && inputs[0] != nullptr ? inputs[0] + o : nullptr,
                        inputs != nullptr && inputs[1] != nullptr ? inputs[1] + o : nullptr};
        float* dst[2] = {destination[0] != nullptr ? destination[0] + o : nullptr,
                         destination[1] != nullptr ? destination[1] + o : nullptr};
        processAddingBlock(h, inputs != nullptr ? in : nullptr, dst, workLeft + o, workRight + o, n, excludedIds,
                           excludedCount, static_cast<std::uint64_t>(o));
    }
}

// Returns true when each part was processed with kResultOk. False also covers invalid arguments,
// an unknown id, and an instance that is bypassed, suspended or already inside a plug-in call; in
// those cases the outputs aren't touched.
bool processInChain(InProcHost& h, std::int32_t id, float* const* inputs, float* const* outputs, std::int32_t frames,
                    bool allNotesOff, float* const* sidechain, const OutputRouteTable* routes)
{
    if (id <= 0 || inputs == nullptr || outputs == nullptr || frames <= 0)
        return false;
    const Snapshot* snap = h.published.load(std::memory_order_acquire);
    InProcInstance* r = nullptr;
    for (InProcInstance* x : *snap)
        if (x->id == id)
            r = x;
    if (r == nullptr || !qualifies(*r) || isInPluginCall(id))
        return false;
    if (frames <= kMaxFrames)
        return processInChainBlock(r, inputs, outputs, frames, allNotesOff, sidechain, routes, 0);

    // Moves a stereo pair forward by o frames. A null pair or a null channel stays null, so the
    // block function still recognises what is absent.
    auto at = [](float* const* pair, std::int32_t o, float* out[2]) -> float* const* {
        if (pair == nullptr)
            return nullptr;
        out[0] = pair[0] != nullptr ? pair[0] + o : nullptr;
        out[1] = pair[1] != nullptr ? pair[1] + o : nullptr;
        return out;
    };
    for (std::int32_t o = 0; o < frames; o += kMaxFrames) {
        const std::int32_t n = std::min(kMaxFrames, frames - o);
        float* in[2];
        float* out[2];
        float* sc[2];
        OutputRouteTable part;
        if (routes != nullptr) {
            part.count = routes->count;
            // All 31 entries are written whatever the count, so the local table holds no
            // uninitialised pointers.
            for (int i = 0; i < 31; ++i) {
                part.left[i] = routes->left[i] != nullptr ? routes->left[i] + o : nullptr;
                part.right[i] = routes->right[i] != nullptr ? routes->right[i] + o : nullptr;
            }
        }
        // The note-offs go out with the first part alone; repeating them would cut notes started
        // in an earlier part.
        if (!processInChainBlock(r, at(inputs, o, in), at(outputs, o, out), n, allNotesOff && o == 0,
                                 at(sidechain, o, sc), routes != nullptr ? &part : nullptr,
                                 static_cast<std::uint64_t>(o))) {
            // Earlier parts may already have written audio, so when the instance ends up suspended
            // the full length is cleared, not just the failing part.
            if (r->suspended.load(std::memory_order_acquire)) {
                for (int c = 0; c < 2; ++c)
                    if (outputs[c] != nullptr)
                        std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
            }
            return false;
        }
    }
    return true;
}

} // namespace vst3host
