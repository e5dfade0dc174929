// The squeeze stage of the search: its starts and stages, squeezing one layout, and mending a
// squeezed layout before it is built as exact placements.

#include "nesting/uNestSqueezeStage.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/platform/Errors.h"
#include "geometry/OriginCorner.h"
#include "nesting/uNestAngles.h"
#include "nesting/uNestCollision.h"
#include "nesting/uNestSearch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace lumbrava::nesting::detail {

namespace {

constexpr const char *kErroLayoutIncompleto =
    "Erro interno: uma disposição refeita não pôs todas as peças numa chapa.";
constexpr const char *kErroForaDaMargem =
    "Erro interno: uma peça de uma disposição comprimida saiu da margem.";
constexpr const char *kErroMascaraColocada =
    "Erro interno: a máscara de uma peça colocada não coube na grade.";

// How far, in cells, a part found too close to another may be moved to mend it.
constexpr std::int32_t kMendReach = 2;

} // namespace

void Search::squeezeStages(OptimizeSummary &summary, std::uint32_t start, const Genome &greedy,
                           Genome &best, TResultadoEncaixe &result) {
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
        searchRounds(coarse, summary, start, greedy, best);
        if (!(best == before)) {
            settle(summary, start, greedy, best, result);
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
    replay.Plan.Exact = exactOf(best, frame.headOf(layout));
    replay.Plan.IfRefused = TSeRecusada::Relatar;
    replay.Tuning.CelulaMm = frame.cell;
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

bool Search::angleAllowed(const TPecaNesting &peca, double a) const {
    const int mode = ModoAnguloDaPeca(peca, params_);
    const std::vector<int> modeAngles = AngulosDoModo(mode);
    return mode == kModoAnguloAutomatico ||
           std::any_of(modeAngles.begin(), modeAngles.end(),
                       [&](int m) { return std::fabs(m - a) < 1e-9; });
}

std::uint64_t Search::squeezerSeed(std::size_t c, std::uint64_t restart) const {
    return options_.seed * 0x9E3779B97F4A7C15ull + restart * 0xD1B54A32D192ED03ull + c + 1;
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
            if (const double a = std::fmod(g.Angulo + 90.0 * q, 360.0); angleAllowed(peca, a))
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

    std::vector<Squeezer> squeezers;
    for (std::size_t c = 0; c < kSqueezers; ++c)
        squeezers.emplace_back(parts, cols, rows, top, squeezerSeed(c, 0));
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
                squeezers[c] = Squeezer(parts, cols, rows, top, squeezerSeed(c, ++restarts));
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

} // namespace lumbrava::nesting::detail
