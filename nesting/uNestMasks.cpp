#include "nesting/uNestMasks.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"
#include "geometry/uNestRefine.h"
#include "nesting/PlacementRule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace lumbrava::nesting {
namespace {

using geometry::CheckGdipStatus;

constexpr const char *kDimensoesInvalidas = "Dimensoes invalidas para mascara raster.";
// Columns and rows beyond this cannot make a raster; an absurd size is held at it before the
// conversion to int instead of overflowing, so that it still counts as too large for a grid.
constexpr double kMaxCells = 2147483647.0;

// max(1, ceiling of `extent` / `cellMm`), at most kMaxCells; refused with the raster's own
// message when it is not finite.
std::int32_t cellCount(double extent, double cellMm) {
    const double cells = std::ceil(extent / cellMm);
    if (!std::isfinite(cells)) {
        throw ArgumentError(kDimensoesInvalidas);
    }
    return cells < 1.0 ? 1 : static_cast<std::int32_t>(std::min(cells, kMaxCells));
}

// Unlocks the bitmap on every way out of the read-back.
class BitsLock {
public:
    explicit BitsLock(gdiplus::Bitmap &bitmap) : bitmap_(bitmap) {
        CheckGdipStatus(bitmap_.LockBits(nullptr, gdiplus::ImageLockMode::Read,
                                         gdiplus::PixelFormat::Format32bppARGB, &data_));
    }
    ~BitsLock() { bitmap_.UnlockBits(&data_); }
    BitsLock(const BitsLock &) = delete;
    BitsLock &operator=(const BitsLock &) = delete;

    const gdiplus::BitmapData &data() const { return data_; }

private:
    gdiplus::Bitmap &bitmap_;
    gdiplus::BitmapData data_;
};


// ---- The widening's raw outline, for centres the distance alone cannot decide -----------
//
// The widening hands each closed figure to the offset, which builds two raw paths per figure
// (the figure offset by half the width, then its reverse) and keeps their points of positive
// winding. Its output vertices are raw vertices or computed crossing points of two raw edges;
// a computed point lies within about a unit of both (its rounding, and at worst the sweep's
// clamp to a scanline level). So a raw edge that no other raw edge comes near carries
// no computed point: where it bounds the stroke, the stroke's outline runs exactly along it,
// from raw vertex to raw vertex (or along an exact collinear run). What is left is the
// single-precision outline the widening hands on.

// Products of two grid coordinates (up to 1e11 each) need more than 64 bits.
__extension__ typedef __int128 Int128;

struct PontoGrade {
    long long x, y;
    bool operator==(const PontoGrade &o) const { return x == o.x && y == o.y; }
};
using CaminhoGrade = std::vector<PontoGrade>;

// How far a computed vertex of the union may lie from the raw edges it is on (units): half a
// unit of rounding each way, or a little more where the sweep clamps it to a scanline; twice
// that, for margin. A raw edge at least this far from a centre cannot move the outline over
// it; a nearer one must be alone.
constexpr double kPontoCalculado = 3.0;
// A raw edge counts as alone when every other edge that shares a scanline with it keeps at
// least this far from it along the scanline (units): the sweep's rounding of positions along a
// scanline (half a unit each) cannot then reorder the two.
constexpr double kFolgaVarredura = 2.0;

// The offset's rounding (halves away from zero), or false when `v` lies so near a half that a
// different order of the same arithmetic could round it the other way.
bool roundAsOffset(double v, long long &out) {
    if (!std::isfinite(v) || std::fabs(v) > 4e15)
        return false;
    if (std::fabs(v - std::floor(v) - 0.5) < 1e-6)
        return false;
    out = std::llround(v);
    return true;
}

// The offset's two raw paths of every closed figure (round joins, `delta` units), as it
// builds them before the union. False when a rounding or a branch is too close to call.
class RawStroke {
public:
    RawStroke(double delta, double arcTolerance) : delta_(delta) {
        const double pi = 3.141592653589793238;
        const double twoPi = pi * 2;
        double y = arcTolerance;
        if (arcTolerance <= 0.0)
            y = 0.25;
        else if (arcTolerance > std::fabs(delta) * 0.25)
            y = std::fabs(delta) * 0.25;
        double steps = pi / std::acos(1 - y / std::fabs(delta));
        if (steps > std::fabs(delta) * pi)
            steps = std::fabs(delta) * pi;
        sin_ = std::sin(twoPi / steps);
        cos_ = std::cos(twoPi / steps);
        stepsPerRad_ = steps / twoPi;
    }

    bool build(const std::vector<CaminhoGrade> &figuras, std::vector<CaminhoGrade> &out) {
        out.clear();
        for (const CaminhoGrade &figura : figuras) {
            src_ = figura;
            int orientation = 0;
            if (!orientationOf(src_, orientation))
                return false;
            if (orientation < 0)
                std::reverse(src_.begin(), src_.end());
            const int len = static_cast<int>(src_.size());
            normals_.clear();
            for (int j = 0; j < len; ++j)
                normals_.push_back(unitNormal(src_[j], src_[(j + 1) % len]));
            dest_.clear();
            int k = len - 1;
            for (int j = 0; j < len; ++j)
                offsetPoint(j, k);
            out.push_back(dest_);
            dest_.clear();
            const Normal last = normals_[len - 1];
            for (int j = len - 1; j > 0; --j)
                normals_[j] = {-normals_[j - 1].x, -normals_[j - 1].y};
            normals_[0] = {-last.x, -last.y};
            k = 0;
            for (int j = len - 1; j >= 0; --j)
                offsetPoint(j, k);
            out.push_back(dest_);
            if (!ok_)
                return false;
        }
        return true;
    }

private:
    struct Normal {
        double x, y;
    };

