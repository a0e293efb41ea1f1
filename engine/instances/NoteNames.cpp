/*
 * Looks up named notes through a table holding one registered source per back-end kind. A query
 * finds the kind of the id, lets that source fill local scratch arrays, then filters the entries
 * into the caller's arrays. The table stores the pointer itself, so a source has to outlive its
 * registration.
 */
#include "engine/instances/NoteNames.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace engine {

namespace {

std::array<const NoteNameSource*, std::size_t(BackendKind::Count)>& sources()
{
    static std::array<const NoteNameSource*, std::size_t(BackendKind::Count)> table {};
    return table;
}

} // namespace

void setNoteNameSource(BackendKind kind, const NoteNameSource* source)
{
    if (kind >= BackendKind::InProcessVst3 && kind < BackendKind::Count)
        sources()[std::size_t(kind)] = source;
}

int pluginNoteNames(PluginId id, std::int32_t* notes, char* names, std::uint32_t* colours)
{
    if (id <= 0 || isReservedPluginId(id) || id == kPadSamplerTarget || !notes || !names || !colours)
        return 0;
    const NoteNameSource* source = sources()[std::size_t(backendKindOf(id))];
    if (!source || !source->names)
        return 0;
    // The source writes into zeroed scratch; only checked entries are copied out.
    std::array<std::int32_t, kNoteNameCapacity> keys {};
    std::array<std::uint32_t, kNoteNameCapacity> rgb {};
    std::array<char, std::size_t(kNoteNameCapacity) * kNoteNameBytes> text {};
    const int told = source->names(source->user, id, keys.data(), text.data(), kNoteNameBytes, rgb.data(),
                                   kNoteNameCapacity);
    int count = 0;
    // A negative count yields no entries, and one above the capacity is cut to 128, so the scratch
    // arrays are never read past their end.
    for (int i = 0; i < std::clamp(told, 0, kNoteNameCapacity); ++i) {
        if (keys[std::size_t(i)] < 0 || keys[std::size_t(i)] > 127)
            continue;
        const char* name = text.data() + std::size_t(i) * kNoteNameBytes;
        // Searching 63 bytes leaves room for the terminator: a name filling all 64 bytes is cut to
        // 63.
        const std::size_t length = strnlen(name, kNoteNameBytes - 1);
        if (length == 0)
            continue;
        // Output is packed by count, not i: if entry 1 of three is rejected, entry 2 lands in slot
        // 1.
        char* out = names + std::size_t(count) * kNoteNameBytes;
        std::memcpy(out, name, length);
        out[length] = '\0';
        notes[count] = keys[std::size_t(i)];
        colours[count] = rgb[std::size_t(i)] & 0xFFFFFFu;
        ++count;
    }
    return count;
}

} // namespace engine
