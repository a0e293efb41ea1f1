#pragma once
// Shared by the MIDI effect tests: an effect of a kind with some settings
// changed from their defaults, switched on or off.

#include "model/edits/MidiFxChain.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace midifxtest {

inline midifx::Effect fx(int kind, std::initializer_list<std::pair<int, float>> values = {}, bool on = true)
{
    midifx::Effect e = midifx::makeEffect(kind);
    for (const auto& [i, v] : values)
        e.settings[std::size_t(i)] = v;
    e.on = on;
    return e;
}

} // namespace midifxtest
