// Fade and automation curve shapes, and fitting other programs' fades to them.
#include "model/CurveFit.h"
#include "model/Curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Kind 1 is a square root: 0.25 gives 0.5, where a quarter sine would give about 0.383. The middle
// alone could not tell them apart, since both give 0.7071 there. Kinds 9 and -1 are unknown and
// fall back to the straight line.
TEST(FadeCurves, KindsAtTheMiddleAndQuarter)
{
    struct Case {
        int kind;
        float t;
        float gain;
    };
    const Case cases[] = {
        {0, 0.5f, 0.5f}, {1, 0.5f, 0.70710677f}, {2, 0.5f, 0.25f}, {3, 0.5f, 0.75f}, {4, 0.5f, 0.5f},
        {1, 0.25f, 0.5f}, {9, 0.3f, 0.3f}, {-1, 0.3f, 0.3f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fades::curveGain(c.kind, c.t, 0.0f), c.gain, 1e-6f) << c.kind << " at " << c.t;
}

TEST(FadeCurves, EndsAreExactForEveryKindAndBend)
{
    for (int kind = 0; kind <= 5; ++kind) {
        // 7.0 lies outside the bend range of -1 to 1, and the ends must hold for it as well. The
        // comparison is exact because a fade that ends slightly off 0 or 1 would leave a step.
        for (float bend : {-1.0f, -0.3f, 0.0f, 0.5f, 1.0f, 7.0f}) {
            for (float t : {-2.0f, 0.0f})
                EXPECT_EQ(fades::curveGain(kind, t, bend), 0.0f) << kind << " " << bend;
            for (float t : {1.0f, 3.0f})
                EXPECT_EQ(fades::curveGain(kind, t, bend), 1.0f) << kind << " " << bend;
        }
    }
    EXPECT_EQ(fades::curveGain(0, std::numeric_limits<float>::quiet_NaN(), 0.0f), 0.0f);
}

TEST(FadeCurves, Bends)
{
    // A bend this close to zero counts as none, so both sides take the same path and match
    // exactly.
    EXPECT_EQ(fades::curveGain(1, 0.3f, 0.00005f), fades::curveGain(1, 0.3f, 0.0f));
    EXPECT_EQ(fades::curveGain(0, 0.3f, 5.0f), fades::curveGain(0, 0.3f, 1.0f));
    EXPECT_EQ(fades::curveGain(0, 0.3f, -5.0f), fades::curveGain(0, 0.3f, -1.0f));
    EXPECT_NEAR(fades::curveGain(0, 0.1f, 1.0f), 0.7487f, 1e-4f);
    // Opposite bends mirror each other about the middle: 0.9990 and 0.0010 add up to 1.
    EXPECT_NEAR(fades::curveGain(0, 0.5f, 1.0f), 0.9990f, 1e-4f);
    EXPECT_NEAR(fades::curveGain(0, 0.5f, -1.0f), 0.0010f, 1e-4f);
    EXPECT_EQ(fades::curveGain(0, 0.3f, std::numeric_limits<float>::quiet_NaN()), 0.3f);
    EXPECT_NEAR(automationCurveShape(0.5, 0.5), 0.9693, 1e-4);
    EXPECT_EQ(automationCurveShape(0.25, 0.0), 0.25);
    EXPECT_EQ(automationCurveShape(-1.0, 0.7), 0.0);
    EXPECT_EQ(automationCurveShape(1.5, 0.7), 1.0);
}

TEST(AutomationSegment, ValuesByShape)
{
    // The fields are start and end position, start and end value, bend, shape and two control
    // values. Shape 1 holds the start value up to the end position, where the end value takes
    // over.
    const AutomationSegment hold{0.0, 2.0, 0.2, 0.8, 0.0, 1, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(hold.valueAt(1.0), 0.2);
    EXPECT_DOUBLE_EQ(hold.valueAt(2.0), 0.8);
    EXPECT_DOUBLE_EQ(hold.valueAt(-1.0), 0.2);

    const AutomationSegment zeroLength{3.0, 3.0, 0.1, 0.6, 0.5, 0, 0.0, 0.0};
    for (double x : {-5.0, 3.0, 9.0})
        EXPECT_DOUBLE_EQ(zeroLength.valueAt(x), 0.6);

    // At t = 0.5 both control values weigh 0.375 and the end value 0.125, so 3 + 3 + 0.125 =
    // 6.125. With controls of 0, the 0.125 of the end value is left.
    const AutomationSegment bezier{0.0, 1.0, 0.0, 1.0, 0.0, 2, 8.0, 8.0};
    EXPECT_EQ(bezier.valueAt(0.5), 1.0); // 6.125 before clamping
    const AutomationSegment bezierLow{0.0, 1.0, 0.0, 1.0, 0.0, 2, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(bezierLow.valueAt(0.5), 0.125);

    // Shape 0 is not clamped; other shapes are.
    const AutomationSegment curve{0.0, 1.0, 0.5, 2.0, 0.0, 0, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(curve.valueAt(1.0), 2.0);
    const AutomationSegment other{0.0, 1.0, 0.5, 2.0, 0.0, 5, 0.0, 0.0};
    // The straight line gives 0.5 + 1.5 * 0.5 = 1.25 here, which is cut to 1.
    EXPECT_DOUBLE_EQ(other.valueAt(0.5), 1.0);
    EXPECT_DOUBLE_EQ(other.valueAt(0.1), 0.5 + 1.5 * 0.1);
}

TEST(CurveFit, FindsTheMatchingBend)
{
    // The start value of -1 is no possible error, but it would pass the "less than" checks below
    // if the fit left it alone. The last check of this test, against the square root, is the one
    // that shows it is written.
    float err = -1.0f;
    EXPECT_EQ(fades::fitSCurve(4, 0.0, &err), 0.0f);
    EXPECT_LT(err, 1e-6f);
    EXPECT_EQ(fades::fitLogCurve(0, 1e-7, &err), 0.0f);
    EXPECT_LT(err, 1e-6f);
    // k = 0 is the straight line itself, not a NaN target.
    EXPECT_EQ(fades::fitLogCurve(0, 0.0, &err), 0.0f);
    EXPECT_LT(err, 1e-6f);
    // A log target bends a linear fade upwards, and the fit beats both neighbours.
    const float b = fades::fitLogCurve(0, 20.0, &err);
    EXPECT_GT(b, 0.0f);
    EXPECT_LE(fades::logCurveFitError(0, 20.0, b), fades::logCurveFitError(0, 20.0, b + 0.01f));
    EXPECT_LE(fades::logCurveFitError(0, 20.0, b), fades::logCurveFitError(0, 20.0, b - 0.01f));
    // logCurveFitError gives a squared measure, while the fit reports its root.
    EXPECT_NEAR(err, std::sqrt(fades::logCurveFitError(0, 20.0, b)), 1e-6);
}

// A bend that is not a number fails both range checks, so these also prove that extreme targets
// give a real number.
TEST(CurveFit, PoorTargetsStayInRangeAndReportTheirError)
{
    for (double s : {-1.0, 1.0, 3.0}) {
        float err = 0.0f;
        const float b = fades::fitSCurve(2, s, &err);
        EXPECT_GE(b, -1.0f);
        EXPECT_LE(b, 1.0f);
        EXPECT_GT(err, 0.02f) << s;
    }
    for (double k : {-0.999, -5.0, 1e6}) {
        const float b = fades::fitLogCurve(4, k);
        EXPECT_GE(b, -1.0f);
        EXPECT_LE(b, 1.0f);
    }
    EXPECT_EQ(fades::fitSCurve(4, 0.0, nullptr), 0.0f);
}
