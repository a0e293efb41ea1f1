/*
 * Estimates the pitch of a sample stream in two stages. Each sample goes unfiltered into a
 * full-rate ring and, low-passed and decimated, into a frame. When the frame is full, a normalised
 * difference search finds a coarse period, which is then refined on the ring. prepare() sizes the
 * buffers and must come before push(); setRange() may later narrow the range without allocating.
 */
#include "engine/dsp/PitchTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace a2ie {

PitchTracker::~PitchTracker() = default;

void PitchTracker::prepare(double rate, float lowHz, float highHz)
{
    m_rate = rate > 0.0 ? rate : 48000.0;
    // This floor sizes the buffers, and setRange() does not go below it, so later ranges still
    // fit. At 48 kHz and 40 Hz the decimation is 8, g is 150 and a frame holds up to 455 samples.
    m_floorHz = std::max(20.0f, lowHz);
    m_decimation = std::max(1, static_cast<int>(m_rate / 6000.0));
    m_decimatedRate = m_rate / m_decimation;
    const int g = static_cast<int>(std::ceil(m_decimatedRate / m_floorHz));
    m_capacity = 3 * g + 5;
    m_frame.assign(static_cast<std::size_t>(m_capacity), 0.0f);
    m_diff.assign(static_cast<std::size_t>(g + 2), 0.0f);
    m_norm.assign(static_cast<std::size_t>(g + 2), 0.0f);
    const long long need = 4LL * static_cast<long long>(std::ceil(m_rate / m_floorHz)) + 4LL * m_decimation + 16;
    long long size = 1;
    // A power of two lets positions wrap with a mask, negative ones included.
    while (size < need)
        size <<= 1;
    m_ringSize = static_cast<int>(size);
    m_ringMask = m_ringSize - 1;
    m_ring.assign(static_cast<std::size_t>(m_ringSize), 0.0f);
    m_searchHalfWidth = m_decimation + 2;
    m_refine.assign(static_cast<std::size_t>(2 * m_decimation + 7), 0.0f);
    setRange(lowHz, highHz);
}

void PitchTracker::setRange(float lowHz, float highHz)
{
    m_lowHz = std::max(lowHz, m_floorHz);
    const double quarter = 0.25 * m_rate;
    // The top is kept at least an octave above the bottom, unless it was asked for beyond a
    // quarter of the rate.
    m_highHz = highHz > quarter ? static_cast<float>(quarter) : std::max(2.0f * m_lowHz, highHz);
    const int L = static_cast<int>(std::ceil(m_decimatedRate / m_lowHz));
    m_lagCount = L + 1;
    m_minLag = std::max(2, static_cast<int>(std::floor(m_decimatedRate / m_highHz)));
    if (m_minLag >= m_lagCount)
        m_minLag = std::max(2, L);
    // A frame of 3L + 5 holds this window plus the longest lag, L + 1, so each lag compares
    // equally many samples.
    m_window = 2 * L + 2;
    m_frameLength = std::min(3 * L + 5, m_capacity);

    const double filterRate = m_rate > 0.0 ? m_rate : 44100.0;
    m_cutoff = std::max(5.0, std::min(0.4 * m_decimatedRate, 1.3 * static_cast<double>(m_highHz)));
    m_cutoff = std::min(m_cutoff, 0.49 * filterRate);
    for (int k = 0; k < 2; ++k) {
        const double c = std::cos((2 * k + 1) * std::numbers::pi / 16.0);
        double q = std::fabs(c) < 1e-12 ? 0.7071 : 1.0 / (2.0 * c);
        q = std::clamp(q, 0.05, 40.0);
        m_sections[k].setLowPass(m_cutoff, q, filterRate);
        m_sections[k].reset();
    }
    m_hop = std::max(1, static_cast<int>(std::floor(m_decimatedRate * 0.005)));
    // Old samples are dropped, so the next result needs a whole new frame: 455 samples at 6 kHz,
    // about 76 ms.
    std::fill(m_frame.begin(), m_frame.end(), 0.0f);
    std::fill(m_ring.begin(), m_ring.end(), 0.0f);
    m_phase = 0;
    m_fill = 0;
    m_ringPos = 0;
}

bool PitchTracker::push(float x)
{
    if (m_frameLength <= 0 || m_ring.empty())
        return false;
    m_ring[static_cast<std::size_t>(m_ringPos)] = x;
    m_ringPos = (m_ringPos + 1) & m_ringMask;
    const float y = m_sections[1].process(m_sections[0].process(x));
    if (++m_phase < m_decimation)
        return false;
    m_phase = 0;
    m_frame[static_cast<std::size_t>(m_fill++)] = y;
    if (m_fill < m_frameLength)
        return false;
    analyseFrame();
    // The frame slides by one hop, about 5 ms, so results then follow at that pace. The ranges
    // overlap, hence memmove.
    const int keep = std::max(0, m_frameLength - m_hop);
    std::memmove(m_frame.data(), m_frame.data() + (m_frameLength - keep), sizeof(float) * static_cast<std::size_t>(keep));
    m_fill = keep;
    return true;
}

