/*
 * Splits a clip's audio into timed pieces and sorts them into sound, quiet sound or breath.
 * analyse mixes the 16-bit samples to mono, gets the pitch analysis and passes both to
 * piecesForSignal, which chooses the candidate cuts and decides whether voicing is used; segment
 * then splits, measures, classifies and snaps the edges. Results sit in one process-wide list
 * guarded by pieceCacheMutex, which findCached expects to be held already. The mutex is free
 * during the analysis, so two threads may compute the same list; the first one stored is kept.
 */
#include "ui/editors/cliprender/SoundPieces.h"

#include "ui/editors/cliprender/TransientDetection.h"

#include <algorithm>
#include <cmath>

namespace soundpieces {

namespace {

// The weak pointer lets the samples be freed while an entry still exists. The address is a cheap
// first comparison but not enough alone, since a later buffer can get the same address.
struct Entry {
    std::weak_ptr<const std::vector<std::int16_t>> source;
    const void* address = nullptr;
    Pieces pieces;
};

std::vector<Entry>& cache()
{
    static std::vector<Entry> entries;
    return entries;
}

// Percentile q of the values: the value of rank int((n - 1) q + 0.5) in ascending order.
float percentile(std::vector<float> v, double q)
{
    if (v.empty())
        return 0.0f;
    // With 5 values and q = 0.5 the rank is int(4 * 0.5 + 0.5) = 2, the middle one. nth_element
    // reorders its input, so v has to be a copy.
    const std::size_t rank = std::min(v.size() - 1, std::size_t(double(v.size() - 1) * q + 0.5));
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(rank), v.end());
    return v[rank];
}

// When lo is above hi the result is hi, a case std::clamp does not allow.
double clampHi(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

} // namespace

std::mutex& pieceCacheMutex()
{
    static std::mutex m;
    return m;
}

QString kindName(int kind)
{
    if (kind == 1)
        return QStringLiteral("quiet sound");
    if (kind == 2)
        return QStringLiteral("breath");
    return QStringLiteral("sound");
}

Pieces findCached(const pitchedit::Samples& samples)
{
    auto& entries = cache();
    // Dropping dead entries here also frees their places, so they do not push out live lists in
    // analyse.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.source.expired(); }),
                  entries.end());
    for (const Entry& e : entries)
        if (e.address == samples.get() && e.source.lock() == samples)
            return e.pieces;
    return nullptr;
}

Pieces cachedPieces(const pitchedit::Samples& samples)
{
    if (!samples)
        return nullptr;
    std::lock_guard<std::mutex> lock(pieceCacheMutex());
    return findCached(samples);
}

Pieces analyse(const pitchedit::Samples& samples, int channels, int sampleRate)
{
    if (!samples || samples->empty())
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(pieceCacheMutex());
        if (auto hit = findCached(samples))
            return hit;
    }
    const auto analysis = pitchedit::analyse(samples, channels, sampleRate);
    const int ch = std::max(1, channels);
    const std::int64_t frames = std::int64_t(samples->size()) / ch;
    std::vector<float> mono(static_cast<std::size_t>(frames));
    // Divides by channel count and full scale in one step: stereo samples 16384 and 0 give about
    // 0.25. A sample of -32768 lands just below -1.
    const double scale = 1.0 / (double(ch) * 32767.0);
    for (std::int64_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < ch; ++c)
            sum += (*samples)[std::size_t(i * ch + c)];
        mono[std::size_t(i)] = float(sum * scale);
    }
    auto list = std::make_shared<const std::vector<Piece>>(
        piecesForSignal(mono.data(), frames, double(std::max(1, sampleRate)), analysis.get()));

    std::lock_guard<std::mutex> lock(pieceCacheMutex());
    if (auto other = findCached(samples))
        return other;
    auto& entries = cache();
    // Evicts the entry stored first; a cache hit does not move its entry back.
    if (entries.size() >= 12)
        entries.erase(entries.begin());
    entries.push_back({ samples, samples.get(), list });
    return list;
}

