// Out-of-memory paths of the system library: pools, row buffers, option
// parsing and counted strings answer their status and keep nothing.
#include <gtest/gtest.h>

#include <vector>

#include "AllocFailSweep.h"
#include "CountedMemoryTest.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/FileStream.h"
#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"

namespace {

// Runs allocating calls of the system library while memory is refused, and checks the status each
// one answers. The first test works the allocator's limit by hand; the others give
// sweepAllocFailures the status to expect, an attempt and a clean-up. In the pool and row stream
// tests the attempt itself frees what it had built before it answers an error, so the clean-up is
// left for the attempt that succeeds.
class SystemOutOfMemory : public CountedMemoryTest {};

TEST_F(SystemOutOfMemory, AllocatorRefusesAfterTheLimitAndCountsRefusals) {
    AllocLimit limit(2);
    void* a = allocBytes(8);
    void* b = allocBytes(8);
    void* c = allocBytes(8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    // The two allocations have used up the limit, so the resize is refused like c before it, which
    // makes two refusals. The old block still belongs to the caller and must be freed.
    EXPECT_EQ(reallocBytes(a, 64), nullptr);
    EXPECT_EQ(countedSize(a), 8u) << "a refused resize keeps the block";
    EXPECT_EQ(allocFailures(), 2);
    freeBytes(a);
    freeBytes(b);
    setAllocFailAfter(-1);
    void* d = allocBytes(8);
    EXPECT_NE(d, nullptr);
    freeBytes(d);
}

TEST_F(SystemOutOfMemory, PoolThatGrowsThroughThreeChunks) {
    BlockMgr* pool = nullptr;
    sweepAllocFailures(
        NO_MEMORY,
        [&] {
            pool = newBlockMgr(24, 2, 2);
            if (pool == nullptr) return NO_MEMORY;
            // At two blocks to a chunk, five blocks take three chunks (2 + 2 + 1), so a refusal
            // can strike during growth as well as at creation.
            for (int i = 0; i < 5; ++i) {
                if (getBlock(pool) == nullptr) {
                    freeBlockMgr(pool);
                    return NO_MEMORY;
                }
            }
            return ZvStatus{0};
        },
        [&] { freeBlockMgr(pool); });
}

TEST_F(SystemOutOfMemory, RowStreamAndItsLargerBuffer) {
    FileStream* stream = nullptr;
    sweepAllocFailures(
        NO_MEMORY,
        [&] {
            stream = newFileStream(4, 16);
            if (stream == nullptr) return NO_MEMORY;
            const ZvStatus status = setFileStreamBuffer(stream, 8, 32);
            // A refused larger buffer leaves the stream itself alive, so it has to be freed here.
            if (status != 0) freeFileStream(stream);
            return status;
        },
        [&] { freeFileStream(stream); });
}

TEST_F(SystemOutOfMemory, OptionTextAndCountedStrings) {
    int32_t depth = 0;
    char* text = nullptr;
    const ParamDesc table[] = {{"depth", &depth, PT_INT, 1}, {nullptr, nullptr, 0, 0}};
    // A refusal inside the parser is expected as both status bits together, not as NO_MEMORY
    // alone.
    sweepAllocFailures(
        TABLE_ERROR | NO_MEMORY, [&] { return parseOptions(table, "depth=3"); }, [] {});
    EXPECT_EQ(depth, 3);
    sweepAllocFailures(
        NO_MEMORY, [&] { return getParamStrAlloc("\"a text\"", &text); },
        [&] {
            EXPECT_STREQ(text, "a text");
            freeBytes(text);
        });
}

} // namespace
