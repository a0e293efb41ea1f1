// The device solids' meshes and motions: rounded boxes and their clamped
// bevel, revolved cylinders with ridges and taper, the knob's sweep and the
// fader's clamped travel.
#include "ui/settings/hardware3d/DeviceMeshes.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace hw3d;
using filament::math::float3;

namespace {

float maxAlong(const MeshData& m, int axis)
{
    float out = -1e9f;
    for (const float3& p : m.positions)
        out = std::max(out, p[axis]);
    return out;
}

} // namespace

TEST(Hardware3DMeshes, RoundedBoxes)
{
    const std::vector<float> samples = edgeSamples(0.01f, 0.002f);
    ASSERT_EQ(samples.size(), 13u);
    EXPECT_FLOAT_EQ(samples.front(), -0.01f);
    EXPECT_FLOAT_EQ(samples.back(), 0.01f);
    EXPECT_EQ(samples[6], 0.0f);
    // A radius of the whole half extent drops the samples that coincide.
    EXPECT_LT(edgeSamples(0.001f, 0.001f).size(), 13u);

    struct Case
    {
        float hx, hy, hz, radius;
        float expected; // the clamped edge radius
    };
    for (const Case c : {Case {0.02f, 0.01f, 0.03f, 0.004f, 0.004f}, Case {0.02f, 0.001f, 0.03f, 0.01f, 0.00098f},
                         Case {0.02f, 0.01f, 0.03f, 0.0f, 0.0002f}}) {
        MeshData box;
        buildRoundedBox(box, c.hx, c.hy, c.hz, c.radius);
        EXPECT_EQ(box.positions.size(), box.normals.size());
        EXPECT_EQ(box.positions.size(), box.uvs.size());
        EXPECT_EQ(box.indices.size() % 3, 0u);
        EXPECT_NEAR(maxAlong(box, 0), c.hx, 1e-6) << "the corners stay inside the box";
        EXPECT_NEAR(maxAlong(box, 1), c.hy, 1e-6);
        // A vertex on the top face's edge row sits r' below the top at the side.
        float lowestTopEdge = 1;
        for (size_t i = 0; i < box.positions.size(); ++i)
            if (std::abs(box.positions[i].x - c.hx) < 1e-7f && box.normals[i].x > 0.999f)
                lowestTopEdge = std::min(lowestTopEdge, c.hy - box.positions[i].y);
        EXPECT_NEAR(lowestTopEdge, c.expected, 1e-6) << c.radius;
        for (const float3& n : box.normals)
            EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-5);
    }
}

TEST(Hardware3DMeshes, CylindersRidgesAndTaper)
{
    struct Case
    {
        int ridges;
        int segments;
    };
    for (const Case c : {Case {0, 56}, Case {6, 96}, Case {26, 208}, Case {200, 1600}, Case {250, 1600}}) {
        MeshData m;
        buildCylinder(m, 0.01f, 0.02f, 0.001f, c.ridges, 0.07f, 0.0f);
        EXPECT_EQ(m.positions.size(), size_t(c.segments + 1) * 12) << c.ridges;
        EXPECT_EQ(m.indices.size(), size_t(c.segments) * 11 * 6) << c.ridges;
    }
    // A groove is deepest where cos(n theta) = 1: at theta 0 the wall is depth x radius in.
    MeshData ridged;
    buildCylinder(ridged, 0.01f, 0.02f, 0.001f, 30, 0.07f, 0.0f);
    EXPECT_NEAR(ridged.positions[0].x, 0.01f * (1 - 0.07f), 1e-7);
    EXPECT_NEAR(ridged.positions[11].x, 0.0f, 1e-9) << "the top keeps its centre";
    // The taper narrows the top; more than 0.5 is held at 0.5.
    for (const float taper : {0.5f, 0.9f}) {
        MeshData tapered;
        buildCylinder(tapered, 0.01f, 0.02f, 0.001f, 0, 0.0f, taper);
        EXPECT_NEAR(tapered.positions[0].x, 0.01f, 1e-7) << "the bottom keeps its radius";
        EXPECT_NEAR(tapered.positions[1].x, 0.01f * (1 - (0.019f / 0.02f) * 0.5f), 1e-6) << taper;
    }
    EXPECT_FLOAT_EQ(srgbToLinear(QColor(255, 255, 255)).x, 1.0f);
    EXPECT_NEAR(srgbToLinear(QColor(10, 0, 0)).x, (10 / 255.0) / 12.92, 1e-7);
}

TEST(Hardware3DMeshes, KnobsTurnAndFadersSlide)
{
    struct Knob
    {
        float value;
        double degrees;
    };
    for (const Knob k : {Knob {0, 135}, Knob {0.5f, 0}, Knob {1, -135}, Knob {-1, 135}, Knob {2, -135}})
        EXPECT_NEAR(knobAngle(k.value) * 180 / M_PI, k.degrees, 1e-4) << k.value;
    struct Fader
    {
        float value;
        float metres;
    };
    for (const Fader f : {Fader {0, 0}, Fader {0.5f, 0.5f * 100 * 0.47f / 1000}, Fader {1, 100 * 0.47f / 1000},
                          Fader {-1, 0}, Fader {2, 100 * 0.47f / 1000}})
        EXPECT_NEAR(faderOffset(f.value, 100, 0.47f), f.metres, 1e-7) << f.value;
}
