#include "nesting/uNestOptimize.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/Services.h"
#include "geometry/OriginCorner.h"
#include "geometry/Random.h"
#include "nesting/uNestAngles.h"
#include "nesting/uNestCollision.h"
#include "nesting/uNestPool.h"
#include "nesting/uNestSqueeze.h"

#include <algorithm>
#include <numeric>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace lumbrava::nesting {

using geometry::TPecaNesting;

namespace {

using Pieces = std::vector<std::unique_ptr<TPecaNesting>>;

constexpr const char *kErroLayoutVerificado =
    "Erro interno: uma disposição já verificada foi recusada ao ser refeita.";
constexpr const char *kErroLayoutIncompleto =
    "Erro interno: uma disposição refeita não pôs todas as peças numa chapa.";
constexpr const char *kErroForaDaMargem =
    "Erro interno: uma peça de uma disposição comprimida saiu da margem.";
constexpr const char *kErroMascaraColocada =
    "Erro interno: a máscara de uma peça colocada não coube na grade.";

// Candidates per round and layouts kept between rounds. Fixed, so that a round means the
// same work whatever the number of threads.
constexpr std::size_t kRoundSize = 16;
constexpr std::size_t kPopulation = 24;

// The raster cell the search decodes its candidates on in the fixed-step angle modes: finer
// than the plain run's, so that parts meet more closely, and still fast enough for many
// rounds. The plain run's own layout stays in the population on its own raster. In the
// automatic mode the plain raster stays: there a finer one lets a part turned by a few degrees
// win by a millimetre, which squares parts do not want.
constexpr double kCelulaBuscaMm = 2.5;

// The placement rules a candidate's pieces may be placed by, the run's own first.
constexpr TRegraPosicao kRules[] = {TRegraPosicao::MaisBaixa, TRegraPosicao::Gravidade};

// Of the time limit, the share the genetic search has when squeezing follows it; the squeezers
// that work side by side (fixed, so that the layout does not depend on the threads); and their
// raster cell as a share of the search's. The squeezers keep every pair of parts a cell apart
// (masks sample outlines at cell centres), so they want a finer cell than the run's.
constexpr double kGeneticShare = 0.2;
constexpr std::size_t kSqueezers = 12;
constexpr double kSqueezeCellShare = 0.5;
// Squeezing a start ends, for the next start, once this many rounds and this share of the time
// limit have passed without a shorter layout.
constexpr std::int64_t kGiveUpRounds = 20;
constexpr double kGiveUpShare = 0.2;
// The last share of the time, or of the squeezing rounds, goes to squeezing the best squeezed
// layout again on a raster of half that cell: pairs keep half as far apart there, so parts the
// coarser raster held a cell apart can close up.
constexpr double kFineShare = 0.15;

using geometry::Random;

// A candidate layout as the run's choices: the pending order (piece indices) and, by piece
// index, 0 for the mode's own rotations or k for the k-th entry of the rotation choices, and
// the placement rule that places it.
struct Genome {
    std::vector<std::size_t> order;
    std::vector<std::uint8_t> angle;
    std::vector<TRegraPosicao> rule;
    double cell = 0; // the run's raster cell (TControleEncaixe::CelulaMm)
    bool operator==(const Genome &) const = default;
};

using Head = std::vector<TColocacaoGrade>;

struct Scored {
    Genome genome;
    LayoutQuality quality;
    Head head; // the run's placements of the head of the order (TResultadoEncaixe::Head)
};

// A layout to build, and the placements of its order's head that an earlier layout shares.
struct Candidate {
    Genome genome;
    Head head;
};

// How many leading pieces `a` and `b` have in common, each with the same rotation choice and
// placement rule.
std::size_t commonHead(const Genome &a, const Genome &b) {
    if (a.cell != b.cell)
        return 0; // placements are grid cells of the run's own raster
    std::size_t i = 0;
    while (i < a.order.size() && i < b.order.size() && a.order[i] == b.order[i] &&
           a.angle[a.order[i]] == b.angle[b.order[i]] && a.rule[a.order[i]] == b.rule[b.order[i]])
        ++i;
    return i;
}

using AngleChoices = std::vector<std::vector<double>>;

// The rotation lists a piece may be held to, by angle mode; the mode's own choice stays
// possible too. In the automatic mode the first is the right angles together, then each.
AngleChoices angleChoices(int mode) {
    if (mode == kModoAnguloAutomatico)
        return {{0, 90, 180, 270}, {0}, {90}, {180}, {270}};
    AngleChoices out;
    const std::vector<int> list = AngulosDoModo(mode);
    if (list.size() > 1)
        for (int a : list)
            out.push_back({static_cast<double>(a)});
    return out;
}

// Every piece's rotation lists, from its own angle mode.
std::vector<AngleChoices> pieceChoices(const Pieces &pecas, const TParametrosEncaixe &params) {
    std::vector<AngleChoices> out;
    for (const auto &p : pecas)
        out.push_back(angleChoices(ModoAnguloDaPeca(*p, params)));
    return out;
}

bool offRightAngle(double angle) {
    const double r = std::fmod(std::fabs(angle), 90.0);
    return std::min(r, 90.0 - r) > 1e-6;
}

// A total order for ranking the population (no tie tolerance, so the sort is well defined).
bool rankedBefore(const LayoutQuality &a, const LayoutQuality &b) {
    if (a.placed != b.placed)
        return a.placed > b.placed;
    if (a.sheets != b.sheets)
        return a.sheets < b.sheets;
    if (a.lastLengthMm != b.lastLengthMm)
        return a.lastLengthMm < b.lastLengthMm;
    if (a.offRightAngles != b.offRightAngles)
        return a.offRightAngles < b.offRightAngles;
    return a.lastAreaMm2 < b.lastAreaMm2;
}

bool sameQuality(const LayoutQuality &a, const LayoutQuality &b) {
    return a.placed == b.placed && a.sheets == b.sheets && a.lastLengthMm == b.lastLengthMm &&
           a.offRightAngles == b.offRightAngles && a.lastAreaMm2 == b.lastAreaMm2;
}

// The pieces' loaded fields, without the shape reference: what a run reads.
Pieces copyPieces(const Pieces &source) {
    Pieces out;
    out.reserve(source.size());
    for (const auto &p : source) {
        auto c = std::make_unique<TPecaNesting>();
        c->PathOriginal = p->PathOriginal ? p->PathOriginal->Clone() : nullptr;
        c->LarguraMm = p->LarguraMm;
        c->AlturaMm = p->AlturaMm;
        c->AreaMm = p->AreaMm;
        c->CorRGB = p->CorRGB;
        c->CorVisual = p->CorVisual;
        c->AnguloInicial = p->AnguloInicial;
        c->OriginalLeft = p->OriginalLeft;
        c->OriginalTop = p->OriginalTop;
        c->Copia = p->Copia;
        c->Regras = p->Regras;
        out.push_back(std::move(c));
    }
    return out;
}

// True when the pieces placed so far already make a layout ranked after `worst`, which has
// every piece placed: a piece on a sheet beyond its sheets, or on its last sheet reaching
// farther from the origin edge than its length.
bool beyondBoundOf(const Pieces &pieces, const LayoutQuality &worst, bool top, double height) {
    for (const auto &p : pieces) {
        if (!p->Encaixou)
            continue;
        if (p->IndiceChapa > worst.sheets)
            return true;
        if (p->IndiceChapa == worst.sheets &&
            (top ? height - p->PosYMm : p->PosYMm + p->AlturaRotacionadaMm) > worst.lastLengthMm)
            return true;
    }
    return false;
}

// A layout as a run left it on one copy of the pieces, by piece index. Put on another copy of
// the same pieces it is the layout a run of the same choices would build there (the run is
// deterministic), without running it again.
struct Snapshot {
    struct Piece {
        bool placed = false;
        std::int32_t sheet = 0;
        double x = 0, y = 0, width = 0, height = 0, angle = 0;
        bool mirrored = false;
        geometry::TMotivoNaoEncaixe reason = geometry::TMotivoNaoEncaixe::Nenhum;
        std::unique_ptr<gdiplus::GraphicsPath> path;
    };
    struct Sheet {
        std::int32_t number = 0;
        std::string colour;
        std::vector<std::size_t> pieces;
        double width = 0, height = 0, usage = 0, area = 0;
    };
    std::vector<Piece> pieces;
    std::vector<Sheet> sheets;
    std::int32_t cols = 0, rows = 0;
    std::uint64_t maskTick = 0, scanTick = 0;
    std::int64_t maskCount = 0, fitCount = 0;
    std::vector<TColocacaoGrade> head;
};
using SnapshotPtr = std::shared_ptr<const Snapshot>;

SnapshotPtr takeSnapshot(const Pieces &pieces, const TResultadoEncaixe &r) {
    auto s = std::make_shared<Snapshot>();
    std::unordered_map<const TPecaNesting *, std::size_t> index;
    s->pieces.resize(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TPecaNesting &p = *pieces[i];
        index[&p] = i;
        Snapshot::Piece &q = s->pieces[i];
        q.placed = p.Encaixou;
        q.sheet = p.IndiceChapa;
        q.x = p.PosXMm;
        q.y = p.PosYMm;
        q.width = p.LarguraRotacionadaMm;
        q.height = p.AlturaRotacionadaMm;
        q.angle = p.AnguloRotacao;
        q.mirrored = p.Espelhada;
        q.reason = p.MotivoNaoEncaixe;
        q.path = p.PathFinal ? p.PathFinal->Clone() : nullptr;
    }
    for (const auto &c : r.Chapas) {
        Snapshot::Sheet sheet{c->Numero, c->IdentificadorCor, {}, c->LarguraOcupadaMm,
                              c->AlturaOcupadaMm, c->Aproveitamento, c->AreaUtilMm};
        for (const TPecaNesting *p : c->Pecas)
            sheet.pieces.push_back(index.at(p));
        s->sheets.push_back(std::move(sheet));
    }
    s->cols = r.GridCols;
    s->rows = r.GridRows;
    s->maskTick = r.MaskTick;
    s->scanTick = r.ScanTick;
    s->maskCount = r.MaskCount;
    s->fitCount = r.FitCount;
    s->head = r.Head;
    return s;
}

// Puts the layout of `s` on `pieces` and into `out`, as the run would have left them (the
// collision regions of the placed pieces built in placing order).
void putSnapshot(const Snapshot &s, Pieces &pieces, const TParametrosEncaixe &params,
                 TResultadoEncaixe &out) {
    out = TResultadoEncaixe{};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        TPecaNesting &p = *pieces[i];
        const Snapshot::Piece &q = s.pieces[i];
        p.Resetar();
        p.Encaixou = q.placed;
        p.IndiceChapa = q.sheet;
        p.PosXMm = q.x;
        p.PosYMm = q.y;
        p.LarguraRotacionadaMm = q.width;
        p.AlturaRotacionadaMm = q.height;
        p.AnguloRotacao = q.angle;
        p.Espelhada = q.mirrored;
        p.MotivoNaoEncaixe = q.reason;
        p.PathFinal = q.path ? q.path->Clone() : nullptr;
    }
    const TFolhaColisao folha = folhaColisaoDe(params, kCelulaMm);
    for (const Snapshot::Sheet &sheet : s.sheets) {
        auto c = std::make_unique<geometry::TChapaResultado>();
        c->Numero = sheet.number;
        c->IdentificadorCor = sheet.colour;
        c->Forma = params.FormaChapa;
        c->LarguraOcupadaMm = sheet.width;
        c->AlturaOcupadaMm = sheet.height;
        c->Aproveitamento = sheet.usage;
        c->AreaUtilMm = sheet.area;
        for (const std::size_t i : sheet.pieces) {
            c->Pecas.push_back(pieces[i].get());
            PrepararRegiaoColocada(folha, *pieces[i]);
        }
        out.Chapas.push_back(std::move(c));
    }
    out.GridCols = s.cols;
    out.GridRows = s.rows;
    out.MaskTick = s.maskTick;
    out.ScanTick = s.scanTick;
    out.MaskCount = s.maskCount;
    out.FitCount = s.fitCount;
    out.Head = s.head;
}

