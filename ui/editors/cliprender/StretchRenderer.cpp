/*
 * Renders audio at a new length along a map from output to input frames, with an optional pitch
 * change and hits copied in unstretched. renderStretchedClip cleans the map, resamples first if
 * the pitch changes, then runs one stretch pass or, for long clips, overlapping segments in
 * parallel. Input too short for the stretcher falls back to varispeed playback. Cancel flag and
 * progress are thread-local pointers that parallelFor copies to its workers. A cancelled pass
 * returns early with incomplete output, so callers test renderCancelled afterwards.
 */
#include "ui/editors/cliprender/StretchRenderer.h"

#include "ui/editors/cliprender/SincResampler.h"
#include "ui/editors/cliprender/Stretcher.h"
#include "ui/editors/cliprender/TransientDetection.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Held per thread, so renders on different threads can each have their own flag. The pointers do
// not own their targets, which must live as long as they are set.
thread_local const std::atomic<bool>* tlsCancel = nullptr;
thread_local timestretch::RenderProgress* tlsProgress = nullptr;

// Only the first total takes effect: renderInSegments sets the sum over its segments, and the
// stretchSegment calls inside it then leave that value alone.
void setTotalOnce(std::int64_t total)
{
    if (!tlsProgress)
        return;
    std::int64_t expected = 0;
    tlsProgress->total.compare_exchange_strong(expected, total);
}

void addDone(std::int64_t frames)
{
    if (tlsProgress)
        tlsProgress->done.fetch_add(frames);
}

std::vector<const float*> offsetPointers(const float* const* p, int channels, std::int64_t offset)
{
    std::vector<const float*> out(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        out[std::size_t(c)] = p[c] + offset;
    return out;
}

std::vector<float*> pointersOf(std::vector<std::vector<float>>& buffers)
{
    std::vector<float*> out;
    for (auto& b : buffers)
        out.push_back(b.data());
    return out;
}

} // namespace

// --- frame map -------------------------------------------------------------

double FrameMap::inputAt(double x) const
{
    // Without points the map is the identity; with one point it is a shift at rate 1.
    const std::size_t n = points.size();
    if (n == 0)
        return x;
    if (n == 1)
        return x - points[0].outFrame + points[0].inFrame;
    // Beyond the points, the first or last piece is extended. With points (output, input) of (0,
    // 0), (1000, 2000) and (3000, 3000), x = 2000 gives 2500, and x = 4000 goes on at slope 0.5 to
    // 3500.
    std::size_t k;
    if (x >= points.back().outFrame)
        k = n - 1;
    else if (x <= points.front().outFrame)
        k = 1;
    else {
        auto it = std::upper_bound(points.begin(), points.end(), x,
                                   [](double v, const FramePoint& p) { return v < p.outFrame; });
        // upper_bound finds the first point past x, so x lies between points k - 1 and k.
        k = std::clamp<std::size_t>(std::size_t(it - points.begin()), 1, n - 1);
    }
    const FramePoint& p = points[k - 1];
    const FramePoint& q = points[k];
    // Two points on one output frame are a jump in the input. There is no slope to divide by, and
    // the later point wins.
    if (q.outFrame - p.outFrame > 1e-12)
        return p.inFrame + (x - p.outFrame) * (q.inFrame - p.inFrame) / (q.outFrame - p.outFrame);
    return q.inFrame;
}

double FrameMap::outputAt(double y) const
{
    // The inverse of inputAt: with the points of the example there, y = 2500 gives 2000. The
    // binary search needs input frames that never fall.
    const std::size_t n = points.size();
    if (n == 0)
        return y;
    if (n == 1)
        return y - points[0].inFrame + points[0].outFrame;
    std::size_t k;
    if (y >= points.back().inFrame)
        k = n - 1;
    else if (y <= points.front().inFrame)
        k = 1;
    else {
        auto it = std::upper_bound(points.begin(), points.end(), y,
                                   [](double v, const FramePoint& p) { return v < p.inFrame; });
        k = std::clamp<std::size_t>(std::size_t(it - points.begin()), 1, n - 1);
    }
    const FramePoint& p = points[k - 1];
    const FramePoint& q = points[k];
    // On a flat piece, where the input stands still, many output frames would fit; the first of
    // them is returned.
    if (q.inFrame - p.inFrame > 1e-12)
        return p.outFrame + (y - p.inFrame) * (q.outFrame - p.outFrame) / (q.inFrame - p.inFrame);
    return p.outFrame;
}

