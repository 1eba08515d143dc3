// The threaded triangle filler: the image's rows are dealt out in bands of
// kBandRows to a small pool of workers, band b to worker b mod workers. The
// render thread queues triangles in chunks; each worker fills, in queue
// order, the rows of every triangle that fall in its bands. A pixel is thus
// only ever written by one worker, in the order the triangles were queued,
// so pictures are the same bit for bit as from one thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rwl/rasteriser.h"

namespace rwl {

class BandFiller {
  public:
    static constexpr int32_t kBandRows = 8;

    // Starts the workers (at least 2); throws when threads cannot be made.
    explicit BandFiller(int32_t workers);
    ~BandFiller();
    BandFiller(const BandFiller&) = delete;
    BandFiller& operator=(const BandFiller&) = delete;

    int32_t workers() const { return int32_t(threads_.size()); }
    // Where this frame's triangles go; no triangle may be queued before it.
    void begin(const RasterTarget& target);
    void add(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
             const Image* texture, TextureUse use);
    // Hands on what is queued and waits until every worker has filled it.
    void finish();

  private:
    struct Triangle {
        RasterVertex v[3];
        const Image* texture;
        TextureUse use;
        int32_t firstBand, lastBand;
    };
    static_assert(sizeof(RasterVertex) == 32, "corners pack tightly");
    static constexpr size_t kChunk = 1024;
    static constexpr size_t kSlots = 8;
    struct Slot {
        std::vector<Triangle> triangles;
        std::vector<std::vector<uint16_t>> mine; // per worker: the triangles in its bands
        std::atomic<int32_t> pending{0};         // workers yet to fill it
    };

    void work(int32_t index);
    void fill(const Triangle& t, int32_t index) const;
    void publish();
    void waitForSlot(Slot& slot);

    RasterTarget target_{};
    std::array<Slot, kSlots> slots_;
    uint64_t filling_ = 0; // number of the chunk being queued
    std::atomic<uint64_t> published_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> sleepers_{0};
    std::atomic<bool> mainWaiting_{false};
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::vector<std::thread> threads_;
};

// The number of workers a setting of 0 means: the machine's cores.
int32_t machineThreads();

} // namespace rwl