    static Normal unitNormal(PontoGrade a, PontoGrade b) {
        double dx = static_cast<double>(b.x - a.x);
        double dy = static_cast<double>(b.y - a.y);
        const double f = 1.0 / std::sqrt(dx * dx + dy * dy);
        dx *= f;
        dy *= f;
        return {dy, -dx};
    }

    // The sign the offset gives the figure's area (it sums it in double precision), decided
    // from the exact area; false when the two could disagree.
    static bool orientationOf(const CaminhoGrade &f, int &sign) {
        Int128 exact = 0;
        double magnitude = 0.0;
        for (std::size_t i = 0, j = f.size() - 1; i < f.size(); j = i++) {
            const Int128 t = static_cast<Int128>(f[j].x + f[i].x) * (f[j].y - f[i].y);
            exact += t;
            magnitude += std::fabs(static_cast<double>(t));
        }
        const double bound = magnitude * static_cast<double>(f.size() + 2) * 2.3e-16;
        if (!(std::fabs(static_cast<double>(exact)) > bound + 1.0))
            return false;
        sign = exact <= 0 ? 1 : -1; // positive area: the sum runs negative
        return true;
    }

    void push(double x, double y) {
        PontoGrade p{};
        if (!roundAsOffset(x, p.x) || !roundAsOffset(y, p.y))
            ok_ = false;
        dest_.push_back(p);
    }

    void offsetPoint(int j, int &k) {
        const Normal nk = normals_[static_cast<std::size_t>(k)];
        const Normal nj = normals_[static_cast<std::size_t>(j)];
        const PontoGrade v = src_[static_cast<std::size_t>(j)];
        const double vx = static_cast<double>(v.x), vy = static_cast<double>(v.y);
        double sinA = nk.x * nj.y - nj.x * nk.y;
        if (std::fabs(std::fabs(sinA * delta_) - 1.0) < 1e-9)
            ok_ = false;
        if (std::fabs(sinA * delta_) < 1.0) {
            const double cosA = nk.x * nj.x + nj.y * nk.y;
            if (std::fabs(cosA) < 1e-9)
                ok_ = false;
            if (cosA > 0) {
                // A nearly straight corner: one point, and the next corner still turns from
                // the same edge.
                push(vx + nk.x * delta_, vy + nk.y * delta_);
                return;
            }
        } else if (sinA > 1.0) {
            sinA = 1.0;
        } else if (sinA < -1.0) {
            sinA = -1.0;
        }
        if (std::fabs(sinA * delta_) < 1e-9)
            ok_ = false;
        if (sinA * delta_ < 0) {
            push(vx + nk.x * delta_, vy + nk.y * delta_);
            dest_.push_back(v);
            push(vx + nj.x * delta_, vy + nj.y * delta_);
        } else {
            const double a = std::atan2(sinA, nk.x * nj.x + nk.y * nj.y);
            const double s = stepsPerRad_ * std::fabs(a);
            if (std::fabs(s - std::floor(s) - 0.5) < 1e-9)
                ok_ = false;
            const int steps = std::max(static_cast<int>(std::llround(s)), 1);
            double x = nk.x, y = nk.y;
            for (int i = 0; i < steps; ++i) {
                push(vx + x * delta_, vy + y * delta_);
                const double x2 = x;
                x = x * cos_ - sin_ * y;
                y = x2 * sin_ + y * cos_;
            }
            push(vx + nj.x * delta_, vy + nj.y * delta_);
        }
        k = j;
    }

