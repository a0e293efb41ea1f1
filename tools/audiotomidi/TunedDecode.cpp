/*
 * Decodes network activations with settings chosen per instrument. Onset peaks are first sorted
 * into fresh attacks, repeated attacks on a sounding key and rejects; accepted ones are followed
 * through a working copy of the energy, E, and an optional pass picks up strong energy left
 * without an onset. The resulting FrameNotes then pass through filters in a fixed order: weak
 * neighbours, overtones, merging of doubtful repeats and reduction to one voice. Each filter
 * relies on the marks set earlier, such as weak, fromMelodia and strength, and frames become
 * seconds only at the end.
 */
#include "tools/audiotomidi/Transcription.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace a2m {

// B, F, R and M are the mode's base values for the onset, frame, repeated-onset and merge
// thresholds, before sensitivity shifts them. Fields a mode does not mention keep their defaults;
// for FullMix that leaves melodiaMinAmplitude at 2, which switches the leftover pass off.
TunedSettings makeTunedSettings(const Options& options)
{
    TunedSettings t;
    float B = 0.5f, F = 0.35f, R = 0.5f, M = 0.0f;
    switch (options.mode) {
    case Keys:
        M = 0.57f;
        t.minNoteFrames = 7;
        t.energyTolerance = 14;
        t.strongOnset = 0.7f;
        t.lowFrameThreshold = 0.22f;
        t.dropWeakNeighbours = true;
        t.melodiaMinAmplitude = 0.62f;
        break;
    case Guitar:
        F = 0.42f;
        t.minNoteFrames = 7;
        t.strongOnset = 0.7f;
        t.lowFrameThreshold = 0.22f;
        t.dropWeakNeighbours = true;
        t.melodiaMinAmplitude = 0.7f;
        break;
    case Bass:
        M = 0.6f;
        t.energyTolerance = 8;
        t.melodiaMinAmplitude = 0.7f;
        t.maxKey = 52;
        break;
    case Vocals:
        B = 0.48f;
        F = 0.4f;
        R = 0.6f;
        t.minNoteFrames = 6;
        t.energyTolerance = 14;
        t.strongOnset = 0.6f;
        t.lowFrameThreshold = 0.2f;
        t.dropWeakNeighbours = true;
        t.melodiaMinAmplitude = 0.7f;
        t.oneVoice = true;
        t.minKey = 38;
        t.maxKey = 88;
        break;
    case FullMix:
        R = 0.55f;
        t.minNoteFrames = 6;
        t.energyTolerance = 14;
        t.strongOnset = 0.65f;
        t.lowFrameThreshold = 0.2f;
        t.dropWeakNeighbours = true;
        break;
    default:
        break;
    }
    t.minHz = options.minHz;
    t.maxHz = options.maxHz;
    t.pitchBends = options.tunedBends;
    const float s = std::clamp(options.sensitivity, 0.0f, 1.0f);
    // Sensitivity 0.5 is neutral and higher values lower the thresholds. At 1.0, u is 0.15 and an
    // onset base of 0.5 becomes 0.35; the frame threshold moves by at most 0.1.
    const float u = (s - 0.5f) * 0.3f;
    t.onsetThreshold = std::clamp(B - u, 0.2f, 0.85f);
    t.reonsetMinSmoothed = std::clamp(R - u, 0.2f, 0.85f);
    // Zero means no merging and has to stay zero; the clamp would otherwise raise it to 0.3 and
    // turn merging on.
    t.mergeBelowStrength = M > 0.0f ? std::clamp(M - u, 0.3f, 0.85f) : 0.0f;
    t.frameThreshold = std::clamp(F - (s - 0.5f) * 0.2f, 0.15f, 0.6f);
    if (options.minNoteMs > 0.0f)
        t.minNoteFrames = std::max(1, int(std::lround(options.minNoteMs / 1000.0f * 22050.0f / 256.0f)));
    return t;
}

namespace {

// fresh means the key was silent just before the onset, as opposed to a repeat on a sounding key.
struct Candidate
{
    int frame, key;
    bool fresh;
};

} // namespace

