#pragma once
// The search's machinery, shared by its units (uNestSearch.cpp: the genetic rounds, the
// candidates and their evaluation; uNestSqueezeStage.cpp: squeezing and mending): the
// candidates' genomes and the class that runs one search. Internal: callers use
// optimizeLayout (uNestOptimize.h).

#include "bindings/platform/Services.h"
#include "geometry/Random.h"
#include "nesting/uNestOptimize.h"
#include "nesting/uNestPool.h"
#include "nesting/uNestRun.h"
#include "nesting/uNestSqueeze.h"
#include "nesting/uNestSqueezeStage.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lumbrava::nesting::detail {

using geometry::Random;
using geometry::TPecaNesting;
using Pieces = std::vector<std::unique_ptr<TPecaNesting>>;

// A candidate layout as the run's choices: the pending order (piece indices) and, by piece
// index, 0 for the mode's own rotations or k for the k-th entry of the rotation choices, and
// the placement rule that places it.
struct Genome {
    std::vector<std::size_t> order;
    std::vector<std::uint8_t> angle;
    std::vector<TRegraPosicao> rule;
    double cell = 0; // the run's raster cell (RunTuning::CelulaMm)
    bool operator==(const Genome &) const = default;
};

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

using AngleChoices = std::vector<std::vector<double>>;

// A layout as a run left it (uNestSearch.cpp).
struct Snapshot;
using SnapshotPtr = std::shared_ptr<const Snapshot>;

// One optimising search of `pecas` under `params` and `options`, as optimizeLayout describes:
// the genetic rounds, the squeeze stage, the automatic mode's tidy pass and the slide. Used
// once: run() is called once.
class Search {
public:
    Search(Pieces &pecas, const TParametrosEncaixe &params, const TControleEncaixe &control,
           const OptimizeOptions &options);
    ~Search();
    Search(const Search &) = delete;
    Search &operator=(const Search &) = delete;

    OptimizeSummary run(TResultadoEncaixe &result);

private:
    // The genetic rounds, until `share` of the time limit, the round limit or a stop request;
    // `best` is the best genome so far, which they may replace.
    void searchRounds(double share, OptimizeSummary &summary, std::uint32_t start,
                      const Genome &greedy, Genome &best);
    // The automatic mode's tidy pass, and the best layout put on the caller's pieces.
    void settle(OptimizeSummary &summary, std::uint32_t start, const Genome &greedy, Genome &best,
                TResultadoEncaixe &result);
    // The squeeze stage of a one-sheet layout (uNestSqueezeStage.cpp): the best layout and
    // then the other kept ones squeezed, the genetic rounds going on, the best squeezed layout
    // squeezed again on a finer raster; `result` holds the best layout after it.
    void squeezeStages(OptimizeSummary &summary, std::uint32_t start, const Genome &greedy,
                       Genome &best, TResultadoEncaixe &result);
    // The search's layout in `result`, once it has one, slid together off the raster
    // (compactSheet): the last sheet first, then the others while the clock lets.
    void slide(const Genome &best, std::uint32_t start, OptimizeSummary &summary,
               TResultadoEncaixe &result);
    std::uint32_t now() const { return control_.Relogio ? control_.Relogio() : platform::tickCount(); }
    TControleEncaixe controlOf(const Genome &g, const std::atomic<bool> *stop) const;
    Genome greedyGenome() const;
    Genome sortedGenome(const Genome &greedy, int key) const;
    Genome child();
    const Genome &pick();
    void mutate(Genome &g);
    Genome crossover(const Genome &a, const Genome &b);
    void groupColours(Genome &g) const;
    // Runs work(t) for t < count, each on a thread of the pool (it must not throw), while this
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
        c.Tuning.Threads = static_cast<int>(workers_.size());
        if (onWorker)
            c.Tuning.Masks = masks_;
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
    void build(const Kept &k, TResultadoEncaixe &result) const;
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
    // Shortens the one-sheet layout in `result` (built from `best`) by overlap minimisation on
    // the stage's raster, until the stage's share of the time or of the squeezing rounds, a
    // stop request, or (when the stage gives up) a while without gain. True when that gave a
    // layout better than the best so far: it is then in `result` and `out`. Otherwise
    // `fallback` is built into `result` again.
    bool squeeze(const Genome &best, TResultadoEncaixe &result, std::uint32_t start,
                 OptimizeSummary &summary, const Kept &fallback, Kept &out,
                 const SqueezeStage &stage);
    // True when the angle mode of `peca` allows rotation `a` (degrees).
    bool angleAllowed(const TPecaNesting &peca, double a) const;
    // The seed of squeezer `c` after `restart` restarts, from the search's seed.
    std::uint64_t squeezerSeed(std::size_t c, std::uint64_t restart) const;
    std::vector<std::pair<std::size_t, std::size_t>>
    mend(const Genome &best, std::vector<SqueezePart> &layout, const MendFrame &frame,
         TResultadoEncaixe &out) const;
    bool beyondBound(const Pieces &pieces, const LayoutQuality &worst) const;
    bool stopRequested() const {
        return control_.Stop && control_.Stop->load(std::memory_order_relaxed);
    }

    Pieces &pecas_;
    const TParametrosEncaixe &params_;
    // The caller's control: the greedy run's progress texts, and the search's clock and stop
    // request.
    const TControleEncaixe &control_;
    const OptimizeOptions &options_;
    // The caller's exact placements (RunPlan::Exact), given to every run, and their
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
    const double cell_; // the candidates' raster cell (RunTuning::CelulaMm)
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
    // The threads the workers' runs and the squeezers work on, one for each worker's pieces
    // (made with them).
    std::unique_ptr<TPoolEncaixe> pool_;
};

} // namespace lumbrava::nesting::detail