double FrameMap::rateAt(double x) const
{
    // The rate is input frames per output frame, averaged over 1024 output frames around x. Near
    // either end the window is shifted rather than cut, so it keeps its width if the map is long
    // enough.
    const double last = points.empty() ? 0.0 : points.back().outFrame;
    double lo = std::max(x - 512.0, 0.0);
    double hi = lo + 1024.0;
    if (last > 0.0 && hi > last) {
        hi = last;
        lo = std::max(last - 1024.0, 0.0);
    }
    double rate = hi > lo ? (inputAt(hi) - inputAt(lo)) / (hi - lo) : 1.0;
    if (!std::isfinite(rate))
        rate = 1.0;
    // The limits keep the time ratio 1 / rate finite, even where the map is flat.
    return std::clamp(rate, 1.0 / 64.0, 64.0);
}

bool FrameMap::isStraight(const FrameMap& map)
{
    const auto& p = map.points;
    // Two points are a line by definition. With more, each has to lie within 0.1 input frame of
    // the line from first to last.
    if (p.size() < 3)
        return true;
    const FramePoint& a = p.front();
    const FramePoint& b = p.back();
    if (!(b.outFrame - a.outFrame > 0.0))
        return true;
    for (const FramePoint& q : p) {
        const double line = a.inFrame + (b.inFrame - a.inFrame) * (q.outFrame - a.outFrame) / (b.outFrame - a.outFrame);
        if (std::fabs(line - q.inFrame) > 0.1)
            return false;
    }
    return true;
}

// --- render context and parallel phases --------------------------------------

void setRenderCancelFlag(const std::atomic<bool>* flag) { tlsCancel = flag; }
void setRenderProgress(timestretch::RenderProgress* progress) { tlsProgress = progress; }
bool renderCancelled() { return tlsCancel && tlsCancel->load(std::memory_order_relaxed); }

int renderWorkerCount()
{
    // hardware_concurrency may return 0, which the clamp turns into 1. The count includes the
    // calling thread and is fixed at the first call.
    static const int count = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 8);
    return count;
}

// Runs task(0) to task(n - 1) in no fixed order and returns when all threads have stopped. After a
// cancel some indices may never have run, and only renderCancelled() tells the caller so.
void parallelFor(int n, const std::function<void(int)>& task)
{
    if (n <= 0)
        return;
    const int threads = std::min(renderWorkerCount(), n);
    std::atomic<int> next { 0 };
    const std::atomic<bool>* cancel = tlsCancel;
    timestretch::RenderProgress* progress = tlsProgress;
    std::exception_ptr first;
    std::mutex m;
    auto worker = [&] {
        // A new thread starts with null thread-locals. Without this copy the tasks would ignore a
        // cancel and report no progress.
        tlsCancel = cancel;
        tlsProgress = progress;
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= n || renderCancelled())
                break;
            try {
                task(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(m);
                if (!first)
                    first = std::current_exception();
                // No further index below n is handed out; tasks already running still finish.
                next.store(n);
            }
        }
    };
    std::vector<std::thread> extra;
    extra.reserve(std::size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        extra.emplace_back(worker); // std::system_error when a thread cannot start
    // The caller takes indices too, so with a count of 1 no thread is started.
    worker();
    for (auto& t : extra)
        t.join();
    tlsCancel = cancel;
    tlsProgress = progress;
    // Rethrown only after the joins, because the workers refer to local variables of this
    // function. Later exceptions are dropped.
    if (first)
        std::rethrow_exception(first);
}

// --- tape reader and peak resampler ------------------------------------------

