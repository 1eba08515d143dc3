// Polygon lists and the geometry callbacks over them.
#include <gtest/gtest.h>

#include "renderer/core/PolyList.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

using PolyListTest = CountedMemoryTest;

// Two triangles sharing an edge, vertex i holding (i, 10 i, 100 i).
PolyList* twoTriangles(int16_t flags, bool indexed) {
    // Asking for six indices is enough to make the list indexed: newPolyList raises
    // POLYLIST_INDEXED itself, so the flags passed in need not carry it.
    PolyList* list = newPolyList(2, 4, 3, 0, indexed ? 6 : 0, flags);
    if (list == nullptr) return nullptr;
    for (int32_t i = 0; i < 4; ++i) {
        list->vertices[3 * i] = static_cast<float>(i);
        list->vertices[3 * i + 1] = 10.0f * i;
        list->vertices[3 * i + 2] = 100.0f * i;
    }
    const int32_t order[6] = {0, 1, 2, 2, 1, 3};
    if (indexed)
        for (int32_t i = 0; i < 6; ++i)
            list->indices[i] = order[i];
    // A record holds vertex count, attribute, start and flags. The start counts entries of the
    // index array in an indexed list and vertices otherwise, so the second triangle reads indices
    // 3 to 5 (vertices 2, 1, 3) in one form and vertices 1, 2, 3 in the other.
    list->polygons[0] = {3, 5, 0, 0x1};
    list->polygons[1] = {3, 6, indexed ? 3 : 1, 0};
    return list;
}

TEST_F(PolyListTest, CreationSetsCountsAndTheIndexedFlag) {
    PolyList* list = newPolyList(2, 4, 6, 0x1, 6, 0x8);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->flags, 0x8 | POLYLIST_INDEXED);
    EXPECT_EQ(list->polygonCount, 2);
    EXPECT_EQ(list->vertexCount, 4);
    EXPECT_EQ(list->indexCount, 6);
    EXPECT_EQ(list->layout, 0x1);
    // Polygon records come back zeroed, and the caller fills them in afterwards as twoTriangles
    // does.
    EXPECT_EQ(list->polygons[1].vertexCount, 0);
    EXPECT_EQ(list->header.destroy, freePolyList);
    takeObject(&list->header);
    EXPECT_EQ(releaseObject(&list->header), 0);

    // With no polygons there is no polygon array, so code that walks a list must go by
    // polygonCount and not by the pointer.
    PolyList* empty = newPolyList(0, 0, 3, 0, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->polygons, nullptr);
    EXPECT_EQ(empty->flags & POLYLIST_INDEXED, 0);
    EXPECT_EQ(freePolyList(&empty->header), 0);
    EXPECT_EQ(freePolyList(nullptr), 0);
}

TEST_F(PolyListTest, CallbacksWalkPolygonsAndVertices) {
    for (bool indexed : {false, true}) {
        PolyList* list = twoTriangles(0, indexed);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(polyListBegin(nullptr, list), 0);
        // The second triangle has the same corners in both forms but starts at a different one,
        // which shows whether the indices or the plain vertex order was followed.
        const int32_t expectedFirst[2][3] = {{0, 1, 2}, {indexed ? 2 : 1, indexed ? 1 : 2, 3}};
        for (int32_t p = 0; p < 2; ++p) {
            PolyListPoly* poly = nullptr;
            int32_t flags = -1, attribute = -1;
            ASSERT_EQ(polyListNextPoly(nullptr, list, nullptr, &poly, &flags, &attribute), 0);
            EXPECT_EQ(poly, &list->polygons[p]);
            EXPECT_EQ(attribute, 5 + p);
            EXPECT_EQ(flags, p == 0 ? 0x1 : 0);
            int32_t layout = -1, fpv = -1;
            ASSERT_EQ(polyListPolyInfo(nullptr, list, poly, &layout, &fpv), 0);
            EXPECT_EQ(layout, 0);
            EXPECT_EQ(fpv, 3);
            for (int32_t k = 0; k < 3; ++k) {
                float target[3] = {-1, -1, -1};
                ASSERT_EQ(polyListNextVertex(nullptr, list, poly, target), 0);
                EXPECT_EQ(target[1], 10.0f * expectedFirst[p][k]) << indexed << p << k;
            }
            float target[3];
            // The fourth request on a triangle answers 1, meaning the polygon is used up. The list
            // reports its own end the same way below, while 0 means that something was delivered.
            EXPECT_EQ(polyListNextVertex(nullptr, list, poly, target), 1);
        }
        PolyListPoly* poly = nullptr;
        int32_t flags = 0, attribute = 0;
        EXPECT_EQ(polyListNextPoly(nullptr, list, nullptr, &poly, &flags, &attribute), 1);
        // Begin rewinds.
        ASSERT_EQ(polyListBegin(nullptr, list), 0);
        EXPECT_EQ(polyListNextPoly(nullptr, list, nullptr, &poly, &flags, &attribute), 0);
        EXPECT_EQ(poly, &list->polygons[0]);
        freePolyList(&list->header);
    }
}

TEST_F(PolyListTest, ListFlagsAddPolygonFlags) {
    const struct {
        int16_t listFlags;
        int32_t added;
    } cases[] = {
        {0x4, 0x6}, {0x8, 0x4}, {0x10, 0x2}, {0x20, 0x10}, {0x8 | 0x10, 0x6}, {0x0, 0x0},
    };
    // List flags are translated and then joined to the polygon's own. For 0x8 | 0x10 the additions
    // 0x4 and 0x2 combine to 0x6, so the first polygon (own flag 0x1) reports 0x7 and the second,
    // with no flags, reports 0x6.
    for (const auto& c : cases) {
        PolyList* list = twoTriangles(c.listFlags, false);
        ASSERT_NE(list, nullptr);
        polyListBegin(nullptr, list);
        PolyListPoly* poly = nullptr;
        int32_t flags = 0, attribute = 0;
        ASSERT_EQ(polyListNextPoly(nullptr, list, nullptr, &poly, &flags, &attribute), 0);
        EXPECT_EQ(flags, 0x1 | c.added) << c.listFlags;
        ASSERT_EQ(polyListNextPoly(nullptr, list, nullptr, &poly, &flags, &attribute), 0);
        EXPECT_EQ(flags, c.added) << c.listFlags;
        freePolyList(&list->header);
    }
}

TEST_F(PolyListTest, VertexOutsideTheListIsNotRead) {
    PolyList* list = twoTriangles(0, true);
    ASSERT_NE(list, nullptr);
    list->indices[5] = 4; // one past the last vertex
    // The polygon is picked directly, with no begin or next call, so the info call is the one step
    // ahead of the vertex reads. Its indices are now 2, 1, 4: two vertices are delivered and the
    // third request answers 1, the same answer as at a polygon's end.
    PolyListPoly* poly = &list->polygons[1];
    int32_t layout = 0, fpv = 0;
    polyListPolyInfo(nullptr, list, poly, &layout, &fpv);
    float target[3];
    EXPECT_EQ(polyListNextVertex(nullptr, list, poly, target), 0);
    EXPECT_EQ(polyListNextVertex(nullptr, list, poly, target), 0);
    EXPECT_EQ(polyListNextVertex(nullptr, list, poly, target), 1);
    freePolyList(&list->header);
}

} // namespace
