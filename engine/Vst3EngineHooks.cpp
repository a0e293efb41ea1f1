/*
 * Forwards queries to the transport state, the sequencer and the output gains, and keeps a few
 * values of its own, such as the block transport, the last touched plug-in and a pending class id.
 * The block transport is a plain struct handed out by reference without a lock, so its writer and
 * readers have to stay on one thread. The class id is a one-shot slot under a mutex: setting it
 * replaces what was there and taking it empties the slot.
 */
#include "engine/Vst3EngineHooks.h"

#include "engine/sequencer/SequencerThread.h"

#include "engine/graph/PluginSlots.h"

#include "engine/core/DebugOut.h"
#include "engine/transport/TransportState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

BlockTransport gTransport;
std::atomic<std::uint64_t> gTouchCounter{0};
std::atomic<std::int32_t> gLastTouched{-1};
std::atomic<std::uint64_t> gMidiOverflow{0};
std::mutex gPendingLock;
bool gPendingSet = false;
std::uint8_t gPendingId[16] = {};

bool ipdbgSwitch()
{
    static const bool on = [] {
        // The same rule as the start-up switches: "1..." of at most 7 characters.
        const char* v = std::getenv("MORVELLAN_IPDBG");
        return v != nullptr && v[0] == '1' && std::strlen(v) <= 7;
    }();
    return on;
}

} // namespace

// The block count, the processing flag and the rate are the engine's own state.
std::uint64_t processedBlockCount()
{
    return transportState().processedBlocks.load(std::memory_order_acquire);
}

void countProcessedBlock()
{
    transportState().processedBlocks.fetch_add(1, std::memory_order_acq_rel);
}

void setProcessing(bool processing)
{
    transportState().streamRunning.store(processing, std::memory_order_release);
}

const BlockTransport& blockTransport()
{
    return gTransport;
}

void setBlockTransport(const BlockTransport& transport)
{
    gTransport = transport;
}

void projectTimeSignature(std::int32_t& numerator, std::int32_t& denominator)
{
    numerator = transportState().timeSignatureNumerator.load(std::memory_order_relaxed);
    denominator = transportState().timeSignatureDenominator.load(std::memory_order_relaxed);
}

std::uint64_t sequencerLookaheadBlocks()
{
    return sequencerLead();
}

void noteParameterTouched(std::int32_t id)
{
    if (id < 0)
        return;
    // The id is stored before the counter goes up, so a thread that sees the new count also finds
    // an id at least as recent.
    gLastTouched.store(id, std::memory_order_release);
    gTouchCounter.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t parameterTouchCounter()
{
    return gTouchCounter.load(std::memory_order_acquire);
}

std::int32_t lastTouchedPlugin()
{
    return gLastTouched.load(std::memory_order_acquire);
}

bool pluginOutputGains(std::int32_t id, std::int32_t frames, float& leftStart, float& rightStart,
                       float& leftEnd, float& rightEnd)
{
    return outputGainRamp(id, frames, leftStart, rightStart, leftEnd, rightEnd);
}

std::atomic<std::uint64_t>& midiRingOverflowCount()
{
    return gMidiOverflow;
}

void setPendingVst3ClassId(const std::uint8_t* classId)
{
    std::lock_guard<std::mutex> lock(gPendingLock);
    // Null only lowers the flag; the old bytes stay in place but are not handed out, because the
    // take copies them only while the flag is set.
    gPendingSet = classId != nullptr;
    if (classId != nullptr)
        std::memcpy(gPendingId, classId, 16);
}

bool takePendingVst3ClassId(std::uint8_t out[16])
{
    std::lock_guard<std::mutex> lock(gPendingLock);
    const bool was = gPendingSet;
    // `out` keeps its contents when nothing was pending, so callers must check the result before
    // reading it.
    if (was)
        std::memcpy(out, gPendingId, 16);
    gPendingSet = false;
    return was;
}

void ipdbgLog(const std::string& line)
{
    if (!ipdbgSwitch())
        return;
    debugOut(("IPDBG " + line + "\n").c_str());
}

bool ipdbgEnabled()
{
    return ipdbgSwitch();
}

} // namespace engine
