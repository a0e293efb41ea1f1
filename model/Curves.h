#pragma once
// Fade and automation curve shapes. The engine, the views and the exporters all
// evaluate these and must agree sample for sample. Pure, [[ any_thread ]].

#include <cstdint>

namespace fades {

/** Fade kinds: 0 "Linear", 1 "Equal Power", 2 "Exponential", 3 "Logarithmic",
    4 "S-Curve"; any other value acts as 0. */
enum CurveKind : std::int32_t {
    Linear = 0,
    EqualPower = 1,
    Exponential = 2,
    Logarithmic = 3,
    SCurve = 4,
};

/** Gain (0..1) of a fade kind at position t (0..1) bent by `bend` (-1..1), in floats.
    Fade-in: curveGain(kind, u / L, bend); fade-out: curveGain(kind, 1 - u / L, bend). */
float curveGain(std::int32_t kind, float t, float bend);

} // namespace fades

/** Shaped position (0..1) of t within an automation segment, bent by the tension. */
double automationCurveShape(double t, double tension);

/** One piece of an automation curve between two points. */
struct AutomationSegment {
    double startTime = 0.0;   // seconds
    double endTime = 0.0;     // seconds
    double startValue = 0.0;  // normalised
    double endValue = 0.0;    // normalised
    double tension = 0.0;     // starting point's c, -1..1
    std::int32_t shape = 0;   // 0 by tension, 1 hold, 2 Bezier
    double handle1 = 0.0;     // starting point's y1
    double handle2 = 0.0;     // starting point's y2

    /** Value at time x; shapes other than 0 are clamped to 0..1. */
    double valueAt(double x) const;
};
