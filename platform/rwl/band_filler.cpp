// The threaded triangle filler (see the header for the invariant).
#include "platform/rwl/band_filler.h"

#include <algorithm>
#include <cmath>

namespace rwl {

// Fills triangles on several threads at once through a ring of slots, each holding one chunk. The
// render thread calls begin, then add, which sorts triangles into per-worker lists; publish hands
// a full chunk over by raising published_, and finish pushes out the rest and waits. Workers take
// chunks by number and count pending down; a slot is reused only at zero. Workers read target_
// without a lock, so begin must not run between an add and the finish that follows it.
int32_t machineThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int32_t(std::min(n, 64u)) : 1;
}

namespace {
// Waits a little without giving up the core, about a microsecond.
template <class Ready> bool spinFor(Ready ready) {
    for (int i = 0; i < 256; ++i) {
        if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return ready();
}
} // namespace

BandFiller::BandFiller(int32_t workers) {
    const int32_t n = std::max(workers, 2);
    for (Slot& slot : slots_) {
        slot.triangles.reserve(kChunk);
        slot.mine.resize(size_t(n));
        for (std::vector<uint16_t>& list : slot.mine)
            list.reserve(kChunk);
    }
    threads_.reserve(size_t(n));
    try {
        for (int32_t i = 0; i < n; ++i)
            threads_.emplace_back([this, i] { work(i); });
    } catch (...) {
        // Threads already started must be joined before the exception goes on, since destroying a
        // joinable std::thread ends the program.
        stop_.store(true);
        { std::lock_guard<std::mutex> lock(mutex_); }
        // Taking the lock just before closes the gap between a worker's test and its sleep, so
        // this wake-up cannot be missed.
        work_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        throw;
    }
}

// Chunks already published are still filled before the threads end, so their target and textures
// must live until then.
BandFiller::~BandFiller() {
    stop_.store(true);
    { std::lock_guard<std::mutex> lock(mutex_); }
    work_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void BandFiller::begin(const RasterTarget& target) {
    target_ = target;
}

void BandFiller::add(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                     const Image* texture, TextureUse use) {
    const float top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
    // Rows whose centres the triangle may cover, widened by one so that the
    // filler's own test decides; NaN and far-off values fall outside.
    if (!(bottom >= float(target_.clip[1]) - 1.0f) || !(top <= float(target_.clip[3]) + 1.0f))
        return;
    // Clamped while still float, so the conversion stays in range. With rows 0 to 479, top 20.3
    // and bottom 37.6 give rows 19 to 39, bands 2 to 4.
    const int32_t first = int32_t(std::max(std::floor(top) - 1.0f, float(target_.clip[1])));
    const int32_t last = int32_t(std::min(std::ceil(bottom) + 1.0f, float(target_.clip[3] - 1)));
    if (first > last) return;
    Slot& slot = slots_[filling_ % kSlots];
    const int32_t firstBand = first / kBandRows, lastBand = last / kBandRows;
    const uint16_t at = uint16_t(slot.triangles.size());
    slot.triangles.push_back({{a, b, c}, texture, use, firstBand, lastBand});
    const int32_t n = workers();
    // A span of n bands or more touches each worker. A shorter one gives distinct remainders:
    // bands 2 to 4 with 4 workers go to 2, 3 and 0, so no worker lists a triangle twice.
    if (lastBand - firstBand + 1 >= n) {
        for (std::vector<uint16_t>& list : slot.mine)
            list.push_back(at);
    } else {
        for (int32_t band = firstBand; band <= lastBand; ++band)
            slot.mine[size_t(band % n)].push_back(at);
    }
    if (slot.triangles.size() == kChunk) publish();
}

void BandFiller::publish() {
    Slot& slot = slots_[filling_ % kSlots];
    // Set before published_ rises, because a worker may count it down at once.
    slot.pending.store(workers());
    ++filling_;
    published_.store(filling_);
    if (sleepers_.load() > 0) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        work_.notify_all();
    }
    // The next slot is filled once every worker is done with what it held.
    Slot& next = slots_[filling_ % kSlots];
    waitForSlot(next);
    next.triangles.clear();
    for (std::vector<uint16_t>& list : next.mine)
        list.clear();
}

void BandFiller::waitForSlot(Slot& slot) {
    if (spinFor([&] { return slot.pending.load() == 0; })) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Raised before the test under the lock: either the last worker sees the flag, or the test
    // sees zero.
    mainWaiting_.store(true);
    done_.wait(lock, [&] { return slot.pending.load() == 0; });
    mainWaiting_.store(false);
}

void BandFiller::finish() {
    if (!slots_[filling_ % kSlots].triangles.empty()) publish();
    for (Slot& slot : slots_)
        waitForSlot(slot);
}

void BandFiller::fill(const Triangle& t, int32_t index) const {
    const int32_t n = workers();
    // This worker's first band at or after the triangle's first band.
    int32_t band = t.firstBand + ((index - t.firstBand % n) % n + n) % n;
    for (; band <= t.lastBand; band += n) {
        RasterTarget part = target_;
        part.clip[1] = std::max(target_.clip[1], band * kBandRows);
        part.clip[3] = std::min(target_.clip[3], (band + 1) * kBandRows);
        fillTriangle(part, t.v[0], t.v[1], t.v[2], t.texture, t.use);
    }
}

void BandFiller::work(int32_t index) {
    uint64_t next = 0; // the chunk to fill next
    for (;;) {
        if (!spinFor([&] { return published_.load() > next || stop_.load(); })) {
            // Counted before published_ is tested again, so publish either sees a sleeper or this
            // worker sees the new chunk.
            sleepers_.fetch_add(1);
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [&] { return stop_.load() || published_.load() > next; });
            sleepers_.fetch_sub(1);
        }
        if (published_.load() <= next) return; // stopped with nothing left to fill
        Slot& slot = slots_[next % kSlots];
        for (const uint16_t at : slot.mine[size_t(index)])
            fill(slot.triangles[at], index);
        ++next;
        if (slot.pending.fetch_sub(1) == 1 && mainWaiting_.load()) {
            { std::lock_guard<std::mutex> lock(mutex_); }
            done_.notify_all();
        }
    }
}

} // namespace rwl
