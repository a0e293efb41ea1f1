#pragma once
/*
 * The input spectrum the editor draws behind its curves. The audio thread only
 * writes a mono mix into the ring; the transform, smoothing and levels run in
 * the editor's frame tick on the GUI thread. The ring and its write counter
 * are relaxed atomic words: a frame mixing two blocks shows for one frame only.
 */

#include <atomic>
#include <cstdint>

namespace mvde {

struct SpectrumAnalyser {
    static constexpr int kSize = 4096;
    static constexpr int kMask = kSize - 1;
    static constexpr int kBins = kSize / 2;

    double sampleRate = 48000.0;
    std::atomic<float> ring[kSize];
    std::atomic<std::int32_t> ringWrite { 0 };
    float re[kSize];
    float im[kSize];
    float window[kSize];
    float cosTable[kBins];
    float sinTable[kBins];
    std::int32_t bitReverse[kSize];
    float spectrum[kBins];

    SpectrumAnalyser();

    /** Sets the rate, clears ring and spectrum, builds window and tables. [[ gui_thread ]] */
    void prepare(double rate);

    /** One mono sample from the audio thread. [[ audio_thread ]] */
    void push(float sample)
    {
        const std::int32_t w = ringWrite.load(std::memory_order_relaxed);
        ring[w & kMask].store(sample, std::memory_order_relaxed);
        ringWrite.store(w + 1, std::memory_order_relaxed);
    }
};

/** One analysis frame: window, transform, smoothed magnitudes (a = smoothing). [[ gui_thread ]] */
void updateSpectrum(SpectrumAnalyser& analyser, float smoothing);

/** Radix-2 decimation-in-time transform of re/im in place. [[ gui_thread ]] */
void fftInPlace(SpectrumAnalyser& analyser);

/** Smoothed magnitude in dB at frequency f with a 4.5 dB/octave tilt (0 at 1 kHz);
    -160 (plus tilt) outside the bins. */
float spectrumLevelDb(const SpectrumAnalyser& analyser, double f);

} // namespace mvde
