/*
 * Builds band-limited wavetables and shares them between users of the same sample rate. table()
 * makes an index's source frames, from a plain harmonic series or a generator's amplitudes, and
 * passes them to Wavetable::build, which cuts their spectra down level by level. A finished table
 * is published through an atomic pointer and stays in place until the bank dies, so readers of it
 * need no lock. request() sets a bit and wakes the worker thread, which calls the same table().
 * forRate() builds the five basic tables before it starts that worker.
 */
#include "tools/wavetables/WavetableBank.h"

#include "tools/matching/FftPlan.h"
#include "tools/wavetables/Generators.h"
#include "tools/wavetables/ShapeFunctions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <system_error>

namespace mvsynth {

namespace {

constexpr double kPi = std::numbers::pi;

struct BuildScratch {
    std::vector<double> re = std::vector<double>(2048);
    std::vector<double> im = std::vector<double>(2048);
    std::vector<double> lre = std::vector<double>(8192);
    std::vector<double> lim = std::vector<double>(8192);
};

// Handles frames row, row + stride, row + 2·stride and so on, so calls with different rows write
// separate parts of t.samples without a lock: stride 4 and row 1 take frames 1, 5, 9. The level
// arrays and samples must be sized beforehand.
void convertFrames(Wavetable& t, const float* frames, int frameCount, double gain, int row, int stride, const a2ie::FftPlan& forward,
    const a2ie::FftPlan* inversePlans)
{
    BuildScratch s;
    for (int f = row; f < frameCount; f += stride) {
        const float* src = frames + std::size_t(f) * Wavetable::kFrameSize;
        for (int n = 0; n < 2048; ++n) {
            s.re[std::size_t(n)] = src[n] * gain;
            s.im[std::size_t(n)] = 0.0;
        }
        forward.transform(s.re.data(), s.im.data());
        s.re[0] = s.im[0] = 0.0;
        for (int i = 0; i < t.levelCount; ++i) {
            const int N = t.levelLength[i];
            // Bins k and N − k are written as a pair and would meet at N/2, so the cut stays below
            // it: 1024 harmonics at N = 2048 become 1023.
            const int K = std::min(t.levelHarmonics[i], N / 2 - 1);
            std::fill_n(s.lre.begin(), N, 0.0);
            std::fill_n(s.lim.begin(), N, 0.0);
            // The inverse divides by N, but the forward ran over 2048 points. A sine of amplitude
            // 1 has a bin of 1024, which becomes 4096 at N = 8192 and comes back as 1.
            const double scale = double(N) / 2048.0;
            for (int k = 1; k <= K; ++k) {
                s.lre[std::size_t(k)] = s.re[std::size_t(k)] * scale;
                s.lim[std::size_t(k)] = s.im[std::size_t(k)] * scale;
                s.lre[std::size_t(N - k)] = s.re[std::size_t(k)] * scale;
                s.lim[std::size_t(N - k)] = -s.im[std::size_t(k)] * scale;
            }
            int plan = 0;
            while ((1 << plan) < N)
                ++plan;
            inversePlans[plan].inverseScaled(s.lre.data(), s.lim.data());
            float* dst = t.samples.data() + t.levelOffset[i] + std::int64_t(f) * N;
            for (int n = 0; n < N; ++n)
                dst[n] = float(s.lre[std::size_t(n)]);
        }
    }
}

struct CacheEntry {
    long long rate;
    std::weak_ptr<WavetableBank> bank;
};

std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}

std::vector<CacheEntry>& cacheEntries()
{
    static std::vector<CacheEntry> entries;
    return entries;
}

} // namespace