// Sliding a sheet's pieces off the raster: how far one move may reach, in cells of the run's
// raster, and how many times the sheet is gone through.
constexpr double kDeslizeCelulas = 4.0;
constexpr int kPassesDeslize = 3;
// The sliding comes after the rounds, which use the whole time limit: it may go on beyond the
// limit by this share of it (it takes tens of milliseconds on a strip; a sheet of thousands of
// parts is cut short there), and after a stop request for this long.
constexpr double kSlideBeyondLimit = 0.03;
constexpr std::uint32_t kSlideAfterStopMs = 1000;

// Slides every piece of sheet `index` but the `fixed` ones towards the origin corner off the
// raster, along the sheet's height and then across, nearest the origin edge first, each as far
// as the exact check lets it (the raster leaves up to a cell between neighbours), so that
// pieces that push against each other end within the spacing. Only positions the exact check accepts are taken,
// inside the margin, so the layout stays legal. Ends early, before a piece, once `cut` says so
// (the time limit), and then sets `ended`. The moves are kept unless the layout comes out
// worse (the pieces only move towards the origin, so it cannot), else every piece goes back;
// true when kept.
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

class Search {
public:
    Search(Pieces &pecas, const TParametrosEncaixe &params, const OptimizeOptions &options)
        : pecas_(pecas), params_(params), options_(options), random_(options.seed),
          choices_(pieceChoices(pecas, params)),
          anyChoice_(std::any_of(choices_.begin(), choices_.end(),
                                 [](const AngleChoices &c) { return !c.empty(); })),
          placeable_(static_cast<std::size_t>(
              std::count_if(pecas.begin(), pecas.end(),
                            [](const auto &p) { return !p->Regras.Enchimento; }))),
          maxChoices_(std::accumulate(
              choices_.begin(), choices_.end(), std::size_t{0},
              [](std::size_t m, const AngleChoices &c) { return std::max(m, c.size()); })),
          // With one rotation and no mirroring every rule finds the same position.
          rulesMatter_(anyChoice_ || std::any_of(pecas.begin(), pecas.end(), [&](const auto &p) {
                           return EspelharPeca(*p, params);
                       })),
          cell_(params.ModoAngulo == kModoAnguloAutomatico ? 0.0 : kCelulaBuscaMm) {}

    // The workers' pieces go each on a thread of their own: a large job keeps hundreds of
    // thousands of masks, and freeing them one after the other takes seconds.
    ~Search() {
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < workers_.size(); ++t)
            threads.emplace_back([this, t] { workers_[t].clear(); });
        for (std::thread &t : threads)
            t.join();
    }
    Search(const Search &) = delete;
    Search &operator=(const Search &) = delete;

    OptimizeSummary run(const TControleEncaixe &control, TResultadoEncaixe &result);

