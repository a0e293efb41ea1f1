#pragma once
// A decoded audio file as the program keeps it: 16-bit interleaved samples
// (44100 Hz after a full load) scaled by 1/gain, and peaks for drawing.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct AudioFile {
    QString path;                      // as given to the loader
    std::vector<std::int16_t> samples; // interleaved; value = sample / 32767 * gain
    int channels = 2;
    int sampleRate = 44100;
    double durationSeconds = 30.0;
    float gain = 1.0f; // in (0, 64]; 1 = unchanged
    std::shared_ptr<const std::vector<float>> peaks; // 120 buckets per second, 16..12000
    bool ok = false;
    QString error; // empty when ok
};