void PitchTracker::analyseFrame()
{
    const float* x = m_frame.data();
    const int len = m_frameLength;
    const int n = std::min(std::max(2 * m_hop, m_lagCount), len);
    double eFirst = 0.0, eLast = 0.0;
    float sFirst = 0.0f, sLast = 0.0f;
    for (int i = 0; i < n; ++i) {
        sFirst += x[i] * x[i];
        sLast += x[len - n + i] * x[len - n + i];
    }
    eFirst = sFirst;
    eLast = sLast;
    const float rmsFirst = n > 0 ? std::sqrt(sFirst / static_cast<float>(n)) : 0.0f;
    const float rmsLast = n > 0 ? std::sqrt(sLast / static_cast<float>(n)) : 0.0f;
    // Taking the quieter end of the frame keeps the level low while a note is just starting or
    // already fading.
    m_level = std::min(rmsFirst, rmsLast);

    float* d = m_diff.data();
    float* dn = m_norm.data();
    d[0] = 0.0f;
    dn[0] = 1.0f;
    double running = 0.0;
    for (int tau = 1; tau <= m_lagCount; ++tau) {
        float sum = 0.0f;
        const int span = std::min(m_window, len - tau);
        for (int k = 0; k < span; ++k) {
            const float diff = x[k] - x[k + tau];
            sum += diff * diff;
        }
        d[tau] = sum;
        running += sum;
        // Dividing by the mean difference over lags 1 to tau stops short lags from winning merely
        // because neighbouring samples are alike. Silence gives 1, which means no clarity.
        dn[tau] = running > 1e-20 ? static_cast<float>(tau * static_cast<double>(sum) / running) : 1.0f;
    }

    int tau = -1;
    // Takes the first dip below 0.15 and follows it to its bottom, not the deepest dip overall. At
    // 6 kHz a 200 Hz tone dips at 30, 60 and 90, and the later ones would read as lower octaves.
    for (int t = m_minLag; t <= m_lagCount; ++t) {
        if (dn[t] < 0.15f) {
            while (t + 1 <= m_lagCount && dn[t] > dn[t + 1])
                ++t;
            tau = t;
            break;
        }
    }
    // With no clear dip the smallest value is used, and its clarity is correspondingly low.
    if (tau < 0) {
        tau = m_minLag;
        for (int t = m_minLag + 1; t <= m_lagCount; ++t)
            if (dn[t] < dn[tau])
                tau = t;
    }
    if (tau < m_minLag || tau > m_lagCount) {
        m_clarity = 0.0f;
        m_frequency = 0.0f;
        return;
    }
    float clarity = std::clamp(1.0f - dn[tau], 0.0f, 1.0f);
    double r = 1.0;
    if (eFirst > 1e-20 && eLast / eFirst < 1.0)
        r = eLast / eFirst;
    // A frame whose end has under a hundredth of the energy of its start is mostly decay; a ratio
    // of 0.002 scales clarity by 0.2.
    if (r < 0.01)
        clarity *= static_cast<float>(r / 0.01);
    m_clarity = clarity;
    const double period = refinePeriod(tau * m_decimation);
    m_frequency = period > 1.0 ? static_cast<float>(m_rate / period) : 0.0f;
}

// Searches the full-rate ring around the coarse period a, one decimated step plus two samples
// either way. Returns a unchanged when the period is too short for that or the ring leaves too
// little to compare.
double PitchTracker::refinePeriod(int a)
{
    const int h = m_searchHalfWidth;
    const int q = m_ringSize - h - a - 4;
    const int W = std::min(q, 2 * a);
    if (W < 8 || h + 2 >= a)
        return a;
    const float* ring = m_ring.data();
    const int mask = m_ringMask;
    const int newest = (m_ringPos - 1) & mask;
    const int span = q < 2 * a ? m_ringSize - 4 : h + 3 * a;
    // Distance back to a stretch near the middle of the frame, limited by what the ring still
    // holds. It is used only if the newest stretch has less than a tenth of that energy, as after
    // a note has stopped.
    const int f = std::min(std::max(m_ringSize - span - 8, 0), std::max((m_frameLength * m_decimation - span) / 2, 0));
    int e = newest;
    if (f > 0) {
        double recent = 0.0, earlier = 0.0;
        for (int o = 0; o < span; ++o) {
            const float u = ring[(newest - o) & mask];
            const float v = ring[(newest - f - o) & mask];
            recent += static_cast<double>(u) * u;
            earlier += static_cast<double>(v) * v;
        }
        if (recent < 0.1 * earlier)
            e = (newest - f) & mask;
    }
    float* D = m_refine.data();
    int best = 0;
    for (int i = 0; i <= 2 * h; ++i) {
        const int t = a - h + i;
        if (t <= 1) {
            D[i] = 1e30f;
        } else {
            double sum = 0.0;
            for (int o = 0; o < W; ++o) {
                const float diff = ring[(e - o) & mask] - ring[(e - o - t) & mask];
                sum += static_cast<double>(diff) * diff;
            }
            D[i] = static_cast<float>(sum);
        }
        if (D[i] < D[best])
            best = i;
    }
    const double lag = a - h + best;
    if (best > 0 && best < 2 * h) {
        const double m = static_cast<double>(D[best - 1]) - 2.0 * D[best] + D[best + 1];
        // Fits a parabola through the minimum and its neighbours for a fractional lag: differences
        // 4, 1, 2 give 0.5 * (4 - 2) / 4, so 0.25 is added. A minimum at the edge lacks a
        // neighbour and stays whole.
        if (m > 1e-20)
            return lag + std::clamp(0.5 * (static_cast<double>(D[best - 1]) - D[best + 1]) / m, -1.0, 1.0);
    }
    return lag;
}

} // namespace a2ie