private:
    std::uint32_t now() const { return options_.clock ? options_.clock() : platform::tickCount(); }
    TControleEncaixe controlOf(const Genome &g, const std::atomic<bool> *stop) const;
    Genome greedyGenome() const;
    Genome sortedGenome(const Genome &greedy, int key) const;
    Genome child();
    const Genome &pick();
    void mutate(Genome &g);
    Genome crossover(const Genome &a, const Genome &b);
    void groupColours(Genome &g) const;
    // Runs work(t) for t < count, each on a thread of its own (it must not throw), while this
    // thread watches the clock and the stop request and sets `abort` when either ends the
    // search (the time limit less `reserveMs`), and then calls `onAbort` (when given); returns
    // once every one has ended.
    void watched(std::size_t count, std::atomic<bool> &abort, std::uint32_t start,
                 const std::function<void(std::size_t)> &work,
                 const std::function<void()> &onAbort = {}, std::uint64_t reserveMs = 0) const;
    // Evaluates the candidates; false when the round was cut short (time, stop request). The
    // layouts that may become the best (better than `best`, not worse than the greedy one) are
    // kept in `layouts`, by candidate.
    bool evaluate(const std::vector<Candidate> &candidates, std::vector<LayoutQuality> &out,
                  std::vector<Head> &heads, std::vector<SnapshotPtr> &layouts,
                  const LayoutQuality &best, const LayoutQuality &greedy, std::uint32_t start);
    // Runs `g` on the first worker's pieces (every thread, its masks) under the time limit and
    // the stop request; false when either cut it short, and the run counts for nothing.
    bool runWatched(const Genome &g, std::uint32_t start, TResultadoEncaixe &r);
    Candidate withHead(Genome g) const;
    // True when `share` of the time limit is used up, or would be with `reserveMs` more.
    bool timeUp(std::uint32_t start, double share = 1.0, std::uint64_t reserveMs = 0) const {
        return options_.seconds > 0 &&
               static_cast<std::uint32_t>(now() - start) + reserveMs >=
                   static_cast<std::uint64_t>(options_.seconds * share * 1000);
    }
    // The runs after the search, one at a time: on every thread the search had (the layout
    // is the same for any count), on the first worker's pieces with its masks or on the
    // caller's.
    TControleEncaixe finalControl(const Genome &g, bool onWorker) const {
        TControleEncaixe c = controlOf(g, nullptr);
        c.Threads = static_cast<int>(workers_.size());
        if (onWorker)
            c.Masks = masks_;
        return c;
    }
    // Squeezing is for layouts of a dozen parts or more: with fewer, the genetic rounds try
    // orders by the thousand and do better in the same time. It keeps a few numbers for every
    // pair of parts in each squeezer, so beyond 500 parts it is left out too; and it moves
    // every part, so a layout round parts placed as given is left out.
    static constexpr std::size_t kSqueezeMinParts = 12;
    static constexpr std::size_t kSqueezeMaxParts = 500;
    // A shaped sheet is not squeezed: the squeezer's grid has no cells taken by its outline.
    bool squeezable(const LayoutQuality &q) const {
        return !params_.FormaChapa && exact_.empty() && q.sheets == 1 &&
               q.placed == static_cast<int>(placeable_) && placeable_ >= kSqueezeMinParts &&
               placeable_ <= kSqueezeMaxParts;
    }
    // A layout to build again: the run of `genome`, given `head` (on a raster of `cell`) when
    // that is not empty; with `exact`, `head` is a squeezed layout of the whole order, which
    // the run makes as exact placements.
    struct Kept {
        Genome genome;
        Head head;
        double cell = 0;
        bool exact = false;
    };
    void build(const Kept &k, TResultadoEncaixe &result) const {
        if (k.head.empty() && bestLayout_ && k.genome == bestLayoutOf_) {
            putSnapshot(*bestLayout_, pecas_, params_, result);
            return;
        }
        TControleEncaixe c = finalControl(k.genome, false);
        if (!k.head.empty()) {
            if (k.exact)
                c.Exact = exactOf(k.genome, k.head);
            else
                c.Head = k.head;
            c.CelulaMm = k.cell;
        }
        try {
            ExecutarEncaixe(pecas_, params_, c, result);
        } catch (const ColocacaoRecusada &) {
            throw InternalError(kErroLayoutVerificado);
        }
        // The squeezed layout, in the order's placements, to squeeze again from.
        if (k.exact)
            result.Head = k.head;
    }
    // `head`, a placement of every piece of `g`'s order in turn, as exact placements.
    std::vector<TColocacaoExata> exactOf(const Genome &g, const Head &head) const {
        std::vector<TColocacaoExata> out;
        for (std::size_t k = 0; k < head.size(); ++k)
            out.push_back({.Peca = g.order.at(k),
                           .Gx = head[k].Gx,
                           .Gy = head[k].Gy,
                           .Angulo = head[k].Angulo,
                           .Espelhada = head[k].Espelhada});
        return out;
    }
    // The squeezing rounds at most until `share` of them (all of them: -1 for no limit).
    std::int64_t squeezeRoundLimit(double share = 1.0) const {
        const std::int64_t limit =
            options_.maxSqueezeRounds >= 0 ? options_.maxSqueezeRounds : options_.maxRounds;
        return limit < 0 || share >= 1.0 ? limit : std::llround(static_cast<double>(limit) * share);
    }
    struct SqueezeStage {
        double cellShare; // the raster's cell, as a share of the search's
        double until;     // the share of the time limit and of the squeezing rounds it ends at
        bool givesUp;     // it ends once it stalls, and the caller goes on to another start
    };
    // Shortens the one-sheet layout in `result` (built from `best`) by overlap minimisation on
    // the stage's raster, until the stage's share of the time or of the squeezing rounds, a
    // stop request, or (when the stage gives up) a while without gain. True when that gave a
    // layout better than the best so far: it is then in `result` and `out`. Otherwise
    // `fallback` is built into `result` again.
    bool squeeze(const Genome &best, TResultadoEncaixe &result, std::uint32_t start,
                 OptimizeSummary &summary, const Kept &fallback, Kept &out,
                 const SqueezeStage &stage);
    struct MendFrame {
        std::function<Head(const std::vector<SqueezePart> &)> headOf;
        double cell;
        bool top;
        std::int32_t cols, rows, length;
    };
    std::vector<std::pair<std::size_t, std::size_t>>
    mend(const Genome &best, std::vector<SqueezePart> &layout, const MendFrame &frame,
         TResultadoEncaixe &out) const;
    bool beyondBound(const Pieces &pieces, const LayoutQuality &worst) const {
        return beyondBoundOf(pieces, worst, geometry::originCorner(params_.ModoOrigem).top,
                             params_.ChapaAMm);
    }
    bool stopRequested() const {
        return options_.stop && options_.stop->load(std::memory_order_relaxed);
    }

    Pieces &pecas_;
    const TParametrosEncaixe &params_;
    const OptimizeOptions &options_;
    // The caller's exact placements (TControleEncaixe::Exact), given to every run, and their
    // pieces, which no candidate orders and the slide leaves where they are.
    std::vector<TColocacaoExata> exact_;
    std::unordered_set<std::size_t> fixed_;
    Random random_;
    // By piece, the rotation lists of its angle mode.
    const std::vector<AngleChoices> choices_;
    const bool anyChoice_;
    // The pieces the runs place: all but the filler ones, which come last in every order.
    const std::size_t placeable_;
    const std::size_t maxChoices_; // the longest of those lists
    const bool rulesMatter_;
    const double cell_; // the candidates' raster cell (TControleEncaixe::CelulaMm)
    std::vector<Scored> population_;
    // The layout of the best genome so far as its run left it (null when it was not kept), and
    // that genome.
    SnapshotPtr bestLayout_;
    Genome bestLayoutOf_;
    // Of the time limit, what the rounds leave for the work after them (ms).
    std::uint64_t reserveMs_ = 0;
    std::vector<Pieces> workers_;
    // The masks the workers' runs build, kept from run to run and shared by every worker:
    // their pieces are copies of one list, and a mask is the same whoever builds it.
    std::shared_ptr<TCacheMascaras> masks_;
};

TControleEncaixe Search::controlOf(const Genome &g, const std::atomic<bool> *stop) const {
    // The candidates' runs keep the system clock: they run side by side, and the caller's
    // clock need not be safe to read from several threads.
    TControleEncaixe c;
    // The search runs its candidates side by side; each run keeps to its own thread.
    c.Threads = 1;
    c.Exact = exact_;
    c.Order = g.order;
    c.Stop = stop;
    c.PieceRules = g.rule;
    c.CelulaMm = g.cell;
    if (anyChoice_) {
        c.PieceAngles.resize(g.angle.size());
        for (std::size_t i = 0; i < g.angle.size(); ++i)
            if (g.angle[i] > 0 && g.angle[i] <= choices_[i].size())
                c.PieceAngles[i] = choices_[i][g.angle[i] - 1u];
    }
    return c;
}

