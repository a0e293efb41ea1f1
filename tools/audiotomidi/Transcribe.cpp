/*
 * Runs a whole transcription from interleaved audio to sorted notes. Drums branch off early and go
 * through transient detection at the original rate. The other modes are mixed to mono, resampled,
 * run through the network once or twice and decoded; bass notes then pass an octave check. Errors
 * and cancellation end the run early and travel back in the Result, without notes.
 */
#include "tools/audiotomidi/Transcription.h"

#include "platform/WorkerCount.h"
#include "ui/editors/cliprender/TransientDetection.h"

#include <algorithm>
#include <cmath>

namespace a2m {

namespace {

// These are General MIDI percussion keys. A class outside the listed ones falls back to 37.
int drumKey(std::int32_t drumClass)
{
    switch (DrumClass(drumClass)) {
    case DrumClass::Kick:
        return 36;
    case DrumClass::Snare:
        return 38;
    case DrumClass::ClosedHat:
        return 42;
    case DrumClass::OpenHat:
        return 46;
    case DrumClass::Tom:
        return 45;
    case DrumClass::Ride:
        return 51;
    case DrumClass::Perc:
        return 39;
    default:
        return 37;
    }
}

// Works on a copy, so the duration already measured survives. Cancellation is recognised by the
// exact text "cancelled", which the called steps have to use for it.
Result failed(Result r, const std::string& error)
{
    r.notes.clear();
    r.error = error;
    r.cancelled = error == "cancelled";
    return r;
}

void transcribeDrums(const std::vector<float>& mono, double sampleRate, const Options& options,
                     const Progress& progress, Result& result)
{
    // This is the one point where drums can be cancelled; the answer to the final progress call is
    // ignored.
    if (progress && !progress(0.1)) {
        result.cancelled = true;
        result.error = "cancelled";
        return;
    }
    TransientOptions settings;
    settings.sensitivity = std::clamp(double(options.sensitivity), 0.0, 1.0);
    settings.minGapMs = 45.0;
    settings.maxHits = 0;
    settings.ringOutMs = 350.0;
    const std::vector<TransientHit> hits =
        detectTransients(mono.data(), std::int64_t(mono.size()), std::int32_t(std::lround(sampleRate)), settings);
    float maxStrength = 0.0f;
    for (const TransientHit& h : hits)
        maxStrength = std::max(maxStrength, h.peak);
    for (const TransientHit& h : hits) {
        Note note;
        note.start = double(h.startFrame) / sampleRate;
        // Drum notes last between 30 and 120 ms, however long the hit rings.
        const double length = std::min(std::max(double(h.endFrame - h.startFrame) / sampleRate, 0.03), 0.12);
        note.end = note.start + length;
        note.pitch = drumKey(h.drumClass);
        // The exponent lifts quiet hits: half the strongest peak gives about 0.66 instead of 0.5.
        // If all peaks are zero, every hit gets 0.8.
        note.amplitude = maxStrength > 0.0f ? float(std::pow(double(h.peak) / maxStrength, 0.6)) : 0.8f;
        result.notes.push_back(std::move(note));
    }
    if (progress)
        progress(1.0);
}

} // namespace

// Frames beyond the shorter run keep the first run's values. There are three contour bins per key,
// so bin 92 lies one below 31 * 3 = 93.
void detail::takeUpperKeys(ModelFrames& first, const ModelFrames& second)
{
    const std::int32_t common = std::min(first.frameCount, second.frameCount);
    for (std::int32_t f = 0; f < common; ++f) {
        const std::ptrdiff_t k0 = std::ptrdiff_t(f) * kKeys + 31, k1 = std::ptrdiff_t(f + 1) * kKeys;
        std::copy(second.noteActivations.begin() + k0, second.noteActivations.begin() + k1,
                  first.noteActivations.begin() + k0);
        std::copy(second.onsetActivations.begin() + k0, second.onsetActivations.begin() + k1,
                  first.onsetActivations.begin() + k0);
        const std::ptrdiff_t b0 = std::ptrdiff_t(f) * kBins + 92, b1 = std::ptrdiff_t(f + 1) * kBins;
        std::copy(second.contours.begin() + b0, second.contours.begin() + b1, first.contours.begin() + b0);
    }
}

Result transcribe(const float* samples, std::int64_t frames, std::int32_t channels, double sampleRate,
                  const Options& options, const Progress& progress)
{
    Result result;
    // The negated comparison also turns away a NaN sample rate.
    if (!samples || frames <= 0 || channels <= 0 || !(sampleRate > 0.0)) {
        result.error = "no audio";
        return result;
    }
    std::vector<float> mono(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (std::int32_t c = 0; c < channels; ++c)
            sum += samples[i * channels + c];
        mono[std::size_t(i)] = float(sum / channels);
    }
    result.duration = double(frames) / sampleRate;

    if (options.mode == Drums) {
        transcribeDrums(mono, sampleRate, options, progress, result);
        return result;
    }

    const std::vector<float> x = resample(mono.data(), std::int64_t(mono.size()), sampleRate, kSampleRate,
                                         platform::workerCount(options.threads));
    // The mono copy is no longer needed, and a long recording makes it large, so its memory is
    // released before the network runs.
    mono.clear();
    mono.shrink_to_fit();
    // The mask admits modes made of bits 0 and 2 alone: Keys, Guitar, Vocals and FullMix. Bass has
    // bit 1 set and gets a single run.
    const bool twoRuns = !options.useBasic && (options.mode & ~5) == 0;
    // Maps a step's own 0..1 progress into its share of the whole: halfway through the second run
    // reports 0.685. Without a callback it answers true, so the step continues.
    auto mapped = [&progress](double lo, double hi) {
        return Progress([&progress, lo, hi](double p) { return progress ? progress(lo + (hi - lo) * p) : true; });
    };

    ModelFrames first;
    std::string error;
    {
        const Progress report = mapped(0.05, twoRuns ? 0.47 : 0.9);
        if (!runModel(x.data(), std::int64_t(x.size()), first, &report, options.threads, &error))
            return failed(result, error);
    }
    if (twoRuns) {
        // Key 31 is about 165 Hz, just above this cutoff, so the filtered run supplies the keys
        // from there up. The filter adds no delay, which lets the two runs be combined frame by
        // frame.
        const std::vector<float> y = highPass(x, 160.0, kSampleRate);
        ModelFrames second;
        const Progress report = mapped(0.47, 0.9);
        if (!runModel(y.data(), std::int64_t(y.size()), second, &report, options.threads, &error))
            return failed(result, error);
        detail::takeUpperKeys(first, second);
    }

    if (options.useBasic)
        result.notes = extractNotes(first, options.basicParams);
    else
        result.notes = extractNotesTuned(first, makeTunedSettings(options));

    if (!options.useBasic && options.mode == Bass) {
        std::string bassError;
        // The check reports failure through the string alone, so it has to be tested before the
        // returned notes replace the decoded ones.
        std::vector<Note> kept = checkBassOctaves(result.notes, x, -7.0f, &bassError);
        if (!bassError.empty())
            return failed(result, bassError);
        result.notes = std::move(kept);
    }
    // The decoders emit notes in the order their passes find or group them, so time order is
    // established here.
    std::stable_sort(result.notes.begin(), result.notes.end(), [](const Note& a, const Note& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    if (progress)
        progress(1.0);
    return result;
}

} // namespace a2m
