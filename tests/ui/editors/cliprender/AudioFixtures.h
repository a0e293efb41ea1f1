#pragma once
// Generated signals and Debian-packaged audio for the clip render tests.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace fixtures {

std::vector<float> sine(double hz, double seconds, int rate, float amplitude = 0.5f);
/** Interleaved 16-bit copy of planar-identical channels. */
std::shared_ptr<const std::vector<std::int16_t>> toPcm(const std::vector<float>& mono, int channels);

/** Runs a program; false when it is missing or fails. */
bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr);
bool haveProgram(const QString& program);

struct Decoded {
    std::vector<float> samples; // interleaved
    int channels = 0;
    int rate = 0;
    std::int64_t frames() const { return channels > 0 ? std::int64_t(samples.size()) / channels : 0; }
};
/** Any file sox reads, at its own rate (or the given one) and channel count (or the given one). */
bool decode(const QString& path, Decoded& out, int channels = 0, int rate = 0);
/** Writes interleaved floats as a 16-bit WAV through sox. */
bool writeWav(const QString& path, const std::vector<float>& interleaved, int channels, int rate);
/** The scratch folder of the test run. */
QString scratch(const QString& name);

} // namespace fixtures
