// The primitives that hold no geometry of their own: geometry markers,
// old-interface geometry (application callbacks and polygon lists), lists
// and lazy objects.
#include <gtest/gtest.h>

#include "PrimFixture.h"
#include "renderer/core/Bound.h"
#include "renderer/core/InstPrimData.h"
#include "renderer/core/LazyPrim.h"
#include "renderer/core/ListPrim.h"
#include "renderer/core/MarkerPrim.h"
#include "renderer/core/OldPrim.h"
#include "renderer/core/PolyList.h"
#include "renderer/core/VertexLayout.h"

namespace {

// Runs the class operations of the container primitives through primClass and checks what they
// hand to the renderer's addPrim, which the fixture replaces with a recorder whose results appear
// in pfix::added(). The application's side is played by free functions: they are installed on the
// renderer or passed in the primitive's data, and they report back through file-level globals or
// through the geometry object they are given. A test therefore sets up its globals and callbacks
// first, then expands, then reads the record. Bounds are checked in the same tests, often with a
// marker value in kind that shows whether the record was written.
class ContainerTest : public PrimTest {
  protected:
    // A right triangle with legs of length 1 in the plane at z, so its box runs from (0, 0, z) to
    // (1, 1, z). The list test computes its expected bound from that.
    Prim* triangle(float z) { return polygon({0, 0, z, 0, 1, z, 1, 0, z}); }
};

// Geometry markers.

struct ExpandLog {
    // Null makes the callback add nothing.
    Prim* toAdd = nullptr;
    ZvStatus answer = 0;
    void* object = nullptr;
    // The renderer's addPrim as it stood during the callback. It has to be sampled there, because
    // the expansion puts the former operation back before it returns.
    AddPrimOp seenOp = nullptr;
};
ExpandLog gExpand;

ZvStatus expandMarker(Renderer* renderer, void* object) {
    gExpand.object = object;
    gExpand.seenOp = renderer->addPrim;
    if (gExpand.toAdd != nullptr) {
        EXPECT_EQ(renderer->addPrim(renderer, gExpand.toAdd, nullptr), 0);
    }
    return gExpand.answer;
}

TEST_F(ContainerTest, MarkerExpansionMarksWhatItAdds) {
    // The log is a global, so it is cleared before use; a primitive left in toAdd would be added
    // again.
    gExpand = ExpandLog{};
    renderer_->expand = expandMarker;
    int object = 0;
    Prim* marker = add(PRIM_MARKER, newMarkerData(&object, nullptr));
    Bound bound{};
    // An arbitrary value: a marker made without a bound answers 1 and must leave the record as it
    // was.
    bound.kind = 77;
    EXPECT_EQ(marker->primClass->bound(marker, BOUND_BOX, &bound), 1);
    EXPECT_EQ(bound.kind, 77);

    Prim* inside = triangle(10);
    Prim* outside = triangle(20);
    gExpand.toAdd = inside;
    ASSERT_EQ(marker->primClass->expand(renderer_, marker), 0);
    EXPECT_EQ(gExpand.object, &object);
    // During the callback the marker's own operation stands in for the recorder. It still reaches
    // the recorder, since inside shows up in the record below with PRIM_EXPANDED set.
    EXPECT_EQ(gExpand.seenOp, &markerAddPrim);
    EXPECT_EQ(renderer_->addPrim, &pfix::recordAdd);
    EXPECT_EQ(renderer_->expandingMarker, nullptr);
    // Added through the restored operation, so this primitive must arrive without PRIM_EXPANDED.
    ASSERT_EQ(renderer_->addPrim(renderer_, outside, nullptr), 0);
    ASSERT_EQ(pfix::added().size(), 2u);
    EXPECT_EQ(pfix::added()[0].prim, inside);
    EXPECT_NE(pfix::added()[0].flags & PRIM_EXPANDED, 0);
    EXPECT_EQ(pfix::added()[1].flags & PRIM_EXPANDED, 0);

    // A non-zero answer of the application ends the frame; the operation is
    // restored all the same.
    gExpand.toAdd = nullptr;
    gExpand.answer = 1;
    EXPECT_EQ(marker->primClass->expand(renderer_, marker), TERMINATE);
    EXPECT_EQ(renderer_->addPrim, &pfix::recordAdd);
}

TEST_F(ContainerTest, MarkerWithABoundConvertsIt) {
    Bound given{};
    given.kind = BOUND_BOX;
    const float box[6] = {-1, -2, -3, 1, 2, 3};
    std::copy(box, box + 6, given.values);
    Prim* marker = add(PRIM_MARKER, newMarkerData(nullptr, &given));
    // Both kinds are answered with the given box, and a request for the natural bound comes back
    // labelled BOUND_BOX. The six values are the minimum corner, then the maximum, so values[5] is
    // the largest z.
    for (int32_t kind : {BOUND_BOX, BOUND_NATURAL}) {
        Bound out{};
        ASSERT_EQ(marker->primClass->bound(marker, kind, &out), 0);
        EXPECT_EQ(out.kind, BOUND_BOX);
        EXPECT_EQ(out.values[5], 3.0f);
    }
}

// Old-interface geometry.

// A polygon list of a triangle (reversed), a quad and a two-vertex polygon.
PolyList* threePolygons() {
    // Three polygons over nine vertices (3 + 4 + 2) of three floats.
    PolyList* list = newPolyList(3, 9, 3, 0, 0, 0);
    for (int i = 0; i < 9; ++i) {
        // The points lie on the parabola y = x * x in the plane z = 100. No three of them are
        // collinear and a run of them forms a convex polygon, so only the two-vertex polygon is
        // degenerate.
        list->vertices[3 * i] = static_cast<float>(i);
        list->vertices[3 * i + 1] = static_cast<float>(i * i);
        list->vertices[3 * i + 2] = 100.0f;
    }
    // The fields are vertex count, attribute, first vertex and flags. The quad takes vertices 3 to
    // 6.
    list->polygons[0] = {3, 2, 0, POLY_REVERSED};
    list->polygons[1] = {4, 3, 3, 0};
    list->polygons[2] = {2, 0, 7, 0};
    return list;
}

TEST_F(ContainerTest, PolyListPolygonsBecomePolygonPrimitives) {
    PolyList* list = threePolygons();
    Prim* old = add(PRIM_OLD_INTERFACE, newOldIfaceData(OLD_IFACE_POLY_LIST, list));
    // Set on the container to show that the polygons made from it inherit the flag.
    old->flags |= PRIM_SHADOW_FACE;
    // The two-vertex polygon decides the status, yet the two good polygons before it have already
    // been added.
    EXPECT_EQ(old->primClass->expand(renderer_, old), DEGENERATE_GEOMETRY);
    ASSERT_EQ(pfix::added().size(), 2u);
    const struct {
        int16_t vertices;
        int16_t attribute;
        float firstX;
        int32_t reversed;
    } expected[] = {{3, 2, 0.0f, PRIM_REVERSED}, {4, 3, 3.0f, 0}};
    for (int i = 0; i < 2; ++i) {
        const pfix::Added& a = pfix::added()[i];
        const auto* data = static_cast<PolyData*>(a.prim->data);
        EXPECT_EQ(data->vertexCount, expected[i].vertices);
        EXPECT_EQ(data->attribute, expected[i].attribute);
        // The x of a vertex is its index in the list, so the first x tells where the polygon
        // started reading: 3.0 for the quad.
        EXPECT_EQ(data->vertices[0], expected[i].firstX);
        EXPECT_EQ(a.flags & PRIM_REVERSED, expected[i].reversed);
        EXPECT_EQ(a.flags & (PRIM_RENDERER_MADE | PRIM_EXPANDED | PRIM_SHADOW_FACE),
                  PRIM_RENDERER_MADE | PRIM_EXPANDED | PRIM_SHADOW_FACE);
        EXPECT_FALSE(a.boxed);
    }
    Bound bound{};
    // This bound answers 0 without filling the record, so the status alone does not tell a caller
    // that a box was given.
    bound.kind = 55;
    EXPECT_EQ(old->primClass->bound(old, BOUND_BOX, &bound), 0);
    EXPECT_EQ(bound.kind, 55);
}

// Application geometry: one polygon of vertexCount vertices (x = index), or
// an abort at the given step.
struct AppGeometry {
    int vertexCount = 8;
    int abortAt = 0; // 1 begin, 2 next polygon, 3 polygon info, 4 next vertex
    int polygonsGiven = 0;
    int vertexCursor = 0;
    void* appPointer = nullptr;
};

int32_t geomBegin(void* app, void* item, void*) {
    auto* g = static_cast<AppGeometry*>(item);
    g->appPointer = app;
    return g->abortAt == 1 ? -1 : 0;
}
int32_t geomNextPoly(void*, void* item, void* output) {
    auto* g = static_cast<AppGeometry*>(item);
    if (g->abortAt == 2) return -1;
    if (g->polygonsGiven == 1) return 1;
    auto* q = static_cast<AppGeomPoly*>(output);
    // One polygon is given in total, so this check runs for the first request, which has no
    // predecessor.
    EXPECT_EQ(q->previous, nullptr);
    q->polygon = g;
    q->flags = 0;
    q->attribute = 5;
    ++g->polygonsGiven;
    return 0;
}
int32_t geomPolyInfo(void*, void* item, void* output) {
    auto* g = static_cast<AppGeometry*>(item);
    if (g->abortAt == 3) return -1;
    auto* q = static_cast<AppGeomPolyInfo*>(output);
    q->layout = 0;
    q->floatsPerVertex = 4; // one extra float
    // Rewinds the vertices for the polygon about to be read.
    g->vertexCursor = 0;
    return 0;
}
int32_t geomNextVertex(void*, void* item, void* output) {
    auto* g = static_cast<AppGeometry*>(item);
    if (g->abortAt == 4) return -1;
    if (g->vertexCursor == g->vertexCount) return 1;
    auto* q = static_cast<AppGeomVertex*>(output);
    const float i = static_cast<float>(g->vertexCursor++);
    q->target[0] = i;
    q->target[1] = i * i;
    q->target[2] = 100.0f;
    // The extra float mirrors x with the opposite sign, so a vertex read with the wrong stride
    // shows up in the test.
    q->target[3] = -i;
    return 0;
}

TEST_F(ContainerTest, ApplicationPolygonsGrowTheVertexBuffer) {
    renderer_->geomBegin = geomBegin;
    renderer_->geomNextPoly = geomNextPoly;
    renderer_->geomPolyInfo = geomPolyInfo;
    renderer_->geomNextVertex = geomNextVertex;
    int app = 0;
    renderer_->appPointer = &app;
    AppGeometry geometry;
    geometry.vertexCount = 13; // beyond two growth steps
    Prim* old = add(PRIM_OLD_INTERFACE, newOldIfaceData(OLD_IFACE_APP_GEOMETRY, &geometry));
    ASSERT_EQ(old->primClass->expand(renderer_, old), 0);
    EXPECT_EQ(geometry.appPointer, &app);
    ASSERT_EQ(pfix::added().size(), 1u);
    const auto* data = static_cast<PolyData*>(pfix::added()[0].prim->data);
    ASSERT_EQ(data->vertexCount, 13);
    EXPECT_EQ(data->floatsPerVertex, 4);
    EXPECT_EQ(data->attribute, 5);
    // Checks the first and last float of each vertex, at a stride of 4. Vertex 12, for instance,
    // must hold 12 at float 48 and -12 at float 51, so data lost or shifted while the buffer grew
    // is noticed.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(data->vertices[4 * i], static_cast<float>(i));
        EXPECT_EQ(data->vertices[4 * i + 3], -static_cast<float>(i));
    }
}

