#pragma once
// The window's MIDI-effect services: the run context of a clip's notes and a
// changed chain of an instrument or a pattern key as one undo step. [[ gui_thread ]]

#include "model/edits/MidiFxProcess.h"

#include <QString>

#include <cstdint>

class MainWindow;
namespace morvellan {
struct ClipData;
}

namespace midifxchange {

/** The metre, the clip's pattern steps and hash and the song key; no steps and no hash without a clip. */
midifx::Context midiFxContext(const MainWindow& w, const morvellan::ClipData* clip);

/** The new chain of an instrument (id above 0) or of a key as an undo step; equal
    non-zero merge tokens of one owner merge; nothing when the chain is the stored one. */
void commitMidiFxChange(MainWindow& w, std::int32_t id, const QString& key, const midifx::Chain& chain,
                        const QString& text, std::uint64_t mergeToken);

} // namespace midifxchange
