// Which stored MIDI effect chain the notes of one instrument in a pattern clip
// go through.
#include "ui/mainwindow/MainWindow.h"

#include "model/PatternPlay.h"
#include "model/edits/MidiFxText.h"

const midifx::Chain* MainWindow::activeMidiFxChain(std::int32_t id, const morvellan::ClipData* clip) const
{
    const midifx::Chain* byId = nullptr;
    const midifx::Chain* byPattern = nullptr;
    if (id > 0) {
        const auto it = midiFxChains.constFind(id);
        if (it != midiFxChains.cend())
            byId = &it.value();
    } else if (id == 0 && clip && !clip->patternId.isEmpty()) {
        const auto it = midiFxChainsByKey.constFind(clip->patternId);
        if (it != midiFxChainsByKey.cend())
            byPattern = &it.value();
    }
    // Read even for a negative id, so the variable is taken at the first such call.
    const midifx::Chain& environment = midifx::environmentChain();
    return morvellan::chooseMidiFxChain(id, byId, byPattern, &environment);
}
