// Chunked separation: resample, normalise, pad, run the network chunk by chunk
// and cross-fade the chunk outputs back together.
#include "tools/audiotomidi/Transcription.h"
#include "tools/stems/ModelImpl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sepscnet {

// Lays out the chunks for a signal of L samples. With one overlap or none, neighbours share 2 *
// pad samples and a ramp of 2 * w samples mixes them; with more, a chunk starts every f / R
// samples and separate() evens out the overlap by dividing by the summed weights.
ChunkPlan planChunks(const Config& cfg, std::int64_t L)
{
    ChunkPlan plan;
    const std::int64_t f = plan.f = std::max<std::int64_t>(cfg.segmentSamples, 1);
    const std::int64_t R = cfg.chunkOverlaps;
    // Context takes at most a quarter of the chunk on each side, so the step stays at least half a
    // chunk: f = 1000 with contextSamples = 400 gives pad 250 and step 500.
    std::int64_t pad = std::clamp<std::int64_t>(cfg.contextSamples, 0, f / 4);
    const std::int64_t w = std::clamp<std::int64_t>(cfg.crossfadeHalfWidth, 1, std::max<std::int64_t>(pad, 1));
    std::int64_t head = f / 10, step = 0;
    if (R <= 1) {
        step = f - 2 * pad;
    } else {
        step = std::max<std::int64_t>(f / R, 1);
        pad = f - step;
    }
    plan.step = std::max<std::int64_t>(step, 1);
    plan.padded = L;
    // Mirroring needs more signal than it copies, so a short input stays unpadded with offset 0.
    if (2 * pad < L && pad > 0) {
        plan.padded = L + 2 * pad;
        plan.offset = pad;
    }
    std::vector<float>& win = plan.window;
    win.assign(std::size_t(f), 1.0f);
    if (R <= 1) {
        auto ramp = [&](std::int64_t x) -> float {
            if (x < pad - w)
                return 0.0f;
            // The half-sample shift makes the falling tail of one chunk and the rising head of the
            // next add up to 1. With pad 4 and w 2, samples 2 to 5 get 0.125, 0.375, 0.625 and
            // 0.875, and the tail mirrors them.
            if (x < pad + w)
                return float((double(x - (pad - w)) + 0.5) / double(2 * w));
            return 1.0f;
        };
        for (std::int64_t j = 0; j < f; ++j)
            win[std::size_t(j)] = std::min(ramp(j), ramp(f - 1 - j));
        head = pad + w;
    } else {
        for (std::int64_t j = 0; j < head; ++j) {
            win[std::size_t(j)] = head < 2 ? 1.0f : float(double(j) / double(head - 1));
            win[std::size_t(f - head + j)] = 1.0f - win[std::size_t(j)];
        }
    }
    plan.pad = pad;
    plan.w = w;
    plan.head = head;
    // Rounded up to agree with the loop in separate(), which stops once the next start reaches the
    // padded end: 10 samples at step 4 start chunks at 0, 4 and 8.
    plan.chunks = (plan.padded + plan.step - 1) / plan.step;
    return plan;
}

