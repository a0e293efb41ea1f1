/*
 * Rewrites the on state and velocity of a lane's leading steps in place: filling, inverting,
 * rotating, clearing or placing them at random. Every operation takes its range from laneOpLimit
 * and leaves the steps past it alone. The bool returned tells the caller whether there is a change
 * to pass on, though inverting and randomising report true whenever they ran. For a random
 * pattern, the class found from the lane's name picks the rules in ruleFor, and a seeded generator
 * decides the steps those rules leave to chance.
 */
#include "ui/stepseq/LaneOps.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>

DrumClass drumClassForName(const QString& name)
{
    struct Key {
        const char* word;
        DrumClass cls;
    };
    // The order matters because the first hit wins and the short words are parts of the longer
    // ones. "Open Hat 2" stops at "open hat"; were "hat" listed earlier, it would come out as
    // ClosedHat. Likewise "808 Snare" is a Kick, as "808" stands before "snare".
    static const std::array<Key, 27> keys { {
        { "open hat", DrumClass::OpenHat }, { "openhat", DrumClass::OpenHat }, { "ohh", DrumClass::OpenHat },
        { "open hh", DrumClass::OpenHat }, { "closed hat", DrumClass::ClosedHat },
        { "closedhat", DrumClass::ClosedHat }, { "chh", DrumClass::ClosedHat }, { "closed hh", DrumClass::ClosedHat },
        { "kick", DrumClass::Kick }, { "bd", DrumClass::Kick }, { "808", DrumClass::Kick },
        { "snare", DrumClass::Snare }, { "clap", DrumClass::Snare }, { "rim", DrumClass::Snare },
        { "snap", DrumClass::Snare }, { "sd", DrumClass::Snare }, { "hat", DrumClass::ClosedHat },
        { "hh", DrumClass::ClosedHat }, { "tom", DrumClass::Tom }, { "ride", DrumClass::OpenHat },
        { "crash", DrumClass::OpenHat }, { "cymbal", DrumClass::OpenHat }, { "perc", DrumClass::Percussion },
        { "shaker", DrumClass::Percussion }, { "tamb", DrumClass::Percussion }, { "conga", DrumClass::Percussion },
        { "bongo", DrumClass::Percussion },
    } };
    const QString lower = name.toLower();
    for (const Key& k : keys)
        if (lower.contains(QLatin1String(k.word)))
            return k.cls;
    return DrumClass::Other;
}

// A count of 0, a negative one or one past the end means the whole lane: with 16 steps, 8 gives 8,
// while 0 and 20 both give 16.
int laneOpLimit(const QList<LaneStep>& steps, int count)
{
    const int size = int(steps.size());
    return count >= 1 && count <= size ? count : size;
}

bool fillSteps(QList<LaneStep>& steps, int every, int offset, int count, float velocity)
{
    if (every <= 0 || steps.isEmpty())
        return false;
    const int limit = laneOpLimit(steps, count);
    bool changed = false;
    // The double modulo brings a negative offset into 0..every-1, since % keeps the sign in C++:
    // every 4 with offset -1 gives 3, so steps 3, 7, 11 and 15 are filled. An offset of 6 starts
    // at 2, not at 6.
    for (int i = ((offset % every) + every) % every; i < limit; i += every) {
        LaneStep& s = steps[i];
        if (!s.on) {
            s.on = true;
            changed = true;
        }
        // Steps that are already on still take the new velocity, and that alone counts as a
        // change.
        if (s.velocity != velocity) {
            s.velocity = velocity;
            changed = true;
        }
    }
    return changed;
}

bool invertSteps(QList<LaneStep>& steps, int count)
{
    if (steps.isEmpty())
        return false;
    const int limit = laneOpLimit(steps, count);
    for (int i = 0; i < limit; ++i)
        steps[i].on = !steps[i].on;
    return limit >= 1;
}

bool rotateSteps(QList<LaneStep>& steps, int offset, int count)
{
    if (steps.isEmpty())
        return false;
    const int n = laneOpLimit(steps, count);
    if (n < 2 || offset % n == 0)
        return false;
    // The copy is needed because the writes below would overwrite steps that are yet to be moved.
    // With n = 4 and offset 1, old step 3 lands on 0 and old step 0 on 1; whole LaneStep values
    // move, not just their on flags.
    const QList<LaneStep> old = steps.mid(0, n);
    for (int i = 0; i < n; ++i)
        steps[((offset + i) % n + n) % n] = old[i];
    return true;
}

bool clearSteps(QList<LaneStep>& steps, int count)
{
    if (steps.isEmpty())
        return false;
    const int limit = laneOpLimit(steps, count);
    bool changed = false;
    for (int i = 0; i < limit; ++i)
        if (steps[i].on) {
            steps[i].on = false;
            changed = true;
        }
    return changed;
}

