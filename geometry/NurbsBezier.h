#pragma once
// NURBS curves (a DXF SPLINE) as the straight and cubic Bezier segments outlines are made of.

#include "geometry/OutlineChains.h"

#include <vector>

namespace lumbrava::geometry {

// A control point and its weight.
struct NurbsPoint {
    double x = 0, y = 0, w = 1;
};

// Appends to `out` (and sets its start to) the curve of degree `degree` over `knots` and
// `control`, in homogeneous coordinates so that the weights count: degree 1 gives straight
// segments, a polynomial cubic (or lower) span one cubic exactly, any other span (`rational`:
// the weights differ) eight cubics that meet the curve and its tangent at their ends. Fewer
// than two control points give nothing; a degree the points cannot carry (below 1, not below
// their count, above 25) gives the control polygon; a knot vector of the wrong length is
// replaced by a uniform clamped one.
void nurbsToBezier(int degree, std::vector<double> knots, std::vector<NurbsPoint> control,
                   bool rational, ChainPiece &out);

} // namespace lumbrava::geometry
