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

struct TFormNesting::TBusca {
    int segundos = 0;
    std::atomic<bool> parar{false};
    std::thread trabalho;

    // Guarded by `mutex`: written by the worker, taken by the window's thread.
    std::mutex mutex;
    bool terminou = false;
    bool novoMelhor = false;
    std::vector<std::unique_ptr<geometry::TPecaNesting>> pecasMelhor;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> chapasMelhor;
    nesting::OptimizeProgress figuras;
    bool temFiguras = false;

    // The worker's own until `terminou`.
    nesting::OptimizeSummary resumo;
    nesting::TResultadoEncaixe resultado;
    std::exception_ptr erro;
};

} // namespace lumbrava::window
