// A small pool of threads that renders share: run(job) calls job(i) once for
// every i below threads(), index 0 on the calling thread and the others on
// the pool's workers, and returns when every call has returned. What a job
// wrote before run returns is seen by the caller afterwards, and what the
// caller wrote before run is seen by every call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rwl {

class RenderPool {
  public:
    // Starts threads - 1 workers (threads at least 2); throws when a thread
    // cannot be made.
    explicit RenderPool(int32_t threads);
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    int32_t threads() const { return int32_t(workers_.size()) + 1; }
    void run(const std::function<void(int32_t)>& job);

  private:
    void work(int32_t index);
    void stopAll();

    const std::function<void(int32_t)>* job_ = nullptr;
    std::atomic<uint64_t> generation_{0}; // counts the jobs handed out
    std::atomic<int32_t> running_{0};     // workers still in the current job
    std::atomic<int32_t> sleepers_{0};
    std::atomic<bool> callerWaiting_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable start_, done_;
    std::vector<std::thread> workers_;
};

// The number of threads a setting of 0 means: the machine's cores.
int32_t machineThreads();

} // namespace rwl
