#pragma once
// A piece's raster image at one rotation and mirroring, grown by half the spacing.

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Region.h"
#include "nesting/uNestRaster.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumbrava::nesting {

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
    // builds it and the others translate a copy; mutable because it is only a cache.
    struct RegiaoCrescida {
        double EspacamentoMm = 0;
        bool PermitirVazados = false;
        gdiplus::Status Status = gdiplus::Status::Ok; // first failure while building it
        std::unique_ptr<gdiplus::Region> Regiao;
    };
    mutable std::unique_ptr<RegiaoCrescida> CacheColisao;
};

// Builds the mask of `outline` (mm, y down) turned by `angle` degrees (clockwise on screen)
// after an optional left-right mirror, at `cellMm` per cell, grown by `spacingMm` / 2 on
// every side; holes stay open when `keepHoles`. Returns null, drawing nothing, when the
// mask's lowest possible score (Rows x 10000) is not below `limit`. A mask of more than
// `maxCols` columns or `maxRows` rows (one that cannot fit the caller's grid) comes back
// with its sizes and outline but no Bits, undrawn: a huge piece costs no huge bitmap.
// The spacing band of an outline of many points is painted from the cells' distances where
// that decides every cell, else with the pen; `penOnly` always uses the pen (the reference
// the faster way must match cell for cell). `currentLimit`, when given, may tighten `limit`
// while the mask is drawn: the mask is given up (null) before the pen when it would prune it.
std::unique_ptr<TMascaraRotacao>
CriarMascaraRotacao(const gdiplus::GraphicsPath &outline, double angle, bool mirrored,
                    double cellMm, double spacingMm, bool keepHoles, double limit,
                    std::int32_t maxCols = INT32_MAX, std::int32_t maxRows = INT32_MAX,
                    bool penOnly = false,
                    const std::function<double()> *currentLimit = nullptr);

} // namespace lumbrava::nesting
