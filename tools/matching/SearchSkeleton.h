/*
 * Looks for the vector that scores lowest against a target sound, coarsely first and then by
 * random sampling. refineRun drives the path: scanRun runs coordinateRun on each combination of
 * the discrete choices and sorts the results, then one or more cmaesRun searches start from the
 * winner. Lower scores are better throughout, and a candidate replaces the best only when strictly
 * lower. Parallel work goes through runSlots, where each index fills its own result slot, and
 * NormalSource is seeded per run, so the skeleton itself adds no dependence on thread timing.
 */
#pragma once
// The search steps shared by the patch search and the knob search: CMA-ES runs,
// the coordinate search, the grid over discrete choices and the seed refinement.
// A Space names the searched vector, its result record, its settings and scoring:
//   Vector, Candidate, Settings; evaluate(target, vector, settings);
//   make(vector, score, evaluations, budgetHit); vectorOf(candidate); store(candidate, vector);
//   threads(settings); stopped(settings), true once the search is cancelled.

#include "tools/matching/Search.h"
#include "tools/matching/SoundDescription.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

namespace a2ie::search::skeleton {

// Calls fn once for each index from 0 to count - 1 and returns when all are done. Threads take
// indices from a shared counter, so fn may run at the same time for different indices and must
// write only to data owned by its index.
template<typename Fn>
void runSlots(int count, int threads, Fn&& fn)
{
    // Never more threads than slots: count 3 with 8 threads gives 3, and a count of 0 falls to the
    // serial loop, which does nothing.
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
    // Threads started before a failed launch still hold references to next, work and fn, so they
    // must be joined before this frame ends.
    for (auto& w : workers)
        w.join();
}

// Standard normal numbers by the polar method: an accepted pair of uniforms yields two deviates,
// one returned and one kept for the next call. An instance holds unguarded state, so each run
// needs its own.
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
            // Points outside the unit circle are redrawn, and so is a zero coordinate, which keeps
            // log away from zero.
            if (!(s < 1.0) || u == 0.0 || v == 0.0)
                continue;
            double L;
            double uu = u, vv = v;
            if (s > 1e-4) {
                L = std::log(s);
            } else {
                // Near the origin the pair is scaled up by a power of two, and the logarithm gets
                // the exponent back. With u = 0.001 and v = 0.0005, e is -9, s becomes 0.32768 and
                // L is -1.116 - 12.477 = -13.592, the log of the unscaled 1.25e-6. The scale
                // cancels in uu * f and vv * f.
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

// Covariance matrix adaptation over the listed params, worked in positions from 0 to 1. Each
// generation samples lambda points around the mean m, moves m to the weighted average of the best
// mu, then adapts the covariance C and the step size sigma. The returned candidate is the best one
// ever scored, not the final mean.
template<typename Space>
typename Space::Candidate cmaesRun(const SoundDescription& target, const typename Space::Vector& start,
    const std::vector<ParamRange>& params, const typename Space::Settings& settings, const CmaesOptions& options)
{
    const int n = static_cast<int>(params.size());
    if (n == 0)
        return Space::make(start, 0.0f, 0, false);
    const CmaesSizes sizes = cmaesSizes(n, options.lambda);
    const int lambda = sizes.lambda;
    const int mu = sizes.mu;
    std::vector<double> w(static_cast<std::size_t>(mu));
    // Better ranks weigh more, and the weights are scaled to sum to 1. For mu = 2 they come to
    // 0.804 and 0.196, which gives mueff = 1.46.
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
    // The cap at 1 - c1 keeps the factor on the old covariance, 1 - c1 - cmu, from going negative.
    const double cmu = std::min(1.0 - c1, 2.0 * (mueff - 2.0 + 1.0 / mueff) / ((dn + 2.0) * (dn + 2.0) + mueff));
    // Approximate expected length of an n-dimensional standard normal vector, the yardstick for
    // the path ps. For n = 1 it is 0.798.
    const double chin = std::sqrt(dn) * (1.0 - 1.0 / (4.0 * dn) + 1.0 / (21.0 * dn * dn));

    const std::size_t N = static_cast<std::size_t>(n);
    std::vector<double> m(N), mOld(N), pc(N, 0.0), ps(N, 0.0), C(N * N, 0.0), A(N * N), B(N * N), eig(N), D(N);
    for (int i = 0; i < n; ++i) {
        m[i] = params[i].positionOf(start[params[i].index]);
        C[i * N + i] = 1.0;
    }
    double sigma = options.sigma0;
    NormalSource normal(options.seed);

    typename Space::Candidate best = Space::make(start, Space::evaluate(target, start, settings), 1, false);
    // The start has used one evaluation, so a budget below lambda + 1 has no room for a whole
    // generation.
    if (settings.budget < lambda + 1) {
        best.budgetHit = true;
        return best;
    }
    std::vector<double> z(N * lambda), y(N * lambda), x(N * lambda), f(static_cast<std::size_t>(lambda)), tmp(N), yw(N);
    std::vector<int> order(static_cast<std::size_t>(lambda));
    typename Space::Vector candidate;
    for (int g = 1;; ++g) {
        // The decomposition works on a copy because C itself is still needed for the update below.
        A = C;
        jacobiEigen(A.data(), n, B.data(), eig.data());
        // Rounding can leave an eigenvalue at or below zero. The floor keeps D at 1e-10 or more,
        // so the square root and the later division by D stay finite.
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
                // Only x is clamped. The mean is a weighted average of x and so stays within 0 to
                // 1, while the covariance update uses the unclamped y.
                xk[i] = std::clamp(m[i] + sigma * s, 0.0, 1.0);
            }
            // Entries not named in params keep their values from start.
            candidate = start;
            for (int i = 0; i < n; ++i)
                candidate[params[i].index] = params[i].valueAt(xk[i]);
            const float score = Space::evaluate(target, candidate, settings);
            ++best.evaluations;
            f[k] = score;
            if (score < best.score) {
                Space::store(best, candidate);
                best.score = score;
            }
        }
        std::iota(order.begin(), order.end(), 0);
        // Equal scores keep their sampling order, so ranks are repeatable for a given seed.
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
        // This and the next loop apply the inverse square root of C to yw: rotate into the
        // eigenbasis, divide by D, rotate back. That removes the shape of C, so the length of ps
        // can be compared with chin.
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
        // hsig drops to 0 while ps is unusually long, which holds back the growth of pc. The
        // exponent 2g corrects for ps having started at zero.
        const double hsig
            = psNorm / std::sqrt(1.0 - std::pow(1.0 - cs, 2.0 * g)) < (1.4 + 2.0 / (dn + 1.0)) * chin ? 1.0 : 0.0;
        const double ccn = std::sqrt(cc * (2.0 - cc) * mueff);
        for (int i = 0; i < n; ++i)
            pc[i] = (1.0 - cc) * pc[i] + hsig * ccn * yw[i];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Old covariance decays while pc and the best mu steps add to it. When hsig is 0,
                // the extra share of old makes up for the variance missing from pc.
                double rank = 0.0;
                for (int k = 0; k < mu; ++k)
                    rank += w[k] * y[order[k] * N + i] * y[order[k] * N + j];
                const double old = C[i * N + j];
                C[i * N + j] = (1.0 - c1 - cmu) * old + c1 * (pc[i] * pc[j] + (1.0 - hsig) * cc * (2.0 - cc) * old)
                    + cmu * rank;
            }
        // Rounding may split mirrored entries; averaging them keeps C symmetric for the next
        // eigendecomposition.
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const double mean = 0.5 * (C[i * N + j] + C[j * N + i]);
                C[i * N + j] = C[j * N + i] = mean;
            }
        // A path longer than chin means that successive steps agree, so sigma grows; a shorter one
        // shrinks it.
        sigma *= std::exp((cs / ds) * (psNorm / chin - 1.0));
        // The negated comparison also ends the run when sigma is NaN.
        if (!(sigma > 1e-12) || sigma > 1e6)
            break;
        // Cancelled: every further sample would score 1e9; skip the remaining generations.
        if (Space::stopped(settings)) {
            best.budgetHit = true;
            break;
        }
        // Only whole generations run. With lambda 10 and a budget of 300, the run ends after 29
        // generations at 291 evaluations.
        if (settings.budget < best.evaluations + lambda) {
            best.budgetHit = true;
            break;
        }
    }
    return best;
}

