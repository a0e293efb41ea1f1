/*
 * Maps source seconds to beats over a raw array of (seconds, beat) pairs, following the line of
 * the nearest pair beyond either end.
 */
#include "model/BeatMap.h"

double BeatMap::beatsAt(const std::pair<double, double>* m, std::size_t n, double x)
{
    if (n < 2 || !m)
        return x * 2.0;
    std::size_t i = 0;
    if (x >= m[n - 1].first) {
        i = n - 2;
    } else {
        while (i + 2 < n && x >= m[i + 1].first)
            ++i;
    }
    const auto& a = m[i];
    const auto& b = m[i + 1];
    if (!(b.first > a.first))
        return a.second;
    return a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
}
