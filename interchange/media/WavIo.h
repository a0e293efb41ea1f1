#pragma once
// Writing interleaved float frames as a WAV file.

#include <QString>

#include <cstdint>
#include <vector>

namespace wavio {

/** Writes `frames` frames of `channels` interleaved samples at `rate` as a
    32-bit float WAV file. False when the arguments do not fit or the file
    cannot be written. [[ any_thread ]] */
bool writeWav(const QString& path, const std::vector<float>& samples, std::int64_t frames, int channels, int rate);

/** The same with 16-bit integer samples when every sample lies within -1..1. */
bool writeWavCompact(const QString& path, const std::vector<float>& samples, std::int64_t frames, int channels,
                     int rate);

/** The same for 16-bit samples, written as they are. */
bool writeWav16(const QString& path, const std::vector<std::int16_t>& samples, std::int64_t frames, int channels,
                int rate);

} // namespace wavio
