// An allocation that yields nothing inside QLO_SessionBegin: the export
// answers -10000, writes nothing and leaves no session counted. The test
// binary's allocator can be told to refuse one allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "api/EngineState.h"
#include "api_fixture.h"
#include "core/cQLOobj.h"
#include "quilo20.h"
#include "refused_allocation.h"

namespace {
// Allocations still to pass before one is refused; negative: none is refused.
long g_allocationsBeforeFailure = -1;
// The size of the next allocation to refuse; 0: none.
std::size_t g_refusedSize = 0;
bool g_sizeRefused = false;

void* allocate(std::size_t size) {
    if (g_allocationsBeforeFailure == 0) {
        g_allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (g_refusedSize != 0 && size == g_refusedSize) {
        g_refusedSize = 0;
        g_sizeRefused = true;
        throw std::bad_alloc();
    }
    if (g_allocationsBeforeFailure > 0) --g_allocationsBeforeFailure;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void RefuseNextAllocationOfSize(std::size_t size) {
    g_refusedSize = size;
    g_sizeRefused = false;
}
bool AllocationWasRefused() {
    return g_sizeRefused;
}

void* operator new(std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// The forms that answer null take from the same allocator, so that every
// block is given back where it came from.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

TEST(OutOfMemory, SessionBeginAnswersFailureAndWritesNothing) {
    // Refuse the first allocation, then the second, and so on, until the
    // begin needs no more than it was given.
    for (long passing = 0;; ++passing) {
        SCOPED_TRACE(passing);
        ASSERT_LT(passing, 1000);
        ResetEngineLog();
        QLOSESSION session = reinterpret_cast<QLOSESSION>(0x77);
        g_allocationsBeforeFailure = passing;
        const int32_t status = QLO_SessionBegin(&session, 204, 0, 0);
        const bool refused = g_allocationsBeforeFailure == -1;
        g_allocationsBeforeFailure = -1;
        if (!refused) {
            ASSERT_EQ(status, 0);
            EXPECT_NE(session, reinterpret_cast<QLOSESSION>(0x77));
            EXPECT_EQ(QLO_SessionFinish(session), 0);
            EXPECT_EQ(EngineSessionCount(), 0);
            EXPECT_GT(passing, 0); // at least the session itself was refused once
            break;
        }
        EXPECT_EQ(status, QLO_ERR_FAILED);
        EXPECT_EQ(session, reinterpret_cast<QLOSESSION>(0x77));
        EXPECT_EQ(EngineSessionCount(), 0);
    }
}

// Every allocation of a pixmap creation refused in turn: -10000, the out
// pointer as it was, and once all pass, an image.
TEST(OutOfMemory, PixmapCreationAnswersFailureAndWritesNothing) {
    for (int singleRow : {0, 1}) {
        SCOPED_TRACE(singleRow);
        for (long passing = 0;; ++passing) {
            SCOPED_TRACE(passing);
            ASSERT_LT(passing, 1000);
            QLOOBJECT pixmap = reinterpret_cast<QLOOBJECT>(0x77);
            g_allocationsBeforeFailure = passing;
            const int32_t status = QLO_PixmapCreateMemory(nullptr, 5, 3, 24, 0, singleRow, &pixmap);
            const bool refused = g_allocationsBeforeFailure == -1;
            g_allocationsBeforeFailure = -1;
            if (!refused) {
                ASSERT_EQ(status, QLO_OK);
                ASSERT_NE(pixmap, reinterpret_cast<QLOOBJECT>(0x77));
                ASSERT_NE(pixmap, nullptr);
                delete static_cast<cQLOobj*>(pixmap);
                EXPECT_GT(passing, 1); // the image and its rows were each refused once
                break;
            }
            EXPECT_EQ(status, QLO_ERR_FAILED);
            EXPECT_EQ(pixmap, reinterpret_cast<QLOOBJECT>(0x77));
        }
    }
}
