/*
 * Builds clip data and drives the engine by calling its audio callback directly, so tests need no
 * sound device. playFromStart brings the engine to a known playing state through runFrames, which
 * splits a length into blocks and passes each to runCallback. All of this works on the engine's
 * shared global state, so the order of calls within a test matters.
 */
#include "EngineTestSupport.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace enginetest {

std::shared_ptr<const engine::ClipSampleData> sineData(int rate, double hz, double amplitude, int frames, int channels)
{
    auto data = std::make_shared<engine::ClipSampleData>();
    data->samples.resize(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        // Amplitude 1.0 peaks at 32767; anything above it no longer fits 16 bits.
        const auto v = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
        for (int c = 0; c < channels; ++c)
            data->samples[static_cast<std::size_t>(i) * channels + c] = v;
    }
    return data;
}

std::shared_ptr<const engine::ClipSampleData> constantData(int frames, std::vector<std::int16_t> perChannel)
{
    auto data = std::make_shared<engine::ClipSampleData>();
    const std::size_t ch = perChannel.size();
    data->samples.resize(static_cast<std::size_t>(frames) * ch);
    for (int i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < ch; ++c)
            data->samples[static_cast<std::size_t>(i) * ch + c] = perChannel[c];
    return data;
}

void playFromStart(int rate)
{
    audiodev::startRenderOnly(rate, 1024);
    engine::setMasterVolume(1.0f);
    engine::startTransport();
    // Plays 10 ms, 480 frames at 48000 Hz, to get past the start fade; the seek then returns to 0
    // while playing.
    runFrames(static_cast<std::uint64_t>(rate / 100), 512);
    engine::seekSeconds(0);
}

std::vector<float> runCallback(unsigned long frames, unsigned long statusFlags)
{
    // The odd fill value makes samples the callback failed to write stand out.
    std::vector<float> out(frames * 2 + 2, 12345.0f);
    engine::audioCallback(nullptr, out.data(), frames, nullptr, statusFlags, nullptr);
    out.resize(frames * 2);
    return out;
}

std::vector<float> runFrames(std::uint64_t total, unsigned long block)
{
    std::vector<float> out;
    out.reserve(total * 2);
    while (total > 0) {
        // 1000 frames in blocks of 512 run as 512 and 488. A block of 0 would never end.
        const unsigned long n = static_cast<unsigned long>(std::min<std::uint64_t>(total, block));
        const auto part = runCallback(n);
        out.insert(out.end(), part.begin(), part.end());
        total -= n;
    }
    return out;
}

namespace {
void collect(const char* line, void* user) { static_cast<DebugCapture*>(user)->lines.emplace_back(line); }
}

DebugCapture::DebugCapture() { engine::setDebugSink(&collect, this); }
// Clears the sink rather than restoring an earlier one, so captures must not be nested.
DebugCapture::~DebugCapture() { engine::setDebugSink(nullptr, nullptr); }

std::string readProgramLog(const char* fileName)
{
    std::ifstream in(engine::programLogFolder() + "/" + fileName);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace enginetest
