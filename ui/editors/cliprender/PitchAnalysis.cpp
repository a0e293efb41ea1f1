/*
 * Produces pitch analyses of sample buffers, shares them through a cache and answers pitch queries
 * on them. analyse looks in the cache under the mutex, lets go of it during the slow mixdown and
 * core call, then locks again to store the record. The core pointer and the entry list are shared
 * by the whole process. setAnalysisCore has to come before the first analyse, because a record
 * made without a core is cached as well.
 */
#include "ui/editors/cliprender/PitchAnalysis.h"

#include "model/ClipEdits.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace pitchedit {

namespace {

std::atomic<AnalysisCore> installedCore { nullptr };

struct Entry {
    // Weak, so the cache doesn't keep sample buffers alive.
    std::weak_ptr<const std::vector<std::int16_t>> source;
    const void* address = nullptr;
    std::shared_ptr<const Analysis> analysis;
};

std::vector<Entry>& cache()
{
    static std::vector<Entry> entries;
    return entries;
}

} // namespace

std::mutex& analysisCacheMutex()
{
    static std::mutex m;
    return m;
}

void setAnalysisCore(AnalysisCore core) { installedCore.store(core); }

float Analysis::pitchAt(double t) const
{
    if (hopSeconds <= 0.0)
        return 0.0f;
    const long index = std::lround((t - firstFrameTime) / hopSeconds);
    return index >= 0 && std::size_t(index) < pitch.size() ? pitch[std::size_t(index)] : 0.0f;
}

double Analysis::periodAt(double t, double r) const
{
    if (hopSeconds <= 0.0)
        return 0.0;
    const double x = (t - firstFrameTime) / hopSeconds;
    const double c = std::floor(x);
    const double f = x - c;
    // Interpolation needs a frame on both sides, so times from the last frame on give 0.
    if (c < 0.0 || c + 1.0 >= double(pitch.size()))
        return 0.0;
    const double a = pitch[std::size_t(c)];
    const double b = pitch[std::size_t(c) + 1];
    double p;
    // Frames a semitone or more apart are taken as a step, not a glide. Between 60 and 64 the
    // nearer frame decides, so no pitch of 62 is made up.
    if (a > 0.0 && b > 0.0 && std::fabs(b - a) < 1.0)
        p = a + f * (b - a);
    else if (a > 0.0)
        p = (f >= 0.5 && b > 0.0) ? b : a;
    else if (b > 0.0)
        p = b;
    else
        return 0.0;
    return r / (440.0 * std::pow(2.0, (p - 69.0) / 12.0));
}

float Analysis::medianPitch(const Edit& edit) const
{
    if (hopSeconds <= 0.0)
        return 0.0f;
    const double n = double(pitch.size());
    // The small tolerance keeps a frame that lies on the boundary but for rounding. With frames
    // from 0 every 5 ms, an edit from 0.1 to 0.2 s covers frames 20 to 39, and the trim leaves 23
    // to 36.
    std::int64_t a = std::int64_t(std::ceil((edit.start - firstFrameTime) / hopSeconds - 1e-6));
    std::int64_t b = std::int64_t(std::ceil((edit.end - firstFrameTime) / hopSeconds - 1e-6));
    a = std::max<std::int64_t>(a, 0);
    b = std::min<std::int64_t>(b, std::int64_t(n));
    if (b - a >= 9) {
        const std::int64_t trim = (b - a) / 6;
        a += trim;
        b -= trim;
    }
    std::vector<float> voiced;
    for (std::int64_t i = a; i < b; ++i)
        if (pitch[std::size_t(i)] > 0.0f)
            voiced.push_back(pitch[std::size_t(i)]);
    if (voiced.empty())
        return 0.0f;
    // For an even count this is the upper of the two middle values.
    auto mid = voiced.begin() + std::ptrdiff_t(voiced.size() / 2);
    std::nth_element(voiced.begin(), mid, voiced.end());
    return *mid;
}

std::shared_ptr<const Analysis> findCached(const Samples& samples)
{
    auto& entries = cache();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.source.expired(); }),
                  entries.end());
    for (const Entry& e : entries)
        if (e.address == samples.get() && e.source.lock() == samples)
            return e.analysis;
    return nullptr;
}

std::shared_ptr<const Analysis> analyse(const Samples& samples, int channels, int sampleRate)
{
    if (!samples || samples->empty())
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(analysisCacheMutex());
        if (auto hit = findCached(samples))
            return hit;
    }
    const int ch = std::max(1, channels);
    const std::int64_t frames = std::int64_t(samples->size()) / ch;
    std::vector<float> mono(static_cast<std::size_t>(frames));
    const double scale = 1.0 / (double(ch) * 32767.0);
    for (std::int64_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < ch; ++c)
            sum += (*samples)[std::size_t(i * ch + c)];
        mono[std::size_t(i)] = float(sum * scale);
    }
    Analysis result;
    if (const AnalysisCore core = installedCore.load())
        result = core(mono.data(), frames, double(std::max(1, sampleRate)), AnalysisParams {});
    auto record = std::make_shared<const Analysis>(std::move(result));

    // Another thread may have analysed the same buffer meanwhile; its record is returned so that
    // callers share one.
    std::lock_guard<std::mutex> lock(analysisCacheMutex());
    if (auto other = findCached(samples))
        return other;
    auto& entries = cache();
    // Drops the entry stored first; a hit doesn't move an entry back. Holders of the dropped
    // record keep it through their own pointer.
    if (entries.size() >= 12)
        entries.erase(entries.begin());
    entries.push_back({ samples, samples.get(), record });
    return record;
}

} // namespace pitchedit
