/*
 * Builds vertex and triangle lists for two solids, a box with rounded edges and a revolved body
 * with a rounded top, and converts colours, fader travel and knob angles. Both builders append to
 * the mesh they are given and offset their indices by the vertices already there. The box samples
 * its faces at the coordinates from edgeSamples(); the revolved body sweeps a half profile round
 * the y axis. No state is kept between calls.
 */
#include "ui/settings/hardware3d/DeviceMeshes.h"

#include <algorithm>
#include <cmath>

namespace hw3d {

using namespace filament::math;

// Steps follow a quarter circle, so they are finest at the ends: h = 0.010 and r = 0.002 give
// -0.010, -0.0099, -0.0096 and so on to -0.008, then 0, then the mirror image.
std::vector<float> edgeSamples(float h, float r)
{
    std::vector<float> raw;
    for (int i = 0; i <= 5; ++i)
        raw.push_back(-h + (1 - std::cos(i / 5.0f * float(M_PI) / 2)) * r);
    raw.push_back(0);
    for (int i = 5; i >= 0; --i)
        raw.push_back(h - (1 - std::cos(i / 5.0f * float(M_PI) / 2)) * r);
    std::vector<float> out;
    // When r equals h both arcs meet at 0; repeated values would give triangles with no area.
    for (float v : raw)
        if (out.empty() || std::abs(v - out.back()) > 1e-7f)
            out.push_back(v);
    return out;
}

void buildRoundedBox(MeshData& mesh, float hx, float hy, float hz, float radius)
{
    // The floor keeps the radius above zero, so a bevel of 0 still gets a fine rounded edge.
    const float r = std::max(std::min({radius, 0.98f * hx, 0.98f * hy, 0.98f * hz}), 0.0002f);
    const float half[3] = {hx, hy, hz};
    const std::vector<float> samples[3] = {edgeSamples(hx, r), edgeSamples(hy, r), edgeSamples(hz, r)};
    struct Face
    {
        int axis, sign, u, v;
    };
    const Face faces[] = {{1, 1, 0, 2}, {1, -1, 2, 0}, {0, 1, 2, 1}, {0, -1, 1, 2}, {2, 1, 0, 1}, {2, -1, 1, 0}};
    for (const Face& f : faces) {
        const uint32_t b = uint32_t(mesh.positions.size());
        const auto& us = samples[f.u];
        const auto& vs = samples[f.v];
        for (float v : vs)
            for (float u : us) {
                float p[3];
                p[f.axis] = f.sign * half[f.axis];
                p[f.u] = u;
                p[f.v] = v;
                float k[3], dd[3];
                // k is the nearest point of a box shrunk by r, and the normal points from k to p.
                // With halves of 10 and r = 2, p = (10, 10, 0) gives k = (8, 8, 0) and a vertex at
                // about (9.41, 9.41, 0).
                for (int a = 0; a < 3; ++a) {
                    k[a] = std::clamp(p[a], -(half[a] - r), half[a] - r);
                    dd[a] = p[a] - k[a];
                }
                const float len = std::sqrt(dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2]);
                float3 n {0, 0, 0};
                if (len > 1e-9f)
                    n = float3 {dd[0], dd[1], dd[2]} / len;
                else
                    n[f.axis] = float(f.sign);
                mesh.positions.push_back(float3 {k[0], k[1], k[2]} + n * r);
                mesh.normals.push_back(n);
                mesh.uvs.push_back(f.axis == 1 && f.sign > 0 ? float2 {p[0] / (2 * hx) + 0.5f, 0.5f - p[2] / (2 * hz)}
                                                             : float2 {0, 0});
            }
        const uint32_t nu = uint32_t(us.size());
        for (uint32_t j = 0; j + 1 < vs.size(); ++j)
            for (uint32_t i = 0; i + 1 < nu; ++i) {
                const uint32_t p00 = b + j * nu + i, p01 = p00 + 1, p10 = p00 + nu, p11 = p10 + 1;
                const float3 e1 = mesh.positions[p01] - mesh.positions[p00];
                const float3 e2 = mesh.positions[p10] - mesh.positions[p00];
                // The winding is chosen per quad so that front faces look outward, whatever the
                // order of u and v in the face table.
                if (dot(mesh.normals[p00] + mesh.normals[p11], cross(e1, e2)) > 0)
                    mesh.indices.insert(mesh.indices.end(), {p00, p01, p10, p01, p11, p10});
                else
                    mesh.indices.insert(mesh.indices.end(), {p00, p10, p01, p01, p10, p11});
            }
    }
}

