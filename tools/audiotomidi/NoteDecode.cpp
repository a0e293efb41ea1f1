/*
 * Turns per-frame note and onset activations into notes in two passes over one working copy of the
 * energy, E. The first pass starts notes at onset peaks, follows each until its energy fades and
 * erases what it used. The optional second pass grows notes in both directions from the strongest
 * energy left. That order matters, because the second pass may only claim what the first did not.
 * Amplitudes are averaged from N, which neither pass erases.
 */
#include "tools/audiotomidi/Transcription.h"

#include <algorithm>
#include <cmath>

namespace a2m {

// Key 0 is MIDI note 21, so 27.5 Hz gives 0 and 440 Hz gives 48. The result is not limited to the
// 88 keys, and hz must be above zero for the logarithm to be finite; the decoders test that before
// calling.
int hzToKey(double hz)
{
    return int(std::round(12.0 * std::log2(hz / 440.0) + 69.0 - 21.0));
}

std::vector<float> inferOnsets(const std::vector<float>& onsets, const std::vector<float>& notes,
                               std::int32_t frameCount)
{
    const std::size_t n = std::size_t(std::max(0, frameCount));
    std::vector<float> d(n * kKeys, 0.0f);
    float maxD = 0.0f, maxO = 0.0f;
    for (std::size_t f = 2; f < n; ++f)
        for (std::size_t k = 0; k < kKeys; ++k) {
            const float x = notes[f * kKeys + k];
            // A rise must hold against both of the two previous frames, so a one-frame dip does
            // not look like a new attack. Frames 0 and 1 have too little history and keep a rise
            // of zero.
            float v = std::min(x - notes[(f - 1) * kKeys + k], x - notes[(f - 2) * kKeys + k]);
            if (v < 0.0f)
                v = 0.0f;
            d[f * kKeys + k] = v;
            maxD = std::max(maxD, v);
        }
    for (std::size_t i = 0; i < n * kKeys; ++i)
        maxO = std::max(maxO, onsets[i]);
    std::vector<float> out(onsets.begin(), onsets.begin() + std::ptrdiff_t(n * kKeys));
    // Scales the rises so that the largest equals the largest onset: with maxO 0.8 and maxD 0.4, a
    // rise of 0.2 counts as 0.4. Onsets are only ever raised. Without any rise the division is
    // skipped and they stay as they were.
    if (maxD > 0.0f)
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = std::max(out[i], maxO / maxD * d[i]);
    return out;
}

namespace {

int keyLimit(float hz, int otherwise)
{
    if (hz > 0.0f)
        return std::min(std::max(hzToKey(hz), 0), 88);
    return otherwise;
}

float meanOf(const std::vector<float>& a, int from, int to, int key)
{
    double sum = 0.0;
    for (int f = from; f < to; ++f)
        sum += a[std::size_t(f) * kKeys + std::size_t(key)];
    return to > from ? float(sum / double(to - from)) : 0.0f;
}

} // namespace

std::vector<Note> extractNotes(const ModelFrames& frames, const NoteParams& params)
{
    const int n = frames.frameCount;
    if (n < 1)
        return {};
    std::vector<float> N(frames.noteActivations.begin(), frames.noteActivations.begin() + std::ptrdiff_t(n) * kKeys);
    std::vector<float> O(frames.onsetActivations.begin(), frames.onsetActivations.begin() + std::ptrdiff_t(n) * kKeys);
    const int lo = keyLimit(params.minHz, 0), hi = keyLimit(params.maxHz, 88);
    // Keys are kept in the half-open range lo to hi. Masking comes before onset inference so that
    // excluded keys cannot set the maxima used for scaling there.
    for (int f = 0; f < n; ++f)
        for (int k = 0; k < kKeys; ++k)
            if (k < lo || k >= hi)
                N[std::size_t(f) * kKeys + std::size_t(k)] = O[std::size_t(f) * kKeys + std::size_t(k)] = 0.0f;
    if (params.inferOnsets)
        O = inferOnsets(O, N, n);
    auto at = [](std::vector<float>& a, int f, int k) -> float& { return a[std::size_t(f) * kKeys + std::size_t(k)]; };

    struct Peak
    {
        int f, k;
    };
    std::vector<Peak> peaks;
    for (int f = 1; f < n - 1; ++f)
        for (int k = 0; k < kKeys; ++k) {
            const float v = at(O, f, k);
            // Both comparisons are strict, so a flat top of two equal frames yields no peak.
            if (v > at(O, f - 1, k) && v > at(O, f + 1, k) && v >= params.onsetThreshold)
                peaks.push_back({ f, k });
        }
    // Later onsets go first. They erase their energy, so an earlier note on the same key runs into
    // zeros and ends where the later one begins.
    std::reverse(peaks.begin(), peaks.end());

    std::vector<float> E = N;
    struct Raw
    {
        int s, e, k;
        float amplitude;
    };
    std::vector<Raw> raw;
    for (const Peak& p : peaks) {
        const int s = p.f, k = p.k;
        if (s >= n - 1)
            continue;
        int i = s + 1, z = 0;
        while (i < n - 1 && z < params.energyTolerance) {
            z = at(E, i, k) < params.frameThreshold ? z + 1 : 0;
            ++i;
        }
        // Takes the trailing quiet run off again. With s = 10, sound through frame 29 and a
        // tolerance of 11, the loop stops at i = 41 with z = 11, so the exclusive end e is 30.
        const int e = i - z;
        if (e - s > params.minNoteFrames) {
            for (int f = s; f < e; ++f) {
                at(E, f, k) = 0.0f;
                // Adjacent keys are cleared too, so that energy spilling over from this note does
                // not become a note of its own.
                if (k < 87)
                    at(E, f, k + 1) = 0.0f;
                if (k > 0)
                    at(E, f, k - 1) = 0.0f;
            }
            raw.push_back({ s, e, k, meanOf(N, s, e, k) });
        }
    }

    if (params.melodia) {
        std::vector<float> rowMax(std::size_t(n), 0.0f);
        auto recompute = [&](int f) {
            float m = at(E, f, 0);
            for (int k = 1; k < kKeys; ++k)
                m = std::max(m, at(E, f, k));
            rowMax[std::size_t(f)] = m;
        };
        for (int f = 0; f < n; ++f)
            recompute(f);
        auto clear = [&](int f, int K) {
            at(E, f, K) = 0.0f;
            if (K < 87)
                at(E, f, K + 1) = 0.0f;
            if (K > 0)
                at(E, f, K - 1) = 0.0f;
            recompute(f);
        };
        // Each round zeroes the cell it starts from, so the loop ends as long as frameThreshold is
        // not negative.
        for (;;) {
            const int F = int(std::max_element(rowMax.begin(), rowMax.end()) - rowMax.begin());
            if (rowMax[std::size_t(F)] <= params.frameThreshold)
                break;
            int K = 0;
            for (int k = 1; k < kKeys; ++k)
                if (at(E, F, k) > at(E, F, K))
                    K = k;
            at(E, F, K) = 0.0f;
            recompute(F);
            int i = F + 1, z = 0;
            while (i < n - 1 && z < params.energyTolerance) {
                // The energy has to be read before clear wipes it.
                z = at(E, i, K) >= params.frameThreshold ? 0 : z + 1;
                clear(i, K);
                ++i;
            }
            const int end = i - 1 - z;
            i = F - 1;
            z = 0;
            while (i > 0 && z < params.energyTolerance) {
                z = at(E, i, K) >= params.frameThreshold ? 0 : z + 1;
                clear(i, K);
                --i;
            }
            // Going backwards, i stops one frame before the last one visited, so adding 1 + z
            // skips the quiet run and lands on the earliest sounding frame.
            const int start = i + 1 + z;
            if (end - start > params.minNoteFrames)
                raw.push_back({ start, end, K, meanOf(N, start, end, K) });
        }
    }

    std::vector<Note> notes;
    notes.reserve(raw.size());
    for (const Raw& r : raw) {
        Note note;
        note.start = frames.time(r.s);
        note.end = frames.time(r.e);
        note.pitch = r.k + 21;
        note.amplitude = r.amplitude;
        note.startFrame = r.s;
        note.endFrame = r.e;
        if (params.pitchBends)
            frames.pitchBends(note);
        notes.push_back(std::move(note));
    }
    return notes;
}

} // namespace a2m