bool Wavetable::build(Wavetable& t, const float* frames, int frameCount, double sampleRate, int minSamplesPerHarmonic,
    int minLength)
{
    t.samples.clear();
    t.frameCount = 0;
    t.levelCount = 0;
    t.sampleRate = 0.0;
    if (!frames || frameCount < 1 || frameCount > 256 || !(sampleRate > 0.0))
        return false;

    std::int64_t total = 0;
    int levels = 0;
    for (int i = 0; i < kMaxLevels; ++i) {
        // Four levels per octave: 1024, 861, 724, 608, 512 and so on. Rounding down reaches 1 at i
        // = 37, so the loop ends with 38 levels.
        const int H = std::max(1, int(std::floor(1024.0 * std::pow(2.0, -i / 4.0))));
        // With 8 samples per harmonic and a minimum of 1024, 861 harmonics need 6888 samples and
        // get 8192, while 128 or fewer get 1024. The 8192 cap matches the scratch buffers and the
        // last plan slot, 13.
        const int need = std::max(H * std::max(minSamplesPerHarmonic, 2), std::max(minLength, 4));
        int length = 1;
        while (length < need && length < 8192)
            length <<= 1;
        t.levelHarmonics[i] = H;
        t.levelLength[i] = length;
        t.levelOffset[i] = total;
        total += std::int64_t(frameCount) * length;
        levels = i + 1;
        if (H < 2)
            break;
    }
    t.levelCount = levels;
    t.sampleRate = sampleRate;
    t.levelScale = float(4.0 / std::numbers::ln2);
    // levelScale · ln f + levelBias equals 4·log2(1024 f / Nyquist) + 1. At 48 kHz, 23.4375 Hz
    // gives 1 and 46.875 Hz gives 5; the added 1 keeps the top harmonic a quarter octave below
    // Nyquist.
    t.levelBias = float(std::log(1024.0 / (sampleRate / 2.0)) * 4.0 / std::numbers::ln2 + 1.0);
    t.samples.assign(std::size_t(total), 0.0f);

    float peak = 0.0f;
    for (std::int64_t i = 0; i < std::int64_t(frameCount) * kFrameSize; ++i)
        peak = std::max(peak, std::fabs(frames[i]));
    // One gain for the whole table preserves the loudness ratios between frames. A silent table
    // gets 1, which avoids a division by zero.
    const double gain = peak <= 1e-12f ? 1.0 : 1.0 / peak;

    a2ie::FftPlan forward;
    forward.prepare(2048);
    a2ie::FftPlan inversePlans[14];
    for (int i = 0; i < levels; ++i) {
        int plan = 0;
        while ((1 << plan) < t.levelLength[i])
            ++plan;
        // Levels of equal length share a slot. The plans must be ready before the first thread
        // starts, because the threads read them without a lock.
        inversePlans[plan].prepare(t.levelLength[i]);
    }

    int W = 1;
    if (frameCount >= 8)
        W = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 4);
    std::vector<std::thread> workers;
    std::vector<int> leftOver;
    for (int r = 1; r < W; ++r) {
        try {
            workers.emplace_back(convertFrames, std::ref(t), frames, frameCount, gain, r, W, std::cref(forward), inversePlans);
        } catch (const std::system_error&) {
            leftOver.push_back(r); // no thread: the calling thread takes this row too
        }
    }
    convertFrames(t, frames, frameCount, gain, 0, W, forward, inversePlans);
    for (int r : leftOver)
        convertFrames(t, frames, frameCount, gain, r, W, forward, inversePlans);
    for (std::thread& w : workers)
        w.join();
    t.frameCount = frameCount;
    return true;
}

namespace {

// A band-limited pulse high from 0 to width: b_k = (1 − cos 2πkw)/(kπ) and
// a_k = sin(2πkw)/(kπ), through one 2048-point inverse transform.
void pulseFrame(double width, float* out)
{
    struct Scratch {
        a2ie::FftPlan plan;
        std::vector<double> re = std::vector<double>(2048);
        std::vector<double> im = std::vector<double>(2048);
        Scratch() { plan.prepare(2048); }
    };
    thread_local Scratch s;
    std::fill(s.re.begin(), s.re.end(), 0.0);
    std::fill(s.im.begin(), s.im.end(), 0.0);
    for (int k = 1; k <= 1023; ++k) {
        const double a = std::sin(2.0 * kPi * k * width) / (k * kPi);
        const double b = (1.0 - std::cos(2.0 * kPi * k * width)) / (k * kPi);
        // a·cos + b·sin splits into 1024(a ∓ ib) at bins k and 2048 − k, since inverseScaled
        // divides by 2048. Width 0.5 gives a = 0 and b ≈ 0.637 for k = 1. With bin 0 empty the
        // pulse averages zero.
        s.re[std::size_t(k)] = 1024.0 * a;
        s.im[std::size_t(k)] = -1024.0 * b;
        s.re[std::size_t(2048 - k)] = 1024.0 * a;
        s.im[std::size_t(2048 - k)] = 1024.0 * b;
    }
    s.plan.inverseScaled(s.re.data(), s.im.data());
    for (int n = 0; n < 2048; ++n)
        out[n] = float(s.re[std::size_t(n)]);
}

} // namespace

