#pragma once
// Named notes of an instrument (a drum kit's key names): each back end that
// can tell registers one source; the engine asks the source of the id's back
// end and hands the caller a bounded, checked copy of its answer.

#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginId.h"

#include <cstdint>

namespace engine {

inline constexpr int kNoteNameCapacity = 128; ///< entries at most
inline constexpr int kNoteNameBytes = 64;     ///< bytes per name, terminator included

/** A back end's answer: up to `capacity` entries of note number, a name in
    `nameBytes` bytes each and an RGB colour (0 = none); returns the count. */
struct NoteNameSource {
    void* user = nullptr;
    int (*names)(void* user, PluginId id, std::int32_t* notes, char* names, int nameBytes, std::uint32_t* colours,
                 int capacity) = nullptr;
};

/** Registers (null removes) the source of a kind. [[ gui_thread ]] */
void setNoteNameSource(BackendKind kind, const NoteNameSource* source);

/** Fills at most kNoteNameCapacity entries: note numbers 0..127, names of kNoteNameBytes
    bytes each (always terminated; empty names are left out) and RGB colours (0 = none).
    Returns the count; 0 for an instrument without named notes or whose back end cannot
    tell. [[ gui_thread ]] */
int pluginNoteNames(PluginId id, std::int32_t* notes, char* names, std::uint32_t* colours);

} // namespace engine
