#pragma once
// The one audio file loader: picks a decoder by suffix, decodes the whole
// file, and packs it into 16-bit samples at 44100 Hz with a headroom gain
// and waveform peaks. Stateless; runs on any thread.

#include "model/AudioFile.h"

#include <QMetaType>

#include <vector>

/** The decoded file as it travels between threads. */
using AudioPayload = AudioFile;

namespace audio {

/** No decoder produces more float values than this for one file. */
inline constexpr std::size_t kSampleCap = 1'843'200'000;

/** Decodes and packs path; failures give ok false and one text in error. [[ any_thread ]] (slow) */
AudioFile loadFile(const QString& path);

/** Decodes path into raw interleaved floats at the file's own rate; samples and peaks stay empty. */
AudioFile loadFile(const QString& path, std::vector<float>& raw);

} // namespace audio

Q_DECLARE_METATYPE(AudioFile)
