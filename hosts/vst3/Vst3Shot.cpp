// Picture mode of the VST3 host program (--shot PATH OUT [MS] [--class CID]): the
// plug-in as the picture mode's subject (hosts/common/ShotMode.h).

#include "hosts/vst3/Vst3HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/ShotMode.h"
#include "hosts/vst3/X11Editor.h"

#include <poll.h>

namespace morvellan::vst3host {

namespace {

class Vst3ShotSubject final : public hostcommon::ShotSubject
{
public:
    Vst3ShotSubject(const std::string& path, const std::string& classFilter) : m_path(path), m_classFilter(classFilter)
    {
    }

    bool load(void* block) override
    {
        // The zeroed block lets the editor report its size.
        m_block = static_cast<hostproto::Vst3SharedBlock*>(block);
        return m_plugin->load(m_path, 44100, 512, m_classFilter);
    }
    bool hasEditor() override { return m_plugin->hasController(); }
    bool showEditor(std::uint64_t owner) override
    {
        std::int32_t w = 0, h = 0;
        return m_plugin->showEditor(owner, &w, &h, &m_block->header);
    }
    std::uint64_t container() override { return m_plugin->frame.container; }
    /** One pass over the editor's run loop and the host's X events, without waiting. */
    void service() override
    {
        HostRunLoop& loop = HostRunLoop::instance();
        std::vector<pollfd> fds;
        loop.addPollFds(fds);
        if (!fds.empty())
            ::poll(fds.data(), fds.size(), 0);
        loop.dispatch(fds);
        pumpX11Events();
    }
    void unload() override
    {
        hostcommon::guardedCall([&] { m_plugin->unload(); }, nullptr);
    }

private:
    std::string m_path;
    std::string m_classFilter;
    // The partly loaded plug-in of a failed load is left in place.
    PluginInstance* m_plugin = new PluginInstance();
    hostproto::Vst3SharedBlock* m_block = nullptr;
};

} // namespace

int runShot(const std::string& path, const std::string& outFile, int waitMs, const std::string& classFilter)
{
    Vst3ShotSubject subject(path, classFilter);
    return hostcommon::runShotMode(subject, hostproto::kVst3BlockBytes, "MorvellanVst3ShotOwner", outFile, waitMs);
}

} // namespace morvellan::vst3host