void resamplePeaks(const float* src, int n, float* dst, int m)
{
    if (n <= 0 || m <= 0)
        return;
    if (m == 1) {
        dst[0] = src[0];
        return;
    }
    if (n == 1) {
        std::fill(dst, dst + m, src[0]);
        return;
    }
    // First maps to first and last to last: 5 samples onto 9 gives step 0.5, so dst[3] is the mean
    // of src[1] and src[2]. No low-pass is applied when shortening.
    const double step = double(n - 1) / double(m - 1);
    for (int blockStart = 0; blockStart < m; blockStart += 4096) {
        // A fresh product every 4096 samples keeps the rounding error of the repeated addition
        // from building up.
        double pos = blockStart * step;
        const int blockEnd = std::min(m, blockStart + 4096);
        for (int j = blockStart; j < blockEnd; ++j, pos += step) {
            const int k = std::min(int(pos), n - 1);
            const int k2 = std::min(k + 1, n - 1);
            const float f = float(pos - k);
            dst[j] = src[k] + (src[k2] - src[k]) * f;
        }
    }
}

namespace clipstretch {

void renderTape(const float* const* inputs, int channels, int inFrames, float* const* outputs, int outFrames,
                const FrameMap& map)
{
    if (channels <= 0 || inFrames <= 0 || outFrames <= 0)
        return;
    // A straight map spreads the whole input over the whole output, and its own points are not
    // read. Past this branch the map has at least three points, so pts[1] exists.
    if (FrameMap::isStraight(map)) {
        for (int c = 0; c < channels; ++c)
            resamplePeaks(inputs[c], inFrames, outputs[c], outFrames);
        return;
    }
    const auto& pts = map.points;
    std::size_t i = 1;
    for (int j = 0; j < outFrames; ++j) {
        // j only grows, so the current piece is found by moving forward, without a search.
        while (i + 1 < pts.size() && j >= pts[i].outFrame)
            ++i;
        const FramePoint& a = pts[i - 1];
        const FramePoint& b = pts[i];
        double pos = b.outFrame - a.outFrame > 1e-12 ? a.inFrame + (b.inFrame - a.inFrame) * (j - a.outFrame) / (b.outFrame - a.outFrame)
                                                      : b.inFrame;
        pos = std::clamp(pos, 0.0, double(inFrames - 1));
        const int k = int(pos);
        const int k2 = std::min(k + 1, inFrames - 1);
        const double f = pos - k;
        for (int c = 0; c < channels; ++c)
            outputs[c][j] = float(inputs[c][k] + (inputs[c][k2] - inputs[c][k]) * f);
    }
}

} // namespace clipstretch

// --- stretch passes ----------------------------------------------------------

