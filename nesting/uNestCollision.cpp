#include "nesting/uNestCollision.h"

#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/platform/Errors.h"
#include "geometry/Polygon.h"
#include "geometry/uNestRefine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
    std::shared_ptr<const TMascaraRotacao::RegiaoCrescida> cache;
    {
        TMascaraRotacao::TCacheColisao &kept = *mask.CacheColisao;
        const std::lock_guard lock(kept.Mutex);
        cache = kept.Regiao;
        if (!cache || cache->EspacamentoMm != sheet.EspacamentoMm ||
            cache->PermitirVazados != sheet.PermitirVazados) {
            auto built = std::make_shared<TMascaraRotacao::RegiaoCrescida>();
            built->EspacamentoMm = sheet.EspacamentoMm;
            built->PermitirVazados = sheet.PermitirVazados;
            built->Regiao = grownAtOrigin(sheet, mask, built->Status);
            kept.Regiao = cache = std::move(built);
        }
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
    piece.ContornoRegiaoFinal = region->GetOutlines();
    piece.RegiaoFinal = std::move(region);
    piece.RegiaoFinalVazados = sheet.PermitirVazados;
    return *piece.RegiaoFinal;
}

// The outline of a path in the sheet frame, figure by figure, in double precision: x' = dx +
// x, y' = dy - y. Empty when a point is not finite or lies far off any sheet.
struct Contorno {
    struct Ponto {
        double x, y;
    };
    std::vector<std::vector<Ponto>> figuras;
    std::vector<std::array<double, 4>> caixas; // per figure: min x, min y, max x, max y
    // Per figure: closed, with at least three points, so that the spacing band runs round
    // every corner of it with a round join.
    std::vector<bool> comFaixa;
};

bool contornoNaChapa(const gdiplus::GraphicsPath &path, double dx, double dy, Contorno &out) {
    const auto &points = path.points();
    const auto &types = path.types();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if ((types[i] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start ||
            out.figuras.empty()) {
            std::size_t end = i + 1;
            while (end < points.size() &&
                   (types[end] & gdiplus::PathPointType::TypeMask) != gdiplus::PathPointType::Start)
                ++end;
            out.figuras.emplace_back().reserve(end - i);
        }
        const double x = dx + points[i].X;
        const double y = dy - points[i].Y;
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6)
            return false;
        out.figuras.back().push_back({x, y});
        if (i + 1 == points.size() ||
            (types[i + 1] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start)
            out.comFaixa.push_back((types[i] & gdiplus::PathPointType::CloseSubpath) != 0 &&
                                   out.figuras.back().size() >= 3);
    }
    for (const auto &f : out.figuras) {
        std::array<double, 4> box{f[0].x, f[0].y, f[0].x, f[0].y};
        for (const auto &p : f) {
            box[0] = std::min(box[0], p.x);
            box[1] = std::min(box[1], p.y);
            box[2] = std::max(box[2], p.x);
            box[3] = std::max(box[3], p.y);
        }
        out.caixas.push_back(box);
    }
    return true;
}

// A region's outlines as a Contorno (already in the sheet frame). False when a point is not
// finite or lies far off any sheet.
bool contornoDaRegiao(const std::vector<std::vector<gdiplus::PointF>> &outlines, Contorno &out) {
    out.figuras.reserve(outlines.size());
    for (const auto &outline : outlines) {
        if (outline.empty())
            continue;
        out.figuras.emplace_back();
        out.figuras.back().reserve(outline.size());
        std::array<double, 4> box{outline[0].X, outline[0].Y, outline[0].X, outline[0].Y};
        for (const gdiplus::PointF &p : outline) {
            if (!std::isfinite(p.X) || !std::isfinite(p.Y) || std::fabs(p.X) > 1e6 ||
                std::fabs(p.Y) > 1e6)
                return false;
            out.figuras.back().push_back({p.X, p.Y});
            box[0] = std::min(box[0], static_cast<double>(p.X));
            box[1] = std::min(box[1], static_cast<double>(p.Y));
            box[2] = std::max(box[2], static_cast<double>(p.X));
            box[3] = std::max(box[3], static_cast<double>(p.Y));
        }
        out.caixas.push_back(box);
        out.comFaixa.push_back(true);
    }
    return true;
}

