// libFuzzer target for the stock sampler state reader. Whatever the bytes, the
// reader either refuses them or gives a state whose blob reads back and writes
// the same bytes again.
#include "model/SamplerState.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SamplerState state;
    if (!decodeSamplerState(reinterpret_cast<const char*>(data), size, state))
        return 0;
    const QByteArray blob = encodeSamplerState(state);
    SamplerState again;
    if (!decodeSamplerState(blob, again) || encodeSamplerState(again) != blob)
        std::abort();
    return 0;
}