bool stretchSegment(const float* const* inputs, int channels, int inFrames, float* const* outputs, int outFrames,
                    double sampleRate, const FrameMap& map, bool allowPad)
{
    // The result is true for a stretched or a cancelled pass and false when varispeed was used, in
    // which the pitch follows the speed.
    Stretcher st(channels, double(float(sampleRate)), kClipStretchSeed);
    st.setTimeRatio(1.0 / map.rateAt(0.0));
    const int inLat = st.inputLatency();
    const int outLat = st.outputLatency();
    const int block = st.blockSamples();
    // Input to be fed before the first output frame is due. If both latencies were 2000 and the
    // rate 1.5, this would be 5000.
    const int seekLength = int(float(outLat) * float(map.rateAt(0.0)) + float(inLat));

    if (inFrames >= seekLength + block && outFrames >= 64) {
        setTotalOnce(outFrames);
        st.outputSeek(inputs, seekLength);
        std::int64_t inPos = seekLength;
        std::vector<float*> outPtrs(static_cast<std::size_t>(channels));
        for (int u = 0;;) {
            if (renderCancelled())
                return true;
            const int v = std::min(u + 512, outFrames);
            // Input position needed for output up to v, both latencies included. With the same
            // numbers v = 512 needs 2000 + 1.5 * 2512 = 5768, so 768 new frames go in for 512 out.
            const std::int64_t need = std::llround(inLat + map.inputAt(v + outLat));
            for (int c = 0; c < channels; ++c)
                outPtrs[std::size_t(c)] = outputs[c] + u;
            // The ratio is set again for each block of up to 512 frames; this is how a bent map is
            // followed.
            st.setTimeRatio(1.0 / map.rateAt(u));
            // The input ends within this block: the rest is fed, and flush then delivers the
            // output that is still due.
            if (need >= inFrames) {
                const auto in = offsetPointers(inputs, channels, inPos);
                st.process(in.data(), int(std::max<std::int64_t>(inFrames - inPos, 0)), outPtrs.data(), v - u);
                if (v < outFrames) {
                    for (int c = 0; c < channels; ++c)
                        outPtrs[std::size_t(c)] = outputs[c] + v;
                    st.flush(outPtrs.data(), outFrames - v, double(float(map.rateAt(outFrames))));
                }
                addDone(outFrames - u);
                return true;
            }
            // A flat piece of the map may need no new input; the read position does not move
            // backwards.
            const std::int64_t count = std::max<std::int64_t>(need - inPos, 0);
            const auto in = offsetPointers(inputs, channels, inPos);
            st.process(in.data(), int(count), outPtrs.data(), v - u);
            addDone(v - u);
            if (v >= outFrames)
                return true;
            inPos += count;
            u = v;
        }
    }

    // The input is too short to start the stretcher. Zeros are appended and the map continues at
    // its final rate, so a normal pass fits; only the first outFrames of its result are kept.
    if (allowPad && outFrames >= 64 && inFrames >= block / 4 && !map.points.empty()) {
        const double endRate = map.rateAt(outFrames);
        const int paddedIn = inLat + 2 * (seekLength + block);
        const int extra = int(std::ceil((paddedIn - inFrames) / endRate));
        const int paddedOut = outLat + 64 + extra + outFrames;
        FrameMap padded = map;
        const FramePoint last = map.points.back();
        padded.points.push_back({ double(paddedOut), (paddedOut - last.outFrame) * endRate + last.inFrame });
        std::vector<std::vector<float>> in(static_cast<std::size_t>(channels), std::vector<float>(std::size_t(paddedIn), 0.0f));
        std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(std::size_t(paddedOut), 0.0f));
        std::vector<const float*> inPtrs;
        for (int c = 0; c < channels; ++c) {
            std::copy(inputs[c], inputs[c] + std::min(inFrames, paddedIn), in[std::size_t(c)].begin());
            inPtrs.push_back(in[std::size_t(c)].data());
        }
        auto outPtrs = pointersOf(out);
        // Passing false prevents a second round of padding. If even this pass falls back, its
        // output is ignored and the unpadded input is rendered as varispeed below.
        if (stretchSegment(inPtrs.data(), channels, paddedIn, outPtrs.data(), paddedOut, sampleRate, padded, false)) {
            for (int c = 0; c < channels; ++c)
                std::copy(out[std::size_t(c)].begin(), out[std::size_t(c)].begin() + outFrames, outputs[c]);
            return true;
        }
    }
    clipstretch::renderTape(inputs, channels, inFrames, outputs, outFrames, map);
    return false;
}