std::vector<Note> extractNotesTuned(const ModelFrames& frames, const TunedSettings& st)
{
    const int n = frames.frameCount;
    if (n < 1)
        return {};
    const std::vector<float>& N = frames.noteActivations;
    std::vector<float> G(frames.onsetActivations.begin(), frames.onsetActivations.begin() + std::ptrdiff_t(n) * kKeys);
    if (st.inferOnsets)
        G = inferOnsets(G, N, n);
    auto nAt = [&](int f, int k) { return N[std::size_t(f) * kKeys + std::size_t(k)]; };
    auto gAt = [&](int f, int k) { return G[std::size_t(f) * kKeys + std::size_t(k)]; };

    const int hzLo = st.minHz > 0.0f ? std::clamp(hzToKey(st.minHz), 0, 88) : 0;
    const int hzHi = st.maxHz > 0.0f ? std::clamp(hzToKey(st.maxHz), 0, 88) : 88;
    const int lo = std::max(hzLo, std::clamp(st.minKey - 21, 0, 88));
    // maxKey is a MIDI number and inclusive, while hi is exclusive, hence 20 rather than 21. The
    // bass limit of 52 gives hi = 32, so key 31 is the last one allowed. If lo reaches hi, no key
    // is left.
    const int hi = std::min(hzHi, std::clamp(st.maxKey - 20, 0, 88));

    // Smoothed onsets.
    const int h = std::max(1, st.smoothFrames);
    std::vector<float> A(std::size_t(n) * kKeys, 0.0f);
    for (int f = 0; f < n; ++f)
        for (int k = 0; k < kKeys; ++k) {
            float sum = 0.0f;
            // For h = 4 the window covers frames f - 2 to f + 1. The sum is divided by h even
            // where the window leaves the recording, so values at the ends come out lower.
            for (int j = -(h / 2); j <= h - h / 2 - 1; ++j)
                if (f + j >= 0 && f + j < n)
                    sum += gAt(f + j, k);
            A[std::size_t(f) * kKeys + std::size_t(k)] = sum / float(h);
        }
    auto aAt = [&](int f, int k) { return A[std::size_t(f) * kKeys + std::size_t(k)]; };

    std::vector<Candidate> candidates;
    for (int f = 1; f < n - 1; ++f)
        for (int k = lo; k < hi; ++k) {
            const float g = gAt(f, k);
            if (!(g > gAt(f - 1, k) && g > gAt(f + 1, k) && g >= st.onsetThreshold))
                continue;
            bool decided = false, accept = false, fresh = false;
            // Looks back for the nearest sounding frame on this key. Finding none, or reaching the
            // start of the recording, makes the onset fresh and accepts it.
            for (int l = 1; l <= st.onsetLookback && !decided; ++l) {
                if (f - l < 0) {
                    decided = accept = fresh = true;
                    break;
                }
                if (nAt(f - l, k) < st.frameThreshold)
                    continue;
                decided = true;
                // On a key that is still sounding, a narrow spike is not enough. Onsets of 0.1,
                // 0.1, 0.9, 0.1 average 0.3 and fail a limit of 0.5, while 0.3, 0.6, 0.9, 0.7
                // average 0.625 and pass.
                if (aAt(f, k) < st.reonsetMinSmoothed)
                    break;
                if (st.reonsetDipFactor >= 1.0f || g >= st.reonsetMaxOnset) {
                    accept = true;
                    break;
                }
                double sum = 0.0;
                int count = 0;
                // Compares the level well before the onset with the lowest level right at it. With
                // an earlier mean of 0.6 and a dip factor of 0.5, the energy must have dropped to
                // 0.3 or less to count as struck again. Too little history, or a mean under the
                // frame threshold, accepts the onset.
                for (int j = f - 9; j <= f - 4; ++j)
                    if (j >= 0) {
                        sum += nAt(j, k);
                        ++count;
                    }
                float w = 1.0f;
                for (int j = f - 2; j <= f; ++j)
                    if (j >= 0)
                        w = std::min(w, nAt(j, k));
                const float m = count > 0 ? float(sum / count) : 0.0f;
                accept = count == 0 || m < st.frameThreshold || w <= m * st.reonsetDipFactor;
            }
            if (!decided)
                accept = fresh = true;
            if (accept)
                candidates.push_back({ f, k, fresh });
        }
    // Working from the latest onset back lets each note erase its energy before an earlier one on
    // the same key is followed, so the earlier note stops there.
    std::reverse(candidates.begin(), candidates.end());

    std::vector<float> E(N.begin(), N.begin() + std::ptrdiff_t(n) * kKeys);
    auto eAt = [&](int f, int k) -> float& { return E[std::size_t(f) * kKeys + std::size_t(k)]; };
    auto mean = [&](int from, int to, int k) {
        double sum = 0.0;
        for (int f = from; f < to; ++f)
            sum += nAt(f, k);
        return to > from ? float(sum / double(to - from)) : 0.0f;
    };
    std::vector<FrameNote> notes;
    // Walks forward until energyTolerance quiet frames in a row or the last frame. The caller gets
    // the note's exclusive end as iOut - zOut. It only reads E, so it can be repeated with another
    // threshold.
    auto follow = [&](int s, int k, float thr, int& iOut, int& zOut) {
        int i = s + 1, z = 0;
        while (i < n - 1 && z < st.energyTolerance) {
            z = eAt(i, k) >= thr ? 0 : z + 1;
            ++i;
        }
        iOut = i;
        zOut = z;
    };
    for (const Candidate& c : candidates) {
        const int s = c.frame, k = c.key;
        if (s >= n - 1)
            continue;
        // A strong onset may be followed down to a lower level, so that a decaying note keeps its
        // tail. With strongFreshOnly this is reserved for fresh onsets.
        const float thr =
            (c.fresh || !st.strongFreshOnly) && gAt(s, k) >= st.strongOnset ? st.lowFrameThreshold : st.frameThreshold;
        int i = 0, z = 0;
        follow(s, k, thr, i, z);
        const int e = i - z;
        if (e - s <= st.minNoteFrames)
            continue;
        bool weak = false;
        // A note is weak if it is long enough only thanks to the lower threshold. This second walk
        // must happen before the energy is erased below.
        if (thr < st.frameThreshold) {
            int i2 = 0, z2 = 0;
            follow(s, k, st.frameThreshold, i2, z2);
            weak = i2 - z2 - s <= st.minNoteFrames;
        }
        // Only the note's own key is erased, so neighbouring keys can still yield notes from their
        // onsets; doubtful ones are sorted out later.
        for (int f = s; f < e; ++f)
            eAt(f, k) = 0.0f;
        // Fresh notes get strength 9, far above the merge limits from makeTunedSettings, which end
        // at 0.85, so they are not joined to a predecessor. Repeats carry their smoothed onset
        // instead.
        notes.push_back({ s, e, k, mean(s, e, k), weak, false, c.fresh ? 9.0f : aAt(s, k) });
    }

    if (st.melodiaMinAmplitude < 1.0f) {
        const int mlen = st.melodiaMinFrames >= 1 ? st.melodiaMinFrames : st.minNoteFrames;
        // The onset pass kept to the allowed range by its candidates alone, so E still holds
        // energy on other keys that must not seed notes here.
        for (int f = 0; f < n; ++f)
            for (int k = 0; k < kKeys; ++k)
                if (k < lo || k >= hi)
                    eAt(f, k) = 0.0f;
        std::vector<float> rowMax(std::size_t(n), 0.0f);
        auto recompute = [&](int f) {
            float m = 0.0f;
            for (int k = 0; k < kKeys; ++k)
                m = std::max(m, eAt(f, k));
            rowMax[std::size_t(f)] = m;
        };
        for (int f = 0; f < n; ++f)
            recompute(f);
        // Starts from the strongest remaining cell each time. That cell is cleared in every round,
        // so the loop ends for any threshold of zero or more. Energy of a stretch rejected further
        // down stays cleared and is not tried again.
        for (;;) {
            const int F = int(std::max_element(rowMax.begin(), rowMax.end()) - rowMax.begin());
            if (rowMax[std::size_t(F)] <= st.frameThreshold)
                break;
            int K = 0;
            for (int k = 1; k < kKeys; ++k)
                if (eAt(F, k) > eAt(F, K))
                    K = k;
            const int kLo = std::max(K - 1, 0), kHi = std::min(K + 1, 87);
            auto clear = [&](int f) {
                for (int k = kLo; k <= kHi; ++k)
                    eAt(f, k) = 0.0f;
                recompute(f);
            };
            clear(F);
            int i = F + 1, z = 0;
            while (i < n - 1 && z < st.energyTolerance) {
                z = eAt(i, K) >= st.frameThreshold ? 0 : z + 1;
                clear(i);
                ++i;
            }
            const int end = i - z;
            i = F - 1;
            z = 0;
            int last = F;
            while (i > 0 && z < st.energyTolerance) {
                z = eAt(i, K) >= st.frameThreshold ? 0 : z + 1;
                clear(i);
                last = i;
                --i;
            }
            // last is the earliest frame visited and z the quiet frames at that end. With F = 20,
            // sound back to frame 15 and a tolerance of 8, the walk ends at last = 7 and z = 8,
            // giving start 15.
            const int start = last + z;
            if (end - start <= mlen)
                continue;
            const float m = mean(start, end, K);
            if (m < st.melodiaMinAmplitude)
                continue;
            bool matched = false;
            for (FrameNote& r : notes) {
                if (r.key != K)
                    continue;
                // A stretch that begins about where a note on the same key ended is its
                // continuation, and lengthens it. For an end of 100 and a tolerance of 14, starts
                // from 98 to 116 qualify. The note keeps its amplitude.
                if (r.end - 2 <= start && start <= r.end + st.energyTolerance + 2) {
                    r.end = std::max(r.end, end);
                    matched = true;
                    break;
                }
                // The mirror case: the stretch leads up to an existing note and moves its start
                // forward in time to an earlier frame.
                if (st.melodiaExtendsStart && r.start - st.energyTolerance - 2 <= end && end <= r.start + 2) {
                    r.start = std::min(r.start, start);
                    matched = true;
                    break;
                }
            }
            if (!matched)
                notes.push_back({ start, end, K, m, false, true, 9.0f });
        }
    }

    // Removes weak notes that begin together with a louder regular note one to three semitones or
    // an octave away. Only notes that are not weak can remove others, so the order of the list
    // does not affect the result.
    if (st.dropWeakNeighbours && st.strongOnset < 1.5f) {
        std::vector<bool> drop(notes.size(), false);
        for (std::size_t j = 0; j < notes.size(); ++j) {
            if (!notes[j].weak)
                continue;
            for (std::size_t k = 0; k < notes.size(); ++k) {
                if (notes[k].weak)
                    continue;
                const int d = std::abs(notes[j].key - notes[k].key);
                if ((d == 1 || d == 2 || d == 3 || d == 12) &&
                    std::abs(notes[j].start - notes[k].start) <= st.sameStartFrames &&
                    notes[k].amplitude > notes[j].amplitude) {
                    drop[j] = true;
                    break;
                }
            }
        }
        std::vector<FrameNote> kept;
        for (std::size_t j = 0; j < notes.size(); ++j)
            if (!drop[j])
                kept.push_back(notes[j]);
        notes = std::move(kept);
    }

    if (st.dropOvertones) {
        std::vector<bool> drop(notes.size(), false);
        for (std::size_t o = 0; o < notes.size(); ++o) {
            const FrameNote& up = notes[o];
            for (std::size_t j = 0; j < notes.size(); ++j) {
                if (j == o)
                    continue;
                const FrameNote& low = notes[j];
                const int d = up.key - low.key;
                // These distances are the second to fifth harmonics rounded to semitones; the
                // third, for instance, lies 19.02 above the fundamental.
                if (d != 12 && d != 19 && d != 24 && d != 28)
                    continue;
                // A note from the leftover pass has no reliable attack, so it is tested against
                // the lower note whatever their starts.
                if (!(up.fromMelodia || std::abs(low.start - up.start) <= st.sameStartFrames))
                    continue;
                const float overlap = float(std::min(up.end, low.end) - std::max(up.start, low.start));
                // With a factor of 0.6, a 20-frame upper note must share at least 12 frames with
                // the lower one. Notes that do not meet give a negative overlap and are passed
                // over.
                if (float(up.end - up.start) * st.overtoneOverlap > overlap)
                    continue;
                const float factor = up.fromMelodia ? st.melodiaOvertoneFactor : st.overtoneAmpFactor;
                // At a factor of 0.7, a lower note of 0.8 removes an upper one quieter than 0.56.
                // A note already marked can still remove others, so a stack of overtones goes in
                // one sweep.
                if (low.amplitude * factor > up.amplitude) {
                    drop[o] = true;
                    break;
                }
            }
        }
        std::vector<FrameNote> kept;
        for (std::size_t j = 0; j < notes.size(); ++j)
            if (!drop[j])
                kept.push_back(notes[j]);
        notes = std::move(kept);
    }

    if ((st.mergeBelowStrength > 0.0f || st.mergeStrongStrength > 0.0f) && !notes.empty()) {
        // Holds the starts on all keys, taken before merging changes the list and sorted for the
        // binary searches below.
        std::vector<int> starts;
        for (const FrameNote& r : notes)
            starts.push_back(r.start);
        std::sort(starts.begin(), starts.end());
        std::stable_sort(notes.begin(), notes.end(), [](const FrameNote& a, const FrameNote& b) {
            return a.key != b.key ? a.key < b.key : a.start < b.start;
        });
        std::vector<FrameNote> merged;
        for (const FrameNote& r : notes) {
            // Sorting by key and start puts the only possible partner at the back of merged. A gap
            // of one frame still counts as touching: after an end of 100, a start of 101 may join
            // and 102 may not.
            if (merged.empty() || merged.back().key != r.key || merged.back().end + 1 < r.start) {
                merged.push_back(r);
                continue;
            }
            FrameNote& last = merged.back();
            bool dipTest = false;
            if (r.strength < st.mergeBelowStrength) {
                dipTest = true;
            } else if (r.strength < st.mergeStrongStrength) {
                const auto from = std::lower_bound(starts.begin(), starts.end(), r.start - st.mergeOnsetWindow);
                const auto to = std::upper_bound(starts.begin(), starts.end(), r.start + st.mergeOnsetWindow);
                // The count includes this note itself, so below 2 means nothing else starts
                // nearby. A medium-strength repeat that starts together with other notes is taken
                // as really played.
                dipTest = (to - from) < 2;
            }
            if (!dipTest) {
                merged.push_back(r);
                continue;
            }
            if (st.mergeDipFactor > 0.0f) {
                double sum = 0.0;
                int count = 0;
                for (int f = std::max(last.start, r.start - 8); f <= r.start - 3; ++f)
                    if (f >= 0 && f < n) {
                        sum += nAt(f, r.key);
                        ++count;
                    }
                float w = 1.0f;
                for (int f = std::max(r.start - 2, 0); f <= r.start && f < n; ++f)
                    w = std::min(w, nAt(f, r.key));
                // A clear drop in energy just before the start speaks for a new attack, so the
                // notes stay apart despite the soft onset.
                if (count > 0 && w < float(sum / count) * st.mergeDipFactor) {
                    merged.push_back(r);
                    continue;
                }
            }
            const int la = last.end - last.start, lr = r.end - r.start;
            // Weights by length: 30 frames at 0.6 and 10 at 0.4 give 0.55. Both lengths have to be
            // taken before last.end is moved.
            last.amplitude =
                (float(lr) * r.amplitude + float(la) * last.amplitude) / float(std::max(1, la + lr));
            last.end = std::max(last.end, r.end);
            last.weak = last.weak && r.weak;
        }
        notes = std::move(merged);
    }

    if (st.oneVoice && !notes.empty()) {
        // Among notes with the same start the loudest comes first and therefore holds the voice.
        std::stable_sort(notes.begin(), notes.end(), [](const FrameNote& a, const FrameNote& b) {
            return a.start != b.start ? a.start < b.start : a.amplitude > b.amplitude;
        });
        std::vector<FrameNote> voice;
        for (const FrameNote& r : notes) {
            if (!voice.empty() && r.start < voice.back().end) {
                FrameNote& last = voice.back();
                const int d = r.start - last.start;
                // A later note takes over only if it starts at least three frames in and reaches
                // 80 percent of the current loudness. Otherwise it is dropped whole, even the part
                // that outlasts the current note.
                if (d > 2 && r.amplitude >= 0.8f * last.amplitude) {
                    last.end = r.start;
                    // What remains of the interrupted note may be too short to keep. With
                    // minNoteFrames 6, a remnant of 3 frames is removed and one of 4 stays.
                    if (d <= st.minNoteFrames / 2)
                        voice.pop_back();
                    voice.push_back(r);
                }
                continue;
            }
            voice.push_back(r);
        }
        notes = std::move(voice);
    }

    std::vector<Note> out;
    out.reserve(notes.size());
    for (const FrameNote& r : notes) {
        Note note;
        note.start = frames.time(r.start);
        note.end = frames.time(r.end);
        note.pitch = r.key + 21;
        note.amplitude = r.amplitude;
        note.startFrame = r.start;
        note.endFrame = r.end;
        if (st.pitchBends)
            frames.pitchBends(note);
        out.push_back(std::move(note));
    }
    return out;
}

} // namespace a2m
