#pragma once
// The media helpers of the pad sampler: the audio loader, the audio-file
// suffixes, the mono mixdown, the WAV writer and the scratch folder.
// Decoding goes through libsndfile.

#include "model/media/AudioFiles.h"
#include "model/media/VideoFiles.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace audio {
/** A decoded audio file as floats at its own rate. */
struct RawAudio {
    bool ok = false;
    std::shared_ptr<const std::vector<float>> samples; // interleaved
    int channels = 0;
    int sampleRate = 0;
    QString error; // empty on success
};
/** Decodes a file through the audio loader's raw form. */
RawAudio loadRaw(const QString& path);
} // namespace audio

namespace media {
/** The open-file filter for audio and video files. */
QString fileDialogMediaFilter();
} // namespace media

/** The mean of the channels of interleaved frames. */
std::vector<float> mixDownToMono(const std::vector<float>& interleaved, int channels);

/** "Morvellan/Temp/" + sub under the generic writable data location (the system temp folder
    when there is none), created on demand. */
QString scratchFolder(const QString& sub);
