#pragma once
// Turning a video's sound into an audio file: the output formats, the encoder
// settings chosen for a source, and the job that decodes, encodes, puts the
// file in place, reads it back and measures the encoder's shift.

#include "model/AudioFile.h"
#include "ui/mainwindow/media/AudioEncoder.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace videoconvert {

struct Format {
    int index;
    const char* name;   // "wav", "aiff", "flac", "mp3", "m4a"
    const char* label;  // "WAV", ..., "M4A (AAC)"
    const char* suffix;
};

/** The format of a (case-insensitive) name; none for an unknown one. */
std::optional<Format> formatByName(const QString& name);

/** The settings for a source of `channels` channels at `rate`; anyAboveOne picks float WAV. */
audioenc::Options encoderOptions(int formatIndex, int channels, int rate, bool anyAboveOne);

/** "<folder>/<base>.converting.<suffix>" beside the output. */
QString temporaryPathFor(const QString& outputPath);

struct Job {
    QString sourcePath;
    QString outputPath;
    QString temporaryPath;
    QString formatLabel;
    int formatIndex = 0;
    std::shared_ptr<const std::vector<std::int16_t>> clipSound;
    float clipGain = 1.0f;
    int clipChannels = 2;
    int clipSampleRate = 44100;
    quint64 projectGeneration = 0;
    AudioFile result;
    double lag = 0.0;
    double elapsed = 0.0;
    QString error;
};

/** Runs the whole conversion on the calling thread; never throws, failures land in job.error. [[ any_thread ]] */
void run(Job& job);

/** The thread of a conversion; joined when it goes. */
struct Worker {
    std::thread thread;
    ~Worker()
    {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace videoconvert
