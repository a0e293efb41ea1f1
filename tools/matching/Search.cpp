#include "tools/matching/Search.h"

#include "platform/WorkerCount.h"
#include "tools/matching/CompareSounds.h"
#include "tools/wavetables/WavetableBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <system_error>
#include <thread>

namespace a2ie::search {

float ParamRange::valueAt(double position) const
{
    const double p = std::clamp(position, 0.0, 1.0);
    double v = logScale ? lo * std::pow(static_cast<double>(hi) / lo, p) : lo + (static_cast<double>(hi) - lo) * p;
    if (integer)
        v = std::round(v);
    return static_cast<float>(std::clamp(v, static_cast<double>(std::min(lo, hi)), static_cast<double>(std::max(lo, hi))));
}

double ParamRange::positionOf(float value) const
{
    const double v = std::clamp(static_cast<double>(value), static_cast<double>(std::min(lo, hi)),
        static_cast<double>(std::max(lo, hi)));
    double p = 0.0;
    if (logScale)
        p = std::log(v / lo) / std::log(static_cast<double>(hi) / lo);
    else if (hi != lo)
        p = (v - lo) / (static_cast<double>(hi) - lo);
    return std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
}

PatchProgress::PatchProgress()
{
    morvsynth::defaultPatch(bestValues);
}

Candidate::Candidate()
{
    morvsynth::defaultPatch(patch);
}

int defaultThreadCount()
{
    return std::max(1, platform::availableCores() - 1);
}

int threadLimit(const SearchSettings& settings)
{
    return settings.threads > 0 ? settings.threads : std::max(1, platform::availableCores());
}

const std::vector<ParamRange>& matchedParameters()
{
    static const std::vector<ParamRange> list = {
        { 20, 60.0f, 18000.0f, true, false },
        { 21, 0.0f, 95.0f, false, false },
        { 23, -6.0f, 6.0f, false, false },
        { 25, 0.5f, 2000.0f, true, false },
        { 26, 1.0f, 4000.0f, true, false },
        { 27, 0.0f, 100.0f, false, false },
        { 28, 1.0f, 4000.0f, true, false },
        { 30, 1.0f, 4000.0f, true, false },
        { 2, 0.0f, 100.0f, false, false },
        { 6, 1.0f, 8.0f, false, true },
        { 7, 0.0f, 100.0f, false, false },
        { 14, 0.0f, 100.0f, false, false },
        { 10, 0.0f, 4.0f, false, true },
        { 12, -24.0f, 24.0f, false, true },
        { 15, 1.0f, 8.0f, false, true },
        { 16, 0.0f, 100.0f, false, false },
        { 33, 0.05f, 12.0f, true, false },
        { 34, 0.0f, 5.0f, false, true },
        { 45, -1.0f, 1.0f, false, false },
        { 47, -2.0f, 2.0f, false, false },
    };
    return list;
}

const std::vector<std::vector<ParamRange>>& parameterGroups()
{
    static const std::vector<std::vector<ParamRange>> groups = [] {
        std::vector<std::vector<ParamRange>> out;
        const auto& params = matchedParameters();
        auto find = [&](int index) {
            return *std::find_if(params.begin(), params.end(), [&](const ParamRange& p) { return p.index == index; });
        };
        for (const ParamRange& p : params)
            if (p.index != 6 && p.index != 7 && p.index != 15 && p.index != 16)
                out.push_back({ p });
        out.push_back({ find(6), find(7) });
        out.push_back({ find(15), find(16) });
        return out;
    }();
    return groups;
}

const std::vector<ParamRange>& discreteParameters()
{
    static const std::vector<ParamRange> list = { { 1, 0.0f, 4.0f, false, true } };
    return list;
}

const std::vector<SeedPreset>& seedPresets()
{
    static const std::vector<SeedPreset> seeds = [] {
        std::vector<SeedPreset> out;
        const morvsynth::Preset* presets = morvsynth::factoryPresets();
        for (int i = 0; i < morvsynth::kPresetCount; ++i) {
            const morvsynth::Preset& p = presets[i];
            if (std::strcmp(p.name, "Init") == 0 || !(p.values[1] <= 4.5f) || !(p.values[10] <= 4.5f))
                continue;
            SeedPreset s;
            s.name = p.name;
            std::copy_n(p.values, kPatchSize, s.patch);
            out.push_back(s);
        }
        return out;
    }();
    return seeds;
}

float evaluatePatch(const SoundDescription& target, const float* patch, const SearchSettings& settings)
{
    PatchProgress* progress = settings.progress;
    if (progress != nullptr && progress->cancel.load(std::memory_order_relaxed))
        return kNotComparable;
    float score = kNotComparable;
    if (settings.objective) {
        score = settings.objective(patch);
    } else {
        const std::vector<float> samples = renderPatch(patch, settings);
        const SoundDescription candidate
            = describeCandidate(target, samples.data(), static_cast<std::int32_t>(samples.size()), settings.rate);
        const SoundDistance d = compareSounds(target, candidate);
        if (d.valid) {
            const double sum = static_cast<double>(settings.envelopeWeight) * d.envelope + d.spectral
                + 0.25 * d.partials + 0.25 * d.onset + 0.25 * d.transient;
            score = static_cast<float>(sum);
        }
    }
    if (progress != nullptr) {
        progress->evaluations.fetch_add(1);
        std::lock_guard lock(progress->mutex);
        if (!progress->hasBest || progress->bestScore > score) {
            std::copy_n(patch, kPatchSize, progress->bestValues);
            progress->bestScore = score;
            progress->hasBest = true;
        }
    }
    return score;
}

namespace {

template<typename Fn>
void runSlots(int count, int threads, Fn&& fn)
{
    const int t = std::max(1, std::min(count, threads));
    if (t <= 1) {
        for (int i = 0; i < count; ++i)
            fn(i);
        return;
    }
    std::atomic<int> next { 0 };
    auto work = [&] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            fn(i);
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(t));
    try {
        for (int w = 0; w < t; ++w)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
        // No thread to be had: the caller takes the remaining slots itself.
        work();
    }
    for (auto& w : workers)
        w.join();
}

Candidate candidateFrom(const float* patch, float score, int evaluations, bool budgetHit)
{
    Candidate c;
    std::copy_n(patch, kPatchSize, c.patch);
    c.score = score;
    c.evaluations = evaluations;
    c.budgetHit = budgetHit;
    return c;
}

// Marsaglia's polar method on MT19937-64 outputs, keeping the second variate.
class NormalSource
{
public:
    explicit NormalSource(std::uint64_t seed) : m_rng(seed) {}
    double next()
    {
        if (m_hasSpare) {
            m_hasSpare = false;
            return m_spare;
        }
        for (;;) {
            const double v = 2.0 * static_cast<double>(m_rng() >> 11) * 0x1.0p-53 - 1.0;
            const double u = 2.0 * static_cast<double>(m_rng() >> 11) * 0x1.0p-53 - 1.0;
            double s = u * u + v * v;
            if (!(s < 1.0) || u == 0.0 || v == 0.0)
                continue;
            double L;
            double uu = u, vv = v;
            if (s > 1e-4) {
                L = std::log(s);
            } else {
                int e = 0;
                std::frexp(std::max(std::fabs(u), std::fabs(v)), &e);
                uu = std::ldexp(u, -e);
                vv = std::ldexp(v, -e);
                s = uu * uu + vv * vv;
                L = std::log(s) + 2.0 * e * std::log(2.0);
            }
            const double f = std::sqrt(-2.0 * L / s);
            m_spare = uu * f;
            m_hasSpare = true;
            return vv * f;
        }
    }

private:
    std::mt19937_64 m_rng;
    double m_spare = 0.0;
    bool m_hasSpare = false;
};

} // namespace

