/*
 * Answers questions about one plug-in instance by testing its id range and asking the back end
 * behind it, or the engine's fault and silence lists. In-process instances are looked up and read
 * under the registry's instancesLock, and the pointer found is not used after the lock is
 * released. An id that no branch recognises gets a neutral answer: empty text, false, 0 or -1.
 * Saving fresh VST2 state takes two calls, a request and a later take.
 */
#include "plugins/router/InstanceFacts.h"

// The in-process host first: its rings name a member "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "engine/graph/PluginSlots.h"
#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/vst3/PluginFaults.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace engine {
namespace {

std::string utf8(const std::u16string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        // A high surrogate is joined with the unit after it: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, written as the bytes F0 9F 98 80. The extra step of i keeps the
        // second unit from being encoded again.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two-byte form: 0xE9 becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool endsWithNoCase(const std::string& text, const std::string& tail)
{
    // std::equal reads tail.size() characters from text, so a shorter text must be turned away
    // first.
    if (text.size() < tail.size())
        return false;
    // Compares from the back. The casts to unsigned char matter because tolower is undefined for
    // negative values, which bytes above 0x7F can have as char.
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

} // namespace

std::string pluginModulePath(std::int32_t id)
{
    using namespace morvellan::plugins;
    if (isInHousePluginId(id))
        return InHousePluginHost::instance().modulePath(id);
    if (isClapPluginId(id))
        return ClapHost::instancePath(id);
    if (isVst2HostPluginId(id)) {
        Vst2OopProcess* p = vst2ProcessOf(id);
        return p ? p->pluginPath(id) : std::string();
    }
    if (isVst3HostPluginId(id))
        return oophost::isVst3Instance(id) ? vst3OopClient().pluginPath(id) : std::string();
    if (isInProcessPluginId(id)) {
        vst3host::InProcHost& h = vst3host::host();
        std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
        // The path is converted to a string of its own while the lock is held, so the caller gets
        // no reference into the instance.
        if (vst3host::InProcInstance* inst = vst3host::findLive(h, id))
            return utf8(inst->modulePath);
    }
    return {};
}

std::string inHouseDescriptorId(std::int32_t id)
{
    if (!isInHousePluginId(id))
        return {};
    std::string uid = morvellan::plugins::InHousePluginHost::instance().classId(id);
    // An id of 255 bytes is returned whole; from 256 on the answer is empty, never a shortened id
    // that could name something else.
    return uid.size() >= 256 ? std::string() : uid;
}

std::string clapPluginIdOf(std::int32_t id)
{
    if (!isClapPluginId(id))
        return {};
    std::string clapId = morvellan::plugins::ClapHost::instanceClapId(id);
    return clapId.size() >= 256 ? std::string() : clapId;
}

int bridgedPluginFormat(std::int32_t id)
{
    if (!isVst2HostPluginId(id))
        return 0;
    std::string path = pluginModulePath(id);
    // A bundle path may end in a separator: "/x/Synth.VST3/" loses its slash, then matches ".vst3"
    // and gives 3. An empty path, as for an unknown instance, falls through to 2.
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    if (endsWithNoCase(path, ".vst3"))
        return 3;
    if (endsWithNoCase(path, ".clap"))
        return 4;
    return 2;
}

bool refreshPluginState(std::int32_t id)
{
    // Evaluated left to right, so the save request goes out only for an id in the VST2 range that
    // is a known instance.
    return isVst2HostPluginId(id) && oophost::isVst2Instance(id) && oophost::saveVst2State(id);
}

std::int32_t takeRefreshedPluginState(std::int32_t id, std::string& out)
{
    std::vector<std::uint8_t> bytes;
    const std::int32_t n = oophost::takeVst2SavedState(id, bytes);
    // out keeps its old content when nothing was saved yet (0) or the id is unknown (-1); check
    // the return value before using it.
    if (n > 0)
        out.assign(bytes.begin(), bytes.end());
    return n;
}

bool isQuarantined(std::int32_t id)
{
    return id > 0 && isPluginFaulted(id);
}

int faultPhase(std::int32_t id)
{
    return id > 0 ? pluginFaultKind(id) : -1;
}

bool stateCaptureFaulted(std::int32_t id)
{
    return id > 0 && hasStateReadFault(id);
}

bool reloadOutOfProcessPlugin(std::int32_t id)
{
    using namespace morvellan::plugins;
    // Ids in the VST2 range are settled here, whether or not the reload works, and never reach the
    // VST3 client.
    if (isVst2HostPluginId(id)) {
        Vst2OopProcess* p = vst2ProcessOf(id);
        return p && p->reloadInstance(id);
    }
    return oophost::isVst3Instance(id) && vst3OopClient().reloadInstance(id);
}

int inProcessPluginIsInstrument(std::int32_t id)
{
    if (!isInProcessPluginId(id))
        return -1;
    vst3host::InProcHost& h = vst3host::host();
    // Held across both the lookup and the query, so both see the same table.
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    if (!vst3host::findLive(h, id))
        return -1;
    const std::int8_t kind = vst3host::instanceIsInstrument(h, id);
    // Folds the host's answer to three values: negative means unknown and stays -1, anything above
    // 0 becomes 1.
    return kind < 0 ? -1 : (kind > 0 ? 1 : 0);
}

} // namespace engine

namespace engine {

bool pluginSwallowsAudio(std::int32_t id)
{
    return id > 0 && !isInHousePluginId(id) && isPluginSilent(id);
}

bool pluginRefusedActivation(std::int32_t id)
{
    if (!isInProcessPluginId(id))
        return false;
    vst3host::InProcHost& h = vst3host::host();
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    const vst3host::InProcInstance* inst = vst3host::findLive(h, id);
    // Quarantined and faulted instances are left out, so true means the component exists and
    // processing is not ready for some other reason.
    return inst && !inst->quarantined && !isPluginFaulted(id) && inst->component != nullptr && !inst->processingReady;
}

} // namespace engine

namespace engine {

bool pluginHasSidechainInput(std::int32_t id)
{
    if (isClapPluginId(id))
        return morvellan::plugins::ClapHost::hasSidechainInput(id);
    // A null process falls out of both ifs to the final false.
    if (isVst2HostPluginId(id))
        if (auto* p = morvellan::plugins::vst2ProcessOf(id))
            return p->hasSidechainInput(id);
    return false;
}

std::int32_t pluginSidechainSource(std::int32_t id)
{
    if (isClapPluginId(id))
        return morvellan::plugins::ClapHost::sidechainSource(id);
    if (isVst2HostPluginId(id))
        if (auto* p = morvellan::plugins::vst2ProcessOf(id))
            return p->sidechainSource(id);
    return -1;
}

} // namespace engine