    double delta_;
    double sin_ = 0, cos_ = 0, stepsPerRad_ = 0;
    bool ok_ = true;
    CaminhoGrade src_, dest_;
    std::vector<Normal> normals_;
};

Int128 cross(PontoGrade o, PontoGrade a, PontoGrade b) {
    return static_cast<Int128>(a.x - o.x) * (b.y - o.y) -
           static_cast<Int128>(a.y - o.y) * (b.x - o.x);
}

// Each raw path as the union takes its edges: repeated points and the middle of every three
// exactly collinear points dropped, until none is left; paths of fewer than three points go.
std::vector<CaminhoGrade> unionEdges(const std::vector<CaminhoGrade> &raw) {
    std::vector<CaminhoGrade> out;
    for (const CaminhoGrade &path : raw) {
        const std::size_t n = path.size();
        if (n < 3)
            continue;
        std::vector<std::size_t> prev(n), next(n);
        for (std::size_t i = 0; i < n; ++i) {
            prev[i] = (i + n - 1) % n;
            next[i] = (i + 1) % n;
        }
        std::size_t count = n;
        std::size_t e = 0, stop = 0;
        const auto remove = [&](std::size_t i) {
            next[prev[i]] = next[i];
            prev[next[i]] = prev[i];
            --count;
            return next[i];
        };
        while (count > 2) {
            if (path[e] == path[next[e]]) {
                e = remove(e);
                stop = e;
                continue;
            }
            if (cross(path[prev[e]], path[e], path[next[e]]) == 0) {
                e = prev[remove(e)];
                stop = e;
                continue;
            }
            e = next[e];
            if (e == stop)
                break;
        }
        if (count < 3)
            continue;
        CaminhoGrade kept;
        std::size_t i = e;
        do {
            kept.push_back(path[i]);
            i = next[i];
        } while (i != e);
        out.push_back(std::move(kept));
    }
    return out;
}

double segmentDistance(double px, double py, PontoGrade a, PontoGrade b) {
    const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
    const double dx = static_cast<double>(b.x - a.x), dy = static_cast<double>(b.y - a.y);
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The least distance along a scanline between edge e (not level) and edge f over the
// scanlines they share; infinity when they share none, 0 when they cross.
double scanlineGap(PontoGrade ea, PontoGrade eb, PontoGrade fa, PontoGrade fb) {
    const double lo = static_cast<double>(std::max(std::min(ea.y, eb.y), std::min(fa.y, fb.y)));
    const double hi = static_cast<double>(std::min(std::max(ea.y, eb.y), std::max(fa.y, fb.y)));
    if (lo > hi)
        return std::numeric_limits<double>::infinity();
    const auto xAt = [](PontoGrade a, PontoGrade b, double y) {
        return static_cast<double>(a.x) + (y - static_cast<double>(a.y)) *
                                              static_cast<double>(b.x - a.x) /
                                              static_cast<double>(b.y - a.y);
    };
    if (fa.y == fb.y) {
        const double x = xAt(ea, eb, lo);
        const double x0 = static_cast<double>(std::min(fa.x, fb.x));
        const double x1 = static_cast<double>(std::max(fa.x, fb.x));
        return x < x0 ? x0 - x : (x > x1 ? x - x1 : 0.0);
    }
    const double g0 = xAt(ea, eb, lo) - xAt(fa, fb, lo);
    const double g1 = xAt(ea, eb, hi) - xAt(fa, fb, hi);
    if ((g0 <= 0 && g1 >= 0) || (g0 >= 0 && g1 <= 0))
        return 0.0;
    return std::min(std::fabs(g0), std::fabs(g1));
}

// Whether edge i of path p is alone: not level, and no other edge comes near it along a
// scanline, but for its two neighbours; where a neighbour turns back at a top or bottom
// vertex, the two edges must part by the gap within one scanline of it.
bool edgeAlone(const std::vector<CaminhoGrade> &paths, std::size_t p, std::size_t i) {
    const CaminhoGrade &path = paths[p];
    const std::size_t n = path.size();
    const PontoGrade a = path[i], b = path[(i + 1) % n];
    if (a.y == b.y)
        return false;
    const auto slope = [](PontoGrade u, PontoGrade v) {
        return static_cast<double>(v.x - u.x) / static_cast<double>(v.y - u.y);
    };
    const auto neighbourOk = [&](PontoGrade shared, PontoGrade other) {
        if (other.y == shared.y)
            return false;
        const PontoGrade far = shared == a ? b : a;
        const bool turnsBack = (far.y > shared.y) == (other.y > shared.y);
        return !turnsBack || std::fabs(slope(a, b) - slope(shared, other)) >= kFolgaVarredura;
    };
    if (!neighbourOk(a, path[(i + n - 1) % n]) || !neighbourOk(b, path[(i + 2) % n]))
        return false;
    for (std::size_t q = 0; q < paths.size(); ++q) {
        const CaminhoGrade &other = paths[q];
        const std::size_t m = other.size();
        for (std::size_t j = 0; j < m; ++j) {
            if (q == p && (j == i || j == (i + 1) % n || (j + 1) % m == i))
                continue;
            if (scanlineGap(a, b, other[j], other[(j + 1) % m]) < kFolgaVarredura)
                return false;
        }
    }
    return true;
}

enum class Centro { Dentro, Fora, Indeciso };

// Whether the stroke covers centre (cx, cy) (units), from the raw paths as the union takes
// them; `floatSlack` (units) is how far the single-precision outline may stray from its exact
// vertices.
Centro decideFromRawStroke(const std::vector<CaminhoGrade> &paths, long long cx, long long cy,
                           double floatSlack) {
    const PontoGrade c{cx, cy};
    const double px = static_cast<double>(cx), py = static_cast<double>(cy);
    int winding = 0;
    std::vector<std::pair<std::size_t, std::size_t>> near;
    for (std::size_t p = 0; p < paths.size(); ++p) {
        const CaminhoGrade &path = paths[p];
        for (std::size_t i = 0; i < path.size(); ++i) {
            const PontoGrade a = path[i], b = path[(i + 1) % path.size()];
            const double d = segmentDistance(px, py, a, b);
            if (!(d > floatSlack))
                return Centro::Indeciso;
            if (d <= kPontoCalculado + floatSlack)
                near.emplace_back(p, i);
            if (a.y <= cy) {
                if (b.y > cy && cross(a, b, c) > 0)
                    ++winding;
            } else if (b.y <= cy && cross(a, b, c) < 0) {
                --winding;
            }
        }
    }
    for (const auto &[p, i] : near) {
        if (!edgeAlone(paths, p, i))
            return Centro::Indeciso;
    }
    return winding > 0 ? Centro::Dentro : Centro::Fora;
}

// Outlines with fewer points go straight to the pen: their widening is cheap.
constexpr std::size_t kPontosFaixaPorDistancia = 200;
// Centres near the band's edge decided from the raw outline; with more, the pen draws.
constexpr std::size_t kIndecisosMax = 64;
// The widening's arc tolerance on its integer grid: the mask's bitmap has no transform, so
// Graphics::DrawPath widens with the flatness of one device pixel.
const double kArcTolerance =
    gdiplus::WidenArcTolerance(static_cast<float>(gdiplus::kDrawPathFlatnessPixels));

// A point of an outline in bitmap pixels, on the widening's integer grid.
struct PontoPx {
    double x, y;
};

// The figures of an outline on the widening's integer grid, in pixels and in grid units.
struct FigurasFaixa {
    std::vector<std::vector<PontoPx>> px;
    std::vector<CaminhoGrade> grade;
};

// The figures of `pixels` on the widening's integer grid, consecutive repeats and a closing
// repeat of the first point dropped. False when a figure is open or has fewer than two
// points, or a point is not finite or lies beyond the regions' coordinates.
bool figurasNaGrade(const gdiplus::GraphicsPath &pixels, FigurasFaixa &out) {
    const auto &points = pixels.points();
    const auto &types = pixels.types();
    std::vector<std::pair<long long, long long>> grade;
    bool fechada = true;
    const auto fecharFigura = [&]() {
        while (grade.size() > 1 && grade.front() == grade.back())
            grade.pop_back();
        std::vector<PontoPx> f;
        CaminhoGrade g;
        f.reserve(grade.size());
        g.reserve(grade.size());
        for (const auto &[gx, gy] : grade) {
            f.push_back({static_cast<double>(gx) / gdiplus::kRegionScale,
                         static_cast<double>(gy) / gdiplus::kRegionScale});
            g.push_back({gx, gy});
        }
        out.px.push_back(std::move(f));
        out.grade.push_back(std::move(g));
        grade.clear();
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        if ((types[i] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start ||
            i == 0) {
            if (i > 0) {
                if (!fechada)
                    return false;
                fecharFigura();
            }
            fechada = false;
        }
        const double x = points[i].X;
        const double y = points[i].Y;
        if (!std::isfinite(x) || !std::isfinite(y) ||
            std::fabs(x) > gdiplus::kRegionMaxCoordinate ||
            std::fabs(y) > gdiplus::kRegionMaxCoordinate) {
            return false;
        }
        const std::pair<long long, long long> g{std::llround(x * gdiplus::kRegionScale),
                                                std::llround(y * gdiplus::kRegionScale)};
        if (grade.empty() || grade.back() != g)
            grade.push_back(g);
        if ((types[i] & gdiplus::PathPointType::CloseSubpath) != 0)
            fechada = true;
    }
    if (!fechada)
        return false;
    fecharFigura();
    for (const auto &f : out.px) {
        if (f.size() < 2)
            return false;
    }
    return true;
}

// The first and the last of `n` cell centres (at i + 0.5) from `v` on, and up to `v`.
int firstCentre(double v, int n) { return std::clamp(static_cast<int>(std::ceil(v - 0.5)), 0, n); }
int lastCentre(double v, int n) {
    return std::clamp(static_cast<int>(std::floor(v - 0.5)), -1, n - 1);
}

// Every centre's squared distance to the figures' edges, row by row along each edge; infinity
// for a centre beyond `reach` of every edge.
std::vector<double> distanciasAoContorno(const FigurasFaixa &figuras, int width, int height,
                                         double reach) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> dist2(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                              inf);
    for (const auto &f : figuras.px) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            const PontoPx a = f[i];
            const PontoPx b = f[(i + 1) % f.size()];
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double len2 = dx * dx + dy * dy;
            const int r0 = firstCentre(std::min(a.y, b.y) - reach, height);
            const int r1 = lastCentre(std::max(a.y, b.y) + reach, height);
            for (int row = r0; row <= r1; ++row) {
                const double yc = row + 0.5;
                // The edge's x extent within reach of this centre line.
                double xlo = std::min(a.x, b.x);
                double xhi = std::max(a.x, b.x);
                if (dy != 0.0) {
                    const double t0 = std::clamp((yc - reach - a.y) / dy, 0.0, 1.0);
                    const double t1 = std::clamp((yc + reach - a.y) / dy, 0.0, 1.0);
                    xlo = std::min(a.x + t0 * dx, a.x + t1 * dx);
                    xhi = std::max(a.x + t0 * dx, a.x + t1 * dx);
                }
                const int c0 = firstCentre(xlo - reach, width);
                const int c1 = lastCentre(xhi + reach, width);
                double *line = dist2.data() + static_cast<std::ptrdiff_t>(row) * width;
                for (int col = c0; col <= c1; ++col) {
                    const double xc = col + 0.5;
                    const double t =
                        std::clamp(((xc - a.x) * dx + (yc - a.y) * dy) / len2, 0.0, 1.0);
                    const double ex = xc - (a.x + t * dx);
                    const double ey = yc - (a.y + t * dy);
                    line[col] = std::min(line[col], ex * ex + ey * ey);
                }
            }
        }
    }
    return dist2;
}

