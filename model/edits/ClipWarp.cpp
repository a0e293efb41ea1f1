/*
 * Brings a clip's warp markers into an order that rises in both source time and beat, and reports
 * whether the list changed.
 */
#include "model/ClipEdits.h"

#include <algorithm>
#include <cmath>

namespace morvellan {

bool ClipWarp::normalize()
{
    const QList<WarpMarker> before = markers;
    QList<WarpMarker> sorted;
    sorted.reserve(markers.size());
    for (const WarpMarker& m : std::as_const(markers)) {
        if (std::isfinite(m.sourceSeconds) && std::isfinite(m.beat))
            sorted.append(m);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const WarpMarker& a, const WarpMarker& b) {
        return a.sourceSeconds < b.sourceSeconds;
    });
    QList<WarpMarker> kept;
    kept.reserve(sorted.size());
    // Each marker is measured against the last one kept, so the earlier one wins: beats 0, 4, 3 at
    // seconds 0, 1, 2 lose the third.
    for (const WarpMarker& m : std::as_const(sorted)) {
        if (kept.isEmpty() || (m.sourceSeconds - kept.last().sourceSeconds >= 0.001
                               && m.beat - kept.last().beat >= 1.0 / 256.0))
            kept.append(m);
    }
    markers = kept;
    return markers != before;
}

} // namespace morvellan