float nextLaneRandom(std::uint32_t& x)
{
    // A state of 0 would stay 0 through all three shifts, so callers must seed with something
    // else. The low 24 bits fit a float exactly, and both 0 and 1 can come out.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return float(x & 0xFFFFFFu) / 16777215.0f;
}

std::uint32_t freshLaneSeed()
{
    const std::uint32_t seed = QRandomGenerator::global()->generate();
    return seed == 0 ? 0x9E3779B9u : seed;
}

namespace {

// A rule's outcome: no rule, always placed, or placed when u < threshold.
struct Rule {
    bool covers = false;
    bool always = false;
    float threshold = 0.0f;
    float velocity = 0.78f;
};

// b is the beat within a group of four, j the step within that beat, d the density. The tests run
// in order and the first match wins: for a snare over 16 steps at 4 per beat, step 12 is always
// placed as a backbeat, step 14 gets the quiet 0.14 * d rule, and just 13 and 15 reach the
// lastBeat rule.
Rule ruleFor(DrumClass cls, int b, int j, bool lastBeat, float d)
{
    auto always = [](float v) { return Rule { true, true, 0.0f, v }; };
    auto chance = [](float t, float v) { return Rule { true, false, t, v }; };
    const bool backbeat = b == 1 || b == 3;
    switch (cls) {
    case DrumClass::Kick:
        if (b == 0 && j == 0)
            return always(0.95f);
        // This threshold is not scaled by d, so the hit keeps its 65 percent chance even at
        // density 0.
        if (b == 2 && j == 0)
            return chance(0.65f, 0.88f);
        if (j == 2)
            return chance(0.22f * d, 0.70f);
        if (j == 3)
            return chance(0.16f * d, 0.66f);
        break;
    case DrumClass::Snare:
        if (j == 0 && backbeat)
            return always(0.92f);
        if (j == 2)
            return chance(0.14f * d, 0.38f);
        if (lastBeat)
            return chance(0.30f * d, 0.55f);
        break;
    case DrumClass::ClosedHat:
        if (j == 0)
            return always(0.82f);
        if (j == 2)
            return always(0.62f);
        if (j == 1 || j == 3)
            return chance(0.55f * d, 0.48f);
        break;
    case DrumClass::OpenHat:
        if (j == 2 && backbeat)
            return chance(0.55f, 0.78f);
        if (j == 2)
            return chance(0.12f * d, 0.62f);
        break;
    case DrumClass::Tom:
        if (lastBeat)
            return chance(0.45f * d, 0.80f);
        if (j == 0 && b == 3)
            return chance(0.12f * d, 0.74f);
        break;
    case DrumClass::Percussion:
        if (j == 2)
            return chance(0.35f * d, 0.60f);
        if (j == 1 || j == 3)
            return chance(0.14f * d, 0.52f);
        break;
    case DrumClass::Other:
        if (j == 2)
            return chance(0.20f * d, 0.62f);
        break;
    }
    return {};
}

} // namespace

bool randomizeSteps(QList<LaneStep>& steps, DrumClass cls, int stepsPerBeat, int count, std::uint32_t seed,
                    float density)
{
    if (steps.isEmpty() || stepsPerBeat < 1)
        return false;
    const int n = laneOpLimit(steps, count);
    if (n < 1)
        return false;
    std::uint32_t x = seed == 0 ? 0x9E3779B9u : seed;
    const float d = std::clamp(density, 0.0f, 1.0f);
    const int s = stepsPerBeat;
    // Steps that no rule covers keep this reset state, so nothing of the former on flags or
    // velocities survives within the range.
    for (int i = 0; i < n; ++i) {
        steps[i].on = false;
        steps[i].velocity = 0.78f;
    }
    for (int i = 0; i < n; ++i) {
        // With 4 steps per beat, step 22 gives h = 6, hence beat 1 and step 2 within it.
        const int h = i % (4 * s);
        const int b = h / s;
        const int j = h % s;
        const bool lastBeat = i >= n - s;
        const Rule rule = ruleFor(cls, b, j, lastBeat, d);
        if (!rule.covers)
            continue;
        bool place = rule.always;
        // A number is drawn just for chance rules, so the same seed, class, lengths and density
        // repeat the same pattern. Drawing for the other steps too would alter what existing seeds
        // produce.
        if (!rule.always)
            place = nextLaneRandom(x) < rule.threshold;
        // The velocity is stored even when the draw fails, so a step switched on later starts at
        // the level its position calls for.
        steps[i].velocity = rule.velocity;
        steps[i].on = place;
    }
    return true;
}