// The square of the distance from p to segment ab.
double distancia2PontoSegmento(Contorno::Ponto p, Contorno::Ponto a, Contorno::Ponto b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
    return dx * dx + dy * dy;
}

// The distance between segments ab and cd (0 when they cross); NaN for non-finite input.
double distanciaSegmentos(Contorno::Ponto a, Contorno::Ponto b, Contorno::Ponto c,
                          Contorno::Ponto d) {
    const auto lado = [](Contorno::Ponto p, Contorno::Ponto q, Contorno::Ponto r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const double d1 = lado(a, b, c), d2 = lado(a, b, d), d3 = lado(c, d, a), d4 = lado(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return 0.0;
    return std::sqrt(
        std::min(std::min(distancia2PontoSegmento(a, c, d), distancia2PontoSegmento(b, c, d)),
                 std::min(distancia2PontoSegmento(c, a, b), distancia2PontoSegmento(d, a, b))));
}

double distanciaCaixas(const std::array<double, 4> &p, const std::array<double, 4> &q) {
    const double dx = std::max({0.0, q[0] - p[2], p[0] - q[2]});
    const double dy = std::max({0.0, q[1] - p[3], p[1] - q[3]});
    return std::sqrt(dx * dx + dy * dy);
}

// Whether `p` lies inside the outline by any of the rules a region may be built with: even-odd
// or non-zero over all figures, or inside one figure alone.
bool dentroPorAlgumaRegra(Contorno::Ponto p, const Contorno &c) {
    int cruzamentos = 0;
    int voltas = 0;
    for (const auto &f : c.figuras) {
        const geometry::RayCrossings daFigura = geometry::rayCrossings(f, p);
        if (daFigura.count % 2 != 0)
            return true;
        cruzamentos += daFigura.count;
        voltas += daFigura.winding;
    }
    return cruzamentos % 2 != 0 || voltas != 0;
}

// Contidos: unsure, with every edge more than `longe` apart, so that only one lying inside the
// other can make them overlap.
enum class Veredicto { Afastados, Colidem, Incerto, Contidos };

// What the region test would find for the candidate outline `a` (its path's edges, which the
// spacing band runs along) against the placed region's outlines `b`, where that is sure
// whatever the rounding of the regions: apart when every edge keeps more than `longe` away
// and neither lies inside the other; colliding when some edge of `a` comes nearer than
// `perto` to an edge of `b`, along which the placed region has area; else unsure.
Veredicto julgar(const Contorno &a, const Contorno &b, double perto, double longe) {
    double menor = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < a.figuras.size(); ++i)
        for (std::size_t j = 0; j < b.figuras.size(); ++j) {
            if (distanciaCaixas(a.caixas[i], b.caixas[j]) > longe)
                continue;
            const auto &fa = a.figuras[i];
            const auto &fb = b.figuras[j];
            for (std::size_t k = 0; k < fa.size(); ++k) {
                const Contorno::Ponto p = fa[k], q = fa[(k + 1) % fa.size()];
                const std::array<double, 4> caixa{std::min(p.x, q.x), std::min(p.y, q.y),
                                                  std::max(p.x, q.x), std::max(p.y, q.y)};
                if (distanciaCaixas(caixa, b.caixas[j]) > longe)
                    continue;
                for (std::size_t l = 0; l < fb.size(); ++l) {
                    const Contorno::Ponto r = fb[l], t = fb[(l + 1) % fb.size()];
                    if (std::max(r.x, t.x) < caixa[0] - longe ||
                        std::min(r.x, t.x) > caixa[2] + longe ||
                        std::max(r.y, t.y) < caixa[1] - longe ||
                        std::min(r.y, t.y) > caixa[3] + longe)
                        continue;
                    const double d = distanciaSegmentos(p, q, r, t);
                    if (!(d >= 0))
                        return Veredicto::Incerto; // not a number
                    if (d < perto)
                        return a.comFaixa[i] ? Veredicto::Colidem : Veredicto::Incerto;
                    // Without a collision verdict to look for, one near edge settles it.
                    if (d <= longe && !(perto > 0))
                        return Veredicto::Incerto;
                    menor = std::min(menor, d);
                }
            }
        }
    if (!(menor > longe))
        return Veredicto::Incerto;
    for (const auto &f : a.figuras)
        if (dentroPorAlgumaRegra(f[0], b))
            return Veredicto::Contidos;
    for (const auto &f : b.figuras)
        if (dentroPorAlgumaRegra(f[0], a))
            return Veredicto::Contidos;
    return Veredicto::Afastados;
}

// Whether `p` lies inside the outline by every rule a region may be built with: even-odd and
// non-zero over all figures (an odd count over all makes some figure's own count odd).
bool dentroPorTodasRegras(Contorno::Ponto p, const Contorno &c) {
    int cruzamentos = 0;
    int voltas = 0;
    for (const auto &f : c.figuras) {
        const geometry::RayCrossings daFigura = geometry::rayCrossings(f, p);
        cruzamentos += daFigura.count;
        voltas += daFigura.winding;
    }
    return cruzamentos % 2 != 0 && voltas != 0;
}

// Whether every edge of `c` keeps at least `folga` away from `p`.
bool longeDasArestas(Contorno::Ponto p, const Contorno &c, double folga) {
    for (std::size_t j = 0; j < c.figuras.size(); ++j) {
        const auto &box = c.caixas[j];
        if (p.x < box[0] - folga || p.x > box[2] + folga || p.y < box[1] - folga ||
            p.y > box[3] + folga)
            continue;
        const auto &f = c.figuras[j];
        for (std::size_t i = 0; i < f.size(); ++i)
            if (!(distancia2PontoSegmento(p, f[i], f[(i + 1) % f.size()]) >= folga * folga))
                return false;
    }
    return true;
}

// Whether `p` lies inside the outline `c` with every edge at least `folga` away.
bool dentroComFolga(Contorno::Ponto p, const Contorno &c, double folga) {
    return dentroPorTodasRegras(p, c) && longeDasArestas(p, c, folga);
}

// Parameters along segment pq where it crosses an edge of `c`, with 0 and 1.
void cortes(Contorno::Ponto p, Contorno::Ponto q, const Contorno &c, std::vector<double> &ts) {
    ts.clear();
    ts.push_back(0.0);
    ts.push_back(1.0);
    const double x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x);
    const double y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
    const double vx = q.x - p.x, vy = q.y - p.y;
    for (std::size_t j = 0; j < c.figuras.size(); ++j) {
        const auto &box = c.caixas[j];
        if (box[2] < x0 || box[0] > x1 || box[3] < y0 || box[1] > y1)
            continue;
        const auto &f = c.figuras[j];
        for (std::size_t i = 0; i < f.size(); ++i) {
            const Contorno::Ponto r = f[i], t = f[(i + 1) % f.size()];
            const double wx = t.x - r.x, wy = t.y - r.y;
            const double den = vx * wy - vy * wx;
            if (den == 0.0)
                continue;
            const double s = ((r.x - p.x) * wy - (r.y - p.y) * wx) / den;
            const double u = ((r.x - p.x) * vy - (r.y - p.y) * vx) / den;
            if (s > 0.0 && s < 1.0 && u >= 0.0 && u <= 1.0)
                ts.push_back(s);
        }
    }
    std::sort(ts.begin(), ts.end());
}

