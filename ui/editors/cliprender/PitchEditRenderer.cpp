/*
 * Copies the input to the output and then replaces just the ranges that the edits touch.
 * renderPitchEdits splits the edits in two groups: the first is merged into runs and rebuilt with
 * markEpochs and psolaRenderChannel, the second goes edit by edit through pitchShiftSegment. Both
 * render into temporary buffers, which matchSegmentLevel may scale and blendSegment fades into the
 * output. Inputs and outputs must be separate buffers, because the source is read again after
 * earlier ranges have been blended.
 */
#include "ui/editors/cliprender/PitchEditRenderer.h"

#include "model/edits/PitchEdits.h"
#include "ui/editors/cliprender/Psola.h"
#include "ui/editors/cliprender/StretchRenderer.h"
#include "ui/editors/cliprender/Stretcher.h"

#include <algorithm>
#include <cmath>
#include <vector>

bool editUsesResynthesis(const pitchedit::Edit& e)
{
    // Only the resynthesis applies steady, so an edit with steady goes there whatever its shift. A
    // plain shift of 12 goes to the shifter, and so does one of -13.
    return e.steady > 0.0 || (e.shift >= -12.0 && e.shift <= 9.0);
}

void pitchShiftSegment(const float* const* inputs, int channels, int frames, float* const* outputs, double sampleRate,
                       double semitones, double formantBaseHz)
{
    if (channels < 1 || frames <= 0 || sampleRate <= 0.0)
        return;
    Stretcher st(channels, double(float(sampleRate)), kClipStretchSeed);
    st.setTransposeFactor(double(float(std::pow(2.0, double(float(semitones / 12.0))))));
    st.setFormantFactor(1.0, true);
    // The base is given as a fraction of the sample rate, so 220 Hz at 44100 Hz becomes about
    // 0.005; 0 stands for an unknown pitch.
    st.setFormantBase(formantBaseHz > 0.0 ? double(float(formantBaseHz / sampleRate)) : 0.0);
    const int inLat = st.inputLatency(), outLat = st.outputLatency(), block = st.blockSamples();
    // The seek, process and flush sequence needs room for both latencies twice plus one block.
    // With latencies of 2000 and 1500 and a block of 4000 that is 11000 samples; shorter buffers
    // take the other renderer at equal input and output length.
    if (frames < int(float(inLat + outLat)) + outLat + inLat + block) {
        renderStretchedClip(inputs, channels, frames, outputs, frames, sampleRate, FrameMap {}, semitones, false);
        return;
    }
    const int s = inLat + outLat;
    // The first s input samples go into the seek, process turns the remaining frames - s into as
    // many output samples, and flush supplies the last s. Together they fill exactly frames
    // samples.
    st.outputSeek(inputs, s);
    std::vector<const float*> in(static_cast<std::size_t>(channels));
    std::vector<float*> out(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        in[std::size_t(c)] = inputs[c] + s;
    st.process(in.data(), frames - s, outputs, frames - s);
    for (int c = 0; c < channels; ++c)
        out[std::size_t(c)] = outputs[c] + (frames - s);
    st.flush(out.data(), s, 1.0);
}

void matchSegmentLevel(const float* const* src, float* const* seg, int channels, std::int64_t segmentStart,
                       std::int64_t length, double sampleRate)
{
    if (length <= 15)
        return;
    const int w = std::max(8, int(sampleRate * 0.025));
    const int half = w / 2;
    // Running energy sums, taken before any scaling, so the gains written into seg below don't
    // affect later windows.
    std::vector<double> Sin(static_cast<std::size_t>(length) + 1, 0.0), Sout(std::size_t(length) + 1, 0.0);
    for (std::int64_t k = 0; k < length; ++k) {
        double a = 0.0, b = 0.0;
        // The channels share one energy and thus one gain, which keeps the stereo balance.
        for (int c = 0; c < channels; ++c) {
            const double x = src[c][segmentStart + k];
            const double y = seg[c][k];
            a += x * x;
            b += y * y;
        }
        Sin[std::size_t(k) + 1] = Sin[std::size_t(k)] + a;
        Sout[std::size_t(k) + 1] = Sout[std::size_t(k)] + b;
    }
    for (std::int64_t j = 0; j < length; ++j) {
        const std::int64_t lo = std::max<std::int64_t>(j - half, 0), hi = std::min<std::int64_t>(j + half, length);
        // A small floor per sample keeps silence from dividing 0 by 0 and draws the gain towards 1
        // there. A source with four times the energy of the render gives a gain of 2.
        const double e = double(hi - lo) * 1e-7;
        double gain = std::sqrt((e + Sin[std::size_t(hi)] - Sin[std::size_t(lo)]) / (e + Sout[std::size_t(hi)] - Sout[std::size_t(lo)]));
        gain = std::clamp(gain, 0.5, 2.82);
        for (int c = 0; c < channels; ++c)
            seg[c][j] *= float(gain);
    }
}

void blendSegment(const float* const* seg, float* const* out, int channels, std::int64_t segmentStart,
                  std::int64_t length, int fade)
{
    for (int c = 0; c < channels; ++c) {
        for (std::int64_t j = 0; j < length; ++j) {
            float wIn = j < fade ? float(j) / float(fade) : 1.0f;
            const std::int64_t tail = length - j - 1;
            // The smaller of the two ramps wins, so a range shorter than two fades still starts
            // and ends at weight 0. With fade 4 the weights rise 0, 0.25, 0.5, 0.75, 1.
            const float wgt = tail < fade ? std::min(wIn, float(tail) / float(fade)) : wIn;
            float& o = out[c][segmentStart + j];
            o += (seg[c][j] - o) * wgt;
        }
    }
}

void renderPitchEdits(const float* const* inputs, int channels, std::int64_t frames, double sampleRate,
                      const pitchedit::Analysis& analysis, QList<pitchedit::Edit> edits, float* const* outputs,
                      const PitchEditOptions& options)
{
    // Done before the checks, so that an early return still leaves a full output.
    for (int c = 0; c < channels; ++c)
        std::copy(inputs[c], inputs[c] + frames, outputs[c]);
    pitchedit::normaliseEdits(edits);
    if (edits.isEmpty() || !(analysis.sampleRate > 0.0) || analysis.pitch.empty() || frames < 64 || channels < 1)
        return;
    QList<pitchedit::Edit> psola, shifter;
    for (const auto& e : edits)
        (editUsesResynthesis(e) ? psola : shifter).push_back(e);
    const int fade = std::max(8, int(sampleRate * 0.008));
    const int fadeS = std::max(fade, int(options.margin * 0.5 * sampleRate));
    const double margin = options.margin;
    const double dur = analysis.durationSeconds;

    if (!psola.isEmpty()) {
        // Runs parallel to psola by index; 0 tells the renderer that there is no pitch to steady
        // towards.
        std::vector<double> targets;
        for (const auto& e : psola)
            targets.push_back(e.steady > 0.0 ? double(analysis.medianPitch(e)) : 0.0);
        // Marks are laid four of the longest periods beyond the range, 4408 samples at 44100 Hz,
        // so that grains at its ends have neighbours.
        const std::int64_t J = 4 * std::int64_t(sampleRate / 40.0);
        // Once grains have been moved they no longer line up with the source, and they meet its
        // marks again at unvoiced sound. The run is therefore carried on to the end of the voiced
        // stretch, for at most about four seconds, so that the closing fade doesn't mix two
        // shifted copies.
        auto voicedTail = [&](double from) {
            double t = from;
            const double stop = from + 4.0;
            while (t < stop && t < dur && analysis.pitchAt(t) > 0.0f)
                t += analysis.hopSeconds;
            return t;
        };
        for (qsizetype i = 0; i < psola.size();) {
            const double t0 = psola[i].start - margin;
            double t1 = std::min(voicedTail(psola[i].end + margin) + 0.012, dur);
            qsizetype k = i + 1;
            // An edit that starts before the run's end joins it, and its own tail can push the end
            // further and draw in the next.
            while (k < psola.size() && psola[k].start - margin <= t1) {
                const double u = voicedTail(psola[k].end + margin);
                t1 = std::max(std::min(u + 0.012, dur), t1);
                ++k;
            }
            const std::int64_t a = std::clamp<std::int64_t>(std::llround(sampleRate * t0) - fade, 0, frames);
            const std::int64_t b = std::clamp<std::int64_t>(std::llround(sampleRate * t1) + fade, 0, frames);
            const std::int64_t n = b - a;
            if (n >= 4 * fade) {
                // One set of marks from all channels together, so that the grains of each channel
                // sit at the same places.
                const auto marks = markEpochs(inputs, channels, frames, sampleRate, analysis, a - J, b + J);
                std::vector<std::vector<float>> temp(static_cast<std::size_t>(channels));
                std::vector<float*> tempPtrs;
                for (int c = 0; c < channels; ++c) {
                    psolaRenderChannel(inputs[c], frames, marks, analysis, psola, targets, margin, sampleRate, a, n,
                                       temp[std::size_t(c)]);
                    tempPtrs.push_back(temp[std::size_t(c)].data());
                }
                if (options.matchLevel)
                    matchSegmentLevel(inputs, tempPtrs.data(), channels, a, n, sampleRate);
                blendSegment(tempPtrs.data(), outputs, channels, a, n, fade);
            }
            i = k;
        }
    }

    for (const auto& e : shifter) {
        // Half the fade lies outside the edit, which centres the crossfade on its boundary.
        const int h = fadeS / 2;
        const std::int64_t a = std::clamp<std::int64_t>(std::llround(sampleRate * e.start) - h, 0, frames);
        const std::int64_t b = std::clamp<std::int64_t>(std::llround(sampleRate * e.end) + h, 0, frames);
        const std::int64_t n = b - a;
        if (n < 4 * fadeS)
            continue;
        // Up to half a second of real sound on each side lets the shifter settle; that part is
        // rendered but not blended.
        const std::int64_t pad = std::int64_t(sampleRate * 0.5);
        const std::int64_t lo = std::max<std::int64_t>(a - pad, 0), hi = std::min<std::int64_t>(b + pad, frames);
        const std::int64_t m = hi - lo;
        std::vector<float> voiced;
        // The formant base is the median over all voiced frames of the edit, without the trimming
        // that medianPitch does. If none is voiced it stays 0.
        const std::int64_t f0 = std::max<std::int64_t>(std::lround((e.start - analysis.firstFrameTime) / analysis.hopSeconds), 0);
        const std::int64_t f1 = std::lround((e.end - analysis.firstFrameTime) / analysis.hopSeconds);
        for (std::int64_t f = f0; f <= f1 && f < std::int64_t(analysis.pitch.size()); ++f)
            if (analysis.pitch[std::size_t(f)] > 0.0f)
                voiced.push_back(analysis.pitch[std::size_t(f)]);
        double baseHz = 0.0;
        if (!voiced.empty()) {
            auto mid = voiced.begin() + std::ptrdiff_t(voiced.size() / 2);
            std::nth_element(voiced.begin(), mid, voiced.end());
            baseHz = 440.0 * std::pow(2.0, (double(*mid) - 69.0) / 12.0);
        }
        std::vector<std::vector<float>> temp(static_cast<std::size_t>(channels), std::vector<float>(std::size_t(m), 0.0f));
        std::vector<const float*> inPtrs;
        std::vector<float*> tempPtrs, segPtrs;
        for (int c = 0; c < channels; ++c) {
            inPtrs.push_back(inputs[c] + lo);
            tempPtrs.push_back(temp[std::size_t(c)].data());
            // Points into the same temporary buffer, past the lead-in, so level matching and
            // blending see just a..b.
            segPtrs.push_back(temp[std::size_t(c)].data() + (a - lo));
        }
        pitchShiftSegment(inPtrs.data(), channels, int(m), tempPtrs.data(), sampleRate, e.shift, baseHz);
        if (options.matchLevel)
            matchSegmentLevel(inputs, segPtrs.data(), channels, a, n, sampleRate);
        blendSegment(segPtrs.data(), outputs, channels, a, n, fadeS);
    }
}
