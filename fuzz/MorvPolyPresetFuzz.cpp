// libFuzzer target for MorvPoly sound files: every value read stays inside its
// parameter's range.
#include "fuzz/FuzzFiles.h"
#include "mvp/poly/PresetStore.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Each input overwrites one scratch file, which is read back as a sound; a refused file ends the
// run early. Values and parameter table share an index, and both range ends pass. The finite test
// catches NaN, which both comparisons would let through.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path =
        fuzzfiles::write(fuzzfiles::scratch() + QStringLiteral("/Sound.mpoly"), fuzzfiles::bytesOf(data, size));
    mpoly::UserSound sound;
    if (!mpoly::PresetStore::readSoundFile(path, sound))
        return 0;
    const auto& table = mpoly::parameterTable();
    for (int i = 0; i < mpoly::kParamCount; ++i) {
        const float v = sound.values[std::size_t(i)];
        if (!std::isfinite(v) || v < table[std::size_t(i)].min || v > table[std::size_t(i)].max)
            std::abort();
    }
    return 0;
}
