// Box picks through a view's fixed projection: screen = 100 x (x, y) / z.
#include <gtest/gtest.h>

#include "scene/BoxPick.h"
#include "scene/cFilmpack.h"

namespace {
BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundingBox b;
    b.min.Set(x0, y0, z0);
    b.max.Set(x1, y1, z1);
    return b;
}
} // namespace

TEST(BoxPick, EdgesAndProjectedArea) {
    cFilmpack view;
    view.SetProjection(100, 100, 0, 0);
    Matrix4 identity;
    identity.SetIdentity();
    // Near face spans screen [0, 100], far face [0, 50].
    const BoundingBox box = Box(0, 0, 10, 10, 10, 20);
    struct Case {
        const char* name;
        float x, y;
        int edges, area;
    } const cases[] = {
        {"on the near face's left edge", 0, 70, 1, 1},
        {"within 3 pixels of an edge", 102.5f, 70, 1, 0},
        {"inside, away from every edge", 75, 30, 0, 1},
        {"on the area's corner, bounds included", 100, 100, 1, 1},
        {"outside", 130, 30, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 pick(c.x, c.y, 0.0f);
        EXPECT_EQ(HitTestBoxEdges(box, &view, identity, pick), c.edges);
        EXPECT_EQ(HitTestBoxProjectedRect(box, &view, identity, pick), c.area);
    }
}

// A box seen end-on along the view axis projects every edge to one point.
TEST(BoxPick, ABoxSeenEdgeOnIsNeverHitOnItsEdges) {
    cFilmpack view;
    view.SetProjection(100, 100, 0, 0);
    Matrix4 identity;
    identity.SetIdentity();
    const BoundingBox needle = Box(0, 0, 10, 0, 0, 20);
    EXPECT_EQ(HitTestBoxEdges(needle, &view, identity, Vector3(0.0f, 0.0f, 0.0f)), 0);
    EXPECT_EQ(HitTestBoxProjectedRect(needle, &view, identity, Vector3(0.0f, 0.0f, 0.0f)), 1);
}
