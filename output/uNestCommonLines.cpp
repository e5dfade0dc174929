#include "output/uNestCommonLines.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/platform/Errors.h"
#include "geometry/uNestRefine.h"
#include "nesting/uNestCollision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace lumbrava::output {

namespace {

using geometry::TPecaNesting;

struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}
double cross(Vec a, Vec b) {
    return a.x * b.y - a.y * b.x;
}
double length(Vec a) {
    return std::hypot(a.x, a.y);
}

// The outline is checked flattened this finely: the real curve lies within it of the chords.
constexpr float kCheckFlatness = 0.01f;
constexpr double kParallel = 1e-4; // sine of the largest angle between "parallel" edges
constexpr double kNear = 1e-3;     // mm: edges this close to the kerf apart stand at it

// A piece's point in the sheet frame, and back.
Vec toSheet(const TPecaNesting &p, gdiplus::PointF q) {
    return {p.PosXMm + q.X, p.PosYMm + p.AlturaRotacionadaMm - q.Y};
}
Vec toPiece(const TPecaNesting &p, Vec q) {
    return {q.x - p.PosXMm, p.PosYMm + p.AlturaRotacionadaMm - q.y};
}

// A straight edge of a piece's outline, in the piece's frame.
struct Edge {
    Vec a, b;
};

