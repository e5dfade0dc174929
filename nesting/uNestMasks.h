#pragma once
// A piece's raster image at one rotation and mirroring, grown by half the spacing.

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Region.h"
#include "geometry/NestRecords.h"
#include "nesting/uNestRaster.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace lumbrava::nesting {

// Cells of a mask whose centres lie so near the spacing band's edge that only the pen can
// tell; the mask's Bits leave them clear. The pen is drawn the first time a position test
// needs one of them (from any thread, once) and settles them all.
class TCelulasPendentes {
public:
    TCelulasPendentes(std::vector<std::pair<std::int32_t, std::int32_t>> cells,
                      std::unique_ptr<gdiplus::GraphicsPath> pixels, float penWidth,
                      std::int32_t cols, std::int32_t rows);

    // Mask cells (column, raster row; row 0 at the bottom).
    const std::vector<std::pair<std::int32_t, std::int32_t>> &Celulas() const { return cells_; }
    // Whether cell i is set; draws the pen on the first call.
    bool Marcada(std::size_t i) const;
    // Whether the pen has been drawn already.
    bool Resolvida() const;
    // Roughly what it holds.
    std::size_t Bytes() const;

private:
    void resolver() const;

    std::vector<std::pair<std::int32_t, std::int32_t>> cells_;
    std::unique_ptr<gdiplus::GraphicsPath> pixels_; // the outline in mask pixels, y down
    float penWidth_;
    std::int32_t cols_;
    std::int32_t rows_;
    mutable std::mutex mutex_; // held while the pen is drawn
    mutable std::vector<bool> set_; // filled once the pen is drawn, then only read
    mutable std::atomic<bool> resolved_ = false;
};

struct TMascaraRotacao {
    double Angulo = 0; // degrees, positive turns clockwise on screen
    bool Espelhada = false;
    std::int32_t Cols = 0; // raster cells, at least 1 once built
    std::int32_t Rows = 0;
    double LarguraMm = 0; // box of the mirrored and rotated outline
    double AlturaMm = 0;
    double OffsetInternoX = 0;         // mask's left edge to the box's left side
    double OffsetInternoY = 0;         // mask's bottom edge to the box's bottom side
    std::unique_ptr<TRasterBits> Bits; // row 0 is the bottom row; null if too large to draw
    std::unique_ptr<gdiplus::GraphicsPath> PathRotacionado; // box starts at (0, 0), y down
    bool FaixaPorDistancia = false; // the spacing band was painted from cell distances
    std::int32_t CentrosPeloContorno = 0; // of those, centres decided from the raw widening
    // Of those, centres left to the pen until a position test needs them (only when the
    // caller allows it); null when every cell is decided.
    std::shared_ptr<const TCelulasPendentes> Pendentes;

    // Per raster row, the longest run of set cells (first and last column; Fim < Inicio for
    // an empty row). A grid cell taken under any cell of a run rules out a whole stretch of
    // offsets at once, which lets the position scan skip it.
    struct TFaixa {
        std::int32_t Inicio = 0;
        std::int32_t Fim = -1;
    };
    std::vector<TFaixa> FaixasCheias;

    // The collision check's grown outline, sheet frame (y up) with the box's lower-left
    // corner at (0, 0). Every position of one mask needs the same one, so the first check
    // builds it and the others translate a copy. Runs on several threads may share a mask:
    // the first check builds it under the lock, and a built one is never changed, only
    // replaced. Mutable because it is only a cache; held apart so that the mask stays movable.
    struct RegiaoCrescida {
        double EspacamentoMm = 0;
        bool PermitirVazados = false;
        gdiplus::Status Status = gdiplus::Status::Ok; // first failure while building it
        std::unique_ptr<gdiplus::Region> Regiao;
    };
    struct TCacheColisao {
        std::mutex Mutex;
        std::shared_ptr<const RegiaoCrescida> Regiao;
    };
    mutable std::unique_ptr<TCacheColisao> CacheColisao = std::make_unique<TCacheColisao>();
};

// A piece's open lines (`linhas`, in the frame of its `outline`) mirrored, turned and moved as
// CriarMascaraRotacao turns `outline` into PathRotacionado, step by step with the same
// matrices; the lines take no part in the boxes.
std::unique_ptr<gdiplus::GraphicsPath> GirarLinhas(const gdiplus::GraphicsPath &outline,
                                                   const gdiplus::GraphicsPath &linhas,
                                                   double angle, bool mirrored);

// Records `peca` as placed on sheet `numeroChapa` with `m`'s rotation and mirroring, the
// turned outline's box at (xMm, yMm) from the sheet's lower-left corner: its turned outline and
// open lines, sizes and position.
void RegistrarColocacao(geometry::TPecaNesting &peca, const TMascaraRotacao &m,
                        std::int32_t numeroChapa, double xMm, double yMm);

// Builds the mask of `outline` (mm, y down) turned by `angle` degrees (clockwise on screen)
// after an optional left-right mirror, at `cellMm` per cell, grown by `spacingMm` / 2 on
// every side; holes stay open when `keepHoles`. Returns null, drawing nothing, when the
// mask's lowest possible score (MaskLowerBound(Rows)) is not below `limit`. A mask of more than
// `maxCols` columns or `maxRows` rows (one that cannot fit the caller's grid) comes back
// with its sizes and outline but no Bits, undrawn: a huge piece costs no huge bitmap.
// The spacing band of an outline of many points is painted from the cells' distances where
// that decides every cell, else with the pen; `penOnly` always uses the pen (the reference
// the faster way must match cell for cell). `currentLimit`, when given, may tighten `limit`
// while the mask is drawn: the mask is given up (null) before the pen when it would prune it.
// With `allowPending`, band-edge centres that neither the distances nor the raw widening
// settle are left in `Pendentes` instead of sending the whole band to the pen, and with
// `pendingAtEveryEdge` every centre within a cell of the band's outer edge too (so that the
// path of pending cells is taken often).
std::unique_ptr<TMascaraRotacao>
CriarMascaraRotacao(const gdiplus::GraphicsPath &outline, double angle, bool mirrored,
                    double cellMm, double spacingMm, bool keepHoles, double limit,
                    std::int32_t maxCols = INT32_MAX, std::int32_t maxRows = INT32_MAX,
                    bool penOnly = false,
                    const std::function<double()> *currentLimit = nullptr,
                    bool allowPending = false, bool pendingAtEveryEdge = false);

// A placed mask's cell left to the pen, in grid cells.
struct TPendenteGrade {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::shared_ptr<const TCelulasPendentes> Celulas;
    std::size_t Indice = 0;
};

// Grid.Fits(m.Bits) with the cells left to the pen counted: the mask's own and `pending`, the
// grid's. A pending cell counts as set when the pen says so, and the pen is asked only where
// the answer decides.
bool CabeNaGrade(const TRasterBits &grid, const std::vector<TPendenteGrade> &pending,
                 const TMascaraRotacao &m, std::int32_t gx, std::int32_t gy);

// Adds the pending cells of `m`, placed with its cell (0, 0) on grid cell (gx, gy).
void AnotarPendentes(std::vector<TPendenteGrade> &pending, const TMascaraRotacao &m,
                     std::int32_t gx, std::int32_t gy);

} // namespace lumbrava::nesting