Genome Search::greedyGenome() const {
    // The run's own order: the same sort on the same list gives the same order.
    std::vector<TPecaNesting *> sorted;
    std::unordered_map<const TPecaNesting *, std::size_t> index;
    for (std::size_t i = 0; i < pecas_.size(); ++i) {
        if (fixed_.count(i))
            continue;
        sorted.push_back(pecas_[i].get());
        index[pecas_[i].get()] = i;
    }
    OrdenarPecas(sorted, params_.DividirPorCor);
    OrdenarPorPrioridade(sorted);
    Genome g;
    for (const TPecaNesting *p : sorted)
        g.order.push_back(index.at(p));
    g.angle.assign(pecas_.size(), 0);
    g.rule.assign(pecas_.size(), TRegraPosicao::MaisBaixa);
    groupColours(g);
    return g;
}

Genome Search::sortedGenome(const Genome &greedy, int key) const {
    const auto measure = [&](std::size_t i) {
        const TPecaNesting &p = *pecas_[i];
        switch (key) {
        case 0:
            return p.AlturaMm;
        case 1:
            return p.LarguraMm;
        case 2:
            return std::max(p.LarguraMm, p.AlturaMm);
        default:
            return p.AreaMm;
        }
    };
    Genome g = greedy;
    std::stable_sort(g.order.begin(), g.order.end(),
                     [&](std::size_t a, std::size_t b) { return measure(a) > measure(b); });
    groupColours(g);
    return g;
}

void Search::groupColours(Genome &g) const {
    // Colour division fills the colours in increasing value; a candidate keeps that, and
    // only reorders pieces within a colour.
    if (params_.DividirPorCor)
        std::stable_sort(g.order.begin(), g.order.end(), [this](std::size_t a, std::size_t b) {
            return pecas_[a]->CorRGB < pecas_[b]->CorRGB;
        });
    // Priorities come before that, as in the run's own order; filler pieces, which the run
    // leaves out, go last, so that the heads of two orders are the pieces the runs place.
    const auto rank = [this](std::size_t i) {
        const geometry::TRegrasPeca &r = pecas_[i]->Regras;
        return std::pair{r.Enchimento ? 0 : 1, r.Prioridade};
    };
    std::stable_sort(g.order.begin(), g.order.end(),
                     [&](std::size_t a, std::size_t b) { return rank(a) > rank(b); });
}

const Genome &Search::pick() {
    // Rank-biased: the better of two uniform draws from the ranked population.
    const std::size_t n = population_.size();
    return population_[std::min(random_.below(n), random_.below(n))].genome;
}

void Search::mutate(Genome &g) {
    const std::size_t n = g.order.size();
    const int moves = 1 + (random_.chance(0.25) ? static_cast<int>(random_.below(3)) : 0);
    for (int m = 0; m < moves; ++m) {
        // The rule and rotation moves only where they can tell (a rotation choice implies
        // that the rule can tell too).
        const std::size_t kinds = 3 + (rulesMatter_ ? 1 : 0) + (anyChoice_ ? 1 : 0);
        switch (random_.below(kinds)) {
        case 0: // swap two pieces anywhere in the order
            if (n > 1)
                std::swap(g.order[random_.below(n)], g.order[random_.below(n)]);
            break;
        case 1: // swap two neighbours
            if (n > 1) {
                const std::size_t i = random_.below(n - 1);
                std::swap(g.order[i], g.order[i + 1]);
            }
            break;
        case 2: // move one piece to another place
            if (n > 1) {
                const std::size_t from = random_.below(n);
                const std::size_t to = random_.below(n);
                const std::size_t piece = g.order[from];
                g.order.erase(g.order.begin() + static_cast<std::ptrdiff_t>(from));
                g.order.insert(g.order.begin() + static_cast<std::ptrdiff_t>(to), piece);
            }
            break;
        case 3: // place one piece by another rule
            g.rule[random_.below(n)] = kRules[random_.below(std::size(kRules))];
            break;
        default: { // hold one piece to one rotation, or give it back the mode's choice
            // The choice is drawn before the piece; one beyond the piece's own list gives it
            // back its mode's.
            const std::size_t choice = random_.below(maxChoices_ + 1);
            const std::size_t i = random_.below(n);
            g.angle[i] = static_cast<std::uint8_t>(choice <= choices_[i].size() ? choice : 0);
            break;
        }
        }
    }
}

Genome Search::crossover(const Genome &a, const Genome &b) {
    // The head of one order, then the remaining pieces in the other's order; each piece keeps
    // the rotation choice and the rule of the parent its place came from.
    const std::size_t n = a.order.size();
    const std::size_t cut = random_.below(n + 1);
    Genome c;
    c.angle = b.angle;
    c.rule = b.rule;
    std::vector<bool> taken(c.angle.size(), false);
    for (std::size_t i = 0; i < cut; ++i) {
        c.order.push_back(a.order[i]);
        c.angle[a.order[i]] = a.angle[a.order[i]];
        c.rule[a.order[i]] = a.rule[a.order[i]];
        taken[a.order[i]] = true;
    }
    for (std::size_t p : b.order)
        if (!taken[p])
            c.order.push_back(p);
    return c;
}

Genome Search::child() {
    Genome g;
    if (population_.size() >= 2 && random_.chance(0.5)) {
        const Genome &a = pick();
        const Genome &b = pick();
        g = crossover(a, b);
        if (random_.chance(0.5))
            mutate(g);
    } else {
        g = pick();
        mutate(g);
    }
    groupColours(g);
    g.cell = cell_;
    return g;
}

Candidate Search::withHead(Genome g) const {
    // The longest head shared with a kept layout: its run placed those pieces already.
    const Head *from = nullptr;
    std::size_t length = 0;
    for (const Scored &s : population_) {
        const std::size_t n = std::min(commonHead(g, s.genome), s.head.size());
        if (n > length) {
            length = n;
            from = &s.head;
        }
    }
    Candidate c{std::move(g), {}};
    if (from)
        c.head.assign(from->begin(), from->begin() + static_cast<std::ptrdiff_t>(length));
    return c;
}

void Search::watched(std::size_t count, std::atomic<bool> &abort, std::uint32_t start,
                     const std::function<void(std::size_t)> &work,
                     const std::function<void()> &onAbort, std::uint64_t reserveMs) const {
    std::atomic<std::size_t> finished{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < count; ++t)
        threads.emplace_back([&, t] {
            work(t);
            finished.fetch_add(1);
        });
    while (finished.load() < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!abort.load() && (stopRequested() || timeUp(start, 1.0, reserveMs))) {
            abort.store(true);
            if (onAbort)
                onAbort();
        }
    }
    for (std::thread &t : threads)
        t.join();
}