std::vector<Piece> piecesForSignal(const float* mono, std::int64_t frames, double sampleRate,
                                   const pitchedit::Analysis* analysis)
{
    Context ctx;
    bool tonal = false;
    if (analysis && analysis->sampleRate > 0.0 && !analysis->pitch.empty()) {
        std::size_t loud = 0, voiced = 0;
        for (std::size_t i = 0; i < analysis->pitch.size() && i < analysis->level.size(); ++i) {
            if (analysis->level[i] > 0.0015f) {
                ++loud;
                if (analysis->pitch[i] > 0.0f)
                    ++voiced;
            }
        }
        // Of the pitch frames above the level limit, 30 % must be voiced: with 200 loud frames, 60
        // are enough. Otherwise ctx keeps an empty voicing list, and segment then reports no
        // breaths.
        tonal = loud > 0 && double(voiced) >= 0.3 * double(loud);
    }
    if (tonal) {
        ctx.hopSeconds = analysis->hopSeconds;
        ctx.firstFrameTime = analysis->firstFrameTime;
        ctx.voicing.reserve(analysis->pitch.size());
        for (float p : analysis->pitch)
            ctx.voicing.push_back(p > 0.0f ? 1 : 0);
        for (const auto& n : analysis->notes)
            ctx.cuts.push_back(n.start);
    } else {
        const TransientOptions opts { 0.5, 45.0, 100000, 350.0 };
        const auto hits = detectTransients(mono, frames, std::int32_t(std::lround(sampleRate)), opts);
        for (const auto& h : hits)
            ctx.cuts.push_back(double(h.startFrame) / sampleRate);
    }
    return segment(mono, frames, sampleRate, ctx, Params {});
}

