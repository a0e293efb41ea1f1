/*
 * Plays one note of a patch through a fresh synthesizer engine and returns it as mono samples. The
 * patch is applied before the tables are ensured and the note starts; hold and release are then
 * rendered into one buffer with the note-off between them. Each call builds its own engine, so no
 * voice carries over between renders.
 */
#include "tools/matching/RenderPatch.h"

#include "tools/synth/Engine.h"
#include "tools/synth/Patch.h"
#include "tools/wavetables/WavetableBank.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace a2ie {

int renderBlock(int blockSize)
{
    return blockSize < 256 ? 128 : blockSize / 128 * 128;
}

std::int64_t renderLength(double ms, double rate)
{
    // 1000 ms at 44100 Hz gives 44100 samples, then 44164 / 128 = 345 blocks, so 44160 samples.
    const auto samples = static_cast<std::int64_t>(std::floor(ms * 0.001 * rate + 0.5));
    return 128 * ((samples + 64) / 128);
}

std::vector<float> renderPatch(const float* patch, const RenderSettings& settings)
{
    const int block = renderBlock(settings.blockSize);
    auto engine = std::make_unique<mvsynth::Engine>();
    engine->prepare(settings.rate, settings.engineVoices);
    engine->setUserTable(0, settings.userTable1);
    engine->setUserTable(1, settings.userTable2);
    const OscSwitchboard board = applyPatch(*engine, patch);
    const float gain = board.outputGain;

    const std::int64_t hold = std::max<std::int64_t>(0, renderLength(settings.holdMs, settings.rate));
    const std::int64_t release = std::max<std::int64_t>(0, renderLength(settings.releaseMs, settings.rate));
    const std::int64_t total = hold + release;
    std::vector<float> out(static_cast<std::size_t>(total), 0.0f);
    if (total == 0)
        return out;
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));

    engine->ensureTables();
    engine->noteOn(settings.note, settings.velocity);
    auto run = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t pos = from; pos < to; pos += block) {
            const int n = static_cast<int>(std::min<std::int64_t>(block, to - pos));
            std::fill_n(left.data(), n, 0.0f);
            std::fill_n(right.data(), n, 0.0f);
            engine->render(left.data(), right.data(), n);
            for (int i = 0; i < n; ++i)
                out[static_cast<std::size_t>(pos + i)] = (left[static_cast<std::size_t>(i)] + right[static_cast<std::size_t>(i)]) * 0.5f * gain;
        }
    };
    // Hold and release run separately, so the note-off lands exactly at sample hold even when a
    // larger block size leaves a shorter last block.
    run(0, hold);
    engine->noteOff(settings.note);
    run(hold, total);
    return out;
}

std::vector<float> renderPatchWithBank(const float* patch, const RenderSettings& settings)
{
    // Kept in scope until the render returns, though nothing here reads it.
    const auto bank = mvsynth::WavetableBank::forRate(settings.rate);
    return renderPatch(patch, settings);
}

} // namespace a2ie
