#pragma once
// Memory that the audio side hands back to the GUI side.
//
// Replaced snapshots (tempo map, clip list, ...) and posted sample payloads
// are appended here on non-audio threads under the engine control mutex and
// freed by collectRetired() on those threads: a snapshot once
// processedBlocks has grown by 2 since it was replaced (or at once while no
// stream and no offline render runs), a payload once the audio side set its
// `applied` flag. The audio thread never touches the list.

#include <cstddef>
#include <cstdint>

namespace engine {

struct SampleSwapPayload;

/** Destroys a retired snapshot object. */
using RetireDestroy = void (*)(const void* object);

/** Appends a replaced snapshot stamped with the current processedBlocks.
    The caller holds the engine control mutex. [[ gui_thread ]] */
void retireSnapshot(const void* object, RetireDestroy destroy);

/** Appends a posted payload; freed once it is applied. Caller holds the mutex. */
void retirePayload(SampleSwapPayload* payload);

/** Sweeps the retire list. The caller holds the engine control mutex. [[ gui_thread ]] */
void collectRetired();

/** Entries waiting in the retire list (diagnostics and tests). Caller holds the mutex. */
std::size_t retiredCount();

} // namespace engine
