#pragma once

// The playing technique an articulation's name stands for.

#include <QByteArray>

namespace artic {

/** The kind of a name by its first keyword, ASCII letters compared without
    case: 0 plain, 1 staccato/short, 2 staccatissimo, 3 legato, 4 tenuto,
    5 accent, 6 marcato, 7 tremolo, 8 trill, 9 pizzicato, 10 harmonics,
    11 mute, 12 spiccato. */
int classifyName(const QByteArray& name);

} // namespace artic
