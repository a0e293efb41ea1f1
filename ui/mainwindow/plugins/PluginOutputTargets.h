#pragma once

// Hands the engine the mixer targets of a plug-in instance's output buses.

#include <QList>

#include <cstdint>

/** One target per output bus in bus order (negative: not assigned). Trailing
    unassigned buses are dropped and at most 31 entries reach the engine. */
void sendPluginOutputTargets(std::int32_t instanceId, QList<int> targets);