bool Search::evaluate(const std::vector<Candidate> &candidates, std::vector<LayoutQuality> &out,
                      std::vector<Head> &heads, std::vector<SnapshotPtr> &layouts,
                      const LayoutQuality &best, const LayoutQuality &greedy,
                      std::uint32_t start) {
    const std::size_t count = candidates.size();
    // A candidate that reaches beyond the last layout kept in a full population can never
    // enter it (nor be the best): its run ends there, and it counts as nothing. The bound
    // comes from the previous rounds alone, so which runs end early does not depend on timing,
    // and the search goes exactly as it would with every run completed.
    const LayoutQuality *bound =
        population_.size() >= kPopulation &&
                population_.back().quality.placed == static_cast<int>(placeable_)
            ? &population_.back().quality
            : nullptr;
    std::vector<std::optional<LayoutQuality>> results(count);
    heads.assign(count, {});
    layouts.assign(count, nullptr);
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> abort{false};
    // Each thread's run in progress is told to stop at once when the round is cut short: the
    // run gives up within the piece it is working out.
    std::vector<std::atomic<bool>> stops(workers_.size());

    // The candidates with the least of their head placed already (the longest runs) start
    // first, so that the threads finish the round close together. Only the time depends on it.
    std::vector<std::size_t> sequence(count);
    for (std::size_t k = 0; k < count; ++k)
        sequence[k] = k;
    std::stable_sort(sequence.begin(), sequence.end(), [&](std::size_t a, std::size_t b) {
        return candidates[a].head.size() < candidates[b].head.size();
    });
    watched(workers_.size(), abort, start, [&](std::size_t t) {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            const std::size_t k = sequence[i];
            // Cleared before abort is read: a cut that comes after this still reaches the run.
            std::atomic<bool> &stop = stops[t];
            stop.store(false);
            if (abort.load())
                break;
            try {
                TResultadoEncaixe r;
                bool beyond = false;
                TControleEncaixe c = controlOf(candidates[k].genome, &stop);
                c.Head = candidates[k].head;
                c.Masks = masks_;
                // Called before each piece, when the pieces placed so far are final.
                c.Progresso = [&](const std::string &) {
                    if (bound && beyondBound(workers_[t], *bound)) {
                        beyond = true;
                        stop.store(true);
                    }
                };
                ExecutarEncaixe(workers_[t], params_, c, r);
                if (!r.Stopped) {
                    results[k] = measureLayout(r, params_);
                    if (betterLayout(*results[k], best) && !betterLayout(greedy, *results[k]))
                        layouts[k] = takeSnapshot(workers_[t], r);
                    heads[k] = std::move(r.Head);
                } else if (beyond)
                    results[k] = LayoutQuality{.placed = -1};
            } catch (...) {
                errors[k] = std::current_exception();
            }
        }
    }, [&] {
        for (std::atomic<bool> &s : stops)
            s.store(true);
    }, reserveMs_);
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
    out.clear();
    for (const auto &r : results) {
        if (!r)
            return false;
        out.push_back(*r);
    }
    return true;
}

bool Search::runWatched(const Genome &g, std::uint32_t start, TResultadoEncaixe &r) {
    if (stopRequested() || timeUp(start))
        return false;
    std::atomic<bool> abort{false};
    std::atomic<bool> stop{false};
    TControleEncaixe c = finalControl(g, true);
    c.Head = withHead(g).head;
    c.Stop = &stop;
    std::exception_ptr error;
    watched(1, abort, start, [&](std::size_t) {
        try {
            ExecutarEncaixe(workers_[0], params_, c, r);
        } catch (...) {
            error = std::current_exception();
        }
    }, [&] { stop.store(true); });
    if (error)
        std::rethrow_exception(error);
    return !r.Stopped;
}

