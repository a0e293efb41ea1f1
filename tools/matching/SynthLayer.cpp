/*
 * Renders a wavetable oscillator stack with a sub oscillator through a state-variable filter,
 * adding 32 samples at a time to the caller's buffer. Band-limited tables for each shape and
 * half-octave band are built once per sample rate and shared through bankFor. Layer::start mixes
 * from them the private tables a note needs and fixes its loudness, then render reads these and
 * carries phase, gain and filter state from block to block. Layer::update changes settings
 * mid-note by running start again and putting that running state back, so start or update must
 * come before render.
 */
#include "tools/matching/SynthLayer.h"

#include "tools/matching/FftPlan.h"
#include "tools/matching/KnobTable.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <type_traits>

namespace a2ie::synth {
namespace {

constexpr double kPi = std::numbers::pi;

double frac(double x) { return x - std::floor(x); }

double mix(double a, double b, double w) { return a + (b - a) * w; }

} // namespace

// Gives harmonic j of a shape as a sine amplitude o and a cosine amplitude t. Shapes 0 to 2 are
// sine, triangle and falling saw; from 3 on they are pulses with duty 0.5, 0.25 and 0.12.
void shapeCoefficients(int shape, int j, double& o, double& t)
{
    o = 0.0;
    t = 0.0;
    switch (shape) {
    case 0:
        o = j == 1 ? 1.0 : 0.0;
        break;
    case 1:
        // Only odd harmonics sound, with alternating sign: j = 1 gives about 0.811 and j = 3 about
        // -0.090.
        if (j % 2 == 1)
            o = 8.0 / (kPi * kPi * j * j) * (((j - 1) / 2) % 2 == 0 ? 1.0 : -1.0);
        break;
    case 2:
        o = 2.0 / (kPi * j);
        break;
    default: {
        const double d = shape == 3 ? 0.5 : (shape == 4 ? 0.25 : 0.12);
        // Series of a pulse that is +1 for the fraction d of the cycle and -1 for the rest,
        // without its constant offset. At d = 0.5 the cosine part vanishes and o is 4 / (pi * j)
        // for odd j and 0 for even j, a square wave.
        t = 2.0 * std::sin(2.0 * kPi * j * d) / (kPi * j);
        o = 2.0 * (1.0 - std::cos(2.0 * kPi * j * d)) / (kPi * j);
        break;
    }
    }
}

// Counts the harmonics that stay under the limit at the band's lowest pitch, 16 * 2^(band / 2) Hz.
// At 48 kHz the limit is 18000 Hz, so band 0 gets 1125. At the band's top the highest harmonic
// reaches 1.414 times the limit, at most about 0.585 of the rate, which folds back no lower than
// the limit. At least one harmonic is kept.
int harmonicCount(double rate, int band)
{
    const double limit = std::min(0.414 * rate, 18000.0);
    const double n = std::floor(limit / (16.0 * std::pow(2.0, band / 2.0)));
    return static_cast<int>(std::clamp(n, 1.0, 4095.0));
}

std::shared_ptr<const Bank> buildBank(double rate)
{
    auto bank = std::make_shared<Bank>();
    bank->sampleRate = rate;
    bank->tables.assign(static_cast<std::size_t>(kShapes) * kShapeStride, 0.0f);
    FftPlan plan;
    plan.prepare(kPeriod);
    std::vector<double> re(kPeriod), im(kPeriod);
    for (int b = 0; b < kBands; ++b)
        bank->harmonics[b] = harmonicCount(rate, b);
    for (int s = 0; s < kShapes; ++s) {
        for (int b = 0; b < kBands; ++b) {
            // The transform works in place, so the previous table's samples must be cleared before
            // new bins are set.
            std::fill(re.begin(), re.end(), 0.0);
            std::fill(im.begin(), im.end(), 0.0);
            for (int j = 1; j <= bank->harmonics[b]; ++j) {
                double o, t;
                shapeCoefficients(s, j, o, t);
                // Bin j and its mirror are complex conjugates, which makes the result real: t
                // becomes a cosine and o a sine.
                re[j] = 4096.0 * t;
                im[j] = -4096.0 * o;
                re[kPeriod - j] = 4096.0 * t;
                im[kPeriod - j] = 4096.0 * o;
            }
            plan.inverseScaled(re.data(), im.data());
            float* out = bank->tables.data() + s * kShapeStride + b * kTableLength;
            // One sample before the period and two after it repeat the wrapped ends, so render's
            // four-point read needs no index wrapping.
            out[0] = static_cast<float>(re[kPeriod - 1]);
            for (int n = 0; n < kPeriod; ++n)
                out[n + 1] = static_cast<float>(re[n]);
            out[kPeriod + 1] = static_cast<float>(re[0]);
            out[kPeriod + 2] = static_cast<float>(re[1]);
        }
    }
    return bank;
}

// Returns the one bank for this exact rate, building it on first request. The lock is held during
// the build, so two threads cannot build the same rate twice, but other callers wait meanwhile.
// The static list keeps every bank for the life of the process.
std::shared_ptr<const Bank> bankFor(double rate)
{
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const Bank>> banks;
    std::lock_guard lock(mutex);
    for (const auto& b : banks)
        if (b->sampleRate == rate)
            return b;
    banks.push_back(buildBank(rate));
    return banks.back();
}

// Splits a pitch into a half-octave band and the weight of the band above it. 440 Hz gives 2 *
// log2(27.5) = 9.56, so band 9 with weight 0.56. Pitches under 16 Hz, zero and NaN give band 0
// with weight 0.
std::pair<int, double> bandOf(double hz)
{
    if (!(hz > 0.0))
        return {0, 0.0};
    const double x = 2.0 * std::log2(hz / 16.0);
    const int band = static_cast<int>(std::clamp(std::floor(x), 0.0, 19.0));
    return {band, std::clamp(x - band, 0.0, 1.0)};
}

Settings settingsOf(const VoiceSettings& v)
{
    // Filled by position, so this order must follow the field order of Settings.
    return {v.synthLevel, v.shape,    v.spread, v.sub,       v.cutoff,      v.resonance,   v.filterShape,
            v.filterEnv,  v.envDecay, v.wobble, v.synthAttack, v.synthDecay, v.synthSustain};
}

// Rises along (2 - x) * x, which is already 0.75 halfway through the attack, then falls
// exponentially towards sustain. With sustain 0.5 it stands at about 0.68 one decay time after the
// attack. A zero attack skips the division for t >= 0.
double Layer::envelope(double t) const
{
    const double a = m_settings.attack;
    if (t < a) {
        const double x = t / a;
        return x <= 0.0 ? 0.0 : (x >= 1.0 ? 1.0 : (2.0 - x) * x);
    }
    const double s = std::clamp(m_settings.sustain, 0.0, 1.0);
    return std::exp(-(t - a) / m_settings.decay) * (1.0 - s) + s;
}

double Layer::endGain(const VoiceSnapshot& s) const
{
    const double g = envelope(s.time) * m_normaliser * s.releaseGain * s.tremolo;
    return g < 1e-20 ? 0.0 : g;
}

// Bakes the shape morph into the note's own tables. A steady pitch also gets its band crossfade
// baked in, leaving one table to read; a moving pitch gets a table for each band it can reach, and
// render crossfades.
void Layer::buildTables(double pitch, const PitchModulation& mod)
{
    const Bank& bank = *m_bank;
    const int c = m_shapeIndex;
    const double w = m_morph;
    const auto mixBand = [&](int band, float* out, double weight, bool add) {
        const float* lo = bank.table(c, band);
        const float* hi = bank.table(c + 1, band);
        for (int i = 0; i < kTableLength; ++i) {
            const float v = static_cast<float>(mix(lo[i], hi[i], w) * weight);
            out[i] = add ? out[i] + v : v;
        }
    };
    if (m_staticPitch) {
        const auto [band, v] = bandOf(pitch);
        mixBand(band, m_tables.data(), 1.0 - v, false);
        mixBand(band + 1, m_tables.data(), v, true);
        m_firstBand = m_lastBand = band;
        return;
    }
    // Drop is in semitones and widens the range only on the side of its sign, while vibrato is in
    // cents and widens both. A drop of -12 reaches down to half the pitch, two bands lower.
    const double lowHz = pitch * std::pow(2.0, std::min(mod.drop, 0.0) / 12.0 - mod.vibrato / 1200.0);
    const double highHz = pitch * std::pow(2.0, mod.vibrato / 1200.0 + std::max(mod.drop, 0.0) / 12.0);
    m_firstBand = bandOf(lowHz).first;
    // The extra band is the upper partner render needs when the pitch is in the highest band
    // reached.
    m_lastBand = std::min(bandOf(highHz).first + 1, kBands - 1);
    for (int b = m_firstBand; b <= m_lastBand; ++b)
        mixBand(b, m_tables.data() + (b - m_firstBand) * kTableLength, 1.0, false);
}

void Layer::prepare(double rate)
{
    // Sized for all bands at once, so buildTables never has to grow it, whatever the pitch range.
    if (m_tables.size() < static_cast<std::size_t>(kBands) * kTableLength)
        m_tables.resize(static_cast<std::size_t>(kBands) * kTableLength);
    if (!m_bank || m_bankRate != rate) {
        m_bank = bankFor(rate);
        m_bankRate = rate;
    }
}

float Layer::start(double pitch, const Settings& settings, const PitchModulation& mod, double rate, const VoiceSnapshot& at0)
{
    m_settings = settings;
    m_rate = rate > 0.0 ? rate : 48000.0;
    m_active = settings.level > 0.0;
    m_masterPhase = 0.0;
    if (!m_active)
        return 0.0f;
    prepare(m_rate);
    const double u = std::clamp(settings.shape, 0.0, 1.0);
    // Shape 0.5 gives 2.5, so index 2 and morph 0.5, halfway from saw to square. Shape 1 is held
    // at index 4 with morph 1, because index + 1 must still be a valid shape.
    m_shapeIndex = static_cast<int>(std::min(std::floor(5.0 * u), 4.0));
    m_morph = 5.0 * u - m_shapeIndex;

    const double p = std::clamp(settings.spread, 0.0, 1.0);
    m_oscCount = 1;
    m_gain[0] = 1.0f;
    m_ratio[0] = 1.0;
    m_phaseOffset[0] = 0.0;
    const double span = 47.0 * p + 3.0;
    double e = 0.0;
    for (int i = 1; i <= 3; ++i) {
        // Detuned pairs fade in one after another. Spread 0.5 gives gains 1, 0.5 and 0, so five
        // oscillators, with the pairs at about 8.8 and 17.7 cents either side.
        const double g = std::clamp(3.0 * p - (i - 1), 0.0, 1.0);
        if (g <= 0.0)
            continue;
        m_gain[m_oscCount] = static_cast<float>(g);
        m_ratio[m_oscCount] = std::pow(2.0, i * span / 3.0 / 1200.0);
        m_phaseOffset[m_oscCount] = frac((2 * i - 1) * 0.618034);
        ++m_oscCount;
        m_gain[m_oscCount] = static_cast<float>(g);
        m_ratio[m_oscCount] = std::pow(2.0, -i * span / 3.0 / 1200.0);
        m_phaseOffset[m_oscCount] = frac(2 * i * 0.618034);
        ++m_oscCount;
        e += g * g;
    }

    const auto [band, v] = bandOf(pitch);
    if (!m_keepTables) {
        const Bank& bank = *m_bank;
        const int next = bank.harmonics[std::min(band + 1, kBands - 1)];
        double sum = 0.0;
        for (int j = 1; j <= bank.harmonics[band]; ++j) {
            double o0, t0, o1, t1;
            shapeCoefficients(m_shapeIndex, j, o0, t0);
            shapeCoefficients(m_shapeIndex + 1, j, o1, t1);
            // Harmonics missing from the band above sound only through the lower table, so they
            // count with weight 1 - v.
            const double q = (j <= next ? 1.0 : 0.0) * v + (1.0 - v);
            const double so = m_morph * o1 + (1.0 - m_morph) * o0;
            const double st = m_morph * t1 + (1.0 - m_morph) * t0;
            sum += 0.5 * (so * so + st * st) * q * q;
        }
        m_power = sum > 0.0 ? sum : 0.5;
    }
    const double sub = std::clamp(settings.sub, 0.0, 1.0);
    m_subAmp = std::sqrt(2.0 * m_power) * sub;
    // Adds the powers of centre, pairs and sub as if uncorrelated and scales the sum to that of a
    // full-scale sine times level. Each pair enters e once, hence 2 * e.
    m_normaliser = std::sqrt(0.5 / ((2.0 * e + 1.0 + sub * sub) * m_power)) * settings.level;

    m_staticPitch = mod.drop == 0.0 && mod.vibrato == 0.0;
    if (!m_keepTables)
        buildTables(pitch, mod);

    const double fs = std::clamp(settings.filterShape, 0.0, 1.0);
    if (fs <= 0.5) {
        m_wLow = 1.0 - 2.0 * fs;
        m_wBand = 2.0 * fs;
        m_wHigh = 0.0;
    } else {
        m_wLow = 0.0;
        m_wBand = 2.0 - 2.0 * fs;
        m_wHigh = 2.0 * fs - 1.0;
    }
    m_k = 2.0 * (1.0 - std::clamp(settings.resonance, 0.0, 0.95));
    // Allowance for resonant gain in render's silence test: 1.5 at no resonance, 11 at the 0.95
    // limit.
    m_peak = 1.0 / m_k + 1.0;
    m_s1 = m_s2 = 0.0f;
    // No clamped cutoff can equal this, so the next render recomputes the coefficients, which also
    // depend on m_k.
    m_lastCutoff = -1.0;
    m_currentGain = static_cast<float>(endGain(at0));
    return m_currentGain;
}

// Applies new settings without a click: the gain goes on from its present value and reaches the
// new one over the next block. Level 0 on an active layer zeroes the normaliser, so the next block
// fades out. An inactive layer joins at fundamentalPhase and fades in from zero.
void Layer::update(double pitch, const Settings& settings, const PitchModulation& mod, double fundamentalPhase)
{
    if (!(settings.level > 0.0)) {
        if (m_active) {
            m_settings = settings;
            m_normaliser = 0.0;
        }
        return;
    }
    // Tables are reused only if shape, rate and kind of pitch motion match. For a steady pitch the
    // pitch itself is not compared, so callers must pass the one the note started with.
    bool keep = m_active && m_settings.shape == settings.shape && m_bank && m_bankRate == m_rate;
    const bool staticPitch = mod.drop == 0.0 && mod.vibrato == 0.0;
    keep = keep && staticPitch == m_staticPitch;
    if (keep && !staticPitch) {
        const double lowHz = pitch * std::pow(2.0, std::min(mod.drop, 0.0) / 12.0 - mod.vibrato / 1200.0);
        const double highHz = pitch * std::pow(2.0, mod.vibrato / 1200.0 + std::max(mod.drop, 0.0) / 12.0);
        keep = bandOf(lowHz).first >= m_firstBand && std::min(bandOf(highHz).first + 1, kBands - 1) <= m_lastBand;
    }
    m_keepTables = keep;
    const bool wasActive = m_active;
    const double phase = wasActive ? m_masterPhase : fundamentalPhase;
    const float gain = wasActive ? m_currentGain : 0.0f;
    const float s1 = wasActive ? m_s1 : 0.0f;
    const float s2 = wasActive ? m_s2 : 0.0f;
    // The snapshot only feeds the start gain, which is overwritten below.
    start(pitch, settings, mod, m_rate, VoiceSnapshot{0.0, pitch, 1.0, 1.0, 0.0});
    m_masterPhase = phase;
    m_currentGain = gain;
    m_s1 = s1;
    m_s2 = s2;
    m_keepTables = false;
}

void Layer::render(const VoiceSnapshot& s0, const VoiceSnapshot& s1, float* out)
{
    if (!m_active)
        return;
    const double t = s0.time;
    const double a = m_settings.attack;
    // The envelope counts only after the attack, since it starts at zero and would end the note at
    // once. Below 1e-5, with resonance allowed for, the layer stays off until start or update.
    if ((t >= a && envelope(t) * s0.releaseGain * m_peak < 0.00001) || s0.releaseGain * m_peak < 0.00001) {
        m_active = false;
        return;
    }
    const float g0 = m_currentGain;
    const float g1 = static_cast<float>(endGain(s1));
    m_currentGain = g1;

    double e = 0.0;
    if (m_settings.filterEnv != 0.0) {
        double env;
        if (t < a) {
            const double x = t / a;
            env = std::clamp((2.0 - x) * x, 0.0, 1.0);
        } else {
            env = std::exp(-(t - a) / m_settings.envDecay);
        }
        e = m_settings.filterEnv * env;
    }
    e += m_settings.wobble * s0.lfo;
    // The modulation sum e is in octaves, so 2 means four times the cutoff. The upper bound keeps
    // the tangent below its pole at half the rate.
    const double cutoff = std::clamp(m_settings.cutoff * std::exp2(e), 20.0, 0.45 * m_rate);
    if (cutoff != m_lastCutoff) {
        m_lastCutoff = cutoff;
        const double g = std::tan(kPi * cutoff / m_rate);
        const double a1 = 1.0 / (1.0 + g * (g + m_k));
        m_a1 = static_cast<float>(a1);
        m_a2 = static_cast<float>(g * a1);
        m_a3 = static_cast<float>(g * g * a1);
    }

    float work[32] = {};
    const double m = s0.pitch;
    const float* tableA = m_tables.data();
    const float* tableB = nullptr;
    float fade = 0.0f;
    if (!m_staticPitch) {
        const double x = 2.0 * std::log2(m / 16.0);
        const int u = static_cast<int>(std::clamp(std::floor(x), 0.0, 19.0));
        // Stops one short of the last band, so tableB is also one of the tables that were built.
        const int index = std::clamp(u, m_firstBand, m_lastBand - 1);
        fade = static_cast<float>(std::clamp(x - u, 0.0, 1.0));
        tableA = m_tables.data() + (index - m_firstBand) * kTableLength;
        tableB = tableA + kTableLength;
    }
    // Catmull-Rom reads of one table, or of two crossfaded by fade.
    const auto oscillate = [&](auto crossfade) {
        for (int o = 0; o < m_oscCount; ++o) {
            // A full cycle is 2^32, so the phase wraps by integer overflow. At 440 Hz and 48 kHz
            // the step is 39370534.
            const auto step = static_cast<std::uint32_t>(
                static_cast<std::uint64_t>(std::llround(m_ratio[o] * m / m_rate * 4294967296.0)));
            // Derived anew from the master phase for each block, so the rounding of step does not
            // add up over a long note.
            const double start = frac(m_ratio[o] * m_masterPhase + m_phaseOffset[o]) * 4294967296.0;
            auto phase = static_cast<std::uint32_t>(std::min(start, 4294967295.0));
            const float gain = m_gain[o];
            for (int n = 0; n < 32; ++n) {
                // The top 13 bits choose one of 8192 points and the low 19 bits are the fraction
                // between two points. Because of the leading guard sample, point i is at i + 1.
                const std::uint32_t i = phase >> 19;
                const float f = static_cast<float>(phase & 0x7FFFFu) * (1.0f / 524288.0f);
                float ym = tableA[i], y0 = tableA[i + 1], y1 = tableA[i + 2], y2 = tableA[i + 3];
                if constexpr (decltype(crossfade)::value) {
                    ym += (tableB[i] - ym) * fade;
                    y0 += (tableB[i + 1] - y0) * fade;
                    y1 += (tableB[i + 2] - y1) * fade;
                    y2 += (tableB[i + 3] - y2) * fade;
                }
                const float v = y0 + f * ((y1 - ym) * 0.5f + f * ((ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2) +
                                                                  f * (1.5f * (y0 - y1) + 0.5f * (y2 - ym))));
                work[n] += gain * v;
                phase += step;
            }
        }
    };
    if (tableB)
        oscillate(std::true_type{});
    else
        oscillate(std::false_type{});
    if (m_subAmp > 0.0) {
        const double angle = 2.0 * kPi * frac(m_masterPhase / 2.0);
        const double dt = kPi * m / m_rate;
        // Sine recursion one octave down: w equals 2 - 2 * cos(dt) and v is the last difference
        // between samples. Each block seeds it again from the master phase.
        const double w = 4.0 * std::sin(dt / 2.0) * std::sin(dt / 2.0);
        double u = std::sin(angle);
        double v = std::cos(angle) * std::sin(dt) + u * w / 2.0;
        for (int n = 0; n < 32; ++n) {
            work[n] += static_cast<float>(m_subAmp * u);
            v -= u * w;
            u += v;
        }
    }
    const float wl = static_cast<float>(m_wLow), wb = static_cast<float>(m_wBand), wh = static_cast<float>(m_wHigh);
    const float k = static_cast<float>(m_k);
    float st1 = m_s1, st2 = m_s2;
    for (int n = 0; n < 32; ++n) {
        const float x = work[n];
        const float d = x - st2;
        const float bp = m_a1 * st1 + m_a2 * d;
        const float lp = st2 + m_a2 * st1 + m_a3 * d;
        st1 = 2.0f * bp - st1;
        st2 = 2.0f * lp - st2;
        // Equals wh * high + wb * k * band + wl * low, with the high output written as x - k * bp
        // - lp. The factor k holds the band peak at 1 for any resonance.
        const float y = wh * x + k * (wb - wh) * bp + (wl - wh) * lp;
        // The ramp ends at 31/32 of the way, so the next block, which starts at g1, continues it
        // without a repeated value.
        out[n] += y * (g0 + (g1 - g0) * static_cast<float>(n) / 32.0f);
    }
    m_s1 = st1;
    m_s2 = st2;
    // Left unwrapped on purpose: the detuned ratios and the halved sub phase would jump if whole
    // cycles were removed.
    m_masterPhase += m * 32.0 / m_rate;
}

} // namespace a2ie::synth
