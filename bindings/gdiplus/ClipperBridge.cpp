#include "bindings/gdiplus/ClipperBridge.h"

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"

#include <cmath>

namespace lumbrava::gdiplus::detail {

bool toGrid(double value, ClipperLib::cInt &out) {
    // Tested before scaling and rounding, because llround has no defined result for a value that
    // does not fit.
    if (!std::isfinite(value) || std::fabs(value) > kRegionMaxCoordinate) {
        return false;
    }
    out = static_cast<ClipperLib::cInt>(std::llround(value * kRegionScale));
    return true;
}

Status pathToPolygons(const GraphicsPath &path, const Matrix *matrix, ClipperLib::Paths &out,
                      std::vector<bool> *closed) {
    out.clear();
    if (closed != nullptr) {
        closed->clear();
    }
    const auto &points = path.points();
    const auto &types = path.types();
    // Identity unless a matrix is given. The elements are used as x' = e0 * x + e2 * y + e4 and y'
    // = e1 * x + e3 * y + e5.
    double e[6] = {1, 0, 0, 1, 0, 0};
    if (matrix != nullptr) {
        const auto m = matrix->GetElements();
        for (int i = 0; i < 6; ++i) {
            e[i] = m[static_cast<std::size_t>(i)];
        }
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool start = (types[i] & PathPointType::TypeMask) == PathPointType::Start;
        // The first point opens a polygon whatever its type, so out.back() below always exists.
        // `closed` grows in the same step to keep its indexes matching `out`.
        if (start || out.empty()) {
            out.emplace_back();
            if (closed != nullptr) {
                closed->push_back(false);
            }
        }
        const double x = points[i].X;
        const double y = points[i].Y;
        ClipperLib::IntPoint p;
        if (!toGrid(e[0] * x + e[2] * y + e[4], p.X) || !toGrid(e[1] * x + e[3] * y + e[5], p.Y)) {
            out.clear();
            return Status::InvalidParameter;
        }
        ClipperLib::Path &poly = out.back();
        // Compared after rounding, so points that differ in the path but share a grid position
        // merge too.
        if (poly.empty() || !(poly.back() == p)) {
            poly.push_back(p);
        }
        // Checked even when the point was dropped as a duplicate, otherwise its figure would lose
        // the closed mark.
        if ((types[i] & PathPointType::CloseSubpath) != 0 && closed != nullptr) {
            closed->back() = true;
        }
    }
    for (ClipperLib::Path &poly : out) {
        // One removal is enough, since neighbours already differ: A B C A becomes A B C, and C is
        // not A.
        if (poly.size() > 1 && poly.front() == poly.back()) {
            poly.pop_back();
        }
    }
    return Status::Ok;
}

ClipperLib::PolyFillType fillType(FillMode mode) {
    return mode == FillMode::Winding ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
}

std::vector<DPolygon> toDouble(const ClipperLib::Paths &polygons, const Matrix *matrix) {
    double e[6] = {1, 0, 0, 1, 0, 0};
    if (matrix != nullptr) {
        const auto m = matrix->GetElements();
        for (int i = 0; i < 6; ++i) {
            e[i] = m[static_cast<std::size_t>(i)];
        }
    }
    std::vector<DPolygon> out;
    out.reserve(polygons.size());
    for (const ClipperLib::Path &poly : polygons) {
        DPolygon d;
        d.reserve(poly.size());
        for (const ClipperLib::IntPoint &p : poly) {
            // The grid scale is divided out before the matrix applies, because its translation is
            // in path units.
            const double x = static_cast<double>(p.X) / kRegionScale;
            const double y = static_cast<double>(p.Y) / kRegionScale;
            d.push_back({e[0] * x + e[2] * y + e[4], e[1] * x + e[3] * y + e[5]});
        }
        out.push_back(std::move(d));
    }
    return out;
}

bool pathToDouble(const GraphicsPath &path, const Matrix &matrix, std::vector<DPolygon> &out) {
    out.clear();
    const auto m = matrix.GetElements();
    const double e[6] = {m[0], m[1], m[2], m[3], m[4], m[5]};
    const auto &points = path.points();
    const auto &types = path.types();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if ((types[i] & PathPointType::TypeMask) == PathPointType::Start || out.empty()) {
            out.emplace_back();
        }
        const double x = points[i].X;
        const double y = points[i].Y;
        const DPoint p{e[0] * x + e[2] * y + e[4], e[1] * x + e[3] * y + e[5]};
        // Checked after the matrix, which catches overflow in the transform as well as bad input
        // points.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            out.clear();
            return false;
        }
        out.back().push_back(p);
    }
    return true;
}

} // namespace lumbrava::gdiplus::detail
