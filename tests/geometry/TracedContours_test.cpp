// Traced outlines written into the contour paths of an extrusion.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/TracedContours.h"
#include "geometry/cExtrusion.h"
#include "geometry/cPath.h"
#include "image/TraceHooks.h"
#include "image/TraceOutlines.h"
#include "image/TraceParams.h"
#include "image/cPixmap.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"

namespace {

// A list of contour paths as an extrusion of that many contours holds them;
// the test deletes whatever paths remain.
struct ContourList {
    cQLOobarray array{1};
    explicit ContourList(int count) {
        // Add takes the address of a pointer, hence the local variable of the element type.
        for (int i = 0; i < count; ++i) {
            CObject* path = new cPath(1);
            array.Add(&path);
        }
    }
    ~ContourList() {
        // The size is read again here because filling may have shortened the list; only paths
        // still in it are deleted.
        for (int i = 0; i < array.GetSize(); ++i)
            delete path(i);
    }
    // A copy would hold the same path pointers, and both destructors would delete them.
    ContourList(const ContourList&) = delete;
    ContourList& operator=(const ContourList&) = delete;
    cPath* path(int i) const {
        CObject* element = nullptr;
        array.GetAt(i, &element);
        return static_cast<cPath*>(element);
    }
};

uint16_t kindAt(const cPath& path, int i) {
    uint16_t kind = 0;
    path.GetKinds()->GetAt(i, &kind);
    return kind;
}

TEST(TracedContours, ChainsBecomeClosedCurvePathsAndTheRestIsDropped) {
    const TracedOutlines outlines = {
        {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(2.0f, 1.0f, 0.0f),
         Vector3(2.0f, 2.0f, 0.0f)},
        {Vector3(5.0f, 5.0f, 0.0f), Vector3(6.0f, 5.0f, 0.0f), Vector3(7.0f, 6.0f, 0.0f),
         Vector3(7.0f, 7.0f, 0.0f), Vector3(6.0f, 8.0f, 0.0f), Vector3(5.5f, 7.5f, 0.0f),
         Vector3(5.0f, 6.0f, 0.0f)},
    };
    // The list starts with 300 paths for two outlines, so 298 have to be removed.
    ContourList list(300);
    fillTracedContours(list.array, outlines);
    ASSERT_EQ(list.array.GetSize(), 2);
    for (int k = 0; k < 2; ++k) {
        const cPath& path = *list.path(k);
        const OutlineChain& chain = outlines[static_cast<size_t>(k)];
        // A chain is its start point followed by three points per curve: 4 points for one curve, 7
        // for two. The start is not repeated at the end, since the closed flag joins the path.
        const int n = static_cast<int>(chain.size());
        EXPECT_EQ(path.GetClosed(), 1);
        EXPECT_EQ(path.GetCurveSegments(), kTracedCurveSegments);
        ASSERT_EQ(path.GetPoints()->GetCount(), n);
        ASSERT_EQ(path.GetKinds()->GetSize(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(kindAt(path, i), i == 0 ? PATH_MOVE_CURVE : PATH_CURVE) << i;
            EXPECT_EQ(path.GetPoints()->GetValue(0, i), chain[static_cast<size_t>(i)].x);
            EXPECT_EQ(path.GetPoints()->GetValue(1, i), chain[static_cast<size_t>(i)].y);
        }
    }
}

// A 40 x 40 picture with a white 30 x 30 square at columns and rows 5..34.
std::unique_ptr<cPixmap> squarePicture(bool bright = true) {
    // With bright false the rows stay black throughout, which gives a picture with nothing to
    // trace.
    auto picture = std::make_unique<cPixmap>(1, 40, 40, 256);
    uint8_t row[40] = {};
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x)
            row[x] = bright && x >= 5 && x < 35 && y >= 5 && y < 35 ? 255 : 0;
        picture->WriteRow(y, row);
    }
    return picture;
}

TraceParams squareRequest() {
    // The braces zero the fields not set below. The threshold of 128 lies between the picture's
    // two grey values, 0 and 255.
    TraceParams request{};
    request.greyThreshold = 128;
    request.minimumSize = 3;
    request.fittingTolerance = 2.0f;
    return request;
}

TEST(TracedContours, ATracedSquareMakesOneContour) {
    ContourList list(300);
    fillTracedContours(list.array, traceOutlineChains(*squarePicture(), squareRequest()));
    ASSERT_EQ(list.array.GetSize(), 1);
    const cPath& path = *list.path(0);
    // One start point plus three per curve leaves a remainder of 1.
    EXPECT_EQ(path.GetPoints()->GetCount() % 3, 1);
    // Pixels 5 to 34 have their outer edges at 5 and 35, so the path runs along pixel edges, not
    // through pixel centres.
    EXPECT_EQ(path.GetPoints()->GetValue(0, 0), 5.0f);
    EXPECT_EQ(path.GetPoints()->GetValue(1, 0), 35.0f);
}

TEST(TracedContours, TracingMakesAGroupWhosePartExtrudesTheOutlines) {
    ASSERT_NE(GetTraceHooks().makeOutlineGroup, nullptr); // filled by this module at load
    const TraceParams request = squareRequest();
    // The caller owns the returned object, which is held here by its base type until the casts
    // below have checked the chain from group to part to contours.
    std::unique_ptr<cQLOobj> made(squarePicture()->TraceOutlines(&request));
    auto* group = dynamic_cast<cGroup*>(made.get());
    ASSERT_NE(group, nullptr);
    auto* extrusion = dynamic_cast<cExtrusion*>(group->GetPart());
    ASSERT_NE(extrusion, nullptr);
    ASSERT_NE(extrusion->GetContours(), nullptr);
    EXPECT_EQ(extrusion->GetContours()->GetSize(), 1);
    EXPECT_EQ(extrusion->GetBevelParams()->contourSegments, kTracedCurveSegments);
    // Starting at -1 shows that the 0 was written by GetProperty.
    int32_t follows = -1;
    extrusion->GetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &follows, sizeof follows);
    EXPECT_EQ(follows, 0);
    // A picture without outlines gives null, not an empty group.
    EXPECT_EQ(squarePicture(false)->TraceOutlines(&request), nullptr);
}

} // namespace
