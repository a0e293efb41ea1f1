#pragma once
// Decoding the first audio stream of any media file (compressed audio, the
// sound of videos) into interleaved floats through FFmpeg.

#include <QString>

#include <vector>

namespace mf {

struct DecodedAudio {
    bool ok = false;
    std::vector<float> samples; // interleaved
    int channels = 0;
    int sampleRate = 0;
    QString error; // empty when ok
};

/** Whole file, first audio stream only, as 32-bit floats at its own rate. [[ any_thread ]] (slow) */
DecodedAudio decodeAudioFile(const QString& path);

} // namespace mf