// Works in whole hops: frame f starts at f * t seconds, and samples after the last full hop are
// left out. Snapping comes last because it moves edges off this frame grid, on which all the
// measures are taken.
std::vector<Piece> segment(const float* x, std::int64_t sampleFrames, double sampleRate, const Context& ctx,
                           const Params& P)
{
    std::vector<Piece> pieces;
    if (!x || sampleFrames <= 0 || !(sampleRate > 0.0))
        return pieces;
    const std::int64_t hop = std::max<std::int64_t>(1, std::llround(sampleRate * P.hopSeconds));
    const std::int64_t frames = sampleFrames / hop;
    if (frames < 4)
        return pieces;
    // t is the hop after rounding to whole samples, so frame times do not drift against the audio.
    const double t = double(hop) / sampleRate;

    // Level track with a high-passed copy for the high share.
    const double fc = std::min(0.4 * sampleRate, 2500.0);
    // Second-order Butterworth high-pass at 2500 Hz, or at 0.4 of the rate below 6250 Hz, which
    // keeps it under Nyquist. Its state runs on from frame to frame.
    const double w = 2.0 * M_PI * fc / sampleRate;
    const double cw = std::cos(w), alpha = std::sin(w) / 1.4142;
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + cw) / 2.0 / a0, b1 = -(1.0 + cw) / a0, b2 = b0;
    const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::vector<float> energy(static_cast<std::size_t>(frames)), high(energy.size()), level(energy.size());
    for (std::int64_t f = 0; f < frames; ++f) {
        double e = 0.0, he = 0.0;
        for (std::int64_t i = f * hop; i < (f + 1) * hop; ++i) {
            const double v = x[i];
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            e += v * v;
            he += y * y;
        }
        energy[std::size_t(f)] = float(e);
        high[std::size_t(f)] = float(he);
        // 1e-14 keeps the logarithm finite; a frame of zeros reads -140 dB.
        level[std::size_t(f)] = float(10.0 * std::log10(e / double(hop) + 1e-14));
    }

    // Frames at -100 dB or less stay out of the percentiles. Long digital silence would otherwise
    // pull low down, and the thresholds with it.
    std::vector<float> sounding;
    for (float l : level)
        if (l > -100.0f)
            sounding.push_back(l);
    if (sounding.empty())
        return pieces;
    const double loud = percentile(sounding, 0.97);
    const double low = percentile(sounding, 0.05);
    if (loud < P.silentLoudDb)
        return pieces;
    // With low -70 and loud -20, sound is -60 and floorDb -65. With low -25 the upper limits apply
    // instead: sound -26, floorDb -29. floorDb stays at least 3 dB under sound, which gives the
    // regions hysteresis.
    const double sound = clampHi(low + P.soundAboveLowDb, loud - P.soundBelowLoudDb, loud - 6.0);
    const double floorDb = clampHi(low + P.floorAboveLowDb, loud - P.soundBelowLoudDb - 8.0, sound - 3.0);
    auto L = [&](std::int64_t f) { return double(level[std::size_t(f)]); };

    // Sounding regions, bridging short dips below the floor.
    const std::int64_t bridge = std::int64_t(std::ceil(P.bridgeSeconds / t));
    std::vector<std::pair<std::int64_t, std::int64_t>> regions;
    // A region needs one frame at sound level and then grows both ways while the frames hold
    // floorDb.
    for (std::int64_t j = 0; j < frames;) {
        if (L(j) < sound) {
            ++j;
            continue;
        }
        std::int64_t k = j;
        while (k > 0 && L(k - 1) >= floorDb)
            --k;
        std::int64_t l = j;
        while (l < frames) {
            if (L(l) >= floorDb) {
                ++l;
                continue;
            }
            // r counts the dip and stops at bridge + 1. A dip of up to bridge frames (6 at a 5 ms
            // hop) is skipped; a longer one, or one that lasts to the end of the clip, ends the
            // region at l, before the dip.
            std::int64_t r = 0;
            while (l + r < frames && L(l + r) < floorDb && r <= bridge)
                ++r;
            if (r <= bridge && l + r < frames)
                l += r;
            else
                break;
        }
        if (regions.empty() || k > regions.back().second)
            regions.push_back({ k, l });
        else
            regions.back().second = std::max(regions.back().second, l);
        j = std::max(j + 1, l);
    }

    const bool hasMask = !ctx.voicing.empty();
    // Looks up the pitch frame nearest to the start of level frame k; times outside the analysis
    // count as unvoiced. It divides by ctx.hopSeconds, so checkVoicing must be tested first.
    auto voicedAt = [&](std::int64_t k) {
        const long long idx = std::llround((double(k) * t - ctx.firstFrameTime) / ctx.hopSeconds);
        return idx >= 0 && std::size_t(idx) < ctx.voicing.size() && ctx.voicing[std::size_t(idx)] != 0;
    };
    const bool checkVoicing = hasMask && ctx.hopSeconds > 0.0;

    const std::int64_t d = std::int64_t(std::ceil(P.minCutDistanceSeconds / t));
    std::vector<std::pair<std::int64_t, std::int64_t>> finals;
    for (const auto& [rs, re] : regions) {
        std::vector<std::int64_t> cands;
        // Accepts a cut only if it is at least d frames from both region edges and from the cuts
        // already taken. Earlier offers therefore win, and the context's cuts go before the voice
        // onsets. The edge test also discards cuts that belong to other regions.
        auto offer = [&](std::int64_t f) {
            if (f < 1 || f >= frames || f < rs + d || f + d > re)
                return;
            for (std::int64_t c : cands)
                if (std::llabs(c - f) < d)
                    return;
            cands.push_back(f);
        };
        for (double time : ctx.cuts)
            offer(std::llround(time / t));
        if (checkVoicing) {
            std::int64_t run = 0;
            for (std::int64_t k = rs; k < re; ++k) {
                if (!voicedAt(k)) {
                    ++run;
                    continue;
                }
                // A voiced frame that ends a long enough unvoiced run is a possible onset. It is
                // offered if the loudest frame of the next 0.3 s is at least minRiseDb above the
                // loudest of the run, for instance -20 dB after -32 dB with the default 10.
                if (run > 0 && double(run) * t >= P.minUnvoicedSeconds) {
                    double before = -200.0;
                    for (std::int64_t i = k - run; i < k; ++i)
                        before = std::max(before, L(i));
                    double after = -200.0;
                    const std::int64_t e = std::min<std::int64_t>(k + std::int64_t(0.3 / t), re);
                    for (std::int64_t i = k; i < e; ++i)
                        after = std::max(after, L(i));
                    if (after - before >= P.minRiseDb)
                        offer(k);
                }
                run = 0;
            }
        }
        std::sort(cands.begin(), cands.end());
        std::vector<std::pair<std::int64_t, std::int64_t>> stack;
        std::int64_t prev = rs;
        std::vector<std::pair<std::int64_t, std::int64_t>> segs;
        for (std::int64_t c : cands) {
            segs.push_back({ prev, c });
            prev = c;
        }
        segs.push_back({ prev, re });
        for (auto it = segs.rbegin(); it != segs.rend(); ++it)
            stack.push_back(*it);
        while (!stack.empty()) {
            const auto [s, e] = stack.back();
            stack.pop_back();
            // Long pieces are split at their deepest dip until they are short enough or have no
            // clear dip left. Both halves go back on the stack, each shorter than the whole, so
            // the loop ends.
            if (double(e - s) * t <= P.maxUncutSeconds || !(s + 2 * d < e)) {
                finals.push_back({ s, e });
                continue;
            }
            const std::int64_t n = e - s;
            // leftMax[i] is the loudest of the first i frames and rightMax[i] the loudest from
            // frame i on, so the scan below gets both peaks for a k without another loop.
            std::vector<double> leftMax(static_cast<std::size_t>(n) + 1, -1e30), rightMax(std::size_t(n) + 1, -1e30);
            for (std::int64_t i = 0; i < n; ++i)
                leftMax[std::size_t(i) + 1] = std::max(leftMax[std::size_t(i)], L(s + i));
            for (std::int64_t i = n - 1; i >= 0; --i)
                rightMax[std::size_t(i)] = std::max(rightMax[std::size_t(i) + 1], L(s + i));
            double deepest = 0.0;
            std::int64_t at = -1;
            for (std::int64_t k = s + d; k <= e - d - 1; ++k) {
                // The lower of the two peaks counts: -12 dB on the left, -18 on the right and a
                // three-frame mean of -30 give a dip of 12, enough for a cut at the default 8.
                const double dip = std::min(leftMax[std::size_t(k - s)], rightMax[std::size_t(k - s)])
                    - (L(k - 1) + L(k) + L(k + 1)) / 3.0;
                if (dip > deepest) {
                    deepest = dip;
                    at = k;
                }
            }
            if (at >= 0 && deepest >= P.minDipDb) {
                stack.push_back({ at, e });
                stack.push_back({ s, at });
            } else {
                finals.push_back({ s, e });
            }
        }
    }
    std::sort(finals.begin(), finals.end());

    for (const auto& [s, e] : finals) {
        if (double(e - s) * t < P.minPieceSeconds)
            continue;
        Piece p;
        p.start = double(s) * t;
        p.end = double(e) * t;
        double top = -1e30, sumE = 0.0, sumH = 0.0;
        std::vector<float> levels;
        std::int64_t voiced = 0, checked = 0;
        for (std::int64_t f = s; f < e; ++f) {
            top = std::max(top, L(f));
            sumE += energy[std::size_t(f)];
            sumH += high[std::size_t(f)];
            levels.push_back(level[std::size_t(f)]);
            if (checkVoicing) {
                ++checked;
                if (voicedAt(f))
                    ++voiced;
            }
        }
        // loud is the 97th percentile, not the maximum, so this can come out above 0.
        p.peakDb = float(top - loud);
        p.highShare = sumE > 0.0 ? float(sumH / sumE) : 0.0f;
        // Without voicing data the share is 1, which sends the piece through the voiced branch
        // below and rules out a breath.
        p.voicedShare = checked > 0 ? float(double(voiced) / double(checked)) : 1.0f;
        p.peakOverMedianDb = float(top - percentile(levels, 0.5));
        pieces.push_back(p);
    }

    // Kinds.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        const Piece* prev = i > 0 ? &pieces[i - 1] : nullptr;
        const double dur = p.end - p.start;
        const bool closeAfterLouder = prev && p.start - prev->end < 0.03 && prev->peakDb > p.peakDb;
        // Used only by the breath test. Clearly quiet pieces pass at once; somewhat louder ones
        // must also be long, not too bright, fairly even in level and not directly behind a louder
        // piece.
        const bool quiet = p.peakDb < P.quietPeakDb
            || (p.peakDb < P.softPeakDb && dur >= P.softMinSeconds && p.highShare < P.maxSoftHighShare
                && p.peakOverMedianDb < P.maxSoftPeakOverMedianDb && !closeAfterLouder);
        if (p.voicedShare >= 0.3f) {
            p.kind = p.peakDb < -24.0f ? 1 : 0;
            continue;
        }
        bool phraseFollows = false;
        // Pieces are in time order, so the first one that starts 0.7 s or more after p ends the
        // search.
        for (std::size_t j = i + 1; j < pieces.size(); ++j) {
            if (pieces[j].start - p.end >= 0.7)
                break;
            if (pieces[j].voicedShare >= 0.3f && pieces[j].peakDb >= -24.0f) {
                phraseFollows = true;
                break;
            }
        }
        // A bright piece right behind a voiced one is treated as part of that word, not as a
        // breath.
        const bool consonant = prev && p.highShare >= P.maxSoftHighShare && prev->voicedShare >= 0.3f
            && p.start - prev->end < P.consonantGapSeconds;
        const bool tailOfLouder = prev && p.start - prev->end < 0.03 && prev->voicedShare < 0.3f
            && prev->peakDb > p.peakDb + 6.0f;
        if (hasMask && quiet && p.highShare >= 0.25f && dur >= 0.12 && dur <= 1.5 && !consonant && phraseFollows
            && !tailOfLouder)
            p.kind = 2;
        else
            p.kind = p.peakDb < -20.0f ? 1 : 0;
    }

    // Neighbouring quiet sounds and breaths merge.
    std::vector<Piece> merged;
    for (const Piece& p : pieces) {
        if (!merged.empty()) {
            Piece& k = merged.back();
            // Kind 0 pieces stay separate. A joined breath may not exceed 1.5 s, the same limit a
            // single one has above.
            if (k.kind == p.kind && (p.kind == 1 || p.kind == 2) && p.start - k.end < 0.06
                && (p.kind != 2 || p.end - k.start <= 1.5)) {
                const double dk = k.end - k.start, dp = p.end - p.start;
                // Weighted by duration: 0.2 s at 0.5 and 0.1 s at 0.8 give 0.6. The median is not
                // taken anew, so peakOverMedianDb is only the larger of the two after a merge.
                k.highShare = float((k.highShare * dk + p.highShare * dp) / std::max(dk + dp, 1e-9));
                k.end = p.end;
                k.peakDb = std::max(k.peakDb, p.peakDb);
                k.voicedShare = std::max(k.voicedShare, p.voicedShare);
                k.peakOverMedianDb = std::max(k.peakOverMedianDb, p.peakOverMedianDb);
                continue;
            }
        }
        merged.push_back(p);
    }

    // Edges on zero crossings.
    const std::int64_t radius = std::int64_t(sampleRate * P.zeroCrossSearchSeconds);
    // Searches outwards from the edge, the earlier sample first at equal distance, and takes the
    // first sign change. With none inside the radius (192 samples at 48 kHz) the time stays as it
    // was. The result depends on the time alone, so two pieces that share an edge still share it
    // afterwards.
    auto snap = [&](double time) {
        const std::int64_t p = std::clamp<std::int64_t>(std::llround(time * sampleRate), 1, sampleFrames - 1);
        for (std::int64_t r = 0; r <= radius; ++r) {
            for (const std::int64_t q : { p - r, p + r }) {
                if (q < 1 || q > sampleFrames - 1)
                    continue;
                if ((x[q - 1] <= 0.0f && 0.0f < x[q]) || (x[q - 1] >= 0.0f && 0.0f > x[q]))
                    return double(q) / sampleRate;
            }
        }
        return time;
    };
    std::vector<Piece> out;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        Piece p = merged[i];
        p.start = snap(p.start);
        p.end = snap(p.end);
        // Neighbouring edges can cross when they move; the later piece then starts where the
        // earlier one ends.
        if (!out.empty() && p.start < out.back().end)
            p.start = out.back().end;
        out.push_back(p);
    }
    // Each edge may have moved inwards by up to the search radius, so the limit is half of the one
    // applied before snapping.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const Piece& p) { return p.end - p.start < P.minPieceSeconds / 2.0; }),
              out.end());
    return out;
}

} // namespace soundpieces