// Expects interleaved samples. A failure or cancellation returns with error set and stems empty;
// progress runs after each chunk and stops the work by returning false.
Result separate(Model& model, const float* samples, std::int64_t frameCount, int channelCount, double rate,
                const Progress& progress)
{
    const Config& cfg = model.config();
    Result result;
    result.sources = cfg.sources;
    result.sampleRate = cfg.sampleRate;
    if (!samples || frameCount <= 0 || channelCount <= 0) {
        result.error = "no audio";
        return result;
    }
    if (!model.isLoaded()) {
        result.error = "the separation model is not loaded";
        return result;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<float> work[2];
    for (int i = 0; i < 2; ++i) {
        // Mono input feeds both channels, and channels past the second are ignored.
        const int source = std::min(i, channelCount - 1);
        std::vector<float> channel(static_cast<std::size_t>(frameCount));
        for (std::int64_t n = 0; n < frameCount; ++n)
            channel[std::size_t(n)] = samples[n * channelCount + source];
        if (std::abs(rate - cfg.sampleRate) < 0.5)
            work[i] = std::move(channel);
        else
            work[i] = a2m::resample(channel.data(), frameCount, rate, cfg.sampleRate);
    }
    const std::int64_t L = std::int64_t(work[0].size());
    work[1].resize(std::size_t(L));
    result.frames = L;

    double sum = 0.0, squares = 0.0;
    for (std::int64_t n = 0; n < L; ++n) {
        // One mean and deviation, taken from the mono mix, serve both channels, which keeps the
        // stereo balance.
        const double m = (double(work[0][std::size_t(n)]) + work[1][std::size_t(n)]) * 0.5;
        sum += m;
        squares += m * m;
    }
    const double mean = L > 0 ? sum / double(L) : 0.0;
    // Rounding can push the variance slightly below zero, which sqrt would turn into NaN. Silence
    // gives 0 and skips the scaling, which would otherwise divide by zero.
    const double deviation = std::sqrt(std::max(L > 0 ? squares / double(L) - mean * mean : 0.0, 0.0));
    const bool normalised = deviation > 0.0;
    if (normalised)
        for (auto& channel : work)
            for (float& x : channel)
                x = float((x - mean) / deviation);

    const ChunkPlan plan = planChunks(cfg, L);
    const std::int64_t f = plan.f, pad = plan.pad, head = plan.head, step = plan.step, P = plan.padded,
                       offset = plan.offset;
    const std::vector<float>& win = plan.window;
    if (offset > 0) {
        for (auto& channel : work) {
            std::vector<float> padded(static_cast<std::size_t>(P));
            for (std::int64_t q = 0; q < P; ++q) {
                // Mirrors without repeating the edge sample: with L = 10 and pad = 2, q = 0 reads
                // sample 2 and q = 13 reads sample 7.
                std::int64_t t = q - pad;
                if (t < 0)
                    t = -t;
                else if (t >= L)
                    t = 2 * L - 2 - t;
                padded[std::size_t(q)] = channel[std::size_t(t)];
            }
            channel = std::move(padded);
        }
    }

    const int S = int(cfg.sources.size());
    std::vector<std::vector<float>> acc(std::size_t(2 * S), std::vector<float>(std::size_t(P), 0.0f));
    std::vector<float> weights(std::size_t(P), 0.0f);
    std::vector<float> chunk[2] = { std::vector<float>(std::size_t(f)), std::vector<float>(std::size_t(f)) };
    std::vector<float> out;
    const std::int64_t total = plan.chunks;
    std::int64_t start = 0, count = 0;
    for (;;) {
        const std::int64_t E = std::min(P - start, f);
        for (int c = 0; c < 2; ++c) {
            std::copy_n(work[c].begin() + start, E, chunk[c].begin());
            // A short last chunk is filled up to f samples: mirrored when more than half of it is
            // signal, which keeps the index from going negative, otherwise with zeros. With f = 8
            // and E = 6, slots 6 and 7 copy samples 4 and 3.
            for (std::int64_t k = 0; k < f - E; ++k)
                chunk[c][std::size_t(E + k)] = E > f / 2 ? chunk[c][std::size_t(E - 2 - k)] : 0.0f;
        }
        const float* channels[2] = { chunk[0].data(), chunk[1].data() };
        model.forward(channels, int(f), out);
        const std::int64_t next = start + step;
        for (std::int64_t v = 0; v < E; ++v) {
            float weight = win[std::size_t(v)];
            // The start of the first chunk and the end of the last have no neighbour to fade with,
            // so they count in full; a window value of 0 there would leave the sample without
            // weight.
            if ((start == 0 && v < head) || (next >= P && v >= f - head))
                weight = 1.0f;
            weights[std::size_t(start + v)] += weight;
            for (int r = 0; r < 2 * S; ++r)
                acc[std::size_t(r)][std::size_t(start + v)] += weight * out[std::size_t(r * f + v)];
        }
        ++count;
        if (progress && !progress(double(count) / double(total))) {
            result.cancelled = true;
            result.error = "cancelled";
            return result;
        }
        if (next >= P)
            break;
        start = next;
    }

    result.stems.assign(std::size_t(S), std::vector<float>(std::size_t(2 * L)));
    for (int s = 0; s < S; ++s)
        for (std::int64_t n = 0; n < L; ++n)
            for (int ch = 0; ch < 2; ++ch) {
                const std::size_t p = std::size_t(offset + n);
                // The division brings samples covered by several chunks back to unit gain. Signals
                // are ordered by source, then channel, as in the network output.
                float value = weights[p] > 1e-8f ? acc[std::size_t(2 * s + ch)][p] / weights[p] : 0.0f;
                if (normalised)
                    value = float(value * deviation + mean);
                result.stems[std::size_t(s)][std::size_t(2 * n + ch)] = value;
            }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (std::getenv("SEP_PROFILE")) {
        for (int slot = 0; slot < kTimingSlots; ++slot)
            std::printf("  %-6s %7.2f s\n", kTimingLabels[slot], timingTotal(slot));
        std::fflush(stdout);
    }
    return result;
}

} // namespace sepscnet
