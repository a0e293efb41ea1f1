#include "engine/Vst3EngineHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

std::atomic<std::uint64_t> gBlockCount{0};
std::atomic<bool> gProcessing{false};
std::atomic<std::int32_t> gSampleRate{48000};
BlockTransport gTransport;
std::atomic<std::int32_t> gTimeSigNum{4};
std::atomic<std::int32_t> gTimeSigDen{4};
std::atomic<std::uint64_t> gTouchCounter{0};
std::atomic<std::int32_t> gLastTouched{-1};
std::atomic<std::uint64_t> gMidiOverflow{0};
std::mutex gPendingLock;
bool gPendingSet = false;
std::uint8_t gPendingId[16] = {};

bool ipdbgSwitch()
{
    static const bool on = [] {
        const char* v = std::getenv("MORVELLAN_IPDBG");
        return v != nullptr && v[0] == '1';
    }();
    return on;
}

} // namespace

std::uint64_t processedBlockCount()
{
    return gBlockCount.load(std::memory_order_acquire);
}

void countProcessedBlock()
{
    gBlockCount.fetch_add(1, std::memory_order_acq_rel);
}

bool isProcessing()
{
    return gProcessing.load(std::memory_order_acquire);
}

void setProcessing(bool processing)
{
    gProcessing.store(processing, std::memory_order_release);
}

std::int32_t sampleRate()
{
    return gSampleRate.load(std::memory_order_relaxed);
}

void setSampleRate(std::int32_t rate)
{
    if (rate > 0)
        gSampleRate.store(rate, std::memory_order_relaxed);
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
    numerator = gTimeSigNum.load(std::memory_order_relaxed);
    denominator = gTimeSigDen.load(std::memory_order_relaxed);
}

bool setTimeSignature(std::int32_t numerator, std::int32_t denominator)
{
    const bool denOk = denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8
                       || denominator == 16 || denominator == 32;
    if (numerator < 1 || numerator > 32 || !denOk)
        return false;
    gTimeSigNum.store(numerator, std::memory_order_relaxed);
    gTimeSigDen.store(denominator, std::memory_order_relaxed);
    return true;
}

std::uint64_t sequencerLookaheadBlocks()
{
    return 4;
}

void noteParameterTouched(std::int32_t id)
{
    if (id < 0)
        return;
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

bool pluginOutputGains(std::int32_t, std::int32_t, float&, float&, float&, float&)
{
    return false; // no per-instance gain entries are kept yet
}

std::atomic<std::uint64_t>& midiRingOverflowCount()
{
    return gMidiOverflow;
}

void setPendingVst3ClassId(const std::uint8_t* classId)
{
    std::lock_guard<std::mutex> lock(gPendingLock);
    gPendingSet = classId != nullptr;
    if (classId != nullptr)
        std::memcpy(gPendingId, classId, 16);
}

bool takePendingVst3ClassId(std::uint8_t out[16])
{
    std::lock_guard<std::mutex> lock(gPendingLock);
    const bool was = gPendingSet;
    if (was)
        std::memcpy(out, gPendingId, 16);
    gPendingSet = false;
    return was;
}

void ipdbgLog(const std::string& line)
{
    if (!ipdbgSwitch())
        return;
    std::string out = "IPDBG " + line + "\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

bool ipdbgEnabled()
{
    return ipdbgSwitch();
}

} // namespace engine