TEST_F(ContainerTest, ApplicationAbortsTerminate) {
    renderer_->geomBegin = geomBegin;
    renderer_->geomNextPoly = geomNextPoly;
    renderer_->geomPolyInfo = geomPolyInfo;
    renderer_->geomNextVertex = geomNextVertex;
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        // A fresh object for each step, so the counters of one abort do not influence the next.
        AppGeometry geometry;
        geometry.abortAt = step;
        Prim* old = add(PRIM_OLD_INTERFACE, newOldIfaceData(OLD_IFACE_APP_GEOMETRY, &geometry));
        EXPECT_EQ(old->primClass->expand(renderer_, old), TERMINATE);
    }
    // Even an abort at step 4, with a polygon already begun, must leave nothing added.
    EXPECT_TRUE(pfix::added().empty());
    // Fewer floats than the layout names is refused before a vertex is read.
    PolyList* list = newPolyList(1, 3, 3, PL_NORMAL, 0, 0);
    // The layout names a normal, but the list has three floats per vertex, which the position
    // alone uses up.
    list->polygons[0] = {3, 0, 0, 0};
    Prim* old = add(PRIM_OLD_INTERFACE, newOldIfaceData(OLD_IFACE_POLY_LIST, list));
    EXPECT_EQ(old->primClass->expand(renderer_, old), BAD_NUM_VARS);
}

