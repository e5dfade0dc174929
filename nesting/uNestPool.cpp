/*
 * Runs batches of indexed items over a fixed set of threads. A batch is published under one mutex,
 * which also raises the batch number; workers wake, take the next index under the lock, call the
 * item outside it, and whichever thread brings the pending count to zero wakes the caller. The
 * pool holds the state of one batch, so a batch must finish before the next is published.
 */
#include "nesting/uNestPool.h"

#include <algorithm>

namespace lumbrava::nesting {

unsigned ThreadsDoSistema() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

TPoolEncaixe::TPoolEncaixe(unsigned threads) {
    for (unsigned w = 1; w < threads; ++w)
        workers_.emplace_back([this, w] { trabalhar(w); });
}

TPoolEncaixe::~TPoolEncaixe() {
    {
        // Set under the mutex, so that a worker between testing its condition and going to sleep
        // cannot miss the notification.
        std::lock_guard lock(mutex_);
        parar_ = true;
    }
    inicio_.notify_all();
    for (std::thread &t : workers_)
        t.join();
}

void TPoolEncaixe::Executar(std::size_t count,
                            const std::function<void(std::size_t, unsigned)> &item) {
    if (count == 0)
        return;
    if (workers_.empty() || count == 1) {
        for (std::size_t i = 0; i < count; ++i)
            item(i, 0);
        return;
    }
    publicar(item, count);
    // As many helpers as there are items besides the caller's own.
    const std::size_t helpers = std::min(workers_.size(), count - 1);
    for (std::size_t k = 0; k < helpers; ++k)
        inicio_.notify_one();
    consumir(0);
    std::unique_lock lock(mutex_);
    // The caller may run out of items while helpers are still inside theirs, and `item` must
    // outlive those calls.
    fim_.wait(lock, [this] { return pending_ == 0; });
    item_ = nullptr;
}

void TPoolEncaixe::ExecutarVigiando(std::size_t count,
                                    const std::function<void(std::size_t, unsigned)> &item,
                                    const std::function<void()> &watch,
                                    std::chrono::milliseconds period) {
    if (count == 0)
        return;
    if (workers_.empty()) {
        for (std::size_t i = 0; i < count; ++i)
            item(i, 0);
        return;
    }
    publicar(item, count);
    inicio_.notify_all();
    std::unique_lock lock(mutex_);
    while (!fim_.wait_for(lock, period, [this] { return pending_ == 0; })) {
        // Workers need the mutex to take and finish items, so it is not held during the watch.
        lock.unlock();
        watch();
        lock.lock();
    }
    item_ = nullptr;
}

void TPoolEncaixe::publicar(const std::function<void(std::size_t, unsigned)> &item,
                            std::size_t count) {
    std::lock_guard lock(mutex_);
    item_ = &item;
    count_ = count;
    next_ = 0;
    pending_ = count;
    ++geracao_;
}

void TPoolEncaixe::consumir(unsigned worker) {
    std::unique_lock lock(mutex_);
    while (item_ != nullptr && next_ < count_) {
        const std::size_t i = next_++;
        const auto *item = item_;
        lock.unlock();
        (*item)(i, worker);
        lock.lock();
        if (--pending_ == 0)
            fim_.notify_all();
    }
}

void TPoolEncaixe::trabalhar(unsigned worker) {
    std::size_t visto = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // A worker that wakes after the batch has ended finds no item and sleeps on.
            inicio_.wait(lock, [&] { return parar_ || (geracao_ != visto && item_ != nullptr); });
            if (parar_)
                return;
            visto = geracao_;
        }
        consumir(worker);
    }
}

} // namespace lumbrava::nesting