// A point that provably lies in both the grown candidate and the placed region, with a disc of
// `folga` (less the roundings) round it in each: so their intersection is not empty. Sought
// between the crossings of the candidate's edges with the placed outline, on the edge and half
// the band's width to either side (a point of the band's rectangle along an edge of a closed
// candidate figure, of half-width `faixa`, at least `folga` from its sides and ends), and just
// inside the placed outline's edges (there it must lie inside the candidate's own outline by
// every fill rule). Only points checked against every edge count; where none is found the
// region test decides. With `umaPorFigura` (no edge of one near the other), each figure lies
// wholly in or out of the other outline, and one point of each tells.
// The box round every figure of `c`, grown by `margem` on each side.
std::array<double, 4> caixaDe(const Contorno &c, double margem) {
    std::array<double, 4> caixa{std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
    for (const auto &box : c.caixas) {
        caixa[0] = std::min(caixa[0], box[0]);
        caixa[1] = std::min(caixa[1], box[1]);
        caixa[2] = std::max(caixa[2], box[2]);
        caixa[3] = std::max(caixa[3], box[3]);
    }
    return {caixa[0] - margem, caixa[1] - margem, caixa[2] + margem, caixa[3] + margem};
}

bool foraDe(const std::array<double, 4> &box, const std::array<double, 4> &outra) {
    return box[2] < outra[0] || box[0] > outra[2] || box[3] < outra[1] || box[1] > outra[3];
}

// Walks the edges of `c` longer than `minimo` whose box meets `caixa` (only the banded figures
// when `soComFaixa`), and hands `visitar(p, q, len, t)` the middle of every stretch between
// crossings with `outro`, at least `margem` from the edge's ends; true as soon as it does.
// With `umaPorFigura`, one such edge per figure.
template <class Visitar>
bool porArestasPerto(const Contorno &c, bool soComFaixa, const std::array<double, 4> &caixa,
                     double minimo, double margem, const Contorno &outro, std::vector<double> &ts,
                     bool umaPorFigura, Visitar visitar) {
    for (std::size_t i = 0; i < c.figuras.size(); ++i) {
        if ((soComFaixa && !c.comFaixa[i]) || foraDe(c.caixas[i], caixa))
            continue;
        const auto &f = c.figuras[i];
        for (std::size_t k = 0; k < f.size(); ++k) {
            const Contorno::Ponto p = f[k], q = f[(k + 1) % f.size()];
            const double len = std::hypot(q.x - p.x, q.y - p.y);
            if (!(len > minimo) ||
                foraDe({std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                        std::max(p.y, q.y)},
                       caixa))
                continue;
            cortes(p, q, outro, ts);
            const double lo = margem / len, hi = 1.0 - margem / len;
            for (std::size_t j = 0; j + 1 < ts.size(); ++j)
                if (visitar(p, q, len, std::clamp((ts[j] + ts[j + 1]) / 2, lo, hi)))
                    return true;
            if (umaPorFigura)
                break;
        }
    }
    return false;
}

bool testemunhaDeColisao(const Contorno &a, const Contorno &b, double faixa, double folga,
                         bool umaPorFigura) {
    if (!(faixa >= 3 * folga) || b.figuras.empty())
        return false;
    std::vector<double> ts;
    // The points tried lie up to half the band's width off the candidate's edges.
    const auto naFaixa = [&](Contorno::Ponto p, Contorno::Ponto q, double len, double t) {
        // Half the band's width to either side: inside the rectangle with room to spare.
        const double nx = -(q.y - p.y) / len * faixa / 2, ny = (q.x - p.x) / len * faixa / 2;
        const Contorno::Ponto c{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        return dentroComFolga(c, b, folga) || dentroComFolga({c.x + nx, c.y + ny}, b, folga) ||
               dentroComFolga({c.x - nx, c.y - ny}, b, folga);
    };
    if (porArestasPerto(a, true, caixaDe(b, faixa / 2), 2 * folga, folga, b, ts, umaPorFigura,
                        naFaixa))
        return true;
    // The placed region's outlines keep its area on their left (y up).
    const auto dentroDoColocado = [&](Contorno::Ponto p, Contorno::Ponto q, double len, double t) {
        const double nx = -(q.y - p.y) / len * 2 * folga, ny = (q.x - p.x) / len * 2 * folga;
        const Contorno::Ponto c{p.x + t * (q.x - p.x) + nx, p.y + t * (q.y - p.y) + ny};
        return dentroComFolga(c, a, folga) && dentroComFolga(c, b, folga);
    };
    return porArestasPerto(b, false, caixaDe(a, 2 * folga), 4 * folga, 2 * folga, a, ts,
                           umaPorFigura, dentroDoColocado);
}

// Beyond the band's width: the rounding of regions to their grid and of the band's points to
// single precision stay far below this.
constexpr double kFolgaLonge = 0.01;
// Within the band's width: the chords of its round joins (0.01 mm flatness, a little more
// where the join's steps are rounded) and the roundings stay far below this.
constexpr double kFolgaPerto = 0.05;
// The depth a point must have inside both outlines to prove their overlap. The candidate's
// region is drawn from its outline in single precision and moved by a single-precision offset,
// the placed one's outline read back in single precision (on a sheet of up to 10 m: under
// 2e-3 mm in all, with the band's and the booleans' rounding to their 1e-4 mm grid).
constexpr double kFolgaTestemunha = 0.006;

// How a candidate outline stands to a usable area, where that is sure whatever the rounding
// of the regions.
enum class Posicao { Dentro, Fora, Incerto };

Posicao naArea(const Contorno &peca, const Contorno &area) {
    const std::array<double, 4> caixa = caixaDe(peca, kFolgaPerto);
    for (std::size_t j = 0; j < area.figuras.size(); ++j) {
        if (foraDe(area.caixas[j], caixa))
            continue;
        const auto &fa = area.figuras[j];
        for (std::size_t k = 0; k < fa.size(); ++k) {
            const Contorno::Ponto r = fa[k], t = fa[(k + 1) % fa.size()];
            const std::array<double, 4> aresta{std::min(r.x, t.x), std::min(r.y, t.y),
                                               std::max(r.x, t.x), std::max(r.y, t.y)};
            if (foraDe(aresta, caixa))
                continue;
            for (std::size_t i = 0; i < peca.figuras.size(); ++i) {
                if (distanciaCaixas(peca.caixas[i], aresta) > kFolgaPerto)
                    continue;
                const auto &fp = peca.figuras[i];
                for (std::size_t l = 0; l < fp.size(); ++l)
                    if (!(distanciaSegmentos(fp[l], fp[(l + 1) % fp.size()], r, t) >=
                          kFolgaPerto))
                        return Posicao::Incerto;
            }
        }
    }
    // No edge of one comes near the other: each figure lies wholly in or out of the other.
    for (const auto &f : peca.figuras) {
        if (!dentroPorAlgumaRegra(f[0], area))
            return Posicao::Fora;
        if (!dentroPorTodasRegras(f[0], area))
            return Posicao::Incerto;
    }
    const std::array<double, 4> justa = caixaDe(peca, 0);
    for (std::size_t j = 0; j < area.figuras.size(); ++j)
        if (!foraDe(area.caixas[j], justa) && dentroPorAlgumaRegra(area.figuras[j][0], peca))
            return Posicao::Incerto; // a hole of the area inside the piece: the regions decide
    return Posicao::Dentro;
}

} // namespace

struct TAreaUtil {
    Contorno contorno;                        // the usable area's rings
    std::unique_ptr<gdiplus::Region> proibida; // the rest of the sheet and round it
};

std::shared_ptr<const TAreaUtil> CriarAreaUtil(const geometry::SheetShape &forma,
                                               double margemMm) {
    auto area = std::make_shared<TAreaUtil>();
    gdiplus::GraphicsPath path(gdiplus::FillMode::Alternate);
    for (const geometry::RingMm &ring : geometry::UsableArea(forma, margemMm)) {
        if (ring.size() < 3)
            continue;
        std::vector<gdiplus::PointF> points;
        auto &figura = area->contorno.figuras.emplace_back();
        std::array<double, 4> box{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
        for (const geometry::PointMm &p : ring) {
            points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
            figura.push_back({p.x, p.y});
            box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x),
                   std::max(box[3], p.y)};
        }
        area->contorno.caixas.push_back(box);
        area->contorno.comFaixa.push_back(true);
        path.AddPolygon(points);
    }
    area->proibida = std::make_unique<gdiplus::Region>(
        gdiplus::RectF(-100.0f, -100.0f, static_cast<float>(forma.widthMm + 200),
                       static_cast<float>(forma.heightMm + 200)));
    if (!area->contorno.figuras.empty())
        area->proibida->Exclude(gdiplus::Region(path));
    return area;
}