// Lists.

TEST_F(ContainerTest, ListHandsOutChildrenNewestFirst) {
    void* data = nullptr;
    ASSERT_EQ(createPrimData(context_, PRIM_LIST, nullptr, &data), 0);
    Prim* list = add(PRIM_LIST, data);
    Bound bound{};
    bound.kind = 66;
    // An empty list has no bound: it answers 1 and leaves the record alone.
    EXPECT_EQ(list->primClass->bound(list, BOUND_BOX, &bound), 1);
    EXPECT_EQ(bound.kind, 66);

    Prim* a = triangle(10);
    Prim* b = triangle(20);
    Prim* c = triangle(30);
    // Deliberately not the real bounds of b, which lies at z = 20, so the result shows whether the
    // given box was used.
    const float boxB[6] = {-5, -5, -5, 0, 0, 0};
    ASSERT_EQ(list->primClass->addChild(renderer_, list, a), 0);
    ASSERT_EQ(listAddChildBox(list, b, boxB), 0);
    ASSERT_EQ(list->primClass->addChild(renderer_, list, c), 0);
    EXPECT_EQ(a->header.refCount, 2); // the instance's and the list's

    ASSERT_EQ(list->primClass->expand(renderer_, list), 0);
    ASSERT_EQ(pfix::added().size(), 3u);
    EXPECT_EQ(pfix::added()[0].prim, c);
    EXPECT_EQ(pfix::added()[1].prim, b);
    EXPECT_TRUE(pfix::added()[1].boxed);
    EXPECT_EQ(pfix::added()[2].prim, a);
    EXPECT_FALSE(pfix::added()[2].boxed);

    // The given box of b with the polygon bounds of a and c.
    ASSERT_EQ(list->primClass->bound(list, BOUND_BOX, &bound), 0);
    EXPECT_EQ(bound.kind, BOUND_BOX);
    // a spans (0, 0, 10) to (1, 1, 10) and c spans (0, 0, 30) to (1, 1, 30). Joined with the box
    // given for b, the minimum is -5 on all axes and the maximum is (1, 1, 30). Asking b itself
    // would have given a minimum of (0, 0, 10).
    const float expected[6] = {-5, -5, -5, 1, 1, 30};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bound.values[i], expected[i]);

    // Makes the recorder refuse; the list must pass that status on to its caller.
    pfix::gAddAnswer = NO_MEMORY;
    EXPECT_EQ(list->primClass->expand(renderer_, list), NO_MEMORY);
}

