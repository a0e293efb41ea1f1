#pragma once
// The preset list of a SoundFont 2 file, read from its "phdr" records only.

#include <string>
#include <vector>

#include <cstdint>

struct SoundFontPreset {
    std::string name; // raw bytes, at most 20
    std::int32_t bank = 0;
    std::int32_t preset = 0;
};

namespace soundfont {

/** The presets in file order, without the terminal record, whose bank and preset go to terminal when given. */
std::vector<SoundFontPreset> readPresets(const std::wstring& path, SoundFontPreset* terminal = nullptr);

} // namespace soundfont
