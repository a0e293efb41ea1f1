#pragma once
// The built-in synthesizer's state blob "MSY2": magic, version, count, then count
// little-endian floats of which the first 88 are the patch.

#include <QByteArray>

namespace morvsynth {

constexpr int kStateVersion = 3;

/** The state with its values 0..87 replaced by the patch, or a new 364-byte blob
    when the state is not a usable "MSY2" blob. The input is not changed. */
QByteArray applyPatchToState(const QByteArray& state, const float* patch);

/** True when the state is a usable "MSY2" blob of at least 88 values. */
bool stateUsable(const QByteArray& state);

} // namespace morvsynth