// Lazy objects.

const PrimXform* gLazySeen = nullptr;
void* gLazyValue = nullptr;
// Stores its arguments for the test and returns an arbitrary status, which the lazy primitive must
// hand back unchanged.
ZvStatus lazyExpansion(Renderer*, void* value, const PrimXform* xform) {
    gLazySeen = xform;
    gLazyValue = value;
    return 0x42;
}

TEST_F(ContainerTest, LazyObjectExpandsWithItsLastTransform) {
    LazyData given{};
    given.expand = lazyExpansion;
    int value = 0;
    given.appValue = &value;
    const float box[6] = {0, 0, 0, 2, 2, 2};
    std::copy(box, box + 6, given.box);
    void* data = nullptr;
    ASSERT_EQ(createPrimData(context_, PRIM_LAZY, &given, &data), 0);
    Prim* lazy = add(PRIM_LAZY, data);
    // Changed before the activation, which is where the lazy object gets the transform it later
    // passes to the callback.
    xform_.pointMatrix[12] = 9.0f;
    ASSERT_EQ(activatePrim(renderer_, lazy, &xform_), 0);
    EXPECT_EQ(lazy->primClass->expand(renderer_, lazy), 0x42);
    ASSERT_NE(gLazySeen, nullptr);
    EXPECT_EQ(gLazySeen->pointMatrix[12], 9.0f);
    EXPECT_EQ(gLazyValue, &value);
    Bound bound{};
    ASSERT_EQ(lazy->primClass->bound(lazy, BOUND_NATURAL, &bound), 0);
    EXPECT_EQ(bound.values[3], 2.0f);
    // A sphere is a known kind that lazy objects do not offer, while 9 is no kind at all; the two
    // get different statuses.
    EXPECT_EQ(lazy->primClass->bound(lazy, BOUND_SPHERE, &bound), NOT_SUPPORTED);
    EXPECT_EQ(lazy->primClass->bound(lazy, 9, &bound), UNKNOWN_BOUND_TYPE);
}

} // namespace
