/*
 * Turns block calls of input and output frames into a stream through Rubber Band's real-time
 * engine. Input is cut into engine-sized blocks, and after each block everything the engine has
 * ready is moved into a per-channel queue, from which process and flush take their output. The
 * queue lets the engine deliver in bursts while callers ask for exact frame counts. The first
 * seek, process or flush primes the engine with silence and notes the start delay to drop, so
 * ratio and pitch should be set before it.
 */
#include "ui/editors/cliprender/Stretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cstring>
#include <vector>

using RubberBand::RubberBandStretcher;

struct Stretcher::Impl {
    int channels;
    double rate;
    std::unique_ptr<RubberBandStretcher> rb;
    std::vector<std::vector<float>> fifo; // output produced but not yet handed out
    std::size_t fifoStart = 0;
    std::int64_t discard = 0;             // start delay still to drop
    bool started = false;
    double ratio = 1.0;
    std::vector<std::vector<float>> scratch;
    std::vector<float*> scratchPtrs;
    std::vector<const float*> inPtrs;

    // Channel 0 speaks for all, because collect appends the same number of frames to every queue
    // and fifoStart is shared.
    std::size_t available() const { return fifo.empty() ? 0 : fifo[0].size() - fifoStart; }

    // Drains the engine until it reports nothing ready; a negative count, which it gives once
    // finished, also ends the loop.
    void collect()
    {
        for (;;) {
            const int n = rb->available();
            if (n <= 0)
                return;
            for (int c = 0; c < channels; ++c) {
                scratch[std::size_t(c)].resize(std::size_t(n));
                scratchPtrs[std::size_t(c)] = scratch[std::size_t(c)].data();
            }
            const std::size_t got = rb->retrieve(scratchPtrs.data(), std::size_t(n));
            std::size_t from = 0;
            // The start delay may span several retrievals: with 1000 to drop and 600 frames got,
            // all 600 go and 400 remain; the next 600 lose 400 and queue 200.
            if (discard > 0) {
                from = std::size_t(std::min<std::int64_t>(discard, std::int64_t(got)));
                discard -= std::int64_t(from);
            }
            for (int c = 0; c < channels; ++c)
                fifo[std::size_t(c)].insert(fifo[std::size_t(c)].end(), scratch[std::size_t(c)].begin() + std::ptrdiff_t(from),
                                            scratch[std::size_t(c)].begin() + std::ptrdiff_t(got));
            if (got == 0)
                return;
        }
    }

    // Sends blocks of at most 4096 frames, the maximum announced to the engine in the constructor;
    // 10000 frames go as 4096, 4096 and 1808. Only the last block carries the final flag.
    void feed(const float* const* inputs, int frames, bool final)
    {
        const int limit = 4096;
        int done = 0;
        do {
            const int n = std::min(frames - done, std::max(1, std::min(limit, 4096)));
            for (int c = 0; c < channels; ++c)
                inPtrs[std::size_t(c)] = inputs[c] + done;
            const bool last = final && done + n >= frames;
            rb->process(inPtrs.data(), std::size_t(std::max(n, 0)), last);
            done += std::max(n, 0);
            collect();
        } while (done < frames);
    }

    void start()
    {
        if (started)
            return;
        started = true;
        // Silence ahead of the real input, and its share of output dropped again.
        const int pad = int(rb->getPreferredStartPad());
        if (pad > 0) {
            std::vector<std::vector<float>> zeros(static_cast<std::size_t>(channels), std::vector<float>(std::size_t(pad), 0.0f));
            std::vector<const float*> ptrs;
            for (auto& z : zeros)
                ptrs.push_back(z.data());
            // Must be set before the padding is fed, since feed collects output at once and would
            // otherwise queue the delay as audio.
            discard = std::int64_t(rb->getStartDelay());
            feed(ptrs.data(), pad, false);
        } else {
            discard = std::int64_t(rb->getStartDelay());
        }
    }

    // Hands out outFrames frames, with zeros for whatever the queue lacks: 300 queued and 512
    // wanted gives 300 frames and 212 zeros.
    void pop(float* const* outputs, int outFrames)
    {
        const std::size_t have = std::min<std::size_t>(available(), std::size_t(std::max(outFrames, 0)));
        for (int c = 0; c < channels; ++c) {
            const float* src = fifo[std::size_t(c)].data() + fifoStart;
            std::memcpy(outputs[c], src, have * sizeof(float));
            std::fill(outputs[c] + have, outputs[c] + outFrames, 0.0f);
        }
        fifoStart += have;
        // Frames already read are erased only after more than 65536 have built up, so the
        // remaining samples aren't moved on every call.
        if (fifoStart > 65536) {
            for (auto& f : fifo)
                f.erase(f.begin(), f.begin() + std::ptrdiff_t(fifoStart));
            fifoStart = 0;
        }
    }
};