CmaesSizes cmaesSizes(int n, int lambdaOption)
{
    CmaesSizes s;
    s.lambda = lambdaOption >= 1 ? lambdaOption : 4 + static_cast<int>(std::floor(3.0 * std::log(std::max(n, 1))));
    s.mu = s.lambda / 2;
    return s;
}

void jacobiEigen(double* a, int n, double* v, double* values)
{
    for (int i = 0; i < n * n; ++i)
        v[i] = 0.0;
    for (int i = 0; i < n; ++i)
        v[i * n + i] = 1.0;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q)
                off += a[p * n + q] * a[p * n + q];
        if (off < 1e-24)
            break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const double apq = a[p * n + q];
                if (std::fabs(apq) < 1e-300)
                    continue;
                const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
                const double sign = theta < 0.0 ? -1.0 : 1.0;
                const double t = sign / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    const double vkp = v[k * n + p], vkq = v[k * n + q];
                    v[k * n + p] = c * vkp - s * vkq;
                    v[k * n + q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < n; ++i)
        values[i] = a[i * n + i];
}

Candidate cmaesSearch(const SoundDescription& target, const float* start, const std::vector<ParamRange>& params,
    const SearchSettings& settings, const CmaesOptions& options)
{
    const int n = static_cast<int>(params.size());
    if (n == 0)
        return candidateFrom(start, 0.0f, 0, false);
    const CmaesSizes sizes = cmaesSizes(n, options.lambda);
    const int lambda = sizes.lambda;
    const int mu = sizes.mu;
    std::vector<double> w(static_cast<std::size_t>(mu));
    for (int i = 0; i < mu; ++i)
        w[i] = std::log(mu + 0.5) - std::log(i + 1.0);
    const double wsum = std::accumulate(w.begin(), w.end(), 0.0);
    double w2 = 0.0;
    for (double& x : w) {
        x /= wsum;
        w2 += x * x;
    }
    const double mueff = 1.0 / w2;
    const double dn = n;
    const double cs = (mueff + 2.0) / (dn + mueff + 5.0);
    const double ds = 1.0 + 2.0 * std::max(0.0, std::sqrt((mueff - 1.0) / (dn + 1.0)) - 1.0) + cs;
    const double cc = (4.0 + mueff / dn) / (dn + 4.0 + 2.0 * mueff / dn);
    const double c1 = 2.0 / ((dn + 1.3) * (dn + 1.3) + mueff);
    const double cmu = std::min(1.0 - c1, 2.0 * (mueff - 2.0 + 1.0 / mueff) / ((dn + 2.0) * (dn + 2.0) + mueff));
    const double chin = std::sqrt(dn) * (1.0 - 1.0 / (4.0 * dn) + 1.0 / (21.0 * dn * dn));

    const std::size_t N = static_cast<std::size_t>(n);
    std::vector<double> m(N), mOld(N), pc(N, 0.0), ps(N, 0.0), C(N * N, 0.0), A(N * N), B(N * N), eig(N), D(N);
    for (int i = 0; i < n; ++i) {
        m[i] = params[i].positionOf(start[params[i].index]);
        C[i * N + i] = 1.0;
    }
    double sigma = options.sigma0;
    NormalSource normal(options.seed);

    Candidate best = candidateFrom(start, evaluatePatch(target, start, settings), 1, false);
    if (settings.budget < lambda + 1) {
        best.budgetHit = true;
        return best;
    }
    std::vector<double> z(N * lambda), y(N * lambda), x(N * lambda), f(static_cast<std::size_t>(lambda)), tmp(N), yw(N);
    std::vector<int> order(static_cast<std::size_t>(lambda));
    float candidate[kPatchSize];
    for (int g = 1;; ++g) {
        A = C;
        jacobiEigen(A.data(), n, B.data(), eig.data());
        for (int i = 0; i < n; ++i)
            D[i] = std::sqrt(std::max(1e-20, eig[i]));
        for (int k = 0; k < lambda; ++k) {
            double* zk = &z[k * N];
            double* yk = &y[k * N];
            double* xk = &x[k * N];
            for (int i = 0; i < n; ++i)
                zk[i] = normal.next();
            for (int i = 0; i < n; ++i) {
                double s = 0.0;
                for (int j = 0; j < n; ++j)
                    s += B[i * N + j] * D[j] * zk[j];
                yk[i] = s;
                xk[i] = std::clamp(m[i] + sigma * s, 0.0, 1.0);
            }
            std::copy_n(start, kPatchSize, candidate);
            for (int i = 0; i < n; ++i)
                candidate[params[i].index] = params[i].valueAt(xk[i]);
            const float score = evaluatePatch(target, candidate, settings);
            ++best.evaluations;
            f[k] = score;
            if (score < best.score) {
                std::copy_n(candidate, kPatchSize, best.patch);
                best.score = score;
            }
        }
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int l, int r) { return f[l] < f[r]; });
        mOld = m;
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < mu; ++j)
                s += w[j] * x[order[j] * N + i];
            m[i] = s;
        }
        for (int i = 0; i < n; ++i)
            yw[i] = (m[i] - mOld[i]) / sigma;
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int i = 0; i < n; ++i)
                s += B[i * N + j] * yw[i];
            tmp[j] = s / D[j];
        }
        const double csn = std::sqrt(cs * (2.0 - cs) * mueff);
        double psNorm = 0.0;
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                s += B[i * N + j] * tmp[j];
            ps[i] = (1.0 - cs) * ps[i] + csn * s;
            psNorm += ps[i] * ps[i];
        }
        psNorm = std::sqrt(psNorm);
        const double hsig
            = psNorm / std::sqrt(1.0 - std::pow(1.0 - cs, 2.0 * g)) < (1.4 + 2.0 / (dn + 1.0)) * chin ? 1.0 : 0.0;
        const double ccn = std::sqrt(cc * (2.0 - cc) * mueff);
        for (int i = 0; i < n; ++i)
            pc[i] = (1.0 - cc) * pc[i] + hsig * ccn * yw[i];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double rank = 0.0;
                for (int k = 0; k < mu; ++k)
                    rank += w[k] * y[order[k] * N + i] * y[order[k] * N + j];
                const double old = C[i * N + j];
                C[i * N + j] = (1.0 - c1 - cmu) * old + c1 * (pc[i] * pc[j] + (1.0 - hsig) * cc * (2.0 - cc) * old)
                    + cmu * rank;
            }
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const double mean = 0.5 * (C[i * N + j] + C[j * N + i]);
                C[i * N + j] = C[j * N + i] = mean;
            }
        sigma *= std::exp((cs / ds) * (psNorm / chin - 1.0));
        if (!(sigma > 1e-12) || sigma > 1e6)
            break;
        if (settings.budget < best.evaluations + lambda) {
            best.budgetHit = true;
            break;
        }
    }
    return best;
}