// The centres near a corner whose arc chords fall short of the full radius, which their
// distance alone cannot call inside. A chord spans at most the corner's turn and at most two
// of the widening's arc steps; a corner that turns by less than half a step gets one chord,
// from the end of one offset edge to the start of the next. `slack` gets the largest sagitta
// of the corners not checked one by one.
std::vector<bool> cantosBloqueados(const FigurasFaixa &figuras, const std::vector<double> &dist2,
                                   int width, int height, double half, double eps, double reach,
                                   double &slack) {
    const double units = half * gdiplus::kRegionScale;
    const double tolerance =
        std::min(units * 0.25, std::max(0.25, 0.02 * gdiplus::kRegionScale));
    const double step = 1.01 * std::max(2.0 * std::acos(1.0 - tolerance / units), 2.0 / units);
    const double stepsPerRadian = 1.01 / (2.0 * std::acos(1.0 - tolerance / units));
    slack = 0.0;
    std::vector<bool> blocked(dist2.size(), false);
    for (const auto &f : figuras.px) {
        const std::size_t n = f.size();
        for (std::size_t i = 0; i < n; ++i) {
            const PontoPx p = f[(i + n - 1) % n];
            const PontoPx v = f[i];
            const PontoPx q = f[(i + 1) % n];
            const double ux = v.x - p.x, uy = v.y - p.y, wx = q.x - v.x, wy = q.y - v.y;
            const double cross = ux * wy - uy * wx;
            const double turn = std::fabs(std::atan2(cross, ux * wx + uy * wy));
            const double chord = std::min(turn + 1e-9, 2.0 * step);
            const double inner = half * std::cos(chord / 2.0);
            if (half - inner <= 1e-5) {
                slack = std::max(slack, half - inner);
                continue;
            }
            // One chord: its ends lie half the width along the two edges' normals on the
            // outer side of the turn; a centre deeper than eps on the corner's side of it is
            // inside the corner's fan.
            const bool single = turn * stepsPerRadian < 0.49;
            // The widening's normals point right of the edge; the fan is on the side away from
            // the turn.
            const double side = cross > 0 ? 1.0 : -1.0;
            const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
            const PontoPx e1{v.x + side * uy / lu * half, v.y - side * ux / lu * half};
            const PontoPx e2{v.x + side * wy / lw * half, v.y - side * wx / lw * half};
            const double cx = e2.x - e1.x, cy = e2.y - e1.y;
            const double cl = std::hypot(cx, cy);
            // Signed distance from the chord's line, positive on the corner's side.
            const auto towardCorner = [&](double x, double y) {
                const double s = (cx * (y - e1.y) - cy * (x - e1.x)) / cl;
                const double sv = cx * (v.y - e1.y) - cy * (v.x - e1.x);
                return sv >= 0 ? s : -s;
            };
            const int r0 = firstCentre(v.y - reach - eps, height);
            const int r1 = lastCentre(v.y + reach + eps, height);
            const int c0 = firstCentre(v.x - reach - eps, width);
            const int c1 = lastCentre(v.x + reach + eps, width);
            for (int row = r0; row <= r1; ++row) {
                for (int col = c0; col <= c1; ++col) {
                    const std::size_t k =
                        static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(col);
                    const double d = std::sqrt(dist2[k]);
                    const double xc = col + 0.5, yc = row + 0.5;
                    if (std::hypot(xc - v.x, yc - v.y) > d + 2.0 * eps || d + eps < inner)
                        continue;
                    if (!(single && cl > 0.0 && towardCorner(xc, yc) > eps))
                        blocked[k] = true;
                }
            }
        }
    }
    return blocked;
}