// Picks output positions about 20 s apart, each with half the length of its crossfade. Up to 30 s
// of output gives no cut. A target without an acceptable place is skipped, which makes that
// segment longer.
std::vector<SegmentCut> chooseSegmentCuts(const float* const* inputs, int channels, int inFrames, int outFrames,
                                          double sampleRate, const FrameMap& map,
                                          const std::vector<HitPiece>* pieces)
{
    std::vector<SegmentCut> cuts;
    const std::int64_t chunk = std::int64_t(sampleRate * 20);
    const std::int64_t fadeIn = std::max(1, int(sampleRate * 0.003));
    const std::int64_t fadeOut = std::max(1, int(sampleRate * 0.01));
    if (chunk + chunk / 2 >= outFrames)
        return cuts;
    for (std::int64_t h = chunk;; h += chunk) {
        std::int64_t cut = -1;
        int half = 0;
        if (pieces && !pieces->empty()) {
            std::int64_t bestDist = std::int64_t(sampleRate * 5);
            for (const HitPiece& p : *pieces) {
                // This is the part of a hit piece between its fades, where pasteHitPieces later
                // writes pure input. A crossfade that fits inside it is completely overwritten.
                const std::int64_t is = p.start + fadeIn, ie = p.end - fadeOut;
                if (ie - is < std::int64_t(sampleRate * 0.008))
                    continue;
                const std::int64_t centre = (is + ie) / 2;
                const std::int64_t dist = std::llabs(centre - h);
                if (dist < bestDist) {
                    bestDist = dist;
                    cut = centre;
                    half = int(std::max<std::int64_t>(1, (ie - is) / 2 - 1));
                }
            }
        }
        // With no hit piece within 5 s, the cut goes to the quietest 10 ms within 1 s of the
        // target. The search runs in the input, because the output does not exist yet, and the
        // result is mapped back.
        if (cut < 0) {
            const std::int64_t w = std::int64_t(map.inputAt(double(h)));
            const int win = std::max(1, int(sampleRate * 0.01));
            const std::int64_t R = std::int64_t(sampleRate);
            double best = -1.0;
            std::int64_t v = -1;
            for (std::int64_t t = std::max<std::int64_t>(w - R, 0); t <= std::min<std::int64_t>(w + R, inFrames - win);
                 t += win / 2 + 1) {
                double e = 0.0;
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < win; ++k)
                        e += double(inputs[c][t + k]) * inputs[c][t + k];
                if (best < 0.0 || e < best) {
                    best = e;
                    v = t + win / 2;
                }
            }
            if (v < 0)
                v = std::clamp<std::int64_t>(w, 0, inFrames - 1);
            cut = std::llround(map.outputAt(double(v)));
            half = int(sampleRate * 0.02);
        }
        const bool spaced = cuts.empty() || cut - cuts.back().position >= chunk / 2;
        // Leaves room for the 1 s lead-in and the 0.25 s run-out that renderInSegments adds around
        // a segment.
        if (spaced && cut - half >= std::int64_t(sampleRate) && cut + half + std::int64_t(sampleRate * 0.25) < outFrames)
            cuts.push_back({ cut, half });
        // The last target leaves roughly 10 to 30 s behind it: with 45 s of output the only target
        // is 20 s, since 20 + 30 >= 45.
        if (h + chunk + chunk / 2 >= outFrames)
            break;
    }
    return cuts;
}

