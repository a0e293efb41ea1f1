#pragma once
// How alike a candidate sounds to the recording, as a percentage and a few words.

#include "tools/matching/SoundDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace a2ie {

struct MatchRemark {
    std::string text;
    bool matches = false;
};

struct MatchRemarks {
    std::int32_t alike = 0;
    std::vector<MatchRemark> remarks; // tone, brightness, attack, level over time
};

/** 0..100 from a match score; 0 for a negative, NaN or unscorable one. */
std::int32_t alikePercent(float score);

/** [[ any_thread ]] */
MatchRemarks matchRemarks(const SoundDescription& reference, const SoundDescription& candidate, float score,
                          bool sustained);

/** The text of the first remark that does not match, or "". */
std::string firstMismatch(const MatchRemarks& remarks);

} // namespace a2ie
