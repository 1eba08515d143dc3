/*
 * Checks the win32 layer's global memory blocks: movable ones with counted locks, fixed ones,
 * empty ones and a size that cannot be met.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/win32/qlowin.h"

TEST(GlobalMemory, MovableBlockLocksUnlocksAndFrees) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(GlobalSize(block), 100u);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    // The memory reads as zero although GMEM_ZEROINIT was not asked for.
    EXPECT_EQ(bytes[99], 0);
    std::memset(bytes, 0xAB, 100);
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
    // The answer says whether the block is still locked, so the FALSE of the last unlock is no
    // failure.
    EXPECT_TRUE(GlobalUnlock(block));  // still locked once
    EXPECT_FALSE(GlobalUnlock(block)); // now unlocked
    EXPECT_FALSE(GlobalUnlock(block)); // was not locked
    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(block))[50], 0xAB);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), 0u);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(block), nullptr);
    // Freeing answers 0 on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GlobalFlags(block), GMEM_INVALID_HANDLE);
}

TEST(GlobalMemory, FixedAndEmptyAndImpossibleBlocks) {
    HGLOBAL fixed = GlobalAlloc(GPTR, 8);
    ASSERT_NE(GlobalLock(fixed), nullptr);
    EXPECT_EQ(GlobalFlags(fixed), 0u); // fixed blocks count no locks
    EXPECT_EQ(GlobalFree(fixed), 0u);
    HGLOBAL empty = GlobalAlloc(GHND, 0);
    ASSERT_NE(empty, 0u);
    // An empty block has a handle but no memory to point to.
    EXPECT_EQ(GlobalLock(empty), nullptr);
    GlobalFree(empty);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX), 0u);
}
