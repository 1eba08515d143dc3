// Block pools: chunk sizes, hand-out order and the free list.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CountedMemoryTest.h"
#include "renderer/system/BlockMgr.h"

namespace {

using BlockMgrTest = CountedMemoryTest;

// The arguments are the block size, the count of the first chunk and the count of each later one.
// Nothing is made until the first request; the eleventh block then brings a chunk of 50, so 60 are
// made and 49 left.
TEST_F(BlockMgrTest, FirstChunkThenGrowth) {
    BlockMgr* pool = newBlockMgr(24, 10, 50);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->made, 0);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 10; ++i)
        blocks.push_back(static_cast<unsigned char*>(getBlock(pool)));
    EXPECT_EQ(pool->made, 10);
    EXPECT_EQ(pool->left, 0);
    // Blocks of one chunk are handed out in address order, 24 bytes apart.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(blocks[i], blocks[i - 1] + 24);
    ASSERT_NE(getBlock(pool), nullptr);
    EXPECT_EQ(pool->made, 60);
    EXPECT_EQ(pool->left, 49);
    EXPECT_EQ(freeBlockMgr(pool), 0);
}

// Unused blocks of the newest chunk go out before returned ones. With three blocks, the third
// request gives the third block, and only the fourth gets the returned one, without a new chunk.
TEST_F(BlockMgrTest, ReturnedBlockWaitsForNewestChunk) {
    BlockMgr* pool = newBlockMgr(16, 3, 3);
    void* a = getBlock(pool);
    void* b = getBlock(pool);
    putBlock(pool, a);
    EXPECT_EQ(pool->freeCount, 1);
    void* c = getBlock(pool);
    EXPECT_NE(c, a);
    EXPECT_EQ(c, static_cast<unsigned char*>(b) + 16);
    EXPECT_EQ(getBlock(pool), a);
    EXPECT_EQ(pool->freeCount, 0);
    EXPECT_EQ(pool->made, 3);
    freeBlockMgr(pool);
}

// A first count of 0 gives no block even though the growth count is 50, and a growth count of 0
// ends the pool after its first chunk.
TEST_F(BlockMgrTest, EmptyCountsGiveNull) {
    BlockMgr* none = newBlockMgr(16, 0, 50);
    EXPECT_EQ(getBlock(none), nullptr);
    freeBlockMgr(none);

    BlockMgr* once = newBlockMgr(16, 1, 0);
    EXPECT_NE(getBlock(once), nullptr);
    EXPECT_EQ(getBlock(once), nullptr);
    freeBlockMgr(once);
    EXPECT_EQ(freeBlockMgr(nullptr), 0);
}

// A returned block holds the free-list link in its own bytes, so a size of 2 is raised to 8 and
// the blocks are aligned to 8.
TEST_F(BlockMgrTest, SmallBlocksStillHoldTheLink) {
    BlockMgr* pool = newBlockMgr(2, 4, 4);
    EXPECT_EQ(pool->blockSize, 8);
    void* a = getBlock(pool);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    putBlock(pool, a);
    freeBlockMgr(pool);
}

// Releasing through the header must free all three chunks (2 + 2 + 2 for five requests); the
// fixture's byte count would show one left behind.
TEST_F(BlockMgrTest, ReleaseRuleDestroysPool) {
    BlockMgr* pool = newBlockMgr(32, 2, 2);
    for (int i = 0; i < 5; ++i)
        getBlock(pool);
    EXPECT_EQ(pool->made, 6);
    EXPECT_EQ(releaseObject(&pool->header), 0);
}

} // namespace