// The band's centres not painted yet (bitmap index): inside by their distance, undecided,
// and left to the pen.
struct CentrosFaixa {
    std::vector<std::size_t> inside;
    std::vector<std::size_t> undecided;
    std::vector<std::size_t> left;
};

// Sorts the centres within `reach` of the outline that `data` has not painted: inside when
// deeper than eps within half the width (less `slack`) and not blocked by a corner, else
// undecided; with `leaveNearEdge`, every one within a pixel of the band's outer edge is left
// to the pen instead. False when more than kIndecisosMax are undecided.
bool separarCentros(const gdiplus::BitmapData &data, int width, int height,
                    const std::vector<double> &dist2, const std::vector<bool> &blocked,
                    double half, double eps, double reach, double slack, bool leaveNearEdge,
                    CentrosFaixa &c) {
    const auto *scan0 = static_cast<const std::uint8_t *>(data.Scan0);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t *line = scan0 + static_cast<std::ptrdiff_t>(row) * data.Stride;
        for (int col = 0; col < width; ++col) {
            const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(col);
            if (!(dist2[k] <= reach * reach) || line[static_cast<std::ptrdiff_t>(col) * 4 + 3] != 0)
                continue;
            const double d = std::sqrt(dist2[k]);
            if (d > reach)
                continue;
            if (leaveNearEdge && d > half - 1.0) {
                c.left.push_back(k);
                continue;
            }
            if (d + eps < half - slack && !blocked[k]) {
                c.inside.push_back(k);
                continue;
            }
            if (c.undecided.size() == kIndecisosMax)
                return false;
            c.undecided.push_back(k);
        }
    }
    return true;
}

// Decides the undecided centres from the widening's own raw outline, inside or out, counting
// those it settles in `settled`. A centre it cannot settle, or every one when the raw outline
// cannot be built, is left to the pen with `allowPending`; else the result is false.
bool decidirPeloContorno(const FigurasFaixa &figuras, double half, double maxCoord, int width,
                         bool allowPending, CentrosFaixa &c, std::size_t &settled) {
    std::vector<CaminhoGrade> raw;
    RawStroke stroke(half * gdiplus::kRegionScale, kArcTolerance); // Widen's delta
    const bool built = stroke.build(figuras.grade, raw);
    if (!built) {
        if (!allowPending)
            return false;
        c.left.insert(c.left.end(), c.undecided.begin(), c.undecided.end());
        return true;
    }
    const std::vector<CaminhoGrade> edges = unionEdges(raw);
    const double floatSlack = maxCoord * 1.2e-7 * gdiplus::kRegionScale + 0.01;
    for (const std::size_t k : c.undecided) {
        const auto col = static_cast<long long>(k % static_cast<std::size_t>(width));
        const auto row = static_cast<long long>(k / static_cast<std::size_t>(width));
        const long long unit = static_cast<long long>(gdiplus::kRegionScale);
        switch (decideFromRawStroke(edges, col * unit + unit / 2, row * unit + unit / 2,
                                    floatSlack)) {
        case Centro::Dentro:
            c.inside.push_back(k);
            ++settled;
            break;
        case Centro::Fora:
            ++settled;
            break;
        case Centro::Indeciso:
            if (!allowPending)
                return false;
            c.left.push_back(k);
            break;
        }
    }
    return true;
}

// Paints the centres `inside` (bitmap index) opaque black.
void pintarCentros(gdiplus::BitmapData &data, int width, const std::vector<std::size_t> &inside) {
    auto *scan0 = static_cast<std::uint8_t *>(data.Scan0);
    for (const std::size_t k : inside) {
        std::uint8_t *px = scan0 +
                           static_cast<std::ptrdiff_t>(k / static_cast<std::size_t>(width)) *
                               data.Stride +
                           static_cast<std::ptrdiff_t>(k % static_cast<std::size_t>(width)) * 4;
        px[0] = 0;
        px[1] = 0;
        px[2] = 0;
        px[3] = 0xFF;
    }
}

