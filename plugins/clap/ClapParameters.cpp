// CLAP parameters, state, latency, aux outputs and side-chain input.

#include "plugins/clap/ClapInternal.h"

#include <algorithm>
#include <cstring>

namespace morvellan::plugins {

using namespace clapdetail;

namespace {

// Reads and sets plug-in parameters, moves saved state in and out, and reports latency, aux
// outputs and the side-chain source. Calls into the plug-in run under the fault guard; a fault
// quarantines the instance, and later queries fall back to defaults or to the last kept state.
// Most functions look the instance up under the registry mutex, while those from
// setParamFromAutomation on use acquireForAudio and must pair it with releaseFromAudio. Callers
// mostly see parameters as 0 to 1, and paramRange supplies the cached limits for converting to and
// from the plug-in's plain values.
struct InStreamContext
{
    const std::vector<std::uint8_t>* blob;
    std::uint64_t offset;
};

std::int64_t streamRead(const clap_istream_t* stream, void* buffer, std::uint64_t size)
{
    auto* ctx = stream ? static_cast<InStreamContext*>(stream->ctx) : nullptr;
    if (!ctx || !ctx->blob || !buffer)
        return -1;
    // Capping the offset keeps the unsigned subtraction from wrapping. With 10 bytes and offset 8,
    // a request for 4 yields 2; the next call yields 0, which tells the plug-in that the stream
    // has ended.
    const std::uint64_t left = ctx->blob->size() - std::min<std::uint64_t>(ctx->offset, ctx->blob->size());
    const std::uint64_t n = std::min(size, left);
    if (n)
        std::memcpy(buffer, ctx->blob->data() + ctx->offset, n);
    ctx->offset += n;
    return static_cast<std::int64_t>(n);
}

// Takes the whole buffer in one go, so the plug-in never sees a short write. Bytes are appended,
// which lets it save in several pieces.
std::int64_t streamWrite(const clap_ostream_t* stream, const void* buffer, std::uint64_t size)
{
    auto* out = stream ? static_cast<std::vector<std::uint8_t>*>(stream->ctx) : nullptr;
    if (!out || !buffer)
        return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    out->insert(out->end(), bytes, bytes + size);
    return static_cast<std::int64_t>(size);
}

// Half-open range: kIdLimit itself is outside. It lets callers turn away other ids without taking
// the registry mutex.
bool inClapRange(PluginId id) { return id >= ClapHost::kFirstId && id < ClapHost::kIdLimit; }

} // namespace

// The result points into paramRanges and is valid only until the next rebuild, so use it while the
// registry mutex is held. Null means an unknown id, no parameter extension or a quarantined
// instance.
const std::pair<double, double>* ClapInstance::paramRange(std::uint32_t paramId)
{
    if (!params || quarantined)
        return nullptr;
    // The flag is cleared before the plug-in is asked, so a rescan requested during the loop
    // survives for the next call. It starts as true, which makes the first lookup fill the cache.
    if (paramsRescan.exchange(false)) {
        paramRanges.clear();
        const clap_plugin_t* p = plugin;
        const clap_plugin_params_t* ext = params;
        const bool clean = guarded([&] {
            const std::uint32_t n = ext->count(p);
            paramRanges.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                clap_param_info_t info;
                // Fields the plug-in leaves unset then read as zero.
                std::memset(&info, 0, sizeof info);
                if (ext->get_info(p, i, &info))
                    paramRanges.emplace(info.id, std::make_pair(info.min_value, info.max_value));
            }
        });
        if (!clean) {
            quarantine(kFaultOther);
            ClapHost::log("CRASHED listing its parameters (caught, quarantined): " + name);
            // The fault may have left the map half filled.
            paramRanges.clear();
            return nullptr;
        }
    }
    auto it = paramRanges.find(paramId);
    return it == paramRanges.end() ? nullptr : &it->second;
}

int ClapHost::paramCount(PluginId id)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst || !inst->plugin || inst->quarantined || !inst->params)
        return 0;
    std::uint32_t n = 0;
    const clap_plugin_t* p = inst->plugin;
    const clap_plugin_params_t* ext = inst->params;
    if (!guarded([&] { n = ext->count(p); })) {
        inst->quarantine(kFaultOther);
        return 0;
    }
    // Capped so that the conversion to int can't turn negative.
    return static_cast<int>(std::min<std::uint32_t>(n, 0x7FFFFFFF));
}

