#pragma once
// Included before any Qt header: the launch runtime names a member after a Qt keyword.
#include "engine/launch/LaunchRuntime.h"

#include <memory>

namespace {
/** The engine's content of a launcher slot, null when empty. */
inline const launchrt::Content* launchContent(int slot)
{
    static std::shared_ptr<const launchrt::Snapshot> held;
    held = launchrt::currentSnapshot();
    return held ? held->slots[slot].get() : nullptr;
}
} // namespace
