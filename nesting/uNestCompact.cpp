// The slide of a sheet's pieces towards the origin corner, each move under the exact check.

#include "nesting/uNestCompact.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "geometry/OriginCorner.h"
#include "nesting/uNestCollision.h"
#include "nesting/uNestQuality.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace lumbrava::nesting {

using geometry::TPecaNesting;

namespace {

// Sliding a sheet's pieces off the raster: how far one move may reach, in cells of the run's
// raster, and how many times the sheet is gone through.
constexpr double kDeslizeCelulas = 4.0;
constexpr int kPassesDeslize = 3;

} // namespace

bool compactSheet(TResultadoEncaixe &result, std::size_t index, const TParametrosEncaixe &params,
                  double cellMm, const std::unordered_set<const TPecaNesting *> &fixed,
                  const std::function<bool()> &cut, bool &ended) {
    geometry::TChapaResultado &sheet = *result.Chapas[index];
    const LayoutQuality before = measureLayout(result, params);
    const auto [top, right] = geometry::originCorner(params.ModoOrigem);
    const TFolhaColisao folha = folhaColisaoDe(params, cellMm);
    gdiplus::Bitmap surface(1, 1, gdiplus::PixelFormat::Format32bppARGB);
    const std::unique_ptr<gdiplus::Graphics> graphics = gdiplus::Graphics::FromImage(surface);

    std::vector<TPecaNesting *> order;
    std::vector<std::tuple<TPecaNesting *, double, double>> saved;
    for (TPecaNesting *p : sheet.Pecas)
        if (p->PathFinal && !fixed.count(p)) {
            order.push_back(p);
            saved.emplace_back(p, p->PosXMm, p->PosYMm);
        }
    // Distance of a piece's near side from the origin edge, and from the origin side.
    const auto nearY = [&](const TPecaNesting *p) {
        return top ? params.ChapaAMm - p->PosYMm - p->AlturaRotacionadaMm : p->PosYMm;
    };
    const auto nearX = [&](const TPecaNesting *p) {
        return right ? params.ChapaLMm - p->PosXMm - p->LarguraRotacionadaMm : p->PosXMm;
    };
    const auto rebuild = [&](TPecaNesting &p) {
        p.RegiaoFinal.reset();
        p.ContornoRegiaoFinal.clear();
        PrepararRegiaoColocada(folha, p);
    };
    const double reachMm = kDeslizeCelulas * cellMm;
    bool moved = false;
    for (int pass = 0; pass < kPassesDeslize && !ended; ++pass) {
        std::stable_sort(order.begin(), order.end(), [&](const TPecaNesting *a, const TPecaNesting *b) {
            return std::make_pair(nearY(a), nearX(a)) < std::make_pair(nearY(b), nearX(b));
        });
        bool movedThisPass = false;
        for (TPecaNesting *p : order) {
            if ((ended = cut()))
                break;
            std::vector<TPecaNesting *> others;
            for (TPecaNesting *q : sheet.Pecas)
                if (q != p)
                    others.push_back(q);
            TMascaraRotacao m;
            m.PathRotacionado = p->PathFinal->Clone();
            m.LarguraMm = p->LarguraRotacionadaMm;
            m.AlturaMm = p->AlturaRotacionadaMm;
            for (const bool alongY : {true, false}) {
                // Towards the origin by d, never past the margin.
                const double room = std::min(reachMm, (alongY ? nearY(p) : nearX(p)) - params.MargemMm);
                if (!(room > 0.0))
                    continue;
                const auto at = [&](double d) {
                    const double sign = (alongY ? top : right) ? 1.0 : -1.0;
                    return alongY ? std::pair{p->PosXMm, p->PosYMm + sign * d}
                                  : std::pair{p->PosXMm + sign * d, p->PosYMm};
                };
                const auto fits = [&](double d) {
                    const auto [x, y] = at(d);
                    return GeometriaCabeEm(folha, others, m, x, y, *graphics);
                };
                double lo = 0.0;
                if (fits(room)) {
                    lo = room;
                } else {
                    double hi = room;
                    for (int k = 0; k < 12; ++k) {
                        const double mid = (lo + hi) / 2.0;
                        (fits(mid) ? lo : hi) = mid;
                    }
                }
                if (lo < 0.005)
                    continue;
                std::tie(p->PosXMm, p->PosYMm) = at(lo);
                rebuild(*p);
                movedThisPass = moved = true;
            }
        }
        if (!movedThisPass)
            break;
    }
    if (!moved)
        return false;
    if (betterLayout(before, measureLayout(result, params))) {
        for (const auto &[p, x, y] : saved) {
            p->PosXMm = x;
            p->PosYMm = y;
            rebuild(*p);
        }
        return false;
    }
    // The sheet's figures, measured from its lower and left edges as the run measures them,
    // from the pieces where they now are: the raster's rows no longer bound them. Pieces slid
    // towards the far edges (a top or right origin) may pass the raster's figure.
    double far = 0, side = 0;
    for (const TPecaNesting *p : sheet.Pecas) {
        far = std::max(far, p->PosYMm + p->AlturaRotacionadaMm);
        side = std::max(side, p->PosXMm + p->LarguraRotacionadaMm);
    }
    const double half = params.EspacamentoMm / 2.0;
    sheet.AlturaOcupadaMm = top ? std::max(sheet.AlturaOcupadaMm, far)
                                : std::min(sheet.AlturaOcupadaMm, far + half);
    sheet.LarguraOcupadaMm = right ? std::max(sheet.LarguraOcupadaMm, side)
                                   : std::min(sheet.LarguraOcupadaMm, side + half);
    return true;
}

} // namespace lumbrava::nesting
