// The counting allocator and reference-counted records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "CountedMemoryTest.h"
#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZbMemory.h"

namespace {

using ZbMemoryTest = CountedMemoryTest;

// Exercises the counting allocator and then the record calls layered on it. Counter checks are
// written relative to startBytes_, so they measure only what a test itself allocates and hold only
// if earlier blocks were given back. The record tests drive the holder count through take and
// release and watch the destroy procedure stored in the header, which ends in freeObject.
TEST_F(ZbMemoryTest, CountersFollowRequestedSizes) {
    void* a = allocBytes(100);
    void* b = allocBytes(50);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(freeBytes(a), 0);
    EXPECT_EQ(bytesCurr(), startBytes_ + 50);
    // Both blocks were live together, so the high mark must cover 100 + 50 = 150 and stay there
    // after the first is freed.
    EXPECT_GE(bytesHigh(), startBytes_ + 150);
    freeBytes(b);
}

TEST_F(ZbMemoryTest, BlocksAreSixteenByteAligned) {
    for (size_t n : {0u, 1u, 3u, 17u, 100u}) {
        void* p = allocBytes(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(countedSize(p), n);
        freeBytes(p);
    }
}

TEST_F(ZbMemoryTest, ZeroSizeBlockCountsNothing) {
    void* p = allocBytes(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bytesCurr(), startBytes_);
    freeBytes(p);
}

TEST_F(ZbMemoryTest, ReallocMovesCountsAndKeepsContent) {
    // Unlike std::realloc, resizing a null block is no allocation: the answer is null and the
    // counter stays put.
    EXPECT_EQ(reallocBytes(nullptr, 10), nullptr);
    EXPECT_EQ(bytesCurr(), startBytes_);

    auto* p = static_cast<char*>(allocBytes(8));
    // The eighth byte copied is the terminator, which the string comparison after the move relies
    // on.
    std::memcpy(p, "abcdefg", 8);
    const int32_t highBefore = bytesHigh();
    p = static_cast<char*>(reallocBytes(p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abcdefg");
    EXPECT_EQ(bytesCurr(), startBytes_ + 4000);
    EXPECT_GE(bytesHigh(), startBytes_ + 4000);
    EXPECT_GE(bytesHigh(), highBefore);
    p = static_cast<char*>(reallocBytes(p, 2));
    EXPECT_EQ(bytesCurr(), startBytes_ + 2);
    freeBytes(p);
}

TEST_F(ZbMemoryTest, RefusedSizesLeaveEverythingAlone) {
    EXPECT_EQ(allocBytes(static_cast<size_t>(INT32_MAX) + 1), nullptr);
    void* p = allocBytes(10);
    // A refused resize leaves the old block valid and counted, so p must still be freed.
    EXPECT_EQ(reallocBytes(p, static_cast<size_t>(INT32_MAX) + 1), nullptr);
    EXPECT_EQ(bytesCurr(), startBytes_ + 10);
    EXPECT_EQ(freeBytes(nullptr), 0);
    freeBytes(p);
}

// A record with a destroy procedure of its own, to watch the release rule.
struct Counted {
    ObjectHeader header;
    int* destroyed;
};
ZvStatus destroyCounted(ObjectHeader* record) {
    // The cast needs header to stay the first member, so that both pointers share an address.
    ++*reinterpret_cast<Counted*>(record)->destroyed;
    return freeObject(record);
}

TEST_F(ZbMemoryTest, ReleaseRuleDestroysAtLastHolder) {
    int destroyed = 0;
    auto* c = reinterpret_cast<Counted*>(newObject(sizeof(Counted)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->header.refCount, 0);
    EXPECT_EQ(c->header.destroy, &freeObject);
    c->header.destroy = destroyCounted;
    c->destroyed = &destroyed;
    takeObject(&c->header);
    takeObject(&c->header);
    releaseObject(&c->header);
    EXPECT_EQ(destroyed, 0);
    releaseObject(&c->header);
    EXPECT_EQ(destroyed, 1);

    // Made and released without ever being taken: destroyed at once.
    auto* d = reinterpret_cast<Counted*>(newObject(sizeof(Counted)));
    d->header.destroy = destroyCounted;
    d->destroyed = &destroyed;
    releaseObject(&d->header);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(releaseObject(nullptr), 0);
}

TEST_F(ZbMemoryTest, ObjectArrayCountsFirstElementInHeader) {
    ObjectHeader* r = newObjectArray(40, 8, 5);
    ASSERT_NE(r, nullptr);
    // The 40 bytes already hold the first of five elements; the other four add 8 * 4 = 32, making
    // 72.
    EXPECT_EQ(bytesCurr(), startBytes_ + 40 + 8 * 4);
    freeObject(r);
    // Fifteen further elements of 2^30 bytes exceed INT32_MAX by far, and the product must not
    // wrap into a small size.
    EXPECT_EQ(newObjectArray(40, 0x40000000, 16), nullptr);
}

} // namespace
