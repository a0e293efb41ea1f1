#pragma once
// The fingerprint of what a pattern plays: its length, notes (with expression
// curves), step lanes and controller events; names, colours, sample paths and
// plug-in assignments take no part. Pure. [[ any_thread ]]

#include "model/PatternInfo.h"

#include <QString>

#include <span>

namespace morvellan {

/** MD5 (32 lower-case hex digits) of the pattern's numbers, each as a little-endian double. */
QString patternContentHash(std::span<const Note> notes, std::span<const PatternStepLane> lanes,
                           std::span<const MidiCcPoint> events, double lengthBeats);

/** The fingerprint of a live pattern record. */
QString patternContentHash(const PatternInfo& pattern);

} // namespace morvellan