// Improves one parameter at a time, and from the second round also tries joint grids over groups
// of two or more. The budget is checked before each trial, and running out returns the best so far
// with budgetHit set.
template<typename Space>
typename Space::Candidate coordinateRun(const SoundDescription& target, const typename Space::Vector& start,
    const std::vector<std::vector<ParamRange>>& groups, const typename Space::Settings& settings)
{
    typename Space::Vector best = start;
    float bestScore = Space::evaluate(target, best, settings);
    int evaluations = 1;
    float step = settings.initialStep;
    // At least two points, since positions are divided by gridPoints - 1.
    const int gridPoints = std::max(2, settings.gridPoints);
    const int localSteps = std::max(1, settings.localSteps);
    typename Space::Vector candidate;
    auto done = [&] { return Space::make(best, bestScore, evaluations, true); };
    auto tryCandidate = [&] {
        ++evaluations;
        const float score = Space::evaluate(target, candidate, settings);
        if (score < bestScore) {
            bestScore = score;
            best = candidate;
        }
    };
    for (int r = 0; r < settings.rounds; ++r) {
        for (const auto& group : groups) {
            if (evaluations >= settings.budget)
                return done();
            const int gsize = static_cast<int>(group.size());
            // The joint grid costs up to gridPoints to the power of the group size, 81 trials for
            // two parameters at 9 points, so it waits until single moves have had a round.
            if (gsize >= 2 && r >= 1) {
                std::vector<int> digit(static_cast<std::size_t>(gsize), 0);
                for (;;) {
                    if (evaluations >= settings.budget)
                        return done();
                    candidate = best;
                    bool same = true;
                    for (int i = 0; i < gsize; ++i) {
                        const float v = group[i].valueAt(static_cast<double>(digit[i]) / (gridPoints - 1));
                        // A grid point equal to the current best is skipped and costs no
                        // evaluation.
                        same = same && v == best[group[i].index];
                        candidate[group[i].index] = v;
                    }
                    if (!same)
                        tryCandidate();
                    // Counts up like an odometer: at 9 points, digits (8, 3) become (0, 4). When
                    // the last digit wraps too, the grid is complete.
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
                // Only a parameter alone in its group sweeps its whole range here; members of
                // larger groups get just the local moves.
                if (gsize == 1)
                    for (int i = 0; i < gridPoints; ++i)
                        positions.push_back(static_cast<double>(i) / (gridPoints - 1));
                // With step 0.18 and 4 local steps, the offsets are 0.045, 0.09, 0.135 and 0.18 on
                // both sides of cur. cur stays fixed even if a trial improves the parameter.
                for (int i = 1; i <= localSteps; ++i) {
                    positions.push_back(std::clamp(cur - i * static_cast<double>(step) / localSteps, 0.0, 1.0));
                    positions.push_back(std::clamp(cur + i * static_cast<double>(step) / localSteps, 0.0, 1.0));
                }
                for (double pos : positions) {
                    if (evaluations >= settings.budget)
                        return done();
                    candidate = best;
                    candidate[p.index] = p.valueAt(pos);
                    // Clamping or valueAt can map a position onto the present value, and scoring
                    // it again would waste budget.
                    if (candidate[p.index] == best[p.index])
                        continue;
                    tryCandidate();
                }
            }
        }
        if (r + 1 < settings.rounds)
            step *= 0.5f;
    }
    return Space::make(best, bestScore, evaluations, false);
}

// Expands start into every combination of the discrete values and runs a coordinate search from
// each, best score first. The budget in settings applies to each combination, not to the whole
// scan.
template<typename Space>
std::vector<typename Space::Candidate> scanRun(const SoundDescription& target, const typename Space::Vector& start,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const typename Space::Settings& settings)
{
    std::vector<typename Space::Vector> combos { start };
    for (const ParamRange& d : discrete) {
        const int lo = static_cast<int>(std::round(d.lo));
        const int hi = static_cast<int>(std::round(d.hi));
        std::vector<typename Space::Vector> next;
        // Ranges of 3 and 2 values give 6 combinations. With no discrete parameters only start
        // remains; a range with hi below lo leaves none.
        for (const auto& c : combos)
            for (int v = lo; v <= hi; ++v) {
                next.push_back(c);
                next.back()[static_cast<std::size_t>(d.index)] = static_cast<float>(v);
            }
        combos = std::move(next);
    }
    std::vector<typename Space::Candidate> slots(combos.size());
    runSlots(static_cast<int>(combos.size()), Space::threads(settings),
        [&](int j) { slots[static_cast<std::size_t>(j)] = coordinateRun<Space>(target, combos[static_cast<std::size_t>(j)], groups, settings); });
    std::stable_sort(slots.begin(), slots.end(), [](const typename Space::Candidate& a, const typename Space::Candidate& b) { return a.score < b.score; });
    return slots;
}

// Spends about a third of the budget on the scan and the rest on CMA-ES runs from its winner. The
// minimum shares can take the total above settings.budget.
template<typename Space>
typename Space::Candidate refineRun(const SoundDescription& target, const typename Space::Vector& start,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const std::vector<ParamRange>& params, const typename Space::Settings& settings, int starts, std::uint64_t salt)
{
    int choices = 1;
    for (const ParamRange& d : discrete)
        choices *= std::max(1, static_cast<int>(std::round(d.hi)) - static_cast<int>(std::round(d.lo)) + 1);
    typename Space::Settings grid = settings;
    // A budget of 2999 with 6 combinations gives 2999 / 18 = 166 evaluations to each; 60 is the
    // least.
    grid.budget = std::max(60, settings.budget / (3 * std::max(1, choices)));
    const std::vector<typename Space::Candidate> list = scanRun<Space>(target, start, groups, discrete, grid);
    if (list.empty())
        return typename Space::Candidate();
    typename Space::Candidate best = list[0];
    int used = 0;
    for (const typename Space::Candidate& c : list)
        used += c.evaluations;
    // With 12000 and a scan that used 4000, 8000 remain, or 2666 for each of 3 runs.
    const int remaining = std::max(settings.budget / 3, settings.budget - used);
    const int count = std::max(1, starts);
    std::vector<typename Space::Candidate> slots(static_cast<std::size_t>(count));
    runSlots(count, Space::threads(settings), [&](int k) {
        CmaesOptions options;
        options.lambda = 0;
        options.sigma0 = 0.2;
        // All runs share one starting point, so the seed is what sets them apart. It depends on k
        // and salt, not on the thread that runs it.
        options.seed = (static_cast<std::uint64_t>(k) + 1) * 0x9E3779B97F4A7C15ULL + salt * 0xD1B54A32D192ED03ULL;
        typename Space::Settings run = settings;
        run.budget = std::max(300, remaining / count);
        slots[static_cast<std::size_t>(k)] = cmaesRun<Space>(target, Space::vectorOf(list[0]), params, run, options);
    });
    int evaluations = used;
    for (const typename Space::Candidate& s : slots) {
        evaluations += s.evaluations;
        if (s.score < best.score) {
            Space::store(best, Space::vectorOf(s));
            best.score = s.score;
        }
    }
    // The count covers the scan and all runs. budgetHit is cleared because the parts stop on their
    // own shares of the budget.
    best.evaluations = evaluations;
    best.budgetHit = false;
    return best;
}

} // namespace a2ie::search::skeleton
