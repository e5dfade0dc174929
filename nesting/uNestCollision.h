#pragma once
// The exact check behind every raster fit: margin, and the spacing to the pieces already
// on the sheet, tested on the outlines with regions.

#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/Region.h"
#include "geometry/NestRecords.h"
#include "geometry/SheetShape.h"
#include "nesting/uNestMasks.h"
#include "nesting/uNestRun.h"

#include <memory>
#include <vector>

namespace lumbrava::nesting {

// Where a piece may lie on a shaped sheet: the shape's usable area for one margin
// (geometry::UsableArea), kept ready for the checks. Read only once built.
struct TAreaUtil;

// The usable area of `forma` (sheet frame, mm) at `margemMm` from its outline, holes and
// defects.
std::shared_ptr<const TAreaUtil> CriarAreaUtil(const geometry::SheetShape &forma,
                                               double margemMm);

// True when `regiao` (sheet frame, mm) lies wholly inside the usable area, evaluated on
// `graphics`. Throws Error(failureMessage) when the regions report a failure.
bool RegiaoNaAreaUtil(const TAreaUtil &area, const gdiplus::Region &regiao,
                      gdiplus::Graphics &graphics, const char *failureMessage);

// What the check reads of the run: millimetres, sheet frame from the lower-left corner, y up.
struct TFolhaColisao {
    double MargemMm = 0;
    double CelulaMm = 3.5;
    double ChapaLMm = 0;
    double ChapaAMm = 0;
    double EspacamentoMm = 0;
    bool PermitirVazados = true;
    // Every nearby piece compared by the region test, with no exact distance test first.
    bool SoRegioes = false;
    // A shaped sheet's usable area (the margin already taken off); null for a rectangle.
    std::shared_ptr<const TAreaUtil> AreaUtil;
};

// The sheet of a run with parameters `p` on a raster of `celulaMm`, with the usable area of
// its shaped sheet when it has one.
TFolhaColisao folhaColisaoDe(const TParametrosEncaixe &p, double celulaMm);

// Tolerance of the margin bounds, the box prefilter and the spacing band.
inline constexpr double kToleranciaColisaoMm = 0.02;

// True when `mask` with its cell (0, 0) on grid cell (gx, gy) lies inside the margin (on a
// shaped sheet, inside its usable area) and,
// grown by the spacing plus the tolerance, overlaps none of `placed`. `graphics` is the
// 1 x 1 pixel surface emptiness is evaluated on. Throws Error("Falha na verificação
// geométrica de colisão.") when the regions report a failure.
bool GeometriaCabe(const TFolhaColisao &sheet, const std::vector<geometry::TPecaNesting *> &placed,
                   const TMascaraRotacao &mask, int gx, int gy, gdiplus::Graphics &graphics);

// The same check with the box's lower-left corner at (x, y) mm, on the raster or off it: the
// one test of whether a placement is legal on a sheet with the pieces already there, which
// the run makes of every position it takes and every placement it is given, and the search
// of every move it slides or mends.
bool GeometriaCabeEm(const TFolhaColisao &sheet,
                     const std::vector<geometry::TPecaNesting *> &placed,
                     const TMascaraRotacao &mask, double x, double y, gdiplus::Graphics &graphics);

// Builds and keeps on `piece` (just placed) the region the checks compare candidates with, so
// that checks running at the same time only read it. A failure leaves it unbuilt: each check
// then builds its own and meets the failure itself.
void PrepararRegiaoColocada(const TFolhaColisao &sheet, const geometry::TPecaNesting &piece);

// True when the two regions share area, evaluated on `graphics` (a failed evaluation counts
// as overlap). Throws Error(failureMessage) when the intersection reports a failure.
bool RegioesSobrepostas(const gdiplus::Region &a, const gdiplus::Region &b,
                        gdiplus::Graphics &graphics, const char *failureMessage);

} // namespace lumbrava::nesting