void buildCylinder(MeshData& mesh, float a, float b, float rr, int ridges, float ridgeDepth, float taper)
{
    const float r = std::max(std::min({rr, 0.9f * a, 0.9f * b}), 0.0002f);
    const int n = std::clamp(ridges, 0, 200);
    const float depth = std::clamp(ridgeDepth, 0.0f, 0.3f);
    taper = std::clamp(taper, 0.0f, 0.5f);
    struct Point
    {
        float r, y, nr, ny;
    };
    // The profile runs from the bottom of the wall over the rounded edge to the centre of the top;
    // the underside stays open.
    std::vector<Point> profile {{a, 0, 1, 0}, {a, b - r, 1, 0}};
    for (int i = 1; i <= 6; ++i) {
        const float al = i / 6.0f * float(M_PI) / 2;
        profile.push_back({(a - r) + r * std::cos(al), (b - r) + r * std::sin(al), std::cos(al), std::sin(al)});
    }
    for (int i = 1; i <= 4; ++i)
        profile.push_back({(1 - 0.25f * i) * (a - r), b, 0, 1});
    const int segments = n > 0 ? std::max(8 * n, 96) : 56;
    const uint32_t b0 = uint32_t(mesh.positions.size());
    // The last column repeats the first one's place, so the index loop needs no wrap-around.
    for (int w = 0; w <= segments; ++w) {
        const float th = float(w) / segments * 2 * float(M_PI);
        const float cs = std::cos(th), sn = std::sin(th);
        float D = 0, E = 0;
        if (n > 0 && depth > 0) {
            // The fourth power narrows the cosine into n separate grooves; E is the derivative of
            // D by the angle.
            const float g = 0.5f + 0.5f * std::cos(n * th);
            D = g * g * g * g;
            E = -2 * n * g * g * g * std::sin(n * th);
        }
        for (const Point& p : profile) {
            // Grooves fade from full depth at the wall to none where the flat top begins.
            const float t = n > 0 ? std::clamp((p.r - (a - r)) / r, 0.0f, 1.0f) : 0.0f;
            const float k = 1 - (b > 0 ? p.y / b : 0) * taper;
            const float R = p.r * k * (1 - depth * D * t);
            const float dR = -p.r * k * depth * t * E;
            mesh.positions.push_back({R * cs, p.y, R * sn});
            // This is the outward normal of the grooved outline, from R and its derivative dR. At
            // the centre both are 0, hence the fallback.
            float hu = dR * sn + R * cs, hv = R * sn - dR * cs;
            const float hl = std::sqrt(hu * hu + hv * hv);
            if (hl > 1e-9f) {
                hu /= hl;
                hv /= hl;
            } else {
                hu = cs;
                hv = sn;
            }
            // The taper tilts the wall normal upward: a = 10, b = 20 and taper 0.2 add 0.1.
            mesh.normals.push_back(normalize(float3 {p.nr * hu, p.ny + p.nr * taper * a / std::max(b, 1e-6f), p.nr * hv}));
            mesh.uvs.push_back(p.ny > 0.99f ? float2 {0.5f + p.r * cs / (2 * a), 0.5f - p.r * sn / (2 * a)} : float2 {0, 0});
        }
    }
    const uint32_t P = uint32_t(profile.size());
    for (int w = 0; w < segments; ++w)
        for (uint32_t i = 0; i + 1 < P; ++i) {
            const uint32_t a0 = b0 + uint32_t(w) * P + i, a1 = a0 + 1, c0 = a0 + P, c1 = c0 + 1;
            mesh.indices.insert(mesh.indices.end(), {a0, a1, c0, a1, c1, c0});
        }
}

float3 srgbToLinear(const QColor& c)
{
    auto f = [](double x) { return float(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4)); };
    return {f(c.redF()), f(c.greenF()), f(c.blueF())};
}

float faderOffset(float value, float travel, float mmPerUnit)
{
    // Travel is in layout units: value 0.5, travel 100 and 0.47 mm per unit give 0.0235 m.
    return std::clamp(value, 0.0f, 1.0f) * travel * mmPerUnit / 1000.0f;
}

float knobAngle(float value) { return (0.75f - 1.5f * std::clamp(value, 0.0f, 1.0f)) * float(M_PI); }

} // namespace hw3d
