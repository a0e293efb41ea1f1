#pragma once
// The one-line summary a MIDI effect card shows beside its name ("+7 st",
// "D Dorian", "1/16, Up-Down") and the names of musical keys ("C# maj",
// "A minor"). Pure functions, apart from the song key a following Scale reads.

#include "model/edits/MidiFxChain.h"

#include <QString>

#include <cstdint>

/** A key: root 0..11 and scale number (a row of midifx::ScaleTable; 0 or below = no key). */
struct MusicalKey {
    std::int32_t root = 0;
    std::int32_t scale = 0;
    bool operator==(const MusicalKey&) const = default;
};

/** "C# maj" / "C# major", "A min" / "A minor", "D Dorian"; "--" / "No key" without a key. */
QString formatMusicalKey(const MusicalKey& key, bool shortForm);

namespace midifxui {

/** What the effect is set to, in a few words; empty for an unknown kind. [[ gui_thread ]] */
QString effectSummary(const midifx::Effect& effect);

} // namespace midifxui
