#include "model/edits/PitchEdits.h"

#include <algorithm>
#include <cmath>

namespace pitchedit {

namespace {

double clampOrZero(double v, double lo, double hi)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0;
}

bool tooShort(const Edit& e)
{
    return !std::isfinite(e.start) || !std::isfinite(e.end) || !(e.end - e.start > 1e-4);
}

} // namespace

void normaliseEdits(QList<Edit>& edits)
{
    for (Edit& e : edits) {
        if (e.start > e.end)
            std::swap(e.start, e.end);
        e.shift = clampOrZero(e.shift, -12.0, 12.0);
        e.tune = clampOrZero(e.tune, -12.0, 12.0);
        e.steady = clampOrZero(e.steady, 0.0, 1.0);
    }
    edits.removeIf([](const Edit& e) {
        return tooShort(e) || (std::fabs(e.shift) < 1e-4 && e.steady < 0.001);
    });
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.start < b.start; });
    for (qsizetype i = 1; i < edits.size(); ++i) {
        if (edits[i - 1].end > edits[i].start)
            edits[i].start = edits[i - 1].end;
    }
    edits.removeIf(tooShort);
}

} // namespace pitchedit
