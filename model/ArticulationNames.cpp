/*
 * Derives a playing technique from an articulation's name by trying an ordered keyword table, with
 * 0 when no keyword occurs.
 */
#include "model/ArticulationNames.h"

namespace artic {

int classifyName(const QByteArray& name)
{
    QByteArray lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // The order decides names with several keywords ("staccatiss" before "stacc").
    static constexpr struct { const char* keyword; int kind; } keywords[] = {
        { "pizz", 9 }, { "spicc", 12 }, { "staccatiss", 2 }, { "stacc", 1 }, { "short", 1 },
        { "legato", 3 }, { "slur", 3 }, { "tenuto", 4 }, { "portato", 4 }, { "marcato", 6 },
        { "accent", 5 }, { "sfz", 5 }, { "trem", 7 }, { "trill", 8 }, { "harm", 10 },
        { "mute", 11 }, { "sord", 11 },
    };
    // Table order counts, not the position in the name: "Legato Short" gives 1, because "short"
    // stands before "legato".
    for (const auto& k : keywords)
        if (lower.contains(k.keyword))
            return k.kind;
    return 0;
}

} // namespace artic
