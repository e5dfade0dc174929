#pragma once
// A small pool of worker threads for the placement run: runs the items of one batch at once
// and returns when all are done. The caller's thread works on the batch too.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumbrava::nesting {

// The threads a count of 0 means: every core the system reports (at least 1).
unsigned ThreadsDoSistema();

class TPoolEncaixe {
public:
    // `threads` workers in all, the caller's thread counted: threads - 1 are started.
    explicit TPoolEncaixe(unsigned threads);
    ~TPoolEncaixe();
    TPoolEncaixe(const TPoolEncaixe &) = delete;
    TPoolEncaixe &operator=(const TPoolEncaixe &) = delete;

    unsigned Threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Calls item(i, worker) for every i in [0, count), each once, spread over the threads;
    // worker is in [0, Threads()) and no two calls at the same time share one. `item` must
    // not throw.
    void Executar(std::size_t count, const std::function<void(std::size_t, unsigned)> &item);
    // Calls item(i, worker) for every i in [0, count) on the started threads only (worker in
    // [1, Threads())), while the caller's thread calls `watch` every `period` until all have
    // returned; the items run side by side when count < Threads(). A pool of one thread runs
    // them on the caller's, unwatched. `item` must not throw.
    void ExecutarVigiando(std::size_t count,
                          const std::function<void(std::size_t, unsigned)> &item,
                          const std::function<void()> &watch, std::chrono::milliseconds period);

private:
    void trabalhar(unsigned worker);
    // Hands the workers a new batch of `count` items.
    void publicar(const std::function<void(std::size_t, unsigned)> &item, std::size_t count);
    void consumir(unsigned worker);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable inicio_;
    std::condition_variable fim_;
    const std::function<void(std::size_t, unsigned)> *item_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;     // next item to hand out
    std::size_t pending_ = 0;  // items not yet finished
    std::size_t geracao_ = 0;  // batch number, so a worker joins each batch once
    bool parar_ = false;
};

} // namespace lumbrava::nesting
