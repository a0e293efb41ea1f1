/*
 * Bakes a clip's reverse, normalise, phase invert and gain into its 16-bit samples and its peaks,
 * and estimates the tempo of its audio. Both buffers sit behind shared pointers to const data, so
 * applySampleEdits goes through a detach step before each write and other holders keep the old
 * contents. The clip's edit flags are read but not cleared, so a second call on the same buffers
 * would apply the edits again. detectTempo changes nothing in the clip: it mixes a window down to
 * mono, shapes it with the level knots and passes it to the beat grid estimator.
 */
#include "ui/timeline/ClipSampleEdits.h"

#include "model/TempoMap.h"
#include "model/edits/ClipLevels.h"
#include "ui/browser/BeatGrid.h"
#include "ui/editors/cliprender/OnsetDetection.h"

#include <algorithm>
#include <cmath>

namespace clipedit {

namespace {

std::int16_t written(double v) { return std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)); }

std::vector<std::int16_t>& writable(morvellan::Pcm16Buffer& buffer)
{
    // Only reached after detachSamples: this clip holds the one reference.
    return const_cast<std::vector<std::int16_t>&>(*buffer.pcm);
}

std::vector<float>& writable(Peaks& peaks) { return const_cast<std::vector<float>&>(*peaks); }

// Gain at time t from knots that must be in time order. Outside their range the first or last gain
// holds, and no knots means unity.
double smoothGain(const std::vector<cliplevel::TimeKnot>& knots, double t)
{
    if (knots.empty())
        return 1.0;
    if (t <= knots.front().time)
        return knots.front().gain;
    if (t >= knots.back().time)
        return knots.back().gain;
    for (std::size_t i = 1; i < knots.size(); ++i) {
        const cliplevel::TimeKnot& a = knots[i - 1];
        const cliplevel::TimeKnot& b = knots[i];
        // Two knots at the same time form a step: at exactly that time the earlier one's gain
        // holds, and just after it the next segment starts from the later one.
        if (t > b.time)
            continue;
        if (!(b.time > a.time))
            return b.gain;
        const double u = (t - a.time) / (b.time - a.time);
        // Smoothstep, flat at both knots so the gain has no corner there: a quarter of the way
        // along, u = 0.25 gives a weight of 0.156.
        return a.gain + (b.gain - a.gain) * (3 - 2 * u) * u * u;
    }
    return knots.back().gain;
}

} // namespace

bool detachSamples(morvellan::Pcm16Buffer& buffer)
{
    if (!buffer.pcm)
        return false;
    // A count of one means no other holder would see a write, so the copy is skipped.
    if (buffer.pcm.use_count() == 1)
        return false;
    buffer.pcm = std::make_shared<const std::vector<std::int16_t>>(*buffer.pcm);
    return true;
}

bool detachPeaks(Peaks& peaks)
{
    if (!peaks)
        return false;
    if (peaks.use_count() == 1)
        return false;
    peaks = std::make_shared<const std::vector<float>>(*peaks);
    return true;
}

int applySampleEdits(morvellan::ClipData& clip, Peaks& peaks)
{
    if (clip.kind == QLatin1String("pattern"))
        return 0;
    // Leaves before anything is detached, so an unedited clip goes on sharing its buffers.
    if (!clip.reversed && !clip.normalized && !clip.phaseInverted && std::abs(clip.gainDb) <= 1e-6)
        return 0;
    int copies = 0;
    // Detaches on first use only; later steps find a count of one and add nothing to copies.
    // Callers must check hasSamples first, because writable dereferences the pointer.
    auto samples = [&]() -> std::vector<std::int16_t>& {
        copies += detachSamples(clip.playingAudio) ? 1 : 0;
        return writable(clip.playingAudio);
    };
    auto peakValues = [&]() -> std::vector<float>& {
        copies += detachPeaks(peaks) ? 1 : 0;
        return writable(peaks);
    };
    const bool hasSamples = clip.playingAudio.pcm && !clip.playingAudio.pcm->empty();
    const bool hasPeaks = peaks && !peaks->empty();
    if (clip.reversed) {
        const std::size_t ch = std::size_t(std::max(1, clip.channels));
        const std::size_t n = hasSamples ? clip.playingAudio.pcm->size() : 0;
        if (n >= 2 * ch) {
            std::vector<std::int16_t>& s = samples();
            const std::size_t frames = n / ch;
            // Swaps whole frames from the two ends inwards, keeping the channel order inside each.
            // With three stereo frames, frame 0 trades places with frame 2 and frame 1 stays.
            for (std::size_t i = 0; i < frames / 2; ++i)
                std::swap_ranges(s.begin() + std::ptrdiff_t(i * ch), s.begin() + std::ptrdiff_t((i + 1) * ch),
                                 s.begin() + std::ptrdiff_t((frames - 1 - i) * ch));
        }
        if (hasPeaks) {
            std::vector<float>& p = peakValues();
            std::reverse(p.begin(), p.end());
        }
    }
    if (clip.normalized && hasSamples) {
        // Starting at 1 keeps the division below defined for silence.
        int p = 1;
        for (std::int16_t s : *clip.playingAudio.pcm)
            p = std::max(p, std::abs(int(s)));
        // Aims the loudest sample at 32760 but never attenuates, and stops at 64 times: a peak of
        // 16380 gives 2, while a peak of 100 would need 327.6 and gets 64.
        const double e = std::max(1.0, std::min(32760.0 / p, 64.0));
        if (e > 1.0001) {
            for (std::int16_t& s : samples())
                s = written(s / 32767.0 * e);
            if (hasPeaks)
                for (float& v : peakValues())
                    v = float(std::min(1.0, e * v));
        }
    }
    if (clip.phaseInverted && hasSamples)
        for (std::int16_t& s : samples())
            s = written(-s / 32767.0);
    // Comes after normalising, which would otherwise cancel the gain. At -6 dB g is about 0.5 and
    // both buffers shrink; at +6 dB only the peaks grow, held at 1, and the samples stay as they
    // are.
    if (std::abs(clip.gainDb) > 1e-6) {
        const float g = std::pow(10.0f, float(clip.gainDb) / 20.0f);
        if (g < 1.0f && hasSamples)
            for (std::int16_t& s : samples())
                s = written(s / 32767.0 * g);
        if (hasPeaks)
            for (float& v : peakValues())
                v = std::min(1.0f, g * v);
    }
    return copies;
}

