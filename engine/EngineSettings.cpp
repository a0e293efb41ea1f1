/*
 * Holds one process-wide flag in a relaxed atomic, so any thread can read it without a lock.
 */
#include "engine/EngineSettings.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<bool> g_vst3OutOfProcess { false };
}

void setVst3OutOfProcessDefault(bool outOfProcess)
{
    g_vst3OutOfProcess.store(outOfProcess, std::memory_order_relaxed);
}

bool vst3OutOfProcessDefault()
{
    return g_vst3OutOfProcess.load(std::memory_order_relaxed);
}

} // namespace engine