void renderInSegments(const float* const* inputs, int channels, int inFrames, float* const* outputs, int outFrames,
                      double sampleRate, const FrameMap& map, const std::vector<HitPiece>* pieces)
{
    const std::vector<SegmentCut> cuts =
        chooseSegmentCuts(inputs, channels, inFrames, outFrames, sampleRate, map, pieces);
    if (cuts.empty()) {
        stretchSegment(inputs, channels, inFrames, outputs, outFrames, sampleRate, map, true);
        return;
    }
    struct Segment {
        std::int64_t start, end, renderStart, renderEnd;
        std::vector<std::vector<float>> buffers;
    };
    const std::size_t n = cuts.size();
    std::vector<Segment> segs(n + 1);
    std::int64_t total = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        Segment& s = segs[i];
        // Neighbouring segments share the 2 * half frames around their cut; outside these, each
        // output frame comes from one segment.
        s.start = i == 0 ? 0 : cuts[i - 1].position - cuts[i - 1].half;
        s.end = i == n ? outFrames : cuts[i].position + cuts[i].half;
        // The extra second in front gives the stretcher time to settle before its frames are used.
        // Lead-in and run-out are rendered but not mixed.
        s.renderStart = std::max<std::int64_t>(s.start - std::int64_t(sampleRate), 0);
        s.renderEnd = std::min<std::int64_t>(s.end + std::int64_t(sampleRate * 0.25), outFrames);
        total += s.renderEnd - s.renderStart;
    }
    setTotalOnce(total);
    parallelFor(int(segs.size()), [&](int i) {
        Segment& s = segs[std::size_t(i)];
        // Rounded outwards so that the segment holds all the input its output range needs.
        const std::int64_t inStart = std::int64_t(std::floor(map.inputAt(double(s.renderStart))));
        const std::int64_t inEnd = std::min<std::int64_t>(std::int64_t(std::ceil(map.inputAt(double(s.renderEnd)))), inFrames);
        const std::int64_t inLen = std::max<std::int64_t>(inEnd - inStart, 1);
        FrameMap local;
        local.points.push_back({ 0.0, 0.0 });
        // Inner points are moved to the segment's own origin. Those within a frame of either end
        // are left out, as the fixed end points cover them and output frames have to keep rising.
        for (const FramePoint& p : map.points)
            if (p.outFrame > s.renderStart + 1 && p.outFrame < s.renderEnd - 1)
                local.points.push_back({ p.outFrame - s.renderStart, std::clamp(p.inFrame - inStart, 0.0, double(inLen)) });
        local.points.push_back({ double(s.renderEnd - s.renderStart), double(inLen) });
        const std::int64_t len = s.renderEnd - s.renderStart;
        s.buffers.assign(std::size_t(channels), std::vector<float>(std::size_t(len), 0.0f));
        auto outPtrs = pointersOf(s.buffers);
        const auto in = offsetPointers(inputs, channels, inStart);
        stretchSegment(in.data(), channels, int(inLen), outPtrs.data(), int(len), sampleRate, local, true);
    });
    // A task that never ran has no buffers, so mixing would read memory that does not exist. The
    // outputs are still untouched here.
    if (renderCancelled())
        return;
    // The order matters: segment i - 1 assigns the shared frames first, and segment i adds to
    // them.
    for (std::size_t i = 0; i <= n; ++i) {
        const Segment& s = segs[i];
        for (std::int64_t j = s.start; j < s.end; ++j) {
            double g = 1.0;
            bool add = false;
            if (i > 0 && j < cuts[i - 1].position + cuts[i - 1].half) {
                const double h = cuts[i - 1].half;
                // Sine and cosine get the same angle, so their squares sum to 1 (equal power).
                // With half = 960 the angle runs from about 0 to 90 degrees over 1920 frames and
                // is about 45 at the cut, where both gains are near 0.707.
                g = std::sin((j - cuts[i - 1].position + h + 0.5) * (M_PI / 2) / (2 * h));
                add = true;
            }
            if (i < n && j >= cuts[i].position - cuts[i].half) {
                const double h = cuts[i].half;
                g *= std::cos((j - cuts[i].position + h + 0.5) * (M_PI / 2) / (2 * h));
            }
            const float gf = float(g);
            for (int c = 0; c < channels; ++c) {
                const float v = gf * s.buffers[std::size_t(c)][std::size_t(j - s.renderStart)];
                if (add)
                    outputs[c][j] += v;
                else
                    outputs[c][j] = v;
            }
        }
    }
}

// --- hit keeping ("Beats") ---------------------------------------------------

