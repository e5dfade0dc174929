#pragma once
// How the placement run goes about its work, as its caller chooses it. Every policy gives the
// same layout; only the time and the profile figures differ. The default is the run's own
// fast path; a test or a benchmark gives a plainer one to hold the fast path to.

namespace lumbrava::nesting {

struct RunPolicy {
    // Masks are kept for the later sheets and taken from RunTuning::Masks; false:
    // every mask is built afresh where it is needed.
    bool keepMasks = true;
    // A piece's angles are shared out over RunTuning::Threads; false: the calling
    // thread alone.
    bool shareOut = true;
    // The scan hands the fit test only the offsets its row-erosion filter leaves (and skips
    // the scan rows it rules out); false: every offset of every scan row.
    bool filterOffsets = true;
    // The exact check asks the raster first and compares only the pieces it cannot clear;
    // false: every nearby piece goes to the region test (TFolhaColisao::SoRegioes).
    bool rasterFirst = true;
    // The spacing band of an outline of many points is painted from cell distances where
    // they decide; false: always with the pen.
    bool bandByDistance = true;
    // Band-edge centres that neither the distances nor the raw widening settle are left to
    // the pen until a position test needs them; false: the whole band then goes to the pen.
    bool leavePending = true;
    // Where centres may be left pending, every one within a cell of the band's outer edge
    // is, so that their path is taken often; false: only those left undecided.
    bool pendingAtEveryEdge = false;

    // The plain reference path: one thread, every mask built afresh with the pen, every
    // position of the scan handed to the fit test, every nearby piece to the region test.
    static constexpr RunPolicy Reference() {
        return {false, false, false, false, false, false, false};
    }
};

} // namespace lumbrava::nesting
