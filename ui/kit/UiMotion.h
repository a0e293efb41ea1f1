#pragma once
// Smoothing steps of animated values. [[ any_thread ]]

namespace uikit {

/** One step of an exponential approach: current + (target - current) x
    (1 - e^(-step / timeConstant)); the target itself once within tolerance. */
double approach(double current, double target, double step, double timeConstant, double tolerance);

} // namespace uikit
