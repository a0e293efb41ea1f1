#pragma once

// The meshes of a device model's solids, in metres: boxes with rounded edges
// and revolved cylinders with grip ridges and a taper; and the motions of
// faders and knobs. Plain arithmetic on filament's math types.

#include <QColor>

#include <math/vec2.h>
#include <math/vec3.h>

#include <cstdint>
#include <vector>

namespace hw3d {

/** One part's mesh: origin at the footprint's centre, y up, the bottom at y = 0. */
struct MeshData
{
    std::vector<filament::math::float3> positions;
    std::vector<filament::math::float3> normals;
    std::vector<filament::math::float2> uvs;
    std::vector<uint32_t> indices;
};

/** Coordinates along one axis of a rounded box: dense near both ends, -h to h. */
std::vector<float> edgeSamples(float h, float r);
/** A box centred on the origin with edges rounded to `radius` (clamped to fit). */
void buildRoundedBox(MeshData& mesh, float hx, float hy, float hz, float radius);
/** A revolved body on y = 0 with a rounded top edge, `ridges` grooves (up to 200) and a taper (up to 0.5). */
void buildCylinder(MeshData& mesh, float a, float b, float rr, int ridges, float ridgeDepth, float taper);
filament::math::float3 srgbToLinear(const QColor& c);

/** How far back a fader cap moves, metres, for a value clamped to 0..1. */
float faderOffset(float value, float travel, float mmPerUnit);
/** A knob's turn about +y, radians: +135 degrees at 0 to -135 at 1. */
float knobAngle(float value);

} // namespace hw3d
