#include "nesting/uNestMasks.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"
#include "geometry/uNestRefine.h"

#include <algorithm>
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

// Outlines with fewer points go straight to the pen: their widening is cheap.
constexpr std::size_t kPontosFaixaPorDistancia = 200;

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
// caller draws the stroke with the pen.
bool paintStrokeByDistance(gdiplus::Bitmap &bitmap, const gdiplus::GraphicsPath &pixels,
                           float penWidth) {
    const auto &points = pixels.points();
    const auto &types = pixels.types();
    const double half = static_cast<double>(penWidth) / 2.0;
    if (points.size() < kPontosFaixaPorDistancia || !(half > 0.0) || !std::isfinite(half)) {
        return false;
    }
    struct Ponto {
        double x, y;
    };
    // The figures on the widening's integer grid: consecutive repeats and a closing repeat
    // of the first point dropped.
    std::vector<std::vector<Ponto>> figuras;
    std::vector<std::pair<long long, long long>> grade;
    bool fechada = true;
    const auto fecharFigura = [&]() {
        while (grade.size() > 1 && grade.front() == grade.back())
            grade.pop_back();
        std::vector<Ponto> f;
        f.reserve(grade.size());
        for (const auto &g : grade)
            f.push_back({static_cast<double>(g.first) / gdiplus::kRegionScale,
                         static_cast<double>(g.second) / gdiplus::kRegionScale});
        figuras.push_back(std::move(f));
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
    for (const auto &f : figuras) {
        if (f.size() < 2)
            return false;
    }

    const int width = static_cast<int>(bitmap.GetWidth());
    const int height = static_cast<int>(bitmap.GetHeight());
    const double maxCoord = std::max(width, height) + 2.0 * half + 2.0;
    const double eps = 5e-4 + maxCoord * 1.2e-7;
    const double reach = half + eps;

    // Distance of every centre to the outline (squared), row by row along each edge.
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> dist2(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                              inf);
    const auto firstCentre = [](double v, int n) {
        return std::clamp(static_cast<int>(std::ceil(v - 0.5)), 0, n);
    };
    const auto lastCentre = [](double v, int n) {
        return std::clamp(static_cast<int>(std::floor(v - 0.5)), -1, n - 1);
    };
    for (const auto &f : figuras) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            const Ponto a = f[i];
            const Ponto b = f[(i + 1) % f.size()];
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

    // Arc chords fall short of the full radius. A chord spans at most the corner's turn and
    // at most two of the widening's arc steps; a corner that turns by less than half a step
    // gets one chord, from the end of one offset edge to the start of the next.
    const double units = half * gdiplus::kRegionScale;
    const double tolerance =
        std::min(units * 0.25, std::max(0.25, 0.02 * gdiplus::kRegionScale));
    const double step = 1.01 * std::max(2.0 * std::acos(1.0 - tolerance / units), 2.0 / units);
    const double stepsPerRadian = 1.01 / (2.0 * std::acos(1.0 - tolerance / units));
    double slack = 0.0; // the largest sagitta of the corners not checked one by one
    std::vector<bool> blocked(dist2.size(), false);
    for (const auto &f : figuras) {
        const std::size_t n = f.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Ponto p = f[(i + n - 1) % n];
            const Ponto v = f[i];
            const Ponto q = f[(i + 1) % n];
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
            const double side = cross > 0 ? -1.0 : 1.0; // normal to the outer side of the turn
            const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
            const Ponto e1{v.x + side * uy / lu * half, v.y - side * ux / lu * half};
            const Ponto e2{v.x + side * wy / lw * half, v.y - side * wx / lw * half};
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

    gdiplus::BitmapData data;
    CheckGdipStatus(bitmap.LockBits(nullptr, gdiplus::ImageLockMode::ReadWrite,
                                    gdiplus::PixelFormat::Format32bppARGB, &data));
    auto *scan0 = static_cast<std::uint8_t *>(data.Scan0);
    bool decided = true;
    std::vector<std::size_t> inside;
    for (int row = 0; row < height && decided; ++row) {
        const std::uint8_t *line = scan0 + static_cast<std::ptrdiff_t>(row) * data.Stride;
        for (int col = 0; col < width; ++col) {
            const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(col);
            if (!(dist2[k] <= reach * reach) || line[static_cast<std::ptrdiff_t>(col) * 4 + 3] != 0)
                continue;
            const double d = std::sqrt(dist2[k]);
            if (d > reach)
                continue;
            if (d + eps < half - slack && !blocked[k]) {
                inside.push_back(k);
                continue;
            }
            decided = false;
            break;
        }
    }
    if (decided) {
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
    bitmap.UnlockBits(&data);
    return decided;
}

// Paints the piece grown by half the spacing into a Cols x Rows bitmap (one pixel per cell,
// y down) and copies every touched pixel into the mask's raster (row 0 at the bottom).
void drawMask(TMascaraRotacao &mask, double cellMm, double spacingMm, bool keepHoles,
              bool penOnly) {
    const double half = spacingMm / 2.0;
    gdiplus::Bitmap bitmap(mask.Cols, mask.Rows, gdiplus::PixelFormat::Format32bppARGB);
    CheckGdipStatus(bitmap.GetLastStatus());
    {
        gdiplus::Graphics graphics(bitmap);
        CheckGdipStatus(graphics.Clear(gdiplus::Color(0x00FFFFFFu)));
        // Aliased: every pixel is either untouched or fully painted.
        CheckGdipStatus(graphics.SetSmoothingMode(gdiplus::SmoothingMode::None));

        const std::unique_ptr<gdiplus::GraphicsPath> pixels = mask.PathRotacionado->Clone();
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
            mask.FaixaPorDistancia = !penOnly && paintStrokeByDistance(bitmap, *pixels, penWidth);
            if (!mask.FaixaPorDistancia) {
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
        for (std::int32_t j = 0; j < mask.Cols; ++j) {
            if (line[static_cast<std::ptrdiff_t>(j) * 4 + 3] != 0) {
                mask.Bits->SetPixel(j, rasterRow);
            }
        }
    }
}

// The longest run of set cells of every row of the mask's raster.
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
        for (std::int32_t x = 0; x < bits.Width(); ++x) {
            const bool set = (bits.Word(y, x / 64) >> (x % 64)) & 1u;
            if (set && start < 0)
                start = x;
            else if (!set)
                close(x - 1);
        }
        close(bits.Width() - 1);
    }
}

} // namespace

std::unique_ptr<TMascaraRotacao>
CriarMascaraRotacao(const gdiplus::GraphicsPath &outline, double angle, bool mirrored,
                    double cellMm, double spacingMm, bool keepHoles, double limit,
                    std::int32_t maxCols, std::int32_t maxRows, bool penOnly) {
    if (!std::isfinite(cellMm) || cellMm <= 0.0 || !std::isfinite(spacingMm) || spacingMm < 0.0) {
        throw ArgumentError(kDimensoesInvalidas);
    }
    std::unique_ptr<gdiplus::GraphicsPath> path = outline.Clone();

    if (mirrored) {
        // Left-right flip about the vertical line through the box centre.
        const gdiplus::RectF box = path->GetBounds();
        const gdiplus::Matrix flip(-1.0f, 0.0f, 0.0f, 1.0f, 2.0f * box.X + box.Width, 0.0f);
        CheckGdipStatus(path->Transform(flip));
    }
    if (angle != 0.0) {
        const gdiplus::RectF box = path->GetBounds();
        gdiplus::Matrix turn;
        CheckGdipStatus(turn.RotateAt(
            static_cast<float>(angle),
            gdiplus::PointF(box.X + box.Width / 2.0f, box.Y + box.Height / 2.0f)));
        CheckGdipStatus(path->Transform(turn));
    }
    const gdiplus::RectF box = path->GetBounds();
    const gdiplus::Matrix toOrigin(1.0f, 0.0f, 0.0f, 1.0f, -box.X, -box.Y);
    CheckGdipStatus(path->Transform(toOrigin));

    const double width = box.Width;
    const double height = box.Height;
    const std::int32_t cols = cellCount(width + spacingMm, cellMm);
    const std::int32_t rows = cellCount(height + spacingMm, cellMm);
    // No position of this mask can score below Rows x 10000.
    if (static_cast<double>(rows) * 10000.0 >= limit) {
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
    drawMask(*mask, cellMm, spacingMm, keepHoles, penOnly);
    findRuns(*mask);
    return mask;
}

} // namespace lumbrava::nesting
