#include "ui/noteattrs/RegionOverlay.h"

#include <algorithm>

namespace noteattrs {

void RegionOverlay::setPosition(double x)
{
    const double length = strip ? strip->length : 0.0;
    const double hi = length - 0.0001 > 0 ? length - 0.0001 : 0.0;
    const double p = std::max(std::min(x, hi), 0.0);
    if (qFuzzyCompare(p + 1.0, m_position + 1.0))
        return;
    m_position = p;
    update();
    if (positionChanged)
        positionChanged(p);
}

} // namespace noteattrs