void basicShapeFrame(int index, double x, float* out)
{
    if (index == 4) {
        // The sine-only series 2·sin(kπw)/(kπ) is no pulse (it peaks at the edges
        // instead); the real pulse of width 0.5 − 0.45x needs its cosine terms too.
        pulseFrame(0.5 - 0.45 * x, out);
        return;
    }
    double b[1023] = {};
    for (int k = 1; k <= 1023; ++k) {
        double v = 0.0;
        switch (index) {
        case 0:
            v = k == 1 ? 1.0 : 0.0;
            break;
        case 1:
            if (k % 2 == 1)
                v = (k % 4 == 1 ? 1.0 : -1.0) / (double(k) * k);
            break;
        case 2:
            if (k % 2 == 1)
                v = 1.0 / k;
            break;
        case 3:
            v = 1.0 / k;
            break;
        default:
            break;
        }
        b[k - 1] = v;
    }
    sineSeriesToFrame(b, 1023, out);
}

bool generatorFrame(int index, double x, float* out)
{
    const GeneratorRow* row = generatorRow(index);
    if (!row || !row->generator || !out)
        return false;
    struct Scratch {
        HarmonicFrame frame;
        a2ie::FftPlan plan;
        std::vector<double> re = std::vector<double>(2048);
        std::vector<double> im = std::vector<double>(2048);
        Scratch() { plan.prepare(2048); }
    };
    thread_local Scratch s;
    s.frame.clear();
    row->generator(x, s.frame);
    // Half the sum of squared amplitudes is the mean power, so c sets the RMS to 0.25: a lone sine
    // of 1 has E = 0.5 and c ≈ 0.354. A silent frame stays silent.
    double E = 0.0;
    for (int k = 1; k <= 640; ++k)
        E += (s.frame.cosine[k] * s.frame.cosine[k] + s.frame.sine[k] * s.frame.sine[k]) / 2.0;
    const double c = E > 1e-18 ? 0.25 / std::sqrt(E) : 0.0;
    std::fill(s.re.begin(), s.re.end(), 0.0);
    std::fill(s.im.begin(), s.im.end(), 0.0);
    for (int k = 1; k <= 640; ++k) {
        s.re[std::size_t(k)] = 1024.0 * c * s.frame.cosine[k];
        s.im[std::size_t(k)] = -1024.0 * c * s.frame.sine[k];
        s.re[std::size_t(2048 - k)] = s.re[std::size_t(k)];
        s.im[std::size_t(2048 - k)] = -s.im[std::size_t(k)];
    }
    s.plan.inverseScaled(s.re.data(), s.im.data());
    double peak = 0.0;
    for (int n = 0; n < 2048; ++n)
        peak = std::max(peak, std::fabs(s.re[std::size_t(n)]));
    // The peak limit wins over the RMS: a frame that would peak at 2 is halved, to an RMS of
    // 0.125.
    const double g = peak > 1.0 ? 1.0 / peak : 1.0;
    for (int n = 0; n < 2048; ++n)
        out[n] = float(s.re[std::size_t(n)] * g);
    return true;
}

WavetableBank::WavetableBank(double sampleRate) : m_sampleRate(sampleRate) {}

// The flag is set before the extra count, so a worker woken by that count sees it. A table being
// built is finished first, so this can block for that long; the join keeps the members alive until
// workerLoop() has returned.
WavetableBank::~WavetableBank()
{
    m_stopping.store(true, std::memory_order_release);
    m_pending.fetch_add(1, std::memory_order_release);
    m_pending.notify_all();
    if (m_worker.joinable()) {
        if (m_worker.get_id() == std::this_thread::get_id())
            m_worker.detach();
        else
            m_worker.join();
    }
}

// The cache lock is held through the basic builds, so a second caller for the same rate waits and
// gets the same bank. 44100.3 and 44100 share a key.
std::shared_ptr<WavetableBank> WavetableBank::forRate(double sampleRate)
{
    if (!(sampleRate > 0.0))
        return nullptr;
    const long long key = std::llround(sampleRate);
    std::lock_guard<std::mutex> lock(cacheMutex());
    auto& entries = cacheEntries();
    std::erase_if(entries, [](const CacheEntry& e) { return e.bank.expired(); });
    for (const CacheEntry& e : entries)
        if (e.rate == key)
            if (auto bank = e.bank.lock())
                return bank;
    std::shared_ptr<WavetableBank> bank(new WavetableBank(sampleRate));
    for (int i = 0; i < 5; ++i)
        if (!bank->table(i))
            return nullptr;
    try {
        bank->startWorker();
    } catch (const std::system_error&) {
        return nullptr;
    }
    entries.push_back({ key, bank });
    return bank;
}

