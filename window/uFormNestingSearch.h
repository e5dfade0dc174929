#pragma once
// The running search of the nesting window: its worker thread and what it hands over to the
// window's thread.

#include "geometry/NestRecords.h"
#include "nesting/uNestOptimize.h"
#include "window/uFormNesting.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumbrava::window {

struct TFormNesting::SearchRun {
    int seconds = 0;
    std::atomic<bool> stop{false};
    std::thread worker;

    // Guarded by `mutex`: written by the worker, taken by the window's thread.
    std::mutex mutex;
    bool finished = false;
    bool newBest = false;
    std::vector<std::unique_ptr<geometry::TPecaNesting>> bestPieces;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> bestSheets;
    nesting::OptimizeProgress figures;
    bool hasFigures = false;

    // The worker's own until `finished`.
    nesting::OptimizeSummary summary;
    nesting::TResultadoEncaixe result;
    std::exception_ptr error;
};

} // namespace lumbrava::window
