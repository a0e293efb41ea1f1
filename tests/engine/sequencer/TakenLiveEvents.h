#pragma once
// A live-event observer that keeps every event the engine takes with its frame,
// into a vector reserved beforehand (it never grows on the audio thread).
#include "engine/sequencer/LiveEventRing.h"

#include <cstdint>
#include <vector>

namespace seqtest {

struct TakenHit {
    engine::LiveEvent event;
    std::uint64_t frame = 0;
};

inline void onLiveEvent(const engine::LiveEvent& e, std::uint64_t frame, void* user)
{
    auto* list = static_cast<std::vector<TakenHit>*>(user);
    if (list->size() < list->capacity())
        list->push_back({ e, frame });
}

} // namespace seqtest
