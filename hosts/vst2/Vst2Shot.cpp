// Picture mode of the VST2 host program (--shot PATH OUT [MS]): the plug-in as the
// picture mode's subject (hosts/common/ShotMode.h).

#include "hosts/vst2/Vst2HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/ShotMode.h"
#include "hosts/vst2/Vst2Editor.h"
#include "platform/MonotonicClock.h"

namespace morvellan::vst2host {

namespace {

class Vst2ShotSubject final : public hostcommon::ShotSubject
{
public:
    explicit Vst2ShotSubject(const std::string& path) : m_path(path) {}

    bool load(void* block) override
    {
        return m_plugin->load(m_path, 44100, 512, static_cast<hostproto::Vst2SharedBlock*>(block));
    }
    bool hasEditor() override { return (m_plugin->effect()->flags & vst2::effFlagsHasEditor) != 0; }
    bool showEditor(std::uint64_t owner) override
    {
        std::int32_t w = 0, h = 0;
        return m_plugin->showEditor(owner, &w, &h);
    }
    std::uint64_t container() override { return m_plugin->container(); }
    void service() override
    {
        serviceEditorWindows();
        const std::uint64_t now = platform::getTickCount64();
        if (now >= m_nextIdle) {
            m_nextIdle = now + 16;
            m_plugin->idle();
        }
    }
    void unload() override
    {
        hostcommon::guardedCall([&] { m_plugin->unload(); }, nullptr);
    }

private:
    std::string m_path;
    // The instance is never freed: after a fault the plug-in may still point into it.
    Vst2Instance* m_plugin = new Vst2Instance();
    std::uint64_t m_nextIdle = 0;
};

} // namespace

int runShot(const std::string& path, const std::string& outPath, int budgetMs)
{
    Vst2ShotSubject subject(path);
    return hostcommon::runShotMode(subject, hostproto::kVst2BlockBytes, "MorvellanVst2ShotOwner", outPath, budgetMs);
}

} // namespace morvellan::vst2host
