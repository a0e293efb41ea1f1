#pragma once
// What binds the MIDI effects panel to one instrument: reading its chain,
// committing a whole new chain as one undo step, and the written notes the
// preview shows. Each may be empty.

#include "model/edits/MidiFxChain.h"
#include "model/edits/MidiFxProcess.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace midifxui {

struct Hooks
{
    /** The instrument's current chain (a copy). */
    std::function<midifx::Chain()> chain;
    /** Replaces the chain; the receiver records a step with the text. Equal non-zero
        merge keys merge into one step; 0 never merges. */
    std::function<void(const midifx::Chain&, const QString& undoText, std::uint64_t mergeKey)> commit;
    /** Fills the written notes and their context; false when there are none. */
    std::function<bool(std::vector<midifx::Note>&, midifx::Context&)> preview;
};

} // namespace midifxui
