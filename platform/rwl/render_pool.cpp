// The render thread pool (see the header for what run promises).
#include "platform/rwl/render_pool.h"

#include <algorithm>

namespace rwl {
namespace {

// Waits a little without giving up the core. Workers wait longer (some tens
// of microseconds) for the next job, which usually follows at once within a
// render (the next node), than the caller waits for them.
constexpr int kWorkerSpins = 2048;
constexpr int kCallerSpins = 256;
template <int kSpins, class Ready> bool spinFor(Ready ready) {
    for (int i = 0; i < kSpins; ++i) {
        if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return ready();
}

} // namespace

int32_t machineThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int32_t(std::min(n, 64u)) : 1;
}

RenderPool::RenderPool(int32_t threads) {
    const int32_t n = std::max(threads, 2) - 1;
    workers_.reserve(size_t(n));
    try {
        for (int32_t i = 1; i <= n; ++i)
            workers_.emplace_back([this, i] { work(i); });
    } catch (...) {
        stopAll();
        throw;
    }
}

RenderPool::~RenderPool() {
    stopAll();
}

void RenderPool::stopAll() {
    stop_.store(true);
    { std::lock_guard<std::mutex> lock(mutex_); }
    start_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

void RenderPool::run(const std::function<void(int32_t)>& job) {
    job_ = &job;
    running_.store(int32_t(workers_.size()));
    generation_.fetch_add(1);
    if (sleepers_.load() > 0) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        start_.notify_all();
    }
    job(0);
    if (spinFor<kCallerSpins>([&] { return running_.load() == 0; })) return;
    std::unique_lock<std::mutex> lock(mutex_);
    callerWaiting_.store(true);
    done_.wait(lock, [&] { return running_.load() == 0; });
    callerWaiting_.store(false);
}

void RenderPool::work(int32_t index) {
    uint64_t seen = 0; // the last job this worker ran
    for (;;) {
        if (!spinFor<kWorkerSpins>([&] { return generation_.load() != seen || stop_.load(); })) {
            sleepers_.fetch_add(1);
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stop_.load() || generation_.load() != seen; });
            sleepers_.fetch_sub(1);
        }
        if (stop_.load()) return;
        seen = generation_.load();
        (*job_)(index);
        if (running_.fetch_sub(1) == 1 && callerWaiting_.load()) {
            { std::lock_guard<std::mutex> lock(mutex_); }
            done_.notify_all();
        }
    }
}

} // namespace rwl
