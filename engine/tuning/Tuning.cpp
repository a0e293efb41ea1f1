#include "engine/tuning/Tuning.h"

#include <algorithm>
#include <atomic>

namespace engine {
namespace {
std::atomic<std::int32_t> g_globalTuningCents { 0 };
}

void setGlobalTuningCents(std::int32_t cents)
{
    g_globalTuningCents.store(std::clamp<std::int32_t>(cents, -1200, 1200));
}

std::int32_t globalTuningCents() { return g_globalTuningCents.load(); }

} // namespace engine