double detectTempo(const morvellan::ClipData& clip, const TempoMap& tempo, beatgrid::BeatGridResult* out)
{
    if (clip.kind == QLatin1String("pattern"))
        return 0.0;
    const morvellan::Pcm16Buffer& buffer = clip.sourceAudio.samples().empty() ? clip.playingAudio : clip.sourceAudio;
    const std::vector<std::int16_t>& samples = buffer.samples();
    const int rate = std::max(1, clip.sampleRate);
    const int ch = std::max(1, clip.channels);
    const std::int64_t frames = std::int64_t(samples.size()) / ch;
    const double duration = double(frames) / rate;
    const double w = clip.sourceWindowSeconds > 0.0 ? clip.sourceWindowSeconds
                                                    : std::max(0.0, duration - clip.sourceWindowStartSeconds);
    const std::int64_t first = std::clamp<std::int64_t>(std::int64_t(rate * clip.sourceWindowStartSeconds), 0, frames);
    // Analyses at most 90 s, although w keeps the full window length for the loop test further
    // down.
    const std::int64_t last = std::max(first, std::min(frames, first + std::int64_t(std::min(w, 90.0) * rate)));
    // Under one second of audio there is no estimate, and out is left untouched.
    if (last - first < rate)
        return 0.0;
    std::vector<float> mono(std::size_t(last - first));
    for (std::int64_t k = first; k < last; ++k) {
        float sum = 0.0f;
        for (int c = 0; c < ch; ++c)
            sum += float(samples[std::size_t(k * ch + c)]) / 32767.0f;
        mono[std::size_t(k - first)] = sum / float(ch);
    }
    if (!clip.levels.isEmpty()) {
        const std::vector<cliplevel::TimeKnot> knots = cliplevel::levelKnots(clip.levels);
        // Knot times count from the start of the source buffer, not of the window, hence the added
        // first.
        for (std::size_t k = 0; k < mono.size(); ++k)
            mono[k] = float(mono[k] * smoothGain(knots, double(first + std::int64_t(k)) / rate));
    }
    beatgrid::BeatGridOptions options;
    options.minBpm = 50.0;
    options.maxBpm = 220.0;
    options.songBpm = tempo.bpmAt(clip.timelinePositionSeconds);
    options.hintBpm = beatgrid::tempoHintFromPath(clip.filePath);
    // The name is consulted only when the path gave no positive hint.
    if (!(options.hintBpm > 0.0) && !clip.name.isEmpty())
        options.hintBpm = beatgrid::tempoHintFromPath(clip.name);
    options.loopAware = w <= 64.0;
    options.maxLoopSeconds = 64.0;
    const beatgrid::BeatGridResult result =
        beatgrid::estimateBeatGrid(mono.data(), std::int64_t(mono.size()), rate, options);
    // Stored before the checks below, so the caller gets the record even when the function returns
    // 0.
    if (out)
        *out = result;
    if (!result.ok)
        return 0.0;
    // A tempo resting on fewer than four onsets is rejected even if the estimator accepted it.
    if (detectOnsets(mono.data(), std::int64_t(mono.size()), rate).size() < 4)
        return 0.0;
    return result.bpm;
}

} // namespace clipedit