// The pen's stroke of `pixels` (every figure closed, round joins, width `penWidth`) painted
// from each cell centre's distance to the outline, without the widening.
//
// The widening offsets every figure by half the width on both sides (the figure and its
// reverse) and keeps the points of positive winding. Growing that offset from zero, every
// edge, arc chord and corner connector moves to its own right or along itself, so each pass
// over a point adds one to its winding: the stroke is exactly the swept set. A centre whose
// distance d to the outline exceeds half the width by more than `eps` is outside; one with
// d + eps below half the width (less the sagitta of any arc chord that could be nearest) is
// inside. `eps` covers the integer grid of the widening (raw points and intersections), its
// shortcut for nearly straight corners and the single-precision outline it hands on. Any
// other centre not already painted is left undecided: then nothing is painted and the
// caller draws the stroke with the pen. Given `pending`, the centres near the edge that
// the raw outline cannot settle are left unpainted and listed there (bitmap index) instead,
// and with `pendingNearEdge` every centre within a cell of the band's outer edge too.
bool paintStrokeByDistance(gdiplus::Bitmap &bitmap, const gdiplus::GraphicsPath &pixels,
                           float penWidth, std::int32_t &fromRaw,
                           std::vector<std::size_t> *pending, bool pendingNearEdge) {
    const double half = static_cast<double>(penWidth) / 2.0;
    if (pixels.points().size() < kPontosFaixaPorDistancia || !(half > 0.0) ||
        !std::isfinite(half)) {
        return false;
    }
    FigurasFaixa figuras;
    if (!figurasNaGrade(pixels, figuras))
        return false;

    const int width = static_cast<int>(bitmap.GetWidth());
    const int height = static_cast<int>(bitmap.GetHeight());
    const double maxCoord = std::max(width, height) + 2.0 * half + 2.0;
    const double eps = 5e-4 + maxCoord * 1.2e-7;
    const double reach = half + eps;
    const std::vector<double> dist2 = distanciasAoContorno(figuras, width, height, reach);
    double slack = 0.0; // the largest sagitta of the corners not checked one by one
    const std::vector<bool> blocked =
        cantosBloqueados(figuras, dist2, width, height, half, eps, reach, slack);

    gdiplus::BitmapData data;
    CheckGdipStatus(bitmap.LockBits(nullptr, gdiplus::ImageLockMode::ReadWrite,
                                    gdiplus::PixelFormat::Format32bppARGB, &data));
    CentrosFaixa centros;
    std::size_t settled = 0; // centres decided from the raw outline
    bool decided = separarCentros(data, width, height, dist2, blocked, half, eps, reach, slack,
                                  pending != nullptr && pendingNearEdge, centros);
    if (decided && !centros.undecided.empty())
        decided = decidirPeloContorno(figuras, half, maxCoord, width, pending != nullptr, centros,
                                      settled);
    if (decided) {
        fromRaw = static_cast<std::int32_t>(settled);
        if (pending != nullptr)
            *pending = std::move(centros.left);
        pintarCentros(data, width, centros.inside);
    }
    bitmap.UnlockBits(&data);
    return decided;
}

// Paints the piece grown by half the spacing into a Cols x Rows bitmap (one pixel per cell,
// y down) and copies every touched pixel into the mask's raster (row 0 at the bottom).
// False, leaving the mask half drawn, when `currentLimit` has come to prune it before the pen.
bool drawMask(TMascaraRotacao &mask, double cellMm, double spacingMm, bool keepHoles,
              bool penOnly, const std::function<double()> *currentLimit, bool allowPending,
              bool pendingAtEveryEdge) {
    const double half = spacingMm / 2.0;
    gdiplus::Bitmap bitmap(mask.Cols, mask.Rows, gdiplus::PixelFormat::Format32bppARGB);
    CheckGdipStatus(bitmap.GetLastStatus());
    {
        gdiplus::Graphics graphics(bitmap);
        CheckGdipStatus(graphics.Clear(gdiplus::Color(0x00FFFFFFu)));
        // Aliased: every pixel is either untouched or fully painted.
        CheckGdipStatus(graphics.SetSmoothingMode(gdiplus::SmoothingMode::None));

        std::unique_ptr<gdiplus::GraphicsPath> pixels = mask.PathRotacionado->Clone();
        gdiplus::Matrix toPixels;
        const auto scale = static_cast<float>(1.0 / cellMm);
        CheckGdipStatus(toPixels.Translate(static_cast<float>(half), static_cast<float>(half)));
        CheckGdipStatus(toPixels.Scale(scale, scale, gdiplus::MatrixOrder::Append));
        CheckGdipStatus(pixels->Transform(toPixels));

        const gdiplus::SolidBrush brush(gdiplus::Color(0xFF000000u));
        const std::unique_ptr<gdiplus::Region> region = geometry::RegionFromPath(*pixels, keepHoles);
        CheckGdipStatus(graphics.FillRegion(brush, *region));
        if (spacingMm > 0.0) {
            // The stroke covers half the spacing on each side of every edge, holes included.
            const auto penWidth = static_cast<float>(spacingMm / cellMm);
            std::vector<std::size_t> pending;
            mask.FaixaPorDistancia =
                !penOnly && paintStrokeByDistance(bitmap, *pixels, penWidth,
                                                  mask.CentrosPeloContorno,
                                                  allowPending ? &pending : nullptr,
                                                  pendingAtEveryEdge);
            if (mask.FaixaPorDistancia && !pending.empty()) {
                std::vector<std::pair<std::int32_t, std::int32_t>> cells;
                const auto width = static_cast<std::size_t>(mask.Cols);
                for (const std::size_t k : pending)
                    cells.emplace_back(static_cast<std::int32_t>(k % width),
                                       mask.Rows - 1 - static_cast<std::int32_t>(k / width));
                mask.Pendentes = std::make_shared<TCelulasPendentes>(
                    std::move(cells), std::move(pixels), penWidth, mask.Cols, mask.Rows);
            }
            if (!mask.FaixaPorDistancia) {
                if (currentLimit != nullptr && MaskLowerBound(mask.Rows) >= (*currentLimit)())
                    return false;
                gdiplus::Pen pen(gdiplus::Color(0xFF000000u), penWidth);
                pen.SetLineJoin(gdiplus::LineJoin::Round);
                CheckGdipStatus(graphics.DrawPath(pen, *pixels));
            }
        }
    }

    const BitsLock lock(bitmap);
    const auto *scan0 = static_cast<const std::uint8_t *>(lock.data().Scan0);
    for (std::int32_t i = 0; i < mask.Rows; ++i) {
        const std::uint8_t *line = scan0 + static_cast<std::ptrdiff_t>(i) * lock.data().Stride;
        const std::int32_t rasterRow = mask.Rows - 1 - i;
        for (std::int32_t j = 0; j < mask.Cols;) {
            if (line[static_cast<std::ptrdiff_t>(j) * 4 + 3] == 0) {
                ++j;
                continue;
            }
            const std::int32_t start = j;
            while (j < mask.Cols && line[static_cast<std::ptrdiff_t>(j) * 4 + 3] != 0)
                ++j;
            mask.Bits->SetRun(start, j - 1, rasterRow);
        }
    }
    return true;
}