// The straight edges of the outline: line segments between points, and the closing segment
// of each figure; Bezier pieces are left out.
std::vector<Edge> straightEdges(const gdiplus::GraphicsPath &path) {
    const int n = path.GetPointCount();
    std::vector<gdiplus::PointF> points(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> types(static_cast<std::size_t>(n));
    std::vector<Edge> edges;
    if (n == 0 || path.GetPathPoints(points.data(), n) != gdiplus::Status::Ok ||
        path.GetPathTypes(types.data(), n) != gdiplus::Status::Ok)
        return edges;
    const auto vec = [&](std::size_t i) { return Vec{points[i].X, points[i].Y}; };
    std::size_t start = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint8_t kind = types[i] & gdiplus::PathPointType::TypeMask;
        if (kind == gdiplus::PathPointType::Start)
            start = i;
        else if (kind == gdiplus::PathPointType::Line)
            edges.push_back({vec(i - 1), vec(i)});
        const bool last =
            i + 1 == points.size() ||
            (types[i + 1] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start;
        if (last && i > start && (types[i] & gdiplus::PathPointType::CloseSubpath) != 0)
            edges.push_back({vec(i), vec(start)});
    }
    return edges;
}

// A piece's outline flattened finely as closed polygons, in the piece's frame.
std::vector<std::vector<Vec>> fineOutline(const gdiplus::GraphicsPath &path) {
    const std::unique_ptr<gdiplus::GraphicsPath> clone = path.Clone();
    std::vector<std::vector<Vec>> figures;
    if (!clone || clone->Flatten(nullptr, kCheckFlatness) != gdiplus::Status::Ok)
        throw Error("Falha ao preparar contorno para exportacao.");
    const int n = clone->GetPointCount();
    std::vector<gdiplus::PointF> points(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> types(static_cast<std::size_t>(n));
    if (n > 0 && (clone->GetPathPoints(points.data(), n) != gdiplus::Status::Ok ||
                  clone->GetPathTypes(types.data(), n) != gdiplus::Status::Ok))
        throw Error("Falha ao ler pontos do contorno.");
    for (std::size_t i = 0; i < points.size(); ++i) {
        if ((types[i] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start ||
            figures.empty())
            figures.emplace_back();
        figures.back().push_back({points[i].X, points[i].Y});
    }
    return figures;
}

double pointSegment(Vec p, Vec a, Vec b) {
    const Vec ab = b - a;
    const double l2 = dot(ab, ab);
    const double t = l2 > 0 ? std::clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    return length(p - (a + ab * t));
}

double segmentSegment(Vec a, Vec b, Vec c, Vec d) {
    const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return 0;
    return std::min({pointSegment(a, c, d), pointSegment(b, c, d), pointSegment(c, a, b),
                     pointSegment(d, a, b)});
}

struct Box {
    double l = 0, b = 0, r = 0, t = 0;
};

// One piece as the search sees it: its fine outline in the sheet frame, and its box.
struct Piece {
    TPecaNesting *peca = nullptr;
    std::vector<std::vector<Vec>> local; // piece frame
    std::vector<Edge> edges;             // piece frame
    bool fixed = false;                  // has moved or shares a line: stays where it is
    Box box;                             // of `local`, in the piece frame
};

// The box of the piece's outline, in its own frame (y down).
Box localBox(const Piece &p) {
    Box box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const auto &figure : p.local)
        for (const Vec &q : figure)
            box = {std::min(box.l, q.x), std::min(box.b, q.y), std::max(box.r, q.x),
                   std::max(box.t, q.y)};
    return box;
}

// The box of the piece moved by `offset`, in the sheet frame.
Box boxOf(const Piece &p, Vec offset) {
    const double x = p.peca->PosXMm + offset.x;
    const double y = p.peca->PosYMm + p.peca->AlturaRotacionadaMm + offset.y;
    return {x + p.box.l, y - p.box.t, x + p.box.r, y - p.box.b};
}

// Whether piece `a` moved by `offset` keeps at least `gap` from piece `b` where it stands.
bool keepsGap(const Piece &a, Vec offset, const Piece &b, double gap) {
    const Box ba = boxOf(a, offset), bb = boxOf(b, {});
    if (ba.l > bb.r + gap || bb.l > ba.r + gap || ba.b > bb.t + gap || bb.b > ba.t + gap)
        return true;
    const auto sheet = [](const Piece &p, Vec offset) {
        std::vector<std::vector<Vec>> out;
        for (const auto &figure : p.local) {
            auto &f = out.emplace_back();
            for (const Vec &q : figure)
                f.push_back(
                    Vec{p.peca->PosXMm + q.x, p.peca->PosYMm + p.peca->AlturaRotacionadaMm - q.y} +
                    offset);
        }
        return out;
    };
    const auto fa = sheet(a, offset), fb = sheet(b, {});
    for (const auto &x : fa)
        for (std::size_t i = 0; i < x.size(); ++i) {
            const Vec p0 = x[i], p1 = x[(i + 1) % x.size()];
            for (const auto &y : fb)
                for (std::size_t j = 0; j < y.size(); ++j)
                    if (segmentSegment(p0, p1, y[j], y[(j + 1) % y.size()]) < gap)
                        return false;
        }
    return true;
}

// A pair of facing edges: edge ea of piece i and edge eb of piece j, with the overlap of their
// projections on ea's direction.
struct Pair {
    std::size_t i = 0, ea = 0, j = 0, eb = 0;
    double overlap = 0;
};

// How edges ea (of i) and eb (of j) stand: the signed distance of eb's line from ea's, and
// the interval of ea's parameter (0 at ea.a, mm along it) that both cover. False when they are
// not parallel.
bool facing(const Piece &pi, const Edge &ea, const Piece &pj, const Edge &eb, double &distance,
            double &t0, double &t1) {
    const Vec a = toSheet(*pi.peca, {static_cast<float>(ea.a.x), static_cast<float>(ea.a.y)});
    const Vec b = toSheet(*pi.peca, {static_cast<float>(ea.b.x), static_cast<float>(ea.b.y)});
    const Vec c = toSheet(*pj.peca, {static_cast<float>(eb.a.x), static_cast<float>(eb.a.y)});
    const Vec d = toSheet(*pj.peca, {static_cast<float>(eb.b.x), static_cast<float>(eb.b.y)});
    const double la = length(b - a), lb = length(d - c);
    if (la == 0 || lb == 0)
        return false;
    const Vec u = (b - a) * (1 / la), v = (d - c) * (1 / lb);
    if (std::abs(cross(u, v)) > kParallel)
        return false;
    const double dc = cross(u, c - a), dd = cross(u, d - a);
    if (std::abs(dc - dd) > 1e-3)
        return false;
    distance = (dc + dd) / 2;
    const double tc = dot(c - a, u), td = dot(d - a, u);
    t0 = std::max(0.0, std::min(tc, td));
    t1 = std::min(la, std::max(tc, td));
    return true;
}

} // namespace

TCommonLinesResult
JoinCommonLines(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                const TCommonLinesParams &sheetParams) {
    TCommonLinesResult result;
    const double kerf = sheetParams.KerfMm;
    for (const auto &chapa : chapas) {
        // A sheet of a stock has its own size.
        TCommonLinesParams params = sheetParams;
        params.SheetWidthMm = geometry::LarguraDaChapa(*chapa, sheetParams.SheetWidthMm);
        params.SheetHeightMm = geometry::AlturaDaChapa(*chapa, sheetParams.SheetHeightMm);
    // On a shaped sheet a part moves only where it stays inside the usable area.
    gdiplus::Bitmap surface(1, 1, gdiplus::PixelFormat::Format32bppARGB);
    const std::unique_ptr<gdiplus::Graphics> graphics = gdiplus::Graphics::FromImage(surface);
    const geometry::SheetShape *areaOf = nullptr;
    std::shared_ptr<const nesting::TAreaUtil> area;
        if (chapa->Forma.get() != areaOf) {
            areaOf = chapa->Forma.get();
            area = areaOf ? nesting::CriarAreaUtil(*areaOf, params.MarginMm) : nullptr;
        }
        const auto onSheet = [&](const TPecaNesting &peca, double dx, double dy) {
            if (!area || !peca.PathFinal)
                return true;
            const std::unique_ptr<gdiplus::GraphicsPath> path = peca.PathFinal->Clone();
            const gdiplus::Matrix toSheet(
                1.0f, 0.0f, 0.0f, -1.0f, static_cast<float>(peca.PosXMm + dx),
                static_cast<float>(peca.PosYMm + dy + peca.AlturaRotacionadaMm));
            if (path->Transform(toSheet) != gdiplus::Status::Ok)
                return false;
            return nesting::RegiaoNaAreaUtil(*area, *geometry::RegionFromPath(*path, true),
                                             *graphics, "Falha na verificação geométrica de colisão.");
        };
        TCommonLinesSheet &sheet = result.Sheets.emplace_back();
        sheet.Omitted.resize(chapa->Pecas.size());
        std::vector<Piece> pieces;
        for (TPecaNesting *peca : chapa->Pecas) {
            Piece &p = pieces.emplace_back();
            p.peca = peca;
            p.fixed = std::find(params.Stay.begin(), params.Stay.end(), peca) != params.Stay.end();
            if (peca->PathFinal) {
                p.local = fineOutline(*peca->PathFinal);
                p.edges = straightEdges(*peca->PathFinal);
                p.box = localBox(p);
            }
        }
        // Every pair of facing edges within the spacing, longest overlap first.
        std::vector<Pair> pairs;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            for (std::size_t j = i + 1; j < pieces.size(); ++j) {
                const Box bi = boxOf(pieces[i], {}), bj = boxOf(pieces[j], {});
                const double reach = params.SpacingMm + params.ToleranceMm;
                if (bi.l > bj.r + reach || bj.l > bi.r + reach || bi.b > bj.t + reach ||
                    bj.b > bi.t + reach)
                    continue;
                for (std::size_t ea = 0; ea < pieces[i].edges.size(); ++ea)
                    for (std::size_t eb = 0; eb < pieces[j].edges.size(); ++eb) {
                        double distance = 0, t0 = 0, t1 = 0;
                        if (!facing(pieces[i], pieces[i].edges[ea], pieces[j], pieces[j].edges[eb],
                                    distance, t0, t1))
                            continue;
                        if (std::abs(distance) < kerf - kNear || std::abs(distance) > reach ||
                            t1 - t0 < params.MinLengthMm)
                            continue;
                        pairs.push_back({i, ea, j, eb, t1 - t0});
                    }
            }
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair &x, const Pair &y) { return x.overlap > y.overlap; });
        for (const Pair &pair : pairs) {
            Piece &pi = pieces[pair.i];
            Piece &pj = pieces[pair.j];
            // Where the two stand now (an earlier move may have shifted one of them).
            double distance = 0, t0 = 0, t1 = 0;
            if (!facing(pi, pi.edges[pair.ea], pj, pj.edges[pair.eb], distance, t0, t1) ||
                t1 - t0 < params.MinLengthMm)
                continue;
            const double excess = std::abs(distance) - kerf;
            if (excess < -kNear || excess > params.SpacingMm + params.ToleranceMm - kerf)
                continue;
            const Vec a = toSheet(*pi.peca, {static_cast<float>(pi.edges[pair.ea].a.x),
                                             static_cast<float>(pi.edges[pair.ea].a.y)});
            const Vec b = toSheet(*pi.peca, {static_cast<float>(pi.edges[pair.ea].b.x),
                                             static_cast<float>(pi.edges[pair.ea].b.y)});
            const Vec u = (b - a) * (1 / length(b - a));
            const Vec normal{-u.y, u.x}; // distance is measured along it
            const double side = distance > 0 ? 1 : -1;
            // The later part moves towards the earlier one, or else the earlier one towards
            // it, whichever is free and safe.
            const auto safeAt = [&](const Piece &mover, Vec offset) {
                const Box moved = boxOf(mover, offset);
                if (mover.fixed || moved.l < params.MarginMm - 1e-6 ||
                    moved.b < params.MarginMm - 1e-6 ||
                    moved.r > params.SheetWidthMm - params.MarginMm + 1e-6 ||
                    moved.t > params.SheetHeightMm - params.MarginMm + 1e-6)
                    return false;
                for (const Piece &other : pieces)
                    if (&other != &mover && !keepsGap(mover, offset, other, kerf - 1e-4))
                        return false;
                return onSheet(*mover.peca, offset.x, offset.y);
            };
            if (std::abs(excess) > kNear) {
                Piece *mover = nullptr;
                Vec offset{};
                if (safeAt(pj, normal * (-side * excess)))
                    mover = &pj, offset = normal * (-side * excess);
                else if (safeAt(pi, normal * (side * excess)))
                    mover = &pi, offset = normal * (side * excess);
                else
                    continue;
                mover->peca->PosXMm += offset.x;
                mover->peca->PosYMm += offset.y;
            }
            pi.fixed = pj.fixed = true;
            // The shared stretch on both edges, and the line half way between them.
            const Vec edgeStart = toSheet(*pi.peca, {static_cast<float>(pi.edges[pair.ea].a.x),
                                                     static_cast<float>(pi.edges[pair.ea].a.y)});
            const Vec s0 = edgeStart + u * t0, s1 = edgeStart + u * t1;
            const Vec half = normal * (side * kerf / 2);
            sheet.Lines.push_back({s0.x + half.x, s0.y + half.y, s1.x + half.x, s1.y + half.y});
            const Vec i0 = toPiece(*pi.peca, s0), i1 = toPiece(*pi.peca, s1);
            sheet.Omitted[pair.i].push_back({i0.x, i0.y, i1.x, i1.y});
            const Vec j0 = toPiece(*pj.peca, s0 + half * 2), j1 = toPiece(*pj.peca, s1 + half * 2);
            sheet.Omitted[pair.j].push_back({j0.x, j0.y, j1.x, j1.y});
            result.SavedMm += t1 - t0;
        }
    }
    return result;
}

} // namespace lumbrava::output
