/*
 * Covers the float array's sizing, its insertion and removal, and its archive form. Sizing and
 * editing are checked through the values and the data pointer, including the zeros that fill new
 * elements. The archive test stores the largest array a 16-bit count can describe, reads it back,
 * then adds one element and expects a refusal.
 */
#include <gtest/gtest.h>

#include "core/cAccessFloatArray.h"
#include "core/cFloatArray.h"
#include "core_fixture.h"

TEST(cFloatArray, SizingFreesZeroesAndGrows) {
    cFloatArray a;
    a.SetSize(4);
    a.SetAt(3, 5.0f);
    a.SetSize(0, -1);
    EXPECT_EQ(a.GetData(), nullptr);
    // Growing from empty to index 2 gives size 3, so the two skipped elements must read as zero.
    a.SetAtGrow(2, 7.0f);
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetAt(0), 0.0f);
    EXPECT_EQ(a.GetAt(1), 0.0f);
    EXPECT_EQ(a.GetAt(2), 7.0f);

    // Shrinking keeps the block; growing again within it zeroes the new elements.
    const float* block = a.GetData();
    // The 7 written earlier may still lie in the kept block at index 2, so the zero read below
    // shows that regrowth clears it.
    a.SetSize(1);
    a.SetSize(3);
    EXPECT_EQ(a.GetData(), block);
    EXPECT_EQ(a.GetAt(2), 0.0f);

    auto e = core_test::Catch<CNotSupportedException>([&] { a.SetSize(-1); });
    EXPECT_EQ(a.GetSize(), 3);
}

TEST(cFloatArray, InsertAndRemove) {
    cFloatArray a;
    for (int i = 0; i < 4; ++i)
        a.SetAtGrow(i, float(i)); // 0 1 2 3
    a.InsertAt(1, 9.0f, 2);       // 0 9 9 1 2 3
    a.RemoveAt(4);                // 0 9 9 1 3
    // The size is 5 here, so inserting at 7 fills 5 and 6 with zeros and makes the size 8.
    a.InsertAt(7, 5.0f);          // past the end: gap of zeros
    const float expected[] = {0, 9, 9, 1, 3, 0, 0, 5};
    ASSERT_EQ(a.GetSize(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.GetAt(i), expected[i]) << i;
}

TEST(cFloatArray, ArchiveHoldsUpTo65535Elements) {
    cAccessFloatArray big;
    big.SetSize(65535);
    for (int i = 0; i < 65535; ++i)
        big.SetAt(i, float(i) * 0.5f);
    const std::vector<uint8_t> bytes = core_test::Store([&](CArchive& ar) { big.Serialize(ar); });
    // The image is a 2-byte count followed by 4 bytes per element, 262142 bytes in all.
    EXPECT_EQ(bytes.size(), 2u + 4u * 65535u);
    cAccessFloatArray back;
    core_test::Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetSize(), 65535);
    for (int i = 0; i < 65535; ++i)
        ASSERT_EQ(back.GetAt(i), float(i) * 0.5f) << i;

    // One more cannot be counted in 16 bits: refused, nothing written.
    big.SetAtGrow(65535, 1.0f);
    // The archive buffers its output, so it is closed before the length is read; otherwise pending
    // bytes could go unnoticed.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        core_test::Catch<CArchiveException>([&] { big.Serialize(ar); });
        ar.Close();
    }
    EXPECT_EQ(file.GetLength(), 0u);
}
