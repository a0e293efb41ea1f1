/*
 * Eases animated values independently of frame rate: a step of one timeConstant covers about 63 %
 * of the gap.
 */
#include "ui/kit/UiMotion.h"

#include <cmath>

namespace uikit {

double approach(double current, double target, double step, double timeConstant, double tolerance)
{
    const double next = current + (target - current) * (1.0 - std::exp(-step / timeConstant));
    return std::fabs(target - next) < tolerance ? target : next;
}

} // namespace uikit
