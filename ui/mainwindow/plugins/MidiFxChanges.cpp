/*
 * Builds the context in which a clip's MIDI effects run and stores changed effect chains. A chain
 * of an instrument goes on to the window; a chain of a key passes through one apply function,
 * which the undo command receives with the old and the new chain.
 */
#include "ui/mainwindow/plugins/MidiFxChanges.h"

#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/UndoCommands.h"

#include <QPointer>
#include <QUndoStack>

#include <algorithm>

namespace midifxchange {

midifx::Context midiFxContext(const MainWindow& w, const morvellan::ClipData* clip)
{
    int steps = 0;
    QString key;
    if (clip) {
        const auto it = w.patterns.find(clip->patternId);
        // The library's step count wins when it is above 0, else the clip's own counts, and the
        // result is at least 1.
        steps = it != w.patterns.end() && it->second.steps > 0 ? it->second.steps : clip->patternSteps;
        steps = std::max(steps, 1);
        key = clip->patternId;
    }
    midifx::Context c = midifx::patternRunContext(key, steps, w.timeSigNumerator, w.timeSigDenominator,
                                                  w.songKeyRoot, w.songKeyMode);
    if (!clip) {
        c.patternSteps = 0;
        c.seed = 0;
    }
    return c;
}

void commitMidiFxChange(MainWindow& w, std::int32_t id, const QString& key, const midifx::Chain& chain,
                        const QString& text, std::uint64_t mergeToken)
{
    if (id > 0) {
        w.commitMidiFxChain(id, chain, text, mergeToken);
        return;
    }
    const midifx::Chain before = w.midiFxChainsByKey.value(key);
    if (before == chain)
        return;
    // The undo command holds the function and may call it after the window is gone, so it checks a
    // guarded pointer.
    QPointer<MainWindow> self(&w);
    auto apply = [self](std::int32_t, const QString& owner, const midifx::Chain& c) {
        if (!self)
            return;
        // An empty chain is stored as no entry, which the lookup above reads back as an empty
        // chain.
        if (c.isEmpty())
            self->midiFxChainsByKey.remove(owner);
        else
            self->midiFxChainsByKey.insert(owner, c);
        self->projectModified = true;
        self->publishSequencerSnapshot();
        self->refreshMidiFxPanel();
    };
    // Without an undo stack the change still takes effect, but cannot be undone.
    if (!w.undoStack) {
        apply(0, key, chain);
        return;
    }
    const void* token = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(mergeToken));
    w.undoStack->push(new MidiFxCommand(&w, apply, 0, key, before, chain, token, text));
}

} // namespace midifxchange