// The longest run of set cells of every row of the mask's raster (the first such run where
// several are longest), a word at a time.
void findRuns(TMascaraRotacao &mask) {
    const TRasterBits &bits = *mask.Bits;
    mask.FaixasCheias.assign(static_cast<std::size_t>(bits.Height()), {});
    for (std::int32_t y = 0; y < bits.Height(); ++y) {
        TMascaraRotacao::TFaixa &best = mask.FaixasCheias[static_cast<std::size_t>(y)];
        if (bits.LastWord(y) < 0)
            continue;
        std::int32_t start = -1;
        const auto close = [&](std::int32_t end) {
            if (start >= 0 && end - start > best.Fim - best.Inicio) {
                best.Inicio = start;
                best.Fim = end;
            }
            start = -1;
        };
        for (std::int32_t j = 0; j < bits.Stride(); ++j) {
            const std::uint64_t w = bits.Word(y, j);
            std::int32_t pos = 0;
            // Bits beyond the last column are 0, so a run never reaches past it.
            while (pos < 64) {
                const std::uint64_t rest = w >> pos;
                if (start >= 0) {
                    const std::int32_t ones = std::countr_one(rest);
                    pos += ones;
                    if (pos >= 64)
                        break;
                    close(j * 64 + pos - 1);
                } else {
                    if (rest == 0)
                        break;
                    pos += std::countr_zero(rest);
                    start = j * 64 + pos;
                }
            }
        }
        close(bits.Width() - 1);
    }
}

// Mirrors and turns a piece's outline as its mask has it, and moves its box to (0, 0); returns
// the box before that move. `linhas`, when given, take the very same steps.
gdiplus::RectF girar(gdiplus::GraphicsPath &path, double angle, bool mirrored,
                     gdiplus::GraphicsPath *linhas) {
    const auto passo = [&](const gdiplus::Matrix &m) {
        CheckGdipStatus(path.Transform(m));
        if (linhas)
            CheckGdipStatus(linhas->Transform(m));
    };
    if (mirrored) {
        // Left-right flip about the vertical line through the box centre.
        const gdiplus::RectF box = path.GetBounds();
        passo(gdiplus::Matrix(-1.0f, 0.0f, 0.0f, 1.0f, 2.0f * box.X + box.Width, 0.0f));
    }
    if (angle != 0.0) {
        const gdiplus::RectF box = path.GetBounds();
        gdiplus::Matrix turn;
        CheckGdipStatus(turn.RotateAt(
            static_cast<float>(angle),
            gdiplus::PointF(box.X + box.Width / 2.0f, box.Y + box.Height / 2.0f)));
        passo(turn);
    }
    const gdiplus::RectF box = path.GetBounds();
    passo(gdiplus::Matrix(1.0f, 0.0f, 0.0f, 1.0f, -box.X, -box.Y));
    return box;
}

} // namespace

void RegistrarColocacao(geometry::TPecaNesting &peca, const TMascaraRotacao &m,
                        std::int32_t numeroChapa, double xMm, double yMm) {
    peca.Encaixou = true;
    peca.MotivoNaoEncaixe = geometry::TMotivoNaoEncaixe::Nenhum;
    peca.IndiceChapa = numeroChapa;
    peca.AnguloRotacao = m.Angulo;
    peca.Espelhada = m.Espelhada;
    peca.LarguraRotacionadaMm = m.LarguraMm;
    peca.AlturaRotacionadaMm = m.AlturaMm;
    peca.PathFinal = m.PathRotacionado->Clone();
    if (peca.LinhasOriginais)
        peca.LinhasFinais =
            GirarLinhas(*peca.PathOriginal, *peca.LinhasOriginais, m.Angulo, m.Espelhada);
    peca.PosXMm = xMm;
    peca.PosYMm = yMm;
}

std::unique_ptr<gdiplus::GraphicsPath> GirarLinhas(const gdiplus::GraphicsPath &outline,
                                                   const gdiplus::GraphicsPath &linhas,
                                                   double angle, bool mirrored) {
    const std::unique_ptr<gdiplus::GraphicsPath> path = outline.Clone();
    std::unique_ptr<gdiplus::GraphicsPath> turned = linhas.Clone();
    girar(*path, angle, mirrored, turned.get());
    return turned;
}