OptimizeSummary Search::run(const TControleEncaixe &control, TResultadoEncaixe &result) {
    OptimizeSummary summary;
    exact_ = control.Exact;
    for (const TColocacaoExata &e : exact_)
        fixed_.insert(e.Peca);
    // The time limit counts from here: the greedy run is the first layout of the search. It
    // is always completed (it is the layout asked for); a stop request or a limit that it
    // used up ends the search right after it.
    const std::uint32_t start = now();
    ExecutarEncaixe(pecas_, params_, control, result);
    summary.figures.greedy = summary.figures.best = measureLayout(result, params_);
    summary.figures.evaluations = 1;
    summary.figures.elapsedMs = static_cast<std::uint32_t>(now() - start);
    // Nothing to search: no grid, nothing placed at all (every piece is larger than the sheet
    // at every angle, whatever the order), a single piece with no rotation to choose, or every
    // piece placed as given.
    if (result.GridCols == 0 || summary.figures.greedy.placed == 0 ||
        (pecas_.size() < 2 && !anyChoice_) || fixed_.size() >= placeable_)
        return summary;
    if (stopRequested() || timeUp(start)) {
        summary.stopped = stopRequested();
        return summary;
    }
    // The automatic mode's tidy pass after the rounds is a run like the greedy one (with fewer
    // rotations to try): the rounds leave it that much of the time.
    if (params_.ModoAngulo == kModoAnguloAutomatico)
        reserveMs_ = summary.figures.elapsedMs;
    const Genome greedy = greedyGenome();
    Genome best = greedy;
    population_.push_back({greedy, summary.figures.greedy, result.Head});
    bestLayout_ = takeSnapshot(pecas_, result);
    bestLayoutOf_ = greedy;

    unsigned threads = options_.threads > 0  ? static_cast<unsigned>(options_.threads)
                       : control.Threads > 0 ? static_cast<unsigned>(control.Threads)
                                             : ThreadsDoSistema();
    threads = std::min<unsigned>(threads, kRoundSize);
    masks_ = NovoCacheMascaras();
    for (unsigned t = 0; t < threads; ++t) {
        workers_.push_back(copyPieces(pecas_));
        CompartilharMascaras(*masks_, workers_.back());
    }

    std::vector<Candidate> candidates;
    std::vector<LayoutQuality> qualities;
    std::vector<Head> heads;
    std::vector<SnapshotPtr> layouts;
    // The genetic rounds, until `share` of the time limit, the round limit or a stop request.
    const auto searchRounds = [&](double share) {
        while (options_.maxRounds < 0 || summary.figures.rounds < options_.maxRounds) {
            if (stopRequested()) {
                summary.stopped = true;
                break;
            }
            if (timeUp(start, share, reserveMs_))
                break;
            candidates.clear();
            if (summary.figures.rounds == 0) {
                // The first round decodes on the search's raster: the greedy order first.
                Genome fine = greedy;
                fine.cell = cell_;
                if (cell_ > 0)
                    candidates.push_back(withHead(fine));
                if (params_.ModoAngulo == kModoAnguloAutomatico) {
                    // The greedy order with every piece held to right angles: the tidy layout.
                    Genome tidy = fine;
                    for (std::size_t i = 0; i < tidy.angle.size(); ++i)
                        if (ModoAnguloDaPeca(*pecas_[i], params_) == kModoAnguloAutomatico)
                            tidy.angle[i] = 1;
                    candidates.push_back(withHead(tidy));
                }
                // Other starting orders: by height, by width, by longer side, by area.
                for (int key = 0; key < 4; ++key)
                    candidates.push_back(withHead(sortedGenome(fine, key)));
                // The greedy order with every piece placed by each other rule.
                for (std::size_t r = 1; rulesMatter_ && r < std::size(kRules); ++r) {
                    Genome g = fine;
                    g.rule.assign(g.rule.size(), kRules[r]);
                    candidates.push_back(withHead(g));
                }
            }
            while (candidates.size() < kRoundSize)
                candidates.push_back(withHead(child()));
            if (!evaluate(candidates, qualities, heads, layouts, summary.figures.best,
                          summary.figures.greedy, start)) {
                summary.stopped = stopRequested();
                break;
            }
            for (std::size_t k = 0; k < kRoundSize; ++k) {
                if (qualities[k].placed < 0)
                    continue; // ended beyond the population's last layout
                // Better than the best so far, and never worse than the greedy layout (the length
                // tolerance alone would let small losses add up over several ties).
                if (betterLayout(qualities[k], summary.figures.best) &&
                    !betterLayout(summary.figures.greedy, qualities[k])) {
                    summary.figures.best = qualities[k];
                    best = candidates[k].genome;
                    bestLayout_ = layouts[k];
                    bestLayoutOf_ = best;
                }
                population_.push_back({candidates[k].genome, qualities[k], std::move(heads[k])});
            }
            // Rank, keep one layout of each quality (the earliest), and the best few.
            std::stable_sort(
                population_.begin(), population_.end(),
                [](const Scored &a, const Scored &b) { return rankedBefore(a.quality, b.quality); });
            std::vector<Scored> kept;
            for (Scored &s : population_)
                if (kept.size() < kPopulation &&
                    (kept.empty() || !sameQuality(kept.back().quality, s.quality)))
                    kept.push_back(std::move(s));
            population_ = std::move(kept);

            ++summary.figures.rounds;
            summary.figures.evaluations += static_cast<std::int64_t>(kRoundSize);
            summary.figures.elapsedMs = static_cast<std::uint32_t>(now() - start);
            if (options_.progress) {
                OptimizeProgress shown = summary.figures;
                if (bestLayout_ && bestLayoutOf_ == best)
                    shown.putBest = [this](Pieces &pieces, TResultadoEncaixe &out) {
                        putSnapshot(*bestLayout_, pieces, params_, out);
                    };
                options_.progress(shown);
            }
        }
    };
    // The automatic mode's tidy pass, and the best layout put on the caller's pieces.
    const auto settle = [&] {
        if (params_.ModoAngulo == kModoAnguloAutomatico && !summary.stopped) {
            // The best layout again with the pieces it turned off a right angle held to right
            // angles: kept when that costs no length beyond the tie. It is evaluated like a
            // round's candidate: cut short by the time limit or a stop, it counts for nothing.
            if (!bestLayout_ || !(bestLayoutOf_ == best)) {
                TResultadoEncaixe r;
                ExecutarEncaixe(workers_[0], params_, finalControl(best, true), r);
                bestLayout_ = takeSnapshot(workers_[0], r);
                bestLayoutOf_ = best;
            }
            Genome tidy = best;
            bool changed = false;
            for (std::size_t i = 0; i < bestLayout_->pieces.size(); ++i)
                if (bestLayout_->pieces[i].placed && offRightAngle(bestLayout_->pieces[i].angle) &&
                    tidy.angle[i] != 1) {
                    tidy.angle[i] = 1;
                    changed = true;
                }
            TResultadoEncaixe r;
            if (changed && runWatched(tidy, start, r)) {
                const LayoutQuality q = measureLayout(r, params_);
                ++summary.figures.evaluations;
                if (betterLayout(q, summary.figures.best) && !betterLayout(summary.figures.greedy, q)) {
                    summary.figures.best = q;
                    best = tidy;
                    bestLayout_ = takeSnapshot(workers_[0], r);
                    bestLayoutOf_ = best;
                }
            } else if (changed) {
                summary.stopped = stopRequested();
            }
        }
        summary.figures.elapsedMs = static_cast<std::uint32_t>(now() - start);

        if (!(best == greedy)) {
            // The best layout on the caller's pieces: as its run left it, or built again (the
            // run is deterministic, so this is the very layout the search measured).
            if (bestLayout_ && bestLayoutOf_ == best) {
                putSnapshot(*bestLayout_, pecas_, params_, result);
            } else {
                TControleEncaixe replay = finalControl(best, false);
                replay.Relogio = control.Relogio;
                ExecutarEncaixe(pecas_, params_, replay, result);
            }
            summary.improved = true;
        }
    };

    // A layout that takes one sheet leaves most of the time to squeezing it shorter; when
    // that stalls, the other layouts the genetic rounds kept are squeezed, and once none is
    // left the genetic rounds go on. The best squeezed layout is squeezed again at the end on
    // a finer raster.
    const bool squeezeFirst = squeezable(summary.figures.greedy);
    searchRounds(squeezeFirst ? kGeneticShare : 1.0);
    settle();
    if (squeezeFirst && summary.figures.rounds > 0 && !summary.stopped &&
        squeezable(summary.figures.best)) {
        // The best layout first; when squeezing it stalls, the next kept layouts of the genetic
        // rounds in rank, each kept only when it comes out better than the best so far.
        const double coarse = 1.0 - kFineShare;
        const std::int64_t coarseRounds = squeezeRoundLimit(coarse);
        Kept kept{best, {}, 0};
        Genome from = best;
        summary.figures.squeezeStarts = 1;
        for (std::size_t next = 0;;) {
            Kept squeezed;
            if (squeeze(from, result, start, summary, kept, squeezed,
                        {kSqueezeCellShare, coarse, true})) {
                kept = std::move(squeezed);
                summary.improved = true;
            }
            if (summary.stopped || timeUp(start, coarse) ||
                (coarseRounds >= 0 && summary.figures.squeezeRounds >= coarseRounds))
                break;
            while (++next < population_.size() &&
                   (!squeezable(population_[next].quality) || population_[next].genome == best))
                ;
            if (next >= population_.size())
                break;
            from = population_[next].genome;
            ++summary.figures.squeezeStarts;
            // Its run placed every piece on the first sheet: that head builds it again.
            build(Kept{from, population_[next].head, from.cell}, result);
        }
        // The genetic rounds go on from their population; a layout of theirs replaces the
        // squeezed one only when it is better.
        bool replaced = false;
        if (!summary.stopped && !timeUp(start, coarse)) {
            const Genome before = best;
            searchRounds(coarse);
            if (!(best == before)) {
                settle();
                replaced = true;
            }
        }
        // The finer raster, from the squeezed layout that `result` holds, until the end.
        const std::int64_t allRounds = squeezeRoundLimit();
        if (!replaced && !kept.head.empty() && !summary.stopped && !timeUp(start) &&
            (allRounds < 0 || summary.figures.squeezeRounds < allRounds)) {
            Kept finer;
            if (squeeze(kept.genome, result, start, summary, kept, finer,
                        {kSqueezeCellShare / 2, 1.0, false}))
                kept = std::move(finer);
        }
    }
    // The search's layout, once it has one, slid together off the raster.
    const std::uint32_t slideStart = now();
    const auto slideCut = [&] {
        return timeUp(start, 1.0 + kSlideBeyondLimit) ||
               (stopRequested() && static_cast<std::uint32_t>(now() - slideStart) >= kSlideAfterStopMs);
    };
    // The last sheet first, which decides the length; then the others in order, as long as
    // the clock lets (those not reached stay as the run left them).
    if (summary.figures.rounds > 0 && !result.Chapas.empty()) {
        const double cell = best.cell > 0 ? best.cell : kCelulaMm;
        const std::size_t count = result.Chapas.size();
        std::unordered_set<const TPecaNesting *> fixed;
        for (const std::size_t i : fixed_)
            fixed.insert(pecas_[i].get());
        bool ended = false;
        bool moved = compactSheet(result, count - 1, params_, cell, fixed, slideCut, ended);
        for (std::size_t k = 0; k + 1 < count && !ended; ++k)
            moved = compactSheet(result, k, params_, cell, fixed, slideCut, ended) || moved;
        if (moved) {
            summary.figures.best = measureLayout(result, params_);
            summary.improved = true;
        }
    }
    summary.figures.elapsedMs = static_cast<std::uint32_t>(now() - start);
    return summary;
}

// How far, in cells, a part found too close to another may be moved to mend it.
constexpr std::int32_t kMendReach = 2;

