#pragma once
// The live clip of the timeline and its saved record, both ways: a field for
// field copy, used when a project is built for saving and when its clips are
// rebuilt from the file.

#include <cstdint>

namespace morvellan {
struct ClipData;
struct ClipState;
} // namespace morvellan

/** The saved record of a live clip under clip number `number`. The sample offsets
    come from the source window at the clip's rate (when not above 0 the rate in
    its file's header, 44100 when that cannot be read); the
    wait text is kept only while the clip waits for its instrument; the effect
    chain is left to the caller. */
morvellan::ClipState clipStateFromData(const morvellan::ClipData& clip, std::int32_t number);

/** A live clip from a saved record: it waits for its instrument only when the
    record is muted too, the record's id and sample offsets are not read, and the
    id, audio, effects and timeline item are left to the caller. */
morvellan::ClipData clipDataFromState(const morvellan::ClipState& state);
