/*
 * Checks and fills "MSY2" blobs: applyPatchToState copies a state that passes stateUsable, or
 * starts a fresh one, then overwrites the patch floats right after the 12-byte header, so version,
 * count and later values of a usable state survive.
 */
#include "interchange/stock/MorvSynthState.h"

#include "interchange/stock/SynthPatchTable.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace morvsynth {

namespace {

void putFloat(char* at, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    qToLittleEndian(bits, at);
}

} // namespace

bool stateUsable(const QByteArray& state)
{
    if (state.size() < 12 || std::memcmp(state.constData(), "MSY2", 4) != 0)
        return false;
    // Widened to 64 bits so that 4 * count cannot wrap; in 32 bits a count of 0x40000000 would
    // give 0 and pass the size test.
    const std::uint64_t count = qFromLittleEndian<std::uint32_t>(state.constData() + 8);
    return count >= std::uint64_t(kPatchSize) && 12 + 4 * count <= std::uint64_t(state.size());
}

QByteArray applyPatchToState(const QByteArray& state, const float* patch)
{
    QByteArray out;
    if (stateUsable(state)) {
        out = state;
    } else {
        out = QByteArray(12 + 4 * kPatchSize, '\0');
        std::memcpy(out.data(), "MSY2", 4);
        qToLittleEndian(std::uint32_t(kStateVersion), out.data() + 4);
        qToLittleEndian(std::uint32_t(kPatchSize), out.data() + 8);
    }
    char* values = out.data() + 12;
    for (int i = 0; i < kPatchSize; ++i)
        putFloat(values + 4 * i, patch ? patch[i] : 0.0f);
    return out;
}

} // namespace morvsynth