// Builds the layout of `best`'s order with the placements of `layout` (the whole pending
// order, on one sheet) into `out`, and checks it exactly. A part found too close to another is
// moved to the nearest position within kMendReach cells where its mask meets no other and the
// exact check passes, no farther from the origin edge than `length` rows. Lists the pairs of
// parts (by position in the order) that stay too close; empty when the layout is legal, and
// `layout` then holds the mended placements.
std::vector<std::pair<std::size_t, std::size_t>>
Search::mend(const Genome &best, std::vector<SqueezePart> &layout, const MendFrame &frame,
             TResultadoEncaixe &out) const {
    const std::size_t n = layout.size();
    TControleEncaixe replay = finalControl(best, false);
    // Made as given: the parts found too close are what is mended below.
    replay.Exact = exactOf(best, frame.headOf(layout));
    replay.IfRefused = TSeRecusada::Relatar;
    replay.CelulaMm = frame.cell;
    ExecutarEncaixe(pecas_, params_, replay, out);
    std::vector<std::pair<std::size_t, std::size_t>> found;
    if (out.Chapas.size() != 1 || out.Chapas[0]->Pecas.size() != n)
        throw InternalError(kErroLayoutIncompleto);
    const TFolhaColisao folha = folhaColisaoDe(params_, frame.cell);
    gdiplus::Bitmap surface(1, 1, gdiplus::PixelFormat::Format32bppARGB);
    const std::unique_ptr<gdiplus::Graphics> graphics = gdiplus::Graphics::FromImage(surface);
    const std::vector<TPecaNesting *> &placed = out.Chapas[0]->Pecas;
    std::vector<std::pair<std::int32_t, std::int32_t>> moves;
    for (std::int32_t dx = -kMendReach; dx <= kMendReach; ++dx)
        for (std::int32_t dy = -kMendReach; dy <= kMendReach; ++dy)
            if (dx != 0 || dy != 0)
                moves.emplace_back(dx, dy);
    std::stable_sort(moves.begin(), moves.end(), [](const auto &a, const auto &b) {
        return std::abs(a.first) + std::abs(a.second) < std::abs(b.first) + std::abs(b.second);
    });
    for (std::size_t k = 0; k < n; ++k) {
        TPecaNesting &p = *placed[k];
        TMascaraRotacao m;
        m.PathRotacionado = p.PathFinal->Clone();
        m.LarguraMm = p.LarguraRotacionadaMm;
        m.AlturaMm = p.AlturaRotacionadaMm;
        std::vector<TPecaNesting *> others;
        for (std::size_t j = 0; j < n; ++j)
            if (j != k)
                others.push_back(placed[j]);
        if (GeometriaCabeEm(folha, others, m, p.PosXMm, p.PosYMm, *graphics))
            continue;
        const TRasterBits &bits = *layout[k].shapes[layout[k].shape]->mask;
        bool mended = false;
        for (const auto &[dx, dy] : moves) {
            SqueezePart q = layout[k];
            q.x += dx;
            q.y += dy;
            const std::int32_t far = frame.top ? frame.rows - q.y : q.y + bits.Height();
            if (q.x < 0 || q.y < 0 || q.x + bits.Width() > frame.cols ||
                q.y + bits.Height() > frame.rows || far > frame.length)
                continue;
            bool clear = true;
            for (std::size_t j = 0; j < n && clear; ++j)
                clear = j == k || Squeezer::overlap(q, layout[j]) == 0;
            const double x = p.PosXMm + dx * frame.cell;
            const double y = p.PosYMm + dy * frame.cell;
            if (!clear || !GeometriaCabeEm(folha, others, m, x, y, *graphics))
                continue;
            layout[k] = q;
            p.PosXMm = x;
            p.PosYMm = y;
            p.RegiaoFinal.reset();
            p.ContornoRegiaoFinal.clear();
            PrepararRegiaoColocada(folha, p);
            mended = true;
            break;
        }
        if (mended)
            continue;
        bool paired = false;
        for (std::size_t j = 0; j < n; ++j)
            if (j != k && !GeometriaCabeEm(folha, {placed[j]}, m, p.PosXMm, p.PosYMm, *graphics)) {
                paired = true;
                // Listed once, though both parts of the pair find it: each listing raises it.
                const std::pair<std::size_t, std::size_t> pair{std::min(j, k), std::max(j, k)};
                if (std::find(found.begin(), found.end(), pair) == found.end())
                    found.push_back(pair);
            }
        if (!paired) // the margin: the squeezers keep every mask inside the grid
            throw InternalError(kErroForaDaMargem);
    }
    return found;
}