std::vector<HitPiece> findHitPieces(const float* const* inputs, int channels, int inFrames, int outFrames,
                                    double sampleRate, const FrameMap& map)
{
    // Detection works on the mean of the channels, so that all channels are cut at the same
    // frames.
    std::vector<float> mono(static_cast<std::size_t>(inFrames), 0.0f);
    const float w = 1.0f / float(channels);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < inFrames; ++i)
            mono[std::size_t(i)] += inputs[c][i] * w;
    const TransientOptions opts { 0.5, 45.0, 1073741824, 350.0 };
    const auto hits = detectTransients(mono.data(), inFrames, std::int32_t(sampleRate), opts);
    // An empty range gives 0, so a hit at the very start of the input is compared with silence.
    auto meanSquare = [&](std::int64_t a, std::int64_t b) {
        a = std::max<std::int64_t>(a, 0);
        b = std::min<std::int64_t>(b, inFrames);
        if (b <= a)
            return 0.0;
        double s = 0.0;
        for (std::int64_t i = a; i < b; ++i)
            s += double(mono[std::size_t(i)]) * mono[std::size_t(i)];
        return s / double(b - a);
    };
    struct Kept {
        std::int64_t in, out;
    };
    std::vector<Kept> kept;
    const std::int64_t tenMs = std::int64_t(sampleRate * 0.01);
    const std::int64_t twoMs = std::int64_t(sampleRate * 0.002);
    const std::int64_t fifteenMs = std::int64_t(sampleRate * 0.015);
    for (const auto& h : hits) {
        const std::int64_t p = h.startFrame;
        const double attack = meanSquare(p, p + tenMs);
        const double before = meanSquare(p - twoMs - fifteenMs, p - twoMs);
        // Keeps a hit if its first 10 ms have more than four times the mean power (6 dB) of the 15
        // ms that end 2 ms before it. The small constant rejects hits in near silence.
        if (attack > 4.0 * before + 1e-8)
            kept.push_back({ p, std::llround(map.outputAt(double(p))) });
    }
    std::vector<HitPiece> pieces;
    // At 48 kHz pre is 576, tail 480 + 1440 = 1920 and minLen 144 + 1 + 480 = 625, which is room
    // for both fades and one frame at full weight.
    const std::int64_t pre = std::int64_t(sampleRate * 0.012);
    const std::int64_t tail = std::max(1, int(sampleRate * 0.01)) + std::int64_t(sampleRate * 0.03);
    const std::int64_t minLen = std::max(1, int(sampleRate * 0.003)) + 1 + std::max(1, int(sampleRate * 0.01));
    for (std::size_t k = 0; k < kept.size(); ++k) {
        HitPiece piece;
        piece.inHit = kept[k].in;
        piece.outHit = kept[k].out;
        std::int64_t end = piece.outHit + tail;
        // Ending before the next hit's lead-in keeps pieces from overlapping. At 48 kHz, hits at
        // output 10000 and 11000 end the first piece at 10424 instead of 11920; starting at 9424
        // it has 1000 frames and is kept.
        if (k + 1 < kept.size())
            end = std::min(end, kept[k + 1].out - pre);
        // Together with min(pre, inHit) below, this keeps the source index i + inHit - outHit of
        // pasteHitPieces inside the input.
        end = std::min<std::int64_t>(end, inFrames + piece.outHit - piece.inHit);
        end = std::min<std::int64_t>(end, outFrames);
        piece.end = end;
        piece.start = std::max<std::int64_t>(0, piece.outHit - std::min(pre, piece.inHit));
        // If the next hit follows within pre frames, the end falls on or before this outHit and
        // the piece is dropped.
        if (piece.end - piece.start >= minLen && piece.start <= piece.outHit && piece.outHit < piece.end)
            pieces.push_back(piece);
    }
    return pieces;
}

// Copies input at its original speed over the output, lined up at the hit. It has to run after the
// stretch, whose result is the other side of both fades.
void pasteHitPieces(const float* const* inputs, int channels, float* const* outputs, double sampleRate,
                    const std::vector<HitPiece>& pieces)
{
    const std::int64_t fadeIn = std::max(1, int(sampleRate * 0.003));
    const std::int64_t fadeOut = std::max(1, int(sampleRate * 0.01));
    for (const HitPiece& p : pieces) {
        for (std::int64_t i = p.start; i < p.end; ++i) {
            double g = 1.0;
            // Raised-cosine weights, mixed as g and 1 - g, so the level holds where both signals
            // agree. The smaller weight counts if the fades meet.
            if (i - p.start < fadeIn)
                g = 0.5 - 0.5 * std::cos((i - p.start + 0.5) * M_PI / fadeIn);
            if (p.end - i - 1 < fadeOut)
                g = std::min(g, 0.5 - 0.5 * std::cos((p.end - i - 1 + 0.5) * M_PI / fadeOut));
            const float gf = float(g);
            const std::int64_t src = i + p.inHit - p.outHit;
            for (int c = 0; c < channels; ++c)
                outputs[c][i] = gf * inputs[c][src] + (1.0f - gf) * outputs[c][i];
        }
    }
}

