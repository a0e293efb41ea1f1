#pragma once
// Decoding an audio file into interleaved 32-bit float samples.

#include <QString>

#include <cstdint>
#include <vector>

namespace media {

/** Cleans path and decodes the file. True with channels (at least 1) and the
    sample rate when samples came out; otherwise false with the loader's message
    (possibly empty) and an empty samples vector. [[ any_thread ]] (slow) */
bool decodeInterleaved(const QString& path, std::vector<float>& samples, std::int32_t& channels, double& sampleRate,
                       QString& error);

} // namespace media