bool Search::squeeze(const Genome &best, TResultadoEncaixe &result, std::uint32_t start,
                     OptimizeSummary &summary, const Kept &fallback, Kept &out,
                     const SqueezeStage &stage) {
    // Nothing to squeeze: `result` holds `best`'s layout, which may not be the best so far.
    const auto giveBack = [&] {
        if (!(fallback.genome == best) || !fallback.head.empty())
            build(fallback, result);
        return false;
    };
    const std::size_t n = placeable_;
    if (result.Chapas.size() != 1 || result.Head.size() != n || result.GridCols <= 0)
        return giveBack();
    const double cell = (best.cell > 0 ? best.cell : kCelulaMm) * stage.cellShare;
    const std::int32_t cols =
        static_cast<std::int32_t>(std::floor((params_.ChapaLMm - 2 * params_.MargemMm) / cell));
    const std::int32_t rows =
        static_cast<std::int32_t>(std::floor((params_.ChapaAMm - 2 * params_.MargemMm) / cell));
    if (!TRasterBits::validSize(cols, rows))
        return giveBack();
    const bool top = geometry::originCorner(params_.ModoOrigem).top;

    // Each piece may take its own rotation and those a multiple of 90 degrees from it that the
    // angle mode allows, mirrored too where mirroring is allowed.
    const auto allowed = [&](const TPecaNesting &peca, double a) {
        const int mode = ModoAnguloDaPeca(peca, params_);
        const std::vector<int> modeAngles = AngulosDoModo(mode);
        return mode == kModoAnguloAutomatico ||
               std::any_of(modeAngles.begin(), modeAngles.end(),
                           [&](int m) { return std::fabs(m - a) < 1e-9; });
    };
    std::vector<std::unique_ptr<TMascaraRotacao>> masks;
    std::vector<std::unique_ptr<SqueezeShape>> shapes;
    std::vector<std::vector<std::pair<double, bool>>> choices(n);
    std::vector<SqueezePart> parts(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The masks of curved parts take time: the clock and a stop cut this stage short too.
        if (stopRequested() || timeUp(start, stage.until)) {
            summary.stopped = stopRequested();
            return giveBack();
        }
        const TColocacaoGrade &g = result.Head[k];
        const TPecaNesting &peca = *pecas_[best.order[k]];
        if (!peca.PathOriginal)
            return giveBack();
        std::vector<std::pair<double, bool>> wanted{{g.Angulo, g.Espelhada}};
        for (int q = 1; q < 4; ++q)
            if (const double a = std::fmod(g.Angulo + 90.0 * q, 360.0); allowed(peca, a))
                wanted.emplace_back(a, g.Espelhada);
        if (EspelharPeca(peca, params_))
            for (std::size_t w = 0, count = wanted.size(); w < count; ++w)
                wanted.emplace_back(wanted[w].first, !wanted[w].second);
        for (const auto &[a, mirrored] : wanted) {
            // Every cell the pen draws is set: no cell is left pending here.
            auto m = CriarMascaraRotacao(*peca.PathOriginal, a, mirrored, cell,
                                         params_.EspacamentoMm, params_.PermitirVazados,
                                         std::numeric_limits<double>::max(), cols, rows);
            if (!m || !m->Bits) {
                // The placed mask itself is on the grid of a coarser cell.
                if (parts[k].shapes.empty())
                    throw InternalError(kErroMascaraColocada);
                continue;
            }
            shapes.push_back(std::make_unique<SqueezeShape>(*m->Bits));
            parts[k].shapes.push_back(shapes.back().get());
            choices[k].emplace_back(a, mirrored);
            masks.push_back(std::move(m));
        }
        // Where the run put it, on this raster.
        const TPecaNesting &placed = *result.Chapas[0]->Pecas[k];
        const TMascaraRotacao &m = *masks[masks.size() - choices[k].size()];
        parts[k].x = std::clamp(static_cast<std::int32_t>(std::lround(
                                    (placed.PosXMm - params_.MargemMm - m.OffsetInternoX) / cell)),
                                0, cols - m.Cols);
        parts[k].y = std::clamp(static_cast<std::int32_t>(std::lround(
                                    (placed.PosYMm - params_.MargemMm - m.OffsetInternoY) / cell)),
                                0, rows - m.Rows);
    }

    const auto seedOf = [&](std::size_t c, std::uint64_t restart) {
        return options_.seed * 0x9E3779B97F4A7C15ull + restart * 0xD1B54A32D192ED03ull + c + 1;
    };
    std::vector<Squeezer> squeezers;
    for (std::size_t c = 0; c < kSqueezers; ++c)
        squeezers.emplace_back(parts, cols, rows, top, seedOf(c, 0));
    std::vector<std::pair<std::size_t, std::size_t>> raised;
    std::uint64_t restarts = 0;
    // The run's layout, in rows; the squeezers keep their parts a cell apart, so they first
    // separate it at that length or a longer one.
    const std::int32_t startLength = Squeezer::lengthOf(parts, rows, top);
    std::int32_t shortestLength = std::numeric_limits<std::int32_t>::max();
    std::vector<SqueezePart> shortest = parts;
    // The figures of the shortest layout found, once it is shorter than the start, measured
    // when it is built: later runs of rejected layouts go on the same pieces.
    LayoutQuality shortestQuality;
    const std::size_t threads = std::min(workers_.size(), kSqueezers);
    const std::int64_t roundLimit = squeezeRoundLimit(stage.until);
    const auto headOf = [&](const std::vector<SqueezePart> &layout) {
        Head head(n);
        for (std::size_t k = 0; k < n; ++k) {
            const auto &[a, mirrored] = choices[k][layout[k].shape];
            head[k] = {layout[k].x, layout[k].y, a, mirrored};
        }
        return head;
    };
    // The round and the time of the last shorter layout (or of the start).
    std::int64_t lastGain = summary.figures.squeezeRounds;
    std::uint32_t gainTime = now();
    while (roundLimit < 0 || summary.figures.squeezeRounds < roundLimit) {
        if (stopRequested()) {
            summary.stopped = true;
            break;
        }
        if (timeUp(start, stage.until))
            break;
        // Nothing shorter for a while: the caller goes on to other starts.
        if (stage.givesUp && summary.figures.squeezeRounds - lastGain >= kGiveUpRounds &&
            (options_.seconds <= 0 ||
             static_cast<std::uint32_t>(now() - gainTime) >= options_.seconds * kGiveUpShare * 1000))
            break;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> abort{false};
        std::vector<std::exception_ptr> errors(threads);
        watched(threads, abort, start, [&](std::size_t t) {
            try {
                for (std::size_t c; (c = next.fetch_add(1)) < kSqueezers && !abort.load();)
                    squeezers[c].attempt(&abort);
            } catch (...) {
                errors[t] = std::current_exception();
                abort.store(true);
            }
        });
        for (const std::exception_ptr &e : errors)
            if (e)
                std::rethrow_exception(e);
        if (abort.load()) {
            summary.stopped = stopRequested();
            break; // the round cut short counts for nothing
        }
        // The shorter layouts, shortest first (the lower squeezer on a tie), until one passes
        // the exact check; the pairs it finds too close keep a cell more apart from now on.
        std::vector<std::size_t> shorter;
        for (std::size_t c = 0; c < kSqueezers; ++c)
            if (squeezers[c].bestLength() < std::min(shortestLength, startLength))
                shorter.push_back(c);
        std::stable_sort(shorter.begin(), shorter.end(), [&](std::size_t a, std::size_t b) {
            return squeezers[a].bestLength() < squeezers[b].bestLength();
        });
        std::vector<std::size_t> rejected;
        std::vector<std::pair<std::size_t, std::size_t>> raisedNow;
        for (const std::size_t c : shorter) {
            TResultadoEncaixe r;
            std::vector<SqueezePart> layout = squeezers[c].best();
            const auto found =
                mend(best, layout, {headOf, cell, top, cols, rows, squeezers[c].bestLength()}, r);
            if (found.empty()) {
                lastGain = summary.figures.squeezeRounds + 1;
                gainTime = now();
                shortestLength = squeezers[c].bestLength();
                shortest = std::move(layout);
                shortestQuality = measureLayout(r, params_);
                break;
            }
            rejected.push_back(c);
            // A pair is raised once a round, however many of the round's layouts it spoils.
            for (const auto &pair : found)
                if (pair.first != pair.second &&
                    std::find(raisedNow.begin(), raisedNow.end(), pair) == raisedNow.end())
                    raisedNow.push_back(pair);
        }
        for (const auto &[i, j] : raisedNow) {
            raised.emplace_back(i, j);
            for (Squeezer &s : squeezers)
                s.raise(i, j);
        }
        // A rejected layout is no start: its squeezer goes back to the shortest legal one.
        for (const std::size_t c : rejected) {
            if (shortestLength < startLength) {
                squeezers[c].adopt(shortest, shortestLength, true);
            } else {
                squeezers[c] = Squeezer(parts, cols, rows, top, seedOf(c, ++restarts));
                for (const auto &[i, j] : raised)
                    squeezers[c].raise(i, j);
            }
        }
        if (shortestLength < startLength) {
            for (Squeezer &s : squeezers)
                s.adopt(shortest, shortestLength);
        } else {
            // Until one is shorter than the start, the squeezers go on from the shortest of
            // their own layouts (the lower squeezer on a tie).
            std::size_t lead = 0;
            for (std::size_t c = 1; c < kSqueezers; ++c)
                if (squeezers[c].bestLength() < squeezers[lead].bestLength())
                    lead = c;
            if (squeezers[lead].bestLength() != std::numeric_limits<std::int32_t>::max()) {
                const std::vector<SqueezePart> layout = squeezers[lead].best();
                const std::int32_t length = squeezers[lead].bestLength();
                for (Squeezer &s : squeezers)
                    s.adopt(layout, length);
            }
        }
        ++summary.figures.squeezeRounds;
        summary.figures.elapsedMs = static_cast<std::uint32_t>(now() - start);
        if (options_.progress && shortestLength < startLength &&
            betterLayout(shortestQuality, summary.figures.best)) {
            OptimizeProgress p = summary.figures;
            p.best = shortestQuality;
            options_.progress(p);
        }
    }
    const LayoutQuality &q = shortestQuality;
    if (shortestLength >= startLength || !betterLayout(q, summary.figures.best) ||
        betterLayout(summary.figures.greedy, q)) {
        // Back to the best layout so far on the caller's pieces.
        build(fallback, result);
        return false;
    }
    // The built layout lives on the caller's pieces only while nothing is run on them since.
    out = Kept{best, headOf(shortest), cell, true};
    build(out, result);
    summary.figures.best = measureLayout(result, params_);
    summary.figures.elapsedMs = static_cast<std::uint32_t>(now() - start);
    return true;
}

} // namespace

LayoutQuality measureLayout(const TResultadoEncaixe &result, const TParametrosEncaixe &params) {
    LayoutQuality q;
    q.sheets = static_cast<int>(result.Chapas.size());
    for (const auto &sheet : result.Chapas) {
        q.placed += static_cast<int>(sheet->Pecas.size());
        for (const TPecaNesting *p : sheet->Pecas) {
            if (offRightAngle(p->AnguloRotacao))
                ++q.offRightAngles;
        }
    }
    if (result.Chapas.empty())
        return q;
    const auto [top, right] = geometry::originCorner(params.ModoOrigem);
    double length = 0;
    double width = 0;
    for (const TPecaNesting *p : result.Chapas.back()->Pecas) {
        length = std::max(length,
                          top ? params.ChapaAMm - p->PosYMm : p->PosYMm + p->AlturaRotacionadaMm);
        width = std::max(width,
                         right ? params.ChapaLMm - p->PosXMm : p->PosXMm + p->LarguraRotacionadaMm);
    }
    q.lastLengthMm = length;
    q.lastAreaMm2 = length * width;
    return q;
}

bool betterLayout(const LayoutQuality &a, const LayoutQuality &b) {
    if (a.placed != b.placed)
        return a.placed > b.placed;
    if (a.sheets != b.sheets)
        return a.sheets < b.sheets;
    if (std::fabs(a.lastLengthMm - b.lastLengthMm) > kLengthTieMm)
        return a.lastLengthMm < b.lastLengthMm;
    if (a.offRightAngles != b.offRightAngles)
        return a.offRightAngles < b.offRightAngles;
    if (a.lastLengthMm != b.lastLengthMm)
        return a.lastLengthMm < b.lastLengthMm;
    return a.lastAreaMm2 < b.lastAreaMm2;
}

OptimizeSummary optimizeLayout(Pieces &pecas, const TParametrosEncaixe &params,
                               const TControleEncaixe &control, const OptimizeOptions &options,
                               TResultadoEncaixe &result) {
    return Search(pecas, params, options).run(control, result);
}

} // namespace lumbrava::nesting