Candidate coordinateSearch(const SoundDescription& target, const float* start,
    const std::vector<std::vector<ParamRange>>& groups, const SearchSettings& settings)
{
    float best[kPatchSize];
    std::copy_n(start, kPatchSize, best);
    float bestScore = evaluatePatch(target, best, settings);
    int evaluations = 1;
    float step = settings.initialStep;
    const int gridPoints = std::max(2, settings.gridPoints);
    const int localSteps = std::max(1, settings.localSteps);
    float candidate[kPatchSize];
    auto done = [&] { return candidateFrom(best, bestScore, evaluations, true); };
    auto tryCandidate = [&] {
        ++evaluations;
        const float score = evaluatePatch(target, candidate, settings);
        if (score < bestScore) {
            bestScore = score;
            std::copy_n(candidate, kPatchSize, best);
        }
    };
    for (int r = 0; r < settings.rounds; ++r) {
        for (const auto& group : groups) {
            if (evaluations >= settings.budget)
                return done();
            const int gsize = static_cast<int>(group.size());
            if (gsize >= 2 && r >= 1) {
                std::vector<int> digit(static_cast<std::size_t>(gsize), 0);
                for (;;) {
                    if (evaluations >= settings.budget)
                        return done();
                    std::copy_n(best, kPatchSize, candidate);
                    bool same = true;
                    for (int i = 0; i < gsize; ++i) {
                        const float v = group[i].valueAt(static_cast<double>(digit[i]) / (gridPoints - 1));
                        same = same && v == best[group[i].index];
                        candidate[group[i].index] = v;
                    }
                    if (!same)
                        tryCandidate();
                    int i = 0;
                    while (i < gsize && ++digit[i] == gridPoints)
                        digit[i++] = 0;
                    if (i == gsize)
                        break;
                }
            }
            for (const ParamRange& p : group) {
                if (evaluations >= settings.budget)
                    return done();
                const double cur = p.positionOf(best[p.index]);
                std::vector<double> positions;
                if (gsize == 1)
                    for (int i = 0; i < gridPoints; ++i)
                        positions.push_back(static_cast<double>(i) / (gridPoints - 1));
                for (int i = 1; i <= localSteps; ++i) {
                    positions.push_back(std::clamp(cur - i * static_cast<double>(step) / localSteps, 0.0, 1.0));
                    positions.push_back(std::clamp(cur + i * static_cast<double>(step) / localSteps, 0.0, 1.0));
                }
                for (double pos : positions) {
                    if (evaluations >= settings.budget)
                        return done();
                    std::copy_n(best, kPatchSize, candidate);
                    candidate[p.index] = p.valueAt(pos);
                    if (candidate[p.index] == best[p.index])
                        continue;
                    tryCandidate();
                }
            }
        }
        if (r + 1 < settings.rounds)
            step *= 0.5f;
    }
    return candidateFrom(best, bestScore, evaluations, false);
}