std::unique_ptr<TMascaraRotacao>
CriarMascaraRotacao(const gdiplus::GraphicsPath &outline, double angle, bool mirrored,
                    double cellMm, double spacingMm, bool keepHoles, double limit,
                    std::int32_t maxCols, std::int32_t maxRows, bool penOnly,
                    const std::function<double()> *currentLimit, bool allowPending,
                    bool pendingAtEveryEdge) {
    if (!std::isfinite(cellMm) || cellMm <= 0.0 || !std::isfinite(spacingMm) || spacingMm < 0.0) {
        throw ArgumentError(kDimensoesInvalidas);
    }
    std::unique_ptr<gdiplus::GraphicsPath> path = outline.Clone();
    const gdiplus::RectF box = girar(*path, angle, mirrored, nullptr);

    const double width = box.Width;
    const double height = box.Height;
    const std::int32_t cols = cellCount(width + spacingMm, cellMm);
    const std::int32_t rows = cellCount(height + spacingMm, cellMm);
    // No position of this mask can score below it.
    if (MaskLowerBound(rows) >= limit) {
        return nullptr;
    }

    auto mask = std::make_unique<TMascaraRotacao>();
    mask->Angulo = angle;
    mask->Espelhada = mirrored;
    mask->Cols = cols;
    mask->Rows = rows;
    mask->LarguraMm = width;
    mask->AlturaMm = height;
    mask->OffsetInternoX = spacingMm / 2.0;
    mask->OffsetInternoY = static_cast<double>(rows) * cellMm - height - spacingMm / 2.0;
    mask->PathRotacionado = std::move(path);

    if (cols > maxCols || rows > maxRows) {
        // Too large for the caller's grid: no raster is needed, whatever its size, and the
        // piece is simply left unplaced.
        return mask;
    }
    mask->Bits = std::make_unique<TRasterBits>(cols, rows);
    if (!drawMask(*mask, cellMm, spacingMm, keepHoles, penOnly, currentLimit, allowPending,
                  pendingAtEveryEdge))
        return nullptr;
    findRuns(*mask);
    return mask;
}

TCelulasPendentes::TCelulasPendentes(std::vector<std::pair<std::int32_t, std::int32_t>> cells,
                                     std::unique_ptr<gdiplus::GraphicsPath> pixels,
                                     float penWidth, std::int32_t cols, std::int32_t rows)
    : cells_(std::move(cells)), pixels_(std::move(pixels)), penWidth_(penWidth), cols_(cols),
      rows_(rows) {}

bool TCelulasPendentes::Marcada(std::size_t i) const {
    // Masks are shared by the runs of a search: once drawn, the answers are read lock-free.
    if (!resolved_.load(std::memory_order_acquire)) {
        std::lock_guard lock(mutex_);
        if (!resolved_.load(std::memory_order_relaxed))
            resolver();
    }
    return set_[i];
}

std::size_t TCelulasPendentes::Bytes() const {
    return cells_.size() * (sizeof(cells_[0]) + 1) + pixels_->points().size() * 9 + 256;
}

bool TCelulasPendentes::Resolvida() const {
    return resolved_.load(std::memory_order_acquire);
}

// The pen on a clear bitmap as the mask was drawn: a pixel it paints is painted whatever
// lies under it.
void TCelulasPendentes::resolver() const {
    gdiplus::Bitmap bitmap(cols_, rows_, gdiplus::PixelFormat::Format32bppARGB);
    CheckGdipStatus(bitmap.GetLastStatus());
    {
        gdiplus::Graphics graphics(bitmap);
        CheckGdipStatus(graphics.Clear(gdiplus::Color(0x00FFFFFFu)));
        CheckGdipStatus(graphics.SetSmoothingMode(gdiplus::SmoothingMode::None));
        gdiplus::Pen pen(gdiplus::Color(0xFF000000u), penWidth_);
        pen.SetLineJoin(gdiplus::LineJoin::Round);
        CheckGdipStatus(graphics.DrawPath(pen, *pixels_));
    }
    const BitsLock lock(bitmap);
    const auto *scan0 = static_cast<const std::uint8_t *>(lock.data().Scan0);
    std::vector<bool> set(cells_.size());
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const auto [col, rasterRow] = cells_[i];
        const std::uint8_t *line =
            scan0 + static_cast<std::ptrdiff_t>(rows_ - 1 - rasterRow) * lock.data().Stride;
        set[i] = line[static_cast<std::ptrdiff_t>(col) * 4 + 3] != 0;
    }
    set_ = std::move(set);
    resolved_.store(true, std::memory_order_release);
}

bool CabeNaGrade(const TRasterBits &grid, const std::vector<TPendenteGrade> &pending,
                 const TMascaraRotacao &m, std::int32_t gx, std::int32_t gy) {
    if (!grid.Fits(m.Bits.get(), gx, gy))
        return false;
    if (m.Pendentes) {
        const auto &cells = m.Pendentes->Celulas();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::int32_t x = gx + cells[i].first;
            const std::int32_t y = gy + cells[i].second;
            bool taken = grid.GetPixel(x, y);
            for (std::size_t k = 0; k < pending.size() && !taken; ++k) {
                const TPendenteGrade &g = pending[k];
                taken = g.X == x && g.Y == y && g.Celulas->Marcada(g.Indice);
            }
            if (taken && m.Pendentes->Marcada(i))
                return false;
        }
    }
    for (const TPendenteGrade &g : pending) {
        const std::int32_t x = g.X - gx;
        const std::int32_t y = g.Y - gy;
        if (x >= 0 && y >= 0 && x < m.Cols && y < m.Rows && m.Bits->GetPixel(x, y) &&
            g.Celulas->Marcada(g.Indice))
            return false;
    }
    return true;
}

void AnotarPendentes(std::vector<TPendenteGrade> &pending, const TMascaraRotacao &m,
                     std::int32_t gx, std::int32_t gy) {
    if (!m.Pendentes)
        return;
    const auto &cells = m.Pendentes->Celulas();
    for (std::size_t i = 0; i < cells.size(); ++i)
        pending.push_back({gx + cells[i].first, gy + cells[i].second, m.Pendentes, i});
}

} // namespace lumbrava::nesting
