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

// Paints the piece grown by half the spacing into a Cols x Rows bitmap (one pixel per cell,
// y down) and copies every touched pixel into the mask's raster (row 0 at the bottom).
void drawMask(TMascaraRotacao &mask, double cellMm, double spacingMm, bool keepHoles) {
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
            gdiplus::Pen pen(gdiplus::Color(0xFF000000u), static_cast<float>(spacingMm / cellMm));
            pen.SetLineJoin(gdiplus::LineJoin::Round);
            CheckGdipStatus(graphics.DrawPath(pen, *pixels));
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
                    std::int32_t maxCols, std::int32_t maxRows) {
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
    drawMask(*mask, cellMm, spacingMm, keepHoles);
    findRuns(*mask);
    return mask;
}

} // namespace lumbrava::nesting