void WavetableBank::startWorker()
{
    m_worker = std::thread([this] { workerLoop(); });
}

void WavetableBank::workerLoop()
{
    // m_pending works as a counting semaphore: sleep while it is zero, then take one count by
    // compare-exchange, which reloads v when it fails.
    for (;;) {
        std::int64_t v = m_pending.load(std::memory_order_acquire);
        for (;;) {
            while (v <= 0) {
                m_pending.wait(v, std::memory_order_acquire);
                v = m_pending.load(std::memory_order_acquire);
            }
            if (m_pending.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel))
                break;
        }
        if (m_stopping.load(std::memory_order_acquire))
            return;
        // One pass serves all bits set by now, so a later count may find nothing to do. A bit set
        // after this load brings its own count.
        const std::uint64_t mask = m_requested.load(std::memory_order_acquire);
        for (int i = 0; i < 57; ++i) {
            const std::uint64_t bit = std::uint64_t(1) << i;
            if (!(mask & bit))
                continue;
            try {
                table(i);
            } catch (...) {
            }
            // Cleared after the attempt, so repeated requests during a build add no counts; after
            // a failure the table can be asked for again.
            m_requested.fetch_and(~bit, std::memory_order_acq_rel);
            if (m_stopping.load(std::memory_order_acquire))
                return;
        }
    }
}

const Wavetable* WavetableBank::published(int index) const
{
    if (index < 0 || index > 56)
        return nullptr;
    return m_published[index].load(std::memory_order_acquire);
}

// The second look, under the mutex, catches a table another thread built while this one waited.
// One mutex covers all indices, so a caller may also wait for a different table's build.
const Wavetable* WavetableBank::table(int index)
{
    if (index == 5)
        index = 3;
    if (index < 0 || index > 56)
        return nullptr;
    if (const Wavetable* t = m_published[index].load(std::memory_order_acquire))
        return t;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Wavetable* t = m_published[index].load(std::memory_order_acquire))
        return t;
    if (!(m_sampleRate > 0.0))
        return nullptr;
    int frameCount = 1;
    if (index == 4)
        frameCount = 32;
    else if (const GeneratorRow* row = generatorRow(index)) {
        if (!row->generator)
            return nullptr;
        frameCount = row->frames;
    }
    std::vector<float> frames(std::size_t(frameCount) * Wavetable::kFrameSize);
    for (int j = 0; j < frameCount; ++j) {
        const double x = frameCount > 1 ? double(j) / (frameCount - 1) : 0.0;
        float* out = frames.data() + std::size_t(j) * Wavetable::kFrameSize;
        if (index < 5)
            basicShapeFrame(index, x, out);
        else if (!generatorFrame(index, x, out))
            return nullptr;
    }
    auto built = std::make_unique<Wavetable>();
    if (!Wavetable::build(*built, frames.data(), frameCount, m_sampleRate, 8, 1024))
        return nullptr;
    m_owned[index] = std::move(built);
    // Release order after the owner is set means a reader that sees the pointer also sees the
    // filled table.
    m_published[index].store(m_owned[index].get(), std::memory_order_release);
    return m_owned[index].get();
}

void WavetableBank::request(int index)
{
    if (index < 0 || index > 56 || index == 5 || published(index))
        return;
    const std::uint64_t bit = std::uint64_t(1) << index;
    const std::uint64_t before = m_requested.fetch_or(bit, std::memory_order_acq_rel);
    if (!(before & bit)) {
        m_pending.fetch_add(1, std::memory_order_release);
        m_pending.notify_one();
    }
}

// This may build on the calling thread. The empty table has frameCount 0 and no samples, so
// callers must check before reading through frame().
const Wavetable* WavetableBank::tableOrFallback(int index)
{
    if (const Wavetable* t = table(index))
        return t;
    if (const Wavetable* saw = published(3))
        return saw;
    static const Wavetable empty;
    return &empty;
}

} // namespace mvsynth
