#pragma once
// The point record of outlines, the finite-number guard and the adaptive flattening of cubic
// Bézier segments into polylines.

#include <cstdint>
#include <vector>

namespace lumbrava::geometry {

// A point in the caller's units (millimetres everywhere); Radius and BaseAngle are carried
// but never read.
struct TNestPoint {
    float X = 0.0f;
    float Y = 0.0f;
    float Radius = 0.0f;
    float BaseAngle = 0.0f;
};

using TNestPoints = std::vector<TNestPoint>;

// A point with Radius and BaseAngle 0.
TNestPoint NestPoint(float X, float Y);

// Raises ArgumentError "A geometria exige valores finitos." for NaN or an infinity.
void CheckFinite(double Value);

// Flattens the cubic segment P0 (start), P1, P2 (controls), P3 (end) into a polyline from P0
// to P3, both included. Tolerance is a squared distance (control points within its square
// root of the chord count as flat); MaxDepth (0 to 16) bounds the subdivision. Raises
// ArgumentError on a bad tolerance or depth, or a non-finite coordinate, before any work.
TNestPoints FlattenCubic(const TNestPoint &P0, const TNestPoint &P1, const TNestPoint &P2,
                         const TNestPoint &P3, double Tolerance, std::int32_t MaxDepth);

} // namespace lumbrava::geometry