bool RegiaoNaAreaUtil(const TAreaUtil &area, const gdiplus::Region &regiao,
                      gdiplus::Graphics &graphics, const char *failureMessage) {
    return !overlaps(regiao, *area.proibida, graphics, failureMessage, gdiplus::Status::Ok);
}

namespace {

// The candidate at (x, y) lies inside the usable area of a shaped sheet.
bool pecaNaAreaUtil(const TFolhaColisao &sheet, const TMascaraRotacao &mask, double x, double y,
                    gdiplus::Graphics &graphics) {
    const TAreaUtil &area = *sheet.AreaUtil;
    if (area.contorno.figuras.empty())
        return false;
    if (!mask.PathRotacionado)
        throw Error(kFalhaColisao);
    if (!sheet.SoRegioes) {
        Contorno peca;
        if (contornoNaChapa(*mask.PathRotacionado, x, y + mask.AlturaMm, peca) &&
            !peca.figuras.empty()) {
            const Posicao p = naArea(peca, area.contorno);
            if (p != Posicao::Incerto)
                return p == Posicao::Dentro;
        }
    }
    const std::unique_ptr<gdiplus::GraphicsPath> placed = mask.PathRotacionado->Clone();
    const gdiplus::Matrix toSheet(1.0f, 0.0f, 0.0f, -1.0f, static_cast<float>(x),
                                  static_cast<float>(y + mask.AlturaMm));
    const gdiplus::Status transformed = placed->Transform(toSheet);
    const std::unique_ptr<gdiplus::Region> region =
        geometry::RegionFromPath(*placed, sheet.PermitirVazados);
    return !overlaps(*region, *area.proibida, graphics, kFalhaColisao, transformed);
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

TFolhaColisao folhaColisaoDe(const TParametrosEncaixe &p, double celulaMm) {
    return {p.MargemMm,        celulaMm,          p.ChapaLMm,
            p.ChapaAMm,        p.EspacamentoMm,   p.PermitirVazados,
            false,             p.FormaChapa ? CriarAreaUtil(*p.FormaChapa, p.MargemMm) : nullptr};
}

bool GeometriaCabe(const TFolhaColisao &sheet, const std::vector<geometry::TPecaNesting *> &placed,
                   const TMascaraRotacao &mask, int gx, int gy, gdiplus::Graphics &graphics) {
    return GeometriaCabeEm(sheet, placed, mask,
                           sheet.MargemMm + gx * sheet.CelulaMm + mask.OffsetInternoX,
                           sheet.MargemMm + gy * sheet.CelulaMm + mask.OffsetInternoY, graphics);
}

bool GeometriaCabeEm(const TFolhaColisao &sheet,
                     const std::vector<geometry::TPecaNesting *> &placed,
                     const TMascaraRotacao &mask, double x, double y, gdiplus::Graphics &graphics) {
    constexpr double tol = kToleranciaColisaoMm;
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
    // The candidate's outline for the exact distance test that spares most region work.
    std::optional<Contorno> contorno;
    bool semContorno = !mask.PathRotacionado || mask.PathRotacionado->points().empty();
    for (const geometry::TPecaNesting *q : placed) {
        if (q == nullptr || !q->PathFinal) {
            continue;
        }
        if (x > q->PosXMm + q->LarguraRotacionadaMm + reach || q->PosXMm > x + w + reach ||
            y > q->PosYMm + q->AlturaRotacionadaMm + reach || q->PosYMm > y + h + reach) {
            continue;
        }
        // The placed piece's region as kept at its placement (read only here).
        const gdiplus::Region *kept = q->RegiaoFinal && q->RegiaoFinalVazados == sheet.PermitirVazados
                                          ? q->RegiaoFinal.get()
                                          : nullptr;
        if (!sheet.SoRegioes && !semContorno && kept != nullptr) {
            if (!contorno) {
                contorno.emplace();
                semContorno = !contornoNaChapa(*mask.PathRotacionado, x, y + h, *contorno);
            }
            Contorno outro;
            if (!semContorno && contornoDaRegiao(q->ContornoRegiaoFinal, outro)) {
                const Veredicto v = julgar(*contorno, outro, reach - kFolgaPerto, reach + kFolgaLonge);
                if (v == Veredicto::Afastados)
                    continue;
                if (v == Veredicto::Colidem ||
                    testemunhaDeColisao(*contorno, outro, reach, kFolgaTestemunha,
                                        v == Veredicto::Contidos))
                    return false;
            }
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
    return !sheet.AreaUtil || pecaNaAreaUtil(sheet, mask, x, y, graphics);
}

} // namespace lumbrava::nesting
