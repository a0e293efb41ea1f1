// The CMA-ES run through the objective seam, and its Jacobi eigen-decomposition.
#include "tools/matching/Search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace a2ie::search;

namespace {

std::vector<float> startPatch()
{
    std::vector<float> p(kPatchSize);
    morvsynth::defaultPatch(p.data());
    return p;
}

// Positions of the matched parameters in a patch.
std::vector<double> positions(const float* patch)
{
    std::vector<double> out;
    // The result follows the order of matchedParameters, so entry i belongs to parameter i. The
    // objective below relies on that when it pairs x[i] with params[i].
    for (const ParamRange& r : matchedParameters())
        out.push_back(r.positionOf(patch[r.index]));
    return out;
}

// Only the continuous parameters carry the objective: integers move in steps.
double quadratic(const float* patch, double spread)
{
    const auto& params = matchedParameters();
    const std::vector<double> x = positions(patch);
    double f = 0.0;
    // Counts only the continuous parameters, so skipped integers leave no gap in the weights. They
    // grow from 1 at k = 0 to spread at k = 15: a spread of 1 gives a sphere, 1000 a long, narrow
    // ellipsoid.
    int k = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].integer)
            continue;
        const double weight = std::pow(spread, static_cast<double>(k++) / 15.0);
        // The lowest value is 0, reached when every continuous parameter sits at position 0.3.
        const double d = x[i] - 0.3;
        f += weight * d * d;
    }
    return f;
}

} // namespace

TEST(Cmaes, PopulationForTwentyParameters)
{
    // A requested size of 0 lets the function choose: 4 + floor(3·ln 20) = 4 + 8 = 12, with half
    // of them as parents. An explicit size replaces the 12, and the parents remain half of it.
    const CmaesSizes s = cmaesSizes(20, 0);
    EXPECT_EQ(s.lambda, 12);
    EXPECT_EQ(s.mu, 6);
    EXPECT_EQ(cmaesSizes(20, 30).lambda, 30);
    EXPECT_EQ(cmaesSizes(20, 30).mu, 15);
    EXPECT_EQ(matchedParameters().size(), 20u);
}

TEST(Cmaes, ConvergesOnSphereAndEllipsoid)
{
    // The target sound can stay empty because the objective set below takes the place of comparing
    // sounds.
    const SoundDescription none;
    for (double spread : { 1.0, 1000.0 }) {
        SearchSettings s;
        s.budget = 6000;
        s.objective = [&](const float* p) { return static_cast<float>(quadratic(p, spread)); };
        CmaesOptions o;
        o.seed = 42;
        const std::vector<float> start = startPatch();
        const float startScore = static_cast<float>(quadratic(start.data(), spread));
        const Candidate c = cmaesSearch(none, start.data(), matchedParameters(), s, o);
        // The limit is relative to the starting score, so the same factor suits both shapes
        // although their scores differ widely in size.
        EXPECT_LT(c.score, 1e-5f * startScore) << spread;
        EXPECT_LE(c.evaluations, s.budget);
        // The start costs one evaluation and each generation 12, so the total less one must divide
        // by 12. A budget of 6000 allows at most 499 generations, or 5989 evaluations.
        EXPECT_EQ((c.evaluations - 1) % 12, 0);
        // Untouched values keep the start patch's.
        for (int i = 0; i < kPatchSize; ++i) {
            bool matched = false;
            for (const ParamRange& r : matchedParameters())
                matched = matched || r.index == i;
            if (!matched) {
                EXPECT_EQ(c.patch[i], start[static_cast<std::size_t>(i)]) << i;
            }
        }
    }
}

TEST(Cmaes, SameSeedSameRunOtherSeedOtherRun)
{
    const SoundDescription none;
    SearchSettings s;
    s.budget = 600;
    // Holds every scored patch in order. Comparing whole lists checks the complete path of the
    // search, where equal final scores alone could hide a different route.
    std::vector<std::vector<float>> seen;
    s.objective = [&](const float* p) {
        seen.emplace_back(p, p + kPatchSize);
        return static_cast<float>(quadratic(p, 10.0));
    };
    CmaesOptions o;
    o.seed = 7;
    const std::vector<float> start = startPatch();
    const Candidate a = cmaesSearch(none, start.data(), matchedParameters(), s, o);
    // Must be a copy, since the objective keeps writing into seen through its reference and the
    // list is cleared before the next run.
    const auto first = seen;
    seen.clear();
    const Candidate b = cmaesSearch(none, start.data(), matchedParameters(), s, o);
    EXPECT_EQ(seen, first);
    EXPECT_EQ(a.score, b.score);
    seen.clear();
    o.seed = 8;
    cmaesSearch(none, start.data(), matchedParameters(), s, o);
    EXPECT_NE(seen, first);
}