bool ClapHost::paramInfo(PluginId id, int index, char* nameBuffer, int nameCapacity, std::uint32_t* outId,
                         double* outDefaultNormalized, std::uint32_t* outFlags, double* outMin, double* outMax)
{
    // Cast to unsigned, -1 would ask the plug-in for index 4,294,967,295.
    if (index < 0)
        return false;
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst || !inst->plugin || inst->quarantined || !inst->params)
        return false;
    clap_param_info_t info;
    std::memset(&info, 0, sizeof info);
    bool ok = false;
    const clap_plugin_t* p = inst->plugin;
    const clap_plugin_params_t* ext = inst->params;
    if (!guarded([&] { ok = ext->get_info(p, static_cast<std::uint32_t>(index), &info); })) {
        inst->quarantine(kFaultOther);
        return false;
    }
    if (!ok)
        return false;
    if (nameBuffer && nameCapacity > 0) {
        // strnlen stops at the array's end even if the plug-in left out the terminator. A capacity
        // of 8 copies at most 7 bytes and leaves one for the zero.
        const std::size_t n = std::min<std::size_t>(strnlen(info.name, CLAP_NAME_SIZE),
                                                    static_cast<std::size_t>(nameCapacity - 1));
        std::memcpy(nameBuffer, info.name, n);
        nameBuffer[n] = '\0';
    }
    const double span = info.max_value - info.min_value;
    if (outId)
        *outId = info.id;
    // A range of -24 to 24 with default 0 gives 24 / 48 = 0.5. An empty range gives 0, avoiding a
    // division by zero.
    if (outDefaultNormalized)
        *outDefaultNormalized = span > 0 ? (info.default_value - info.min_value) / span : 0.0;
    if (outFlags)
        *outFlags = info.flags;
    if (outMin)
        *outMin = info.min_value;
    if (outMax)
        *outMax = info.max_value;
    return true;
}

double ClapHost::paramNormalized(PluginId id, std::uint32_t paramId)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst || !inst->plugin || inst->quarantined || !inst->params)
        return 0.0;
    double value = 0.0;
    bool ok = false;
    const clap_plugin_t* p = inst->plugin;
    const clap_plugin_params_t* ext = inst->params;
    if (!guarded([&] { ok = ext->get_value(p, paramId, &value); })) {
        inst->quarantine(kFaultOther);
        return 0.0;
    }
    if (!ok)
        return 0.0;
    // May call the plug-in again to rebuild the cache. Without a usable range the plain value is
    // returned unscaled; with -12 to 12, a value of 6 becomes 18 / 24 = 0.75.
    const std::pair<double, double>* range = inst->paramRange(paramId);
    if (!range)
        return value;
    const double span = range->second - range->first;
    if (span > 0)
        return std::clamp((value - range->first) / span, 0.0, 1.0);
    return value;
}

bool ClapHost::setParamNormalized(PluginId id, std::uint32_t paramId, double normalized)
{
    if (!inClapRange(id))
        return false;
    // These limits stay in force when the parameter has no known range, so the clamped input
    // passes through unchanged.
    double lo = 0.0, hi = 1.0;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto inst = findInstance(id);
        if (!inst || !inst->plugin || inst->quarantined)
            return false;
        if (const std::pair<double, double>* range = inst->paramRange(paramId)) {
            lo = range->first;
            hi = range->second;
        }
    }
    // With limits 20 and 20,000, an input of 0.5 becomes 20 + 19,980 * 0.5 = 10,010. The range
    // pointer is no longer used here, as the mutex has been released.
    const double plain = lo + (hi - lo) * std::clamp(normalized, 0.0, 1.0);
    return queueEvent(id, kClapParamValue, 0, 0, 0, paramId, plain);
}

bool ClapHost::loadState(PluginId id, const std::vector<std::uint8_t>& blob)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst)
        return false;
    if (inst->plugin && !inst->quarantined && inst->state) {
        // Keeps audio-side callers out while the plug-in replaces its state.
        inst->makeBusyAndWait();
        InStreamContext ctx{&blob, 0};
        clap_istream_t stream{&ctx, &streamRead};
        bool ok = false;
        const clap_plugin_t* p = inst->plugin;
        const clap_plugin_state_t* ext = inst->state;
        if (!guarded([&] { ok = ext->load(p, &stream); })) {
            inst->quarantine(kFaultStateLoad);
            log("CRASHED while its saved sound was applied (caught, quarantined): " + inst->name);
            ok = false;
        }
        // Kept even when the plug-in refused the data or faulted, so saveState can still hand it
        // back for a quarantined instance.
        inst->savedState = blob;
        // Lets audio in again, unless the instance is quarantined, in which case it stays busy.
        inst->busy = inst->quarantined.load();
        raiseChangeCounter();
        return ok;
    }
    // The plug-in is not called, but the newest state is remembered for the next saveState.
    if (inst->quarantined)
        inst->savedState = blob;
    return false;
}

