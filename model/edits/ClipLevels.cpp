/*
 * Repairs a list of level ranges and turns it into a gain curve in seconds. normaliseLevels has to
 * run before levelsToKnots, which relies on ranges that are in order, do not overlap and have
 * fades that fit inside them.
 */
#include "model/edits/ClipLevels.h"

#include <algorithm>
#include <cmath>

namespace cliplevel {

namespace {

bool dropped(const Level& l)
{
    return !std::isfinite(l.start) || !std::isfinite(l.end) || !(l.end - l.start > 1e-4)
        || std::fabs(l.gain) < 0.001;
}

} // namespace

void normaliseLevels(QList<Level>& levels)
{
    for (Level& l : levels) {
        if (l.start > l.end)
            std::swap(l.start, l.end);
        l.gain = std::isfinite(l.gain) ? std::clamp(l.gain, -100.0, 24.0) : 0.0;
        if (!std::isfinite(l.fadeIn))
            l.fadeIn = 0.005;
        if (!std::isfinite(l.fadeOut))
            l.fadeOut = 0.005;
    }
    // Ranges with a non-finite start must go before the sort, because NaN would break its
    // ordering.
    levels.removeIf(dropped);
    std::stable_sort(levels.begin(), levels.end(),
                     [](const Level& a, const Level& b) { return a.start < b.start; });
    double maxEnd = -1e300;
    for (Level& l : levels) {
        // The earlier range wins an overlap. With 0 to 4 and 1 to 3, the second becomes 4 to 3,
        // which the next removal drops.
        if (l.start < maxEnd)
            l.start = maxEnd;
        maxEnd = std::max(maxEnd, l.end);
    }
    levels.removeIf(dropped);
    for (Level& l : levels) {
        const double len = l.end - l.start;
        const double m = std::min(len * 0.5, 0.002);
        // Raising the fades first also removes negative ones. Fades of 0.01 and 0.03 in a range of
        // 0.01 s are then scaled by a quarter to 0.0025 and 0.0075, so they meet without crossing.
        l.fadeIn = std::max(l.fadeIn, m);
        l.fadeOut = std::max(l.fadeOut, m);
        const double sum = l.fadeIn + l.fadeOut;
        if (sum > len) {
            l.fadeIn *= len / sum;
            l.fadeOut *= len / sum;
        }
    }
}

std::vector<TimeKnot> levelsToKnots(const QList<Level>& levels)
{
    std::vector<TimeKnot> knots;
    knots.reserve(std::size_t(levels.size()) * 4);
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const Level& l = levels[i];
        const float g = l.gain <= -100.0 ? 0.0f : float(std::pow(10.0, l.gain / 20.0));
        const bool joinsPrevious = i > 0 && l.start - levels[i - 1].end < 0.001;
        const bool joinsNext = i + 1 < levels.size() && levels[i + 1].start - l.end < 0.001;
        if (!joinsPrevious)
            knots.push_back({ l.start, 1.0f });
        knots.push_back({ l.start + l.fadeIn, g });
        if (joinsNext) {
            // The level holds up to the border and then moves straight to the next range's gain
            // during that range's fade-in.
            knots.push_back({ l.end, g });
        } else {
            knots.push_back({ l.end - l.fadeOut, g });
            knots.push_back({ l.end, 1.0f });
        }
    }
    return knots;
}

} // namespace cliplevel