std::vector<Candidate> scanDiscreteChoices(const SoundDescription& target, const float* start,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const SearchSettings& settings)
{
    std::vector<std::vector<float>> combos { std::vector<float>(start, start + kPatchSize) };
    for (const ParamRange& d : discrete) {
        const int lo = static_cast<int>(std::round(d.lo));
        const int hi = static_cast<int>(std::round(d.hi));
        std::vector<std::vector<float>> next;
        for (const auto& c : combos)
            for (int v = lo; v <= hi; ++v) {
                next.push_back(c);
                next.back()[static_cast<std::size_t>(d.index)] = static_cast<float>(v);
            }
        combos = std::move(next);
    }
    std::vector<Candidate> slots(combos.size());
    runSlots(static_cast<int>(combos.size()), threadLimit(settings),
        [&](int j) { slots[static_cast<std::size_t>(j)] = coordinateSearch(target, combos[static_cast<std::size_t>(j)].data(), groups, settings); });
    std::stable_sort(slots.begin(), slots.end(), [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
    return slots;
}

Candidate refineSeed(const SoundDescription& target, const float* start, const std::vector<std::vector<ParamRange>>& groups,
    const std::vector<ParamRange>& discrete, const std::vector<ParamRange>& params, const SearchSettings& settings,
    int starts, std::uint64_t salt)
{
    int choices = 1;
    for (const ParamRange& d : discrete)
        choices *= std::max(1, static_cast<int>(std::round(d.hi)) - static_cast<int>(std::round(d.lo)) + 1);
    SearchSettings grid = settings;
    grid.budget = std::max(60, settings.budget / (3 * std::max(1, choices)));
    const std::vector<Candidate> list = scanDiscreteChoices(target, start, groups, discrete, grid);
    if (list.empty())
        return Candidate();
    Candidate best = list[0];
    int used = 0;
    for (const Candidate& c : list)
        used += c.evaluations;
    const int remaining = std::max(settings.budget / 3, settings.budget - used);
    const int count = std::max(1, starts);
    std::vector<Candidate> slots(static_cast<std::size_t>(count));
    runSlots(count, threadLimit(settings), [&](int k) {
        CmaesOptions options;
        options.lambda = 0;
        options.sigma0 = 0.2;
        options.seed = (static_cast<std::uint64_t>(k) + 1) * 0x9E3779B97F4A7C15ULL + salt * 0xD1B54A32D192ED03ULL;
        SearchSettings run = settings;
        run.budget = std::max(300, remaining / count);
        slots[static_cast<std::size_t>(k)] = cmaesSearch(target, list[0].patch, params, run, options);
    });
    int evaluations = used;
    for (const Candidate& s : slots) {
        evaluations += s.evaluations;
        if (s.score < best.score) {
            std::copy_n(s.patch, kPatchSize, best.patch);
            best.score = s.score;
        }
    }
    best.evaluations = evaluations;
    best.budgetHit = false;
    return best;
}

MatchResult searchFromSeeds(const SoundDescription& target, const std::vector<SeedPreset>& seeds,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const std::vector<ParamRange>& params, const SearchSettings& settings, int finalCount, int startsPerSeed,
    std::uint64_t salt, int preliminaryCount)
{
    MatchResult result;
    if (seeds.empty())
        return result;
    std::vector<std::pair<float, int>> ranked;
    for (std::size_t i = 0; i < seeds.size(); ++i)
        ranked.emplace_back(evaluatePatch(target, seeds[i].patch, settings), static_cast<int>(i));
    std::stable_sort(ranked.begin(), ranked.end());
    result.bestSeedScore = ranked.front().first;
    int e = 0;
    std::vector<std::pair<float, int>> list;
    if (preliminaryCount > 0) {
        const int count = std::min(preliminaryCount, static_cast<int>(ranked.size()));
        SearchSettings pre = settings;
        pre.budget = std::max(200, settings.budget / 10);
        for (int i = 0; i < count; ++i) {
            const int seed = ranked[static_cast<std::size_t>(i)].second;
            const Candidate c = refineSeed(target, seeds[static_cast<std::size_t>(seed)].patch, groups, discrete, params, pre, 1, salt);
            list.emplace_back(c.score, seed);
            e += c.evaluations;
        }
    } else {
        list = ranked;
    }
    std::stable_sort(list.begin(), list.end());
    const int n = std::max(1, std::min(static_cast<int>(list.size()), finalCount));
    SearchSettings each = settings;
    each.budget = std::max(1, (settings.budget - e) / n);
    bool kept = false;
    for (int i = 0; i < n; ++i) {
        const int seed = list[static_cast<std::size_t>(i)].second;
        const Candidate c = refineSeed(target, seeds[static_cast<std::size_t>(seed)].patch, groups, discrete, params, each,
            startsPerSeed, salt);
        e += c.evaluations;
        if (!kept || c.score < result.score) {
            static_cast<Candidate&>(result) = c;
            result.seedIndex = seed;
            result.seedName = seeds[static_cast<std::size_t>(seed)].name;
            kept = true;
        }
    }
    result.evaluations = e;
    result.budgetHit = false;
    return result;
}

MatchResult findPatch(const mvsynth::reference::Reference& reference, std::int32_t budget, std::uint64_t salt,
    std::int32_t threads, PatchProgress* progress)
{
    SearchSettings settings;
    settings.rate = reference.renderRate;
    settings.note = reference.renderNote;
    settings.velocity = reference.velocity;
    settings.holdMs = reference.holdMs;
    settings.releaseMs = reference.releaseMs;
    settings.blockSize = reference.blockSize;
    settings.engineVoices = reference.engineVoices;
    settings.userTable1 = reference.userTable1;
    settings.userTable2 = reference.userTable2;
    settings.budget = budget;
    settings.threads = threads;
    settings.progress = progress;
    const auto bank = mvsynth::WavetableBank::forRate(settings.rate);
    return searchFromSeeds(reference.description, seedPresets(), parameterGroups(), discreteParameters(),
        matchedParameters(), settings, 1, 3, salt, 0);
}

} // namespace a2ie::search
