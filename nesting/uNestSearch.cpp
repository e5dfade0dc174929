// The genetic rounds of the search: its genomes and candidates, their evaluation on the
// workers' pieces, the automatic mode's tidy pass and the slide after them.

#include "nesting/uNestSearch.h"

#include "bindings/platform/Errors.h"
#include "geometry/OriginCorner.h"
#include "nesting/uNestAngles.h"
#include "nesting/uNestCollision.h"
#include "nesting/uNestCompact.h"
#include "nesting/uNestPool.h"

#include <algorithm>
#include <numeric>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace lumbrava::nesting::detail {

namespace {

constexpr const char *kErroLayoutVerificado =
    "Erro interno: uma disposição já verificada foi recusada ao ser refeita.";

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
const std::span<const PlacementRule *const> kRules = PlacementRules();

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

} // namespace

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

namespace {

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
        // The open lines riding with the piece, turned as the run turns them.
        if (q.placed && p.PathOriginal && p.LinhasOriginais)
            p.LinhasFinais = GirarLinhas(*p.PathOriginal, *p.LinhasOriginais, q.angle, q.mirrored);
    }
    const TFolhaColisao folha = folhaColisaoDe(params, kCelulaMm);
    for (const Snapshot::Sheet &sheet : s.sheets) {
        auto c = std::make_unique<geometry::TChapaResultado>();
        c->Numero = sheet.number;
        c->Forma = params.FormaChapa;
        c->IdentificadorCor = sheet.colour;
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

// The sliding comes after the rounds, which use the whole time limit: it may go on beyond the
// limit by this share of it (it takes tens of milliseconds on a strip; a sheet of thousands of
// parts is cut short there), and after a stop request for this long.
constexpr double kSlideBeyondLimit = 0.03;
constexpr std::uint32_t kSlideAfterStopMs = 1000;

} // namespace

Search::Search(Pieces &pecas, const TParametrosEncaixe &params, const TControleEncaixe &control,
               const OptimizeOptions &options)
    : pecas_(pecas), params_(params), control_(control), options_(options), random_(options.seed),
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
Search::~Search() {
    if (pool_)
        pool_->Executar(workers_.size(), [this](std::size_t t, unsigned) { workers_[t].clear(); });
}

void Search::build(const Kept &k, TResultadoEncaixe &result) const {
    if (k.head.empty() && bestLayout_ && k.genome == bestLayoutOf_) {
        putSnapshot(*bestLayout_, pecas_, params_, result);
        return;
    }
    TControleEncaixe c = finalControl(k.genome, false);
    if (!k.head.empty()) {
        if (k.exact)
            c.Plan.Exact = exactOf(k.genome, k.head);
        else
            c.Plan.Head = k.head;
        c.Tuning.CelulaMm = k.cell;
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

bool Search::beyondBound(const Pieces &pieces, const LayoutQuality &worst) const {
    return beyondBoundOf(pieces, worst, geometry::originCorner(params_.ModoOrigem).top,
                         params_.ChapaAMm);
}

TControleEncaixe Search::controlOf(const Genome &g, const std::atomic<bool> *stop) const {
    // The candidates' runs keep the system clock: they run side by side, and the caller's
    // clock need not be safe to read from several threads.
    TControleEncaixe c;
    // The search runs its candidates side by side; each run keeps to its own thread.
    c.Tuning.Threads = 1;
    c.Plan.Exact = exact_;
    c.Tuning.Policy = control_.Tuning.Policy;
    c.Plan.Order = g.order;
    c.Stop = stop;
    c.Plan.PieceRules = g.rule;
    c.Tuning.CelulaMm = g.cell;
    if (anyChoice_) {
        c.Plan.PieceAngles.resize(g.angle.size());
        for (std::size_t i = 0; i < g.angle.size(); ++i)
            if (g.angle[i] > 0 && g.angle[i] <= choices_[i].size())
                c.Plan.PieceAngles[i] = choices_[i][g.angle[i] - 1u];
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
            g.rule[random_.below(n)] = kRules[random_.below(std::size(kRules))]->id();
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
    pool_->ExecutarVigiando(
        count, [&](std::size_t t, unsigned) { work(t); },
        [&] {
            if (!abort.load() && (stopRequested() || timeUp(start, 1.0, reserveMs))) {
                abort.store(true);
                if (onAbort)
                    onAbort();
            }
        },
        std::chrono::milliseconds(2));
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
                c.Plan.Head = candidates[k].head;
                c.Tuning.Masks = masks_;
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
    c.Plan.Head = withHead(g).head;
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

void Search::searchRounds(double share, OptimizeSummary &summary, std::uint32_t start,
                          const Genome &greedy, Genome &best) {
    std::vector<Candidate> candidates;
    std::vector<LayoutQuality> qualities;
    std::vector<Head> heads;
    std::vector<SnapshotPtr> layouts;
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
                g.rule.assign(g.rule.size(), kRules[r]->id());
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
}

void Search::settle(OptimizeSummary &summary, std::uint32_t start, const Genome &greedy,
                    Genome &best, TResultadoEncaixe &result) {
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
            ExecutarEncaixe(pecas_, params_, replay, result);
        }
        summary.improved = true;
    }
}

void Search::slide(const Genome &best, std::uint32_t start, OptimizeSummary &summary,
                   TResultadoEncaixe &result) {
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
}

OptimizeSummary Search::run(TResultadoEncaixe &result) {
    OptimizeSummary summary;
    exact_ = control_.Plan.Exact;
    for (const TColocacaoExata &e : exact_)
        fixed_.insert(e.Peca);
    // The time limit counts from here: the greedy run is the first layout of the search. It
    // is always completed (it is the layout asked for); a stop request or a limit that it
    // used up ends the search right after it.
    const std::uint32_t start = now();
    // The search's clock and stop request are not the greedy run's: it keeps the system clock,
    // as the search's other runs do.
    TControleEncaixe greedyControl = control_;
    greedyControl.Stop = nullptr;
    greedyControl.Relogio = nullptr;
    ExecutarEncaixe(pecas_, params_, greedyControl, result);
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

    unsigned threads = options_.threads > 0 ? static_cast<unsigned>(options_.threads)
                       : control_.Tuning.Threads > 0
                           ? static_cast<unsigned>(control_.Tuning.Threads)
                           : ThreadsDoSistema();
    threads = std::min<unsigned>(threads, kRoundSize);
    masks_ = NovoCacheMascaras();
    for (unsigned t = 0; t < threads; ++t) {
        workers_.push_back(copyPieces(pecas_));
        CompartilharMascaras(*masks_, workers_.back());
    }
    // One thread for each worker's pieces; the calling thread watches them.
    pool_ = std::make_unique<TPoolEncaixe>(threads + 1);

    // A layout that takes one sheet leaves most of the time to squeezing it shorter; when
    // that stalls, the other layouts the genetic rounds kept are squeezed, and once none is
    // left the genetic rounds go on. The best squeezed layout is squeezed again at the end on
    // a finer raster.
    const bool squeezeFirst = squeezable(summary.figures.greedy);
    searchRounds(squeezeFirst ? kGeneticShare : 1.0, summary, start, greedy, best);
    settle(summary, start, greedy, best, result);
    if (squeezeFirst && summary.figures.rounds > 0 && !summary.stopped &&
        squeezable(summary.figures.best))
        squeezeStages(summary, start, greedy, best, result);
    // The search's layout, once it has one, slid together off the raster.
    slide(best, start, summary, result);
    summary.figures.elapsedMs = static_cast<std::uint32_t>(now() - start);
    return summary;
}

} // namespace lumbrava::nesting::detail