Stretcher::Stretcher(int channels, double sampleRate, std::uint32_t) : d(std::make_unique<Impl>())
{
    d->channels = std::max(1, channels);
    d->rate = sampleRate;
    // Real-time mode needs no study pass and lets the ratio change mid-stream; processing channels
    // together preserves the stereo image.
    const RubberBandStretcher::Options opts = RubberBandStretcher::OptionProcessRealTime
        | RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionChannelsTogether
        | RubberBandStretcher::OptionWindowShort;
    d->rb = std::make_unique<RubberBandStretcher>(std::size_t(std::max(1.0, sampleRate)), std::size_t(d->channels),
                                                  opts, 1.0, 1.0);
    d->rb->setMaxProcessSize(4096);
    d->fifo.resize(std::size_t(d->channels));
    d->scratch.resize(std::size_t(d->channels));
    d->scratchPtrs.resize(std::size_t(d->channels));
    d->inPtrs.resize(std::size_t(d->channels));
}

Stretcher::~Stretcher() = default;

int Stretcher::inputLatency() const
{
    // The engine's start delay plus one block of read-ahead for a full window.
    return int(d->rb->getStartDelay()) + 4 * blockSamples();
}

// Zero because collect has already dropped the engine's start delay from the queue.
int Stretcher::outputLatency() const { return 0; }

int Stretcher::blockSamples() const { return 1024; }

// Output length over input length: 2 doubles the duration. The engine is called only when the
// clamped value changes.
void Stretcher::setTimeRatio(double ratio)
{
    ratio = std::clamp(ratio, 1.0 / 64, 64.0);
    if (ratio != d->ratio) {
        d->ratio = ratio;
        d->rb->setTimeRatio(ratio);
    }
}

void Stretcher::setTransposeFactor(double factor) { d->rb->setPitchScale(std::clamp(factor, 1.0 / 64, 64.0)); }

void Stretcher::setFormantFactor(double factor, bool compensatePitch)
{
    d->rb->setFormantOption(compensatePitch ? RubberBandStretcher::OptionFormantPreserved
                                            : RubberBandStretcher::OptionFormantShifted);
    if (compensatePitch && factor != 1.0)
        d->rb->setFormantScale(factor);
}

void Stretcher::setFormantBase(double) {}

// Feeds read-ahead without taking output; what it yields stays queued and is the first thing
// process hands out.
void Stretcher::outputSeek(const float* const* inputs, int frames)
{
    d->start();
    if (frames > 0)
        d->feed(inputs, frames, false);
}

// The two frame counts don't set the stretch, only setTimeRatio does; a surplus stays queued for
// later calls.
void Stretcher::process(const float* const* inputs, int inFrames, float* const* outputs, int outFrames)
{
    d->start();
    if (inFrames > 0)
        d->feed(inputs, inFrames, false);
    d->pop(outputs, outFrames);
}

// A positive playbackRate is inverted into a time ratio, so 0.5 becomes 2; zero or less keeps the
// current one.
void Stretcher::flush(float* const* outputs, int outFrames, double playbackRate)
{
    d->start();
    if (playbackRate > 0.0) {
        const double ratio = std::clamp(1.0 / playbackRate, 1.0 / 64, 64.0);
        if (ratio != d->ratio) {
            d->ratio = ratio;
            d->rb->setTimeRatio(ratio);
        }
    }
    // Silence after the end pushes the held input through.
    const int need = outFrames;
    std::vector<std::vector<float>> zeros(static_cast<std::size_t>(d->channels), std::vector<float>(4096, 0.0f));
    std::vector<const float*> ptrs;
    for (auto& z : zeros)
        ptrs.push_back(z.data());
    int rounds = 0;
    // Stops as soon as enough is queued, or after 64 blocks (262144 frames of silence), the last
    // marked final; pop zero-fills any shortfall.
    while (int(d->available()) < need && rounds < 64) {
        const bool last = rounds == 63;
        d->feed(ptrs.data(), 4096, last);
        ++rounds;
    }
    d->pop(outputs, outFrames);
}
