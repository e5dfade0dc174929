#include "nesting/uNestCollision.h"

#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/platform/Errors.h"
#include "geometry/uNestRefine.h"

namespace lumbrava::nesting {
namespace {

constexpr const char *kFalhaColisao = "Falha na verificação geométrica de colisão.";
// Flatness of the round joins of the spacing band, mm.
constexpr float kFlatnessFaixa = 0.01f;

// The overlap test, with `earlier` the status of the operations that built `a`: an overlap
// found stands even then; an empty result after any failure is not trusted.
bool overlaps(const gdiplus::Region &a, const gdiplus::Region &b, gdiplus::Graphics &graphics,
              const char *failureMessage, gdiplus::Status earlier) {
    gdiplus::Region common(a);
    const gdiplus::Status intersected = common.Intersect(b);
    common.GetLastStatus(); // clears the intersection's failure, kept in `intersected`
    // A failed emptiness evaluation counts as not empty.
    const bool empty = common.IsEmpty(graphics);
    const gdiplus::Status evaluated = common.GetLastStatus();
    if (!empty || evaluated != gdiplus::Status::Ok) {
        return true;
    }
    if (earlier != gdiplus::Status::Ok || intersected != gdiplus::Status::Ok) {
        throw Error(failureMessage);
    }
    return false;
}

// Keeps the first failure of a sequence of operations.
void note(gdiplus::Status &first, gdiplus::Status s) {
    if (first == gdiplus::Status::Ok) {
        first = s;
    }
}

// The mask's outline in the sheet frame with its box's lower-left corner at (0, 0), grown by
// the spacing plus the tolerance on every side of every edge; `status` receives the first
// failure of the transform, widening and union.
std::unique_ptr<gdiplus::Region>
grownAtOrigin(const TFolhaColisao &sheet, const TMascaraRotacao &mask, gdiplus::Status &status) {
    const std::unique_ptr<gdiplus::GraphicsPath> placed = mask.PathRotacionado->Clone();
    const gdiplus::Matrix toSheet(1.0f, 0.0f, 0.0f, -1.0f, 0.0f, static_cast<float>(mask.AlturaMm));
    note(status, placed->Transform(toSheet));
    std::unique_ptr<gdiplus::Region> region =
        geometry::RegionFromPath(*placed, sheet.PermitirVazados);

    const std::unique_ptr<gdiplus::GraphicsPath> band = placed->Clone();
    gdiplus::Pen pen(gdiplus::Color(0xFF000000u),
                     static_cast<float>(2.0 * (sheet.EspacamentoMm + kToleranciaColisaoMm)));
    pen.SetLineJoin(gdiplus::LineJoin::Round);
    note(status, band->Widen(pen, nullptr, kFlatnessFaixa));
    note(status, region->Union(*band));
    return region;
}

// The grown candidate with its box's lower-left corner at (x, y): a translated copy of the
// mask's cached grown outline, built on first use.
std::unique_ptr<gdiplus::Region> grownCandidate(const TFolhaColisao &sheet,
                                                const TMascaraRotacao &mask, double x, double y,
                                                gdiplus::Status &status) {
    if (!mask.PathRotacionado) {
        throw Error(kFalhaColisao);
    }
    auto &cache = mask.CacheColisao;
    if (!cache || cache->EspacamentoMm != sheet.EspacamentoMm ||
        cache->PermitirVazados != sheet.PermitirVazados) {
        auto built = std::make_unique<TMascaraRotacao::RegiaoCrescida>();
        built->EspacamentoMm = sheet.EspacamentoMm;
        built->PermitirVazados = sheet.PermitirVazados;
        built->Regiao = grownAtOrigin(sheet, mask, built->Status);
        cache = std::move(built);
    }
    status = cache->Status;
    auto region = std::make_unique<gdiplus::Region>(*cache->Regiao);
    note(status, region->Translate(static_cast<float>(x), static_cast<float>(y)));
    return region;
}

// A placed piece's outline in the sheet frame, not grown, cached on the piece. A region whose
// transform failed is built into `uncached` instead, so that every check sees the failure.
const gdiplus::Region &placedRegion(const TFolhaColisao &sheet, const geometry::TPecaNesting &piece,
                                    gdiplus::Status &status,
                                    std::unique_ptr<gdiplus::Region> &uncached) {
    if (piece.RegiaoFinal && piece.RegiaoFinalVazados == sheet.PermitirVazados)
        return *piece.RegiaoFinal;
    const std::unique_ptr<gdiplus::GraphicsPath> outline = piece.PathFinal->Clone();
    const gdiplus::Matrix toSheet(1.0f, 0.0f, 0.0f, -1.0f, static_cast<float>(piece.PosXMm),
                                  static_cast<float>(piece.PosYMm + piece.AlturaRotacionadaMm));
    const gdiplus::Status transformed = outline->Transform(toSheet);
    note(status, transformed);
    auto region = geometry::RegionFromPath(*outline, sheet.PermitirVazados);
    if (transformed != gdiplus::Status::Ok) {
        uncached = std::move(region);
        return *uncached;
    }
    piece.RegiaoFinal = std::move(region);
    piece.RegiaoFinalVazados = sheet.PermitirVazados;
    return *piece.RegiaoFinal;
}

} // namespace

void PrepararRegiaoColocada(const TFolhaColisao &sheet, const geometry::TPecaNesting &piece) {
    if (!piece.PathFinal)
        return;
    try {
        gdiplus::Status status = gdiplus::Status::Ok;
        std::unique_ptr<gdiplus::Region> uncached;
        placedRegion(sheet, piece, status, uncached);
    } catch (...) {
        // Left to the checks, which meet it in their own order.
    }
}

bool RegioesSobrepostas(const gdiplus::Region &a, const gdiplus::Region &b,
                        gdiplus::Graphics &graphics, const char *failureMessage) {
    return overlaps(a, b, graphics, failureMessage, gdiplus::Status::Ok);
}

bool GeometriaCabe(const TFolhaColisao &sheet, const std::vector<geometry::TPecaNesting *> &placed,
                   const TMascaraRotacao &mask, int gx, int gy, gdiplus::Graphics &graphics) {
    constexpr double tol = kToleranciaColisaoMm;
    const double x = sheet.MargemMm + gx * sheet.CelulaMm + mask.OffsetInternoX;
    const double y = sheet.MargemMm + gy * sheet.CelulaMm + mask.OffsetInternoY;
    const double w = mask.LarguraMm;
    const double h = mask.AlturaMm;

    if (!(x >= sheet.MargemMm - tol && y >= sheet.MargemMm - tol &&
          x + w <= sheet.ChapaLMm - sheet.MargemMm + tol &&
          y + h <= sheet.ChapaAMm - sheet.MargemMm + tol)) {
        return false;
    }

    // The grown candidate does not depend on the placed piece: built once, at the first
    // piece near enough to need it, and copied for every intersection.
    std::unique_ptr<gdiplus::Region> candidate;
    gdiplus::Status candidateStatus = gdiplus::Status::Ok;
    const double reach = sheet.EspacamentoMm + tol;
    for (const geometry::TPecaNesting *q : placed) {
        if (q == nullptr || !q->PathFinal) {
            continue;
        }
        if (x > q->PosXMm + q->LarguraRotacionadaMm + reach || q->PosXMm > x + w + reach ||
            y > q->PosYMm + q->AlturaRotacionadaMm + reach || q->PosYMm > y + h + reach) {
            continue;
        }
        if (!candidate) {
            candidate = grownCandidate(sheet, mask, x, y, candidateStatus);
        }
        gdiplus::Status status = candidateStatus;
        std::unique_ptr<gdiplus::Region> uncached;
        const gdiplus::Region &other = placedRegion(sheet, *q, status, uncached);
        if (overlaps(*candidate, other, graphics, kFalhaColisao, status)) {
            return false;
        }
    }
    return true;
}

} // namespace lumbrava::nesting