// --- the renderer ------------------------------------------------------------

void renderStretchedClip(const float* const* inputs, int channels, int inFrames, float* const* outputs, int outFrames,
                         double sampleRate, const FrameMap& map, double pitchSemitones, bool keepHits)
{
    if (channels < 1 || inFrames <= 0 || outFrames <= 0 || sampleRate <= 0.0)
        return;
    // The cleaned map runs from (0, 0) to (outFrames, inFrames). Inner points lie more than one
    // output frame apart, and their input frames neither fall nor exceed inFrames; the searches in
    // FrameMap depend on that order. A map with fewer than two points becomes a straight line.
    FrameMap clean;
    clean.points.push_back({ 0.0, 0.0 });
    if (map.points.size() >= 2) {
        for (const FramePoint& p : map.points) {
            const FramePoint& last = clean.points.back();
            if (p.outFrame > last.outFrame + 1.0 && p.outFrame < outFrames - 1.0)
                clean.points.push_back({ p.outFrame, p.inFrame > inFrames ? double(inFrames) : std::max(p.inFrame, last.inFrame) });
        }
    }
    clean.points.push_back({ double(outFrames), double(inFrames) });

    if (std::fabs(pitchSemitones) > 1e-6) {
        // At +12 the ratio is 2: 48000 input frames become 24000, an octave higher at the same
        // sample rate. The stretch then spreads them over the unchanged outFrames.
        const double ratio = std::pow(2.0, pitchSemitones / 12.0);
        const int m = int(std::max(2L, std::lround(inFrames / ratio)));
        std::vector<std::vector<float>> res(static_cast<std::size_t>(channels), std::vector<float>(std::size_t(m), 0.0f));
        const int chunk = 1 << 20;
        const int q = (m + chunk - 1) / chunk;
        // Index k means channel k / q and block k % q. The blocks of a channel do not overlap, so
        // tasks can write to the same vector without a lock.
        parallelFor(channels * q, [&](int k) {
            const int c = k / q;
            const int from = (k % q) * chunk;
            const int to = std::min((k % q + 1) * chunk, m);
            tapeResample(inputs[c], inFrames, res[std::size_t(c)].data(), m, 1.0, from, to);
        });
        if (renderCancelled())
            return;
        // The input side of the map has to shrink or grow with the signal; the output side, and so
        // the timing, stays.
        FrameMap scaled = clean;
        for (FramePoint& p : scaled.points)
            p.inFrame *= double(m) / double(inFrames);
        std::vector<const float*> resPtrs;
        for (auto& r : res)
            resPtrs.push_back(r.data());
        // With pitch 0 the recursion goes one level deep. Hits are then found in and copied from
        // the resampled signal, so they carry the new pitch too.
        renderStretchedClip(resPtrs.data(), channels, m, outputs, outFrames, sampleRate, scaled, 0.0, keepHits);
        return;
    }

    if (outFrames >= int(sampleRate * 40) && inFrames >= int(sampleRate * 2)) {
        if (keepHits) {
            // The hits are needed before rendering here, because the segment cuts are placed
            // inside their pieces.
            const auto pieces = findHitPieces(inputs, channels, inFrames, outFrames, sampleRate, clean);
            renderInSegments(inputs, channels, inFrames, outputs, outFrames, sampleRate, clean, &pieces);
            if (!renderCancelled())
                pasteHitPieces(inputs, channels, outputs, sampleRate, pieces);
        } else {
            renderInSegments(inputs, channels, inFrames, outputs, outFrames, sampleRate, clean, nullptr);
        }
        return;
    }
    const bool ok = stretchSegment(inputs, channels, inFrames, outputs, outFrames, sampleRate, clean, true);
    // ok is also true for a cancelled pass, hence the separate test. After the varispeed fallback
    // no hits are pasted.
    if (ok && keepHits && !renderCancelled()) {
        const auto pieces = findHitPieces(inputs, channels, inFrames, outFrames, sampleRate, clean);
        pasteHitPieces(inputs, channels, outputs, sampleRate, pieces);
    }
}