TEST(Cmaes, SmallBudgetReturnsTheStart)
{
    const SoundDescription none;
    SearchSettings s;
    // Scoring the start leaves 11 evaluations, less than a generation of 12, so none is begun and
    // the budget counts as hit.
    s.budget = 12;
    int calls = 0;
    // Each call returns a higher score than the one before, so nothing later can beat the start
    // patch.
    s.objective = [&](const float*) { return static_cast<float>(++calls); };
    const std::vector<float> start = startPatch();
    const Candidate c = cmaesSearch(none, start.data(), matchedParameters(), s, CmaesOptions());
    EXPECT_TRUE(c.budgetHit);
    EXPECT_EQ(c.evaluations, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(std::vector<float>(c.patch, c.patch + kPatchSize), start);
    // A budget of B runs floor((B - 1) / 12) generations at most.
    s.budget = 300;
    calls = 0;
    const Candidate d = cmaesSearch(none, start.data(), matchedParameters(), s, CmaesOptions());
    // floor(299/12) = 24 generations, and 24·12 + 1 = 289. The remaining 11 evaluations are left
    // unused.
    EXPECT_EQ(d.evaluations, 289);
    EXPECT_TRUE(d.budgetHit);
}

TEST(Cmaes, StopsWhenTheStepSizeCollapses)
{
    // Every position pulled to the lower bound: the mean sits at 0, the path dies and σ shrinks.
    const SoundDescription none;
    SearchSettings s;
    s.budget = 200000;
    // Unlike the quadratic, this sum includes the integer parameters. It reaches 0 only with every
    // position at its lower bound.
    s.objective = [&](const float* p) {
        double f = 0.0;
        for (double x : positions(p))
            f += x;
        return static_cast<float>(f);
    };
    const std::vector<float> start = startPatch();
    const Candidate c = cmaesSearch(none, start.data(), matchedParameters(), s, CmaesOptions { 0, 0.2, 3 });
    EXPECT_FALSE(c.budgetHit);
    // The budget is far larger than needed, so ending below it without budgetHit shows that the
    // search stopped by its own criterion.
    EXPECT_LT(c.evaluations, s.budget);
    EXPECT_LT(c.score, 1e-6f);
}

TEST(Cmaes, JacobiRebuildsARandomSpdMatrix)
{
    const int n = 20;
    std::mt19937_64 rng(11);
    std::normal_distribution<double> g;
    std::vector<double> m(n * n), a(n * n, 0.0);
    for (double& v : m)
        v = g(rng);
    // Builds a = m·mᵀ + 0.5·I. The product is symmetric with no negative eigenvalue, and the added
    // diagonal lifts each one to at least 0.5, up to rounding, which is why the values can be
    // tested as positive.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k)
                a[i * n + j] += m[i * n + k] * m[j * n + k];
            if (i == j)
                a[i * n + j] += 0.5;
        }
    // The decomposition gets a working copy, because a is needed unchanged for the comparison
    // afterwards.
    std::vector<double> work = a, vectors(n * n), values(n);
    jacobiEigen(work.data(), n, vectors.data(), values.data());
    for (int i = 0; i < n; ++i) {
        EXPECT_GT(values[i], 0.0);
        for (int j = 0; j < n; ++j) {
            double rebuilt = 0.0, orth = 0.0;
            for (int k = 0; k < n; ++k) {
                // Eigenvector k is column k of the row-major matrix. Summing over k rebuilds the
                // input from V·diag(values)·Vᵀ, while the second sum checks that the columns are
                // orthonormal.
                rebuilt += vectors[i * n + k] * values[k] * vectors[j * n + k];
                orth += vectors[k * n + i] * vectors[k * n + j];
            }
            EXPECT_NEAR(rebuilt, a[i * n + j], 1e-10);
            EXPECT_NEAR(orth, i == j ? 1.0 : 0.0, 1e-10);
        }
    }
}