bool ClapHost::saveState(PluginId id, std::vector<std::uint8_t>& out)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst)
        return false;
    // False when nothing was kept, so an empty state isn't reported as a success.
    auto giveKept = [&] {
        if (inst->savedState.empty())
            return false;
        out.insert(out.end(), inst->savedState.begin(), inst->savedState.end());
        return true;
    };
    if (inst->quarantined || !inst->plugin)
        return giveKept();
    if (!inst->state)
        return false;
    // Collected apart from out, so a save that fails or faults halfway adds no partial data to the
    // caller's buffer.
    std::vector<std::uint8_t> bytes;
    clap_ostream_t stream{&bytes, &streamWrite};
    bool ok = false;
    const clap_plugin_t* p = inst->plugin;
    const clap_plugin_state_t* ext = inst->state;
    if (!guarded([&] { ok = ext->save(p, &stream); })) {
        inst->quarantine(kFaultStateLoad);
        log("CRASHED while its state was saved (caught, quarantined): " + inst->name);
        return giveKept();
    }
    if (!ok)
        return false;
    // Becomes the fallback should a later save fault or the instance be quarantined.
    inst->savedState = bytes;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

std::uint32_t ClapHost::latency(PluginId id)
{
    if (!inClapRange(id))
        return 0;
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst || !inst->plugin || inst->quarantined || !inst->latency || inst->bypassed)
        return 0;
    std::uint32_t n = 0;
    const clap_plugin_t* p = inst->plugin;
    const clap_plugin_latency_t* ext = inst->latency;
    if (!guarded([&] { n = ext->get(p); })) {
        inst->quarantine(kFaultOther);
        return 0;
    }
    return n;
}

// A value for noticing changes, not a latency in frames: counter 7 with latencies 64 and 128 gives
// 199.
std::uint64_t ClapHost::latencyTotal()
{
    const std::uint64_t counter = changeCounter();
    // The ids are copied first because latency() locks the same non-recursive mutex; calling it
    // inside this block would deadlock.
    std::vector<PluginId> ids;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        for (auto& [id, inst] : registry())
            ids.push_back(id);
    }
    std::uint64_t total = counter;
    for (PluginId id : ids)
        total += latency(id);
    return total;
}

int ClapHost::auxOutputCount(PluginId id)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    return inst ? static_cast<int>(inst->auxRoutes.size()) : 0;
}

std::string ClapHost::auxOutputName(PluginId id, int index)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst || index < 0 || index >= static_cast<int>(inst->auxRoutes.size()))
        return {};
    // Returned as a copy, since the routes can be rebuilt once the lock is gone.
    return inst->auxRoutes[static_cast<std::size_t>(index)].name;
}

// Takes a plain value, not a normalised one. pending and pendingCount are not atomic, so calls for
// one instance must not overlap each other or buildInputEvents.
void ClapHost::setParamFromAutomation(PluginId id, std::uint32_t paramId, double plainValue)
{
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return;
    bool found = false;
    // One slot per parameter, and the last value wins: 0.1 then 0.3 for the same id leaves a
    // single entry of 0.3. When the table is full, new ids are dropped while those already in it
    // can still be updated.
    for (int i = 0; i < inst->pendingCount; ++i)
        if (inst->pending[i].id == paramId) {
            inst->pending[i].value = plainValue;
            found = true;
            break;
        }
    if (!found && inst->pendingCount < kMaxPendingParams)
        inst->pending[inst->pendingCount++] = {paramId, plainValue};
    releaseFromAudio(inst);
}

bool ClapHost::lastTouchedParameter(PluginId id, std::uint32_t* outParamId)
{
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return false;
    // Read before the release, after which inst must not be touched.
    const std::int32_t v = inst->lastTouchedParameter.load();
    releaseFromAudio(inst);
    // Compared with -1 rather than tested for a negative value, because an id such as 0x80000000
    // is negative as a signed number and is restored by the cast below.
    if (v == -1)
        return false;
    if (outParamId)
        *outParamId = static_cast<std::uint32_t>(v);
    return true;
}

bool ClapHost::hasSidechainInput(PluginId id)
{
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return false;
    const bool has = inst->sidechainInput >= 0;
    releaseFromAudio(inst);
    return has;
}

void ClapHost::setSidechainSource(PluginId id, int channel)
{
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return;
    // Stored even if the plug-in has no side-chain input; sidechainSource does the filtering.
    inst->sidechainSourceChannel = channel;
    releaseFromAudio(inst);
}

int ClapHost::sidechainSource(PluginId id)
{
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return -1;
    // Bypass hides the source without erasing it: with channel 3 stored, this gives -1 while
    // bypassed and 3 again afterwards.
    const int ch = (inst->sidechainInput < 0 || inst->bypassed) ? -1 : inst->sidechainSourceChannel.load();
    releaseFromAudio(inst);
    return ch;
}

} // namespace morvellan::plugins
