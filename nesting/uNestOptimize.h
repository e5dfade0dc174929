#pragma once
// The optimising search: after the placement run's greedy layout, it looks for a better one
// by driving the same run with other piece orders, per-piece rotation choices and per-piece
// placement rules (TRegraPosicao), and keeps the best layout found. Every layout it returns is one
// the run built, so each sheet passed the run's raster and exact collision checks, and every option
// keeps its meaning: a squeezed layout enters the run as exact placements
// (RunPlan::Exact), which go through those checks too. Its sheets are then slid
// together off the raster, each move under the same exact check (GeometriaCabeEm). The caller's
// exact placements are given to every run and never move: no candidate orders them, the slide
// leaves them, and a layout round them is not squeezed.
//
// The search is made of rounds. A round draws a fixed number of candidates from the seeded
// generator and the population, evaluates them (in parallel, each on its own copy of the
// pieces) and merges the results in candidate order. So the layout after N completed rounds
// depends on the seed, the pieces and the options only, never on the number of threads or
// on timing. The round limit ends the search between rounds; the time limit (counted from the
// start of the greedy run, which is always completed) and a stop request end it at once, the
// runs of a round in progress giving up within the piece they place, and a round cut short so
// is discarded whole. The best layout is kept as its run left it, so that ending costs no run.
// A candidate that begins with the same pieces and rotation choices as a kept layout gets that
// layout's placements of them (RunPlan::Head), which its run would make anyway; and
// the masks any worker's run built serve every worker's next runs, from one cache
// (RunTuning::Masks).

#include "geometry/NestRecords.h"
#include "nesting/uNestQuality.h"
#include "nesting/uNestRun.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumbrava::nesting {

struct OptimizeOptions {
    double seconds = 10;         // time limit of the search, the greedy run included; <= 0 none
    std::uint64_t seed = 1;      // the search's generator seed
    int threads = 0;             // evaluations in parallel; 0 the machine's cores, at most 8
    std::int64_t maxRounds = -1; // rounds at most; negative: no limit (then a time limit or
                                 // a stop request must end the search)
    // Rounds of squeezing a one-sheet layout at most, after the rounds above; negative: as
    // many as maxRounds.
    std::int64_t maxSqueezeRounds = -1;
    // Called after every completed round with the figures so far (the search's own report,
    // beside the greedy run's texts, TControleEncaixe::Progresso). May be empty.
    std::function<void(const struct OptimizeProgress &)> progress;
};

struct OptimizeProgress {
    std::int64_t rounds = 0;      // rounds completed
    std::int64_t squeezeRounds = 0; // squeezing rounds completed (a one-sheet layout only)
    std::int64_t squeezeStarts = 0; // kept layouts squeezing began from, the best one included
    std::int64_t evaluations = 0; // layouts built in completed rounds, the greedy one included
    std::uint64_t elapsedMs = 0;  // since the search began (the greedy run included)
    LayoutQuality greedy;
    LayoutQuality best;
    // Puts the best layout so far on `pieces` (copies of the searched pieces, in their order,
    // with their loaded fields) and into `out`, as its run left it, for a live display. Set
    // in the progress call of a completed round only, and valid during that call only.
    std::function<void(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pieces,
                       TResultadoEncaixe &out)>
        putBest;
};

// What the search did, beside the layout it leaves in the run's result.
struct OptimizeSummary {
    OptimizeProgress figures;
    bool stopped = false;  // ended by the stop request
    bool improved = false; // the layout returned differs from the greedy one
};

// Runs the greedy placement on `pecas` with `params` and `control` (its progress texts
// included), then searches as described above and leaves the best layout found in `result`
// and in the pieces' placement fields, as ExecutarEncaixe does. The control is the search's:
// its Stop (set and true: end the search, Ctrl-C) and its Relogio (the time limit's clock,
// read by the calling thread only; empty means the system tick count) are the search's, and
// the greedy run, which is always completed, and the search's runs keep the system clock. The
// search's own evaluations report no progress texts; `options.progress` reports the rounds
// instead. Errors of the greedy run pass on as ExecutarEncaixe's do; an error inside the
// search passes on too.
OptimizeSummary optimizeLayout(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                               const TParametrosEncaixe &params, const TControleEncaixe &control,
                               const OptimizeOptions &options, TResultadoEncaixe &result);

} // namespace lumbrava::nesting
