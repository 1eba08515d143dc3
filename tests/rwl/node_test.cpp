/*
 * Exercises building, linking and destroying scene nodes, then the test hooks that force named
 * calls to fail and record calls as text. Ownership shapes the cleanup: a node destroys the
 * children it still holds, but a world leaves its nodes and lights alive, so the tests destroy top
 * nodes and worlds separately. The failure switches and the call log belong to no object and
 * outlast the calls they affect, so tests switch failures off again and clear the log before
 * counting its entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "rwl_scene.h"

TEST(Node, VerticesAndPolygonsAreNumberedFromOne) {
    RwlNode* node = rwlCreateNode(3, 1);
    EXPECT_EQ(rwlNodeAddVertex(node, 0, 0, 0), 1);
    EXPECT_EQ(rwlNodeAddVertex(node, 1, 0, 0), 2);
    EXPECT_EQ(rwlNodeAddVertex(node, 0, 1, 0), 3);
    EXPECT_EQ(rwlNodeAddVertex(node, 1, 1, 0), 4); // capacities only reserve room
    const int32_t tri[3] = {1, 2, 3};
    // The order walks round the square, (0,0), (1,0), (1,1), (0,1); 1, 2, 3, 4 would make the
    // outline cross itself.
    const int32_t quad[4] = {1, 2, 4, 3};
    EXPECT_EQ(rwlNodeAddPolygon(node, 3, tri), 1);
    EXPECT_EQ(rwlNodeAddPolygon(node, 4, quad), 2);
    // A null material is accepted for an existing polygon.
    EXPECT_EQ(rwlNodeSetPolygonMaterial(node, 2, nullptr), 1);
    EXPECT_EQ(rwlNodeSetPolygonOption(node, 2, RWL_POLYGON_SMOOTH), 1);
    EXPECT_EQ(rwlNodeClosePolygon(node, 2), 1);
    // Two polygons exist, so 3 is the first number past the end, and 0 is refused because
    // numbering starts at one.
    EXPECT_EQ(rwlNodeClosePolygon(node, 3), 0);
    EXPECT_EQ(rwlNodeClosePolygon(node, 0), 0);
    EXPECT_EQ(rwlNodeSetVertexUV(node, 4, 0.5f, 0.5f), 1);
    EXPECT_EQ(rwlNodeSetVertexUV(node, 5, 0.5f, 0.5f), 0);
    EXPECT_EQ(rwlNodeSetVertexUV(node, 0, 0.5f, 0.5f), 0);
    rwlDestroyNode(node);
}

TEST(Node, PolygonsNamingMissingVerticesAreSkipped) {
    RwlNode* node = rwlCreateNode(3, 4);
    // The points (0,0), (1,1) and (2,4) are not on one line, so a refusal below can come only from
    // the vertex list and not from a flat triangle.
    for (int i = 0; i < 3; ++i)
        rwlNodeAddVertex(node, float(i), float(i * i), 0);
    const struct {
        const char* what;
        std::vector<int32_t> vertices;
    } cases[] = {
        {"number past the end", {1, 2, 4}},
        {"number zero", {0, 1, 2}},
        {"negative number", {1, -2, 3}},
        {"two vertices", {1, 2}},
        {"none", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rwlNodeAddPolygon(node, int32_t(c.vertices.size()), c.vertices.data()), 0)
            << c.what;
    // The count has to be rejected before the list is read, since the pointer is null here.
    EXPECT_EQ(rwlNodeAddPolygon(node, -3, nullptr), 0);
    const int32_t good[3] = {1, 2, 3};
    EXPECT_EQ(rwlNodeAddPolygon(node, 3, good), 1); // the skipped ones took no number
    rwlDestroyNode(node);
}

TEST(Node, ChildrenParentsAndDetach) {
    RwlNode* a = rwlCreateNode(0, 0);
    RwlNode* b = rwlCreateNode(0, 0);
    RwlNode* c = rwlCreateNode(0, 0);
    EXPECT_EQ(rwlNodeAddChild(a, b), 1);
    EXPECT_EQ(rwlNodeAddChild(b, c), 1);
    EXPECT_EQ(rwlNodeGetParent(c), b);
    EXPECT_EQ(rwlNodeGetParent(b), a);
    EXPECT_EQ(rwlNodeGetParent(a), nullptr);
    // No cycles.
    EXPECT_EQ(rwlNodeAddChild(c, a), 0);
    // A node cannot be its own child either, the shortest possible cycle.
    EXPECT_EQ(rwlNodeAddChild(b, b), 0);
    // Moving a child takes it off its former parent.
    EXPECT_EQ(rwlNodeAddChild(a, c), 1);
    // Node a was already the grandparent of c; linking them directly is allowed because it closes
    // no loop.
    EXPECT_EQ(rwlNodeGetParent(c), a);
    EXPECT_EQ(rwlNodeDetach(c), 1);
    EXPECT_EQ(rwlNodeGetParent(c), nullptr);
    // Detaching a node that has no parent still reports success, so callers need not check first.
    EXPECT_EQ(rwlNodeDetach(c), 1);
    // Destroying a node destroys the children it still holds (the address
    // sanitizer build sees no leak and no double free).
    rwlNodeAddChild(b, c);
    // With c under b and b under a, this one call frees all three; destroying b or c as well would
    // free them twice.
    rwlDestroyNode(a);
}

TEST(Node, DestroyingAChildTakesItOffItsParentAndWorld) {
    RwlWorld* world = rwlCreateWorld();
    RwlNode* top = rwlCreateNode(0, 0);
    RwlNode* child = rwlCreateNode(0, 0);
    rwlWorldAddNode(world, top);
    rwlNodeAddChild(top, child);
    // The child goes first, so top must drop it from its list, or destroying top would free it a
    // second time.
    rwlDestroyNode(child);
    rwlDestroyNode(top);
    RwlCamera* camera = rwlCreateCamera(4, 4, 0);
    EXPECT_EQ(rwlWorldRender(world, camera), 1); // the world holds nothing stale
    // A world destroyed first leaves its nodes and lights alive and free.
    RwlNode* kept = rwlCreateNode(0, 0);
    RwlLight* light = rwlCreateLight(RWL_LIGHT_POINT, 0, 0, 0, 0);
    rwlWorldAddNode(world, kept);
    rwlWorldAddLight(world, light);
    rwlDestroyWorld(world);
    rwlDestroyNode(kept);
    // The light was attached to a world that is now gone. Destroying the world must have cleared
    // that link, as detaching would otherwise reach into freed memory.
    EXPECT_EQ(rwlLightDetach(light), 1);
    rwlDestroyLight(light);
    rwlDestroyCamera(camera);
}

TEST(Node, OwnerAndFlagsAreKept) {
    RwlNode* node = rwlCreateNode(0, 0);
    int group = 0;
    EXPECT_EQ(rwlNodeGetOwner(node), nullptr);
    // The owner is a local variable, so the node may only hand its address back and must not free
    // it.
    rwlNodeSetOwner(node, &group);
    EXPECT_EQ(rwlNodeGetOwner(node), &group);
    EXPECT_EQ(rwlNodeSetFlags(node, RWL_NODE_PART), 1);
    EXPECT_EQ(rwlNodeGetFlags(node), RWL_NODE_PART);
    rwlDestroyNode(node);
}

TEST(Failures, EveryCreateCanBeMadeToFail) {
    // The two read calls need a real file, because each case must succeed before and after its
    // forced failure.
    rwltest::TempFile file(rwltest::bmpBytes(1, 1, {0}));
    const struct {
        const char* name;
        // A plain function pointer, which a lambda converts to only if it captures nothing; the
        // path is therefore passed as an argument.
        bool (*made)(const char* file);
    } cases[] = {
        {"rwlCreateCamera",
         [](const char*) {
             // The result is destroyed before it is tested, so when the failure is switched on
             // this also shows that the destroy call accepts null. The other cases follow the same
             // pattern.
             RwlCamera* c = rwlCreateCamera(4, 4, 0);
             rwlDestroyCamera(c);
             return c != nullptr;
         }},
        {"rwlCreateWorld",
         [](const char*) {
             RwlWorld* w = rwlCreateWorld();
             rwlDestroyWorld(w);
             return w != nullptr;
         }},
        {"rwlCreateNode",
         [](const char*) {
             RwlNode* n = rwlCreateNode(0, 0);
             rwlDestroyNode(n);
             return n != nullptr;
         }},
        {"rwlCreateMatrix",
         [](const char*) {
             RwlMatrix* m = rwlCreateMatrix();
             rwlDestroyMatrix(m);
             return m != nullptr;
         }},
        {"rwlCreateMaterial",
         [](const char*) {
             RwlMaterial* m = rwlCreateMaterial();
             rwlDestroyMaterial(m);
             return m != nullptr;
         }},
        {"rwlCreateLight",
         [](const char*) {
             RwlLight* l = rwlCreateLight(RWL_LIGHT_SPOT, 0, 0, 0, 0);
             rwlDestroyLight(l);
             return l != nullptr;
         }},
        {"rwlReadRaster",
         [](const char* f) {
             RwlRaster* r = rwlReadRaster(f, 18);
             rwlDestroyRaster(r);
             return r != nullptr;
         }},
        {"rwlReadTexture",
         [](const char* f) {
             RwlTexture* t = rwlReadTexture(f);
             rwlDestroyTexture(t);
             return t != nullptr;
         }},
    };
    // Each case runs three times. The first success shows that the later failure comes from the
    // switch, and the last one that switching it off restores the call.
    for (const auto& c : cases) {
        EXPECT_TRUE(c.made(file.path())) << c.name;
        // Switches are found by the name of the call, so the text in the table must match it
        // exactly.
        rwlTestSetFailure(c.name, 1);
        EXPECT_FALSE(c.made(file.path())) << c.name;
        rwlTestSetFailure(c.name, 0);
        EXPECT_TRUE(c.made(file.path())) << c.name;
    }
}

TEST(Failures, AttachingCanBeMadeToFail) {
    RwlNode* parent = rwlCreateNode(0, 0);
    RwlNode* child = rwlCreateNode(1, 1);
    RwlWorld* world = rwlCreateWorld();
    // The objects were created before the switches go on, and rwlNodeAddVertex is not among the
    // failing calls, so the child still gets its three vertices for the retry.
    rwlTestSetFailure("rwlNodeAddChild", 1);
    rwlTestSetFailure("rwlNodeAddPolygon", 1);
    rwlTestSetFailure("rwlWorldAddNode", 1);
    EXPECT_EQ(rwlNodeAddChild(parent, child), 0);
    // A failed attach must leave no half-made link, or the retry further down would start from a
    // wrong state.
    EXPECT_EQ(rwlNodeGetParent(child), nullptr);
    EXPECT_EQ(rwlWorldAddNode(world, parent), 0);
    for (int i = 0; i < 3; ++i)
        rwlNodeAddVertex(child, float(i), 0, float(i * i));
    const int32_t tri[3] = {1, 2, 3};
    EXPECT_EQ(rwlNodeAddPolygon(child, 3, tri), 0);
    // Turns off all three switches at once, so none of them leaks into later tests.
    rwlTestClearFailures();
    EXPECT_EQ(rwlNodeAddChild(parent, child), 1);
    // The polygon gets number 1, so the forced failure used up no number.
    EXPECT_EQ(rwlNodeAddPolygon(child, 3, tri), 1);
    // This takes the child along. The world never received the parent, because that attach failed
    // and is not repeated.
    rwlDestroyNode(parent);
    rwlDestroyWorld(world);
}

TEST(CallLog, EngineCallsAreLogged) {
    // Entries from earlier tests would shift every index compared below.
    rwlTestClearLog();
    RwlWorld* world = rwlCreateWorld();
    RwlCamera* camera = rwlCreateCamera(8, 8, 0);
    rwlCameraBeginUpdate(camera, 0);
    rwlCameraClear(camera);
    rwlWorldRender(world, camera);
    rwlCameraEndUpdate(camera);
    int32_t hit = 0;
    RwlNode* node = nullptr;
    // The entry shows only the pixel, 3 and 4; the world, the camera and the two output pointers
    // leave no trace in it.
    rwlWorldPick(world, camera, 3, 4, &hit, &node);
    rwlDestroyCamera(camera);
    rwlDestroyWorld(world);
    const char* expected[] = {
        "rwlCreateWorld()",  "rwlCreateCamera(8,8,0)", "rwlCameraBeginUpdate(0)",
        "rwlCameraClear()",  "rwlWorldRender()",       "rwlCameraEndUpdate()",
        "rwlWorldPick(3,4)", "rwlDestroyCamera()",     "rwlDestroyWorld()"};
    // Must stop the test on a mismatch: the loop runs to the log's count, and a longer log would
    // index past the end of expected.
    ASSERT_EQ(rwlTestLogCount(), int(sizeof expected / sizeof *expected));
    for (int i = 0; i < rwlTestLogCount(); ++i)
        EXPECT_STREQ(rwlTestLogEntry(i), expected[i]);
}

TEST(CallLog, ArgumentsAreWrittenAsCallersRead) {
    // Numbers as integers or six-decimal floats, texts as given (a null text
    // empty), objects only as present or 0; the calls log before they refuse
    // a null object.
    rwlTestClearLog();
    // These fractions are exact in binary, so the six decimals in the expected texts involve no
    // rounding.
    rwlCameraSetPosition(nullptr, 1.5f, -2.0f, 0.25f);
    rwlCameraSetViewport(nullptr, -1, 2, 0, 4);
    rwlCameraSetBackdrop(nullptr, nullptr);
    // An unknown light kind is logged with all its arguments and then refused.
    EXPECT_EQ(rwlCreateLight(99, 1.0f, 2.0f, 3.0f, 0.5f), nullptr);
    // The null path leaves nothing before the comma, giving "(,7)".
    EXPECT_EQ(rwlReadRaster(nullptr, 7), nullptr);
    rwlMatrixSetElement(nullptr, 1, 2, -0.5f);
    rwlMaterialSetSurfaceFlag(nullptr, 3, 1);
    const char* expected[] = {"rwlCameraSetPosition(1.500000,-2.000000,0.250000)",
                              "rwlCameraSetViewport(-1,2,0,4)",
                              "rwlCameraSetBackdrop(0)",
                              "rwlCreateLight(99,1.000000,2.000000,3.000000,0.500000)",
                              "rwlReadRaster(,7)",
                              "rwlMatrixSetElement(1,2,-0.500000)",
                              "rwlMaterialSetSurfaceFlag(3,1)"};
    ASSERT_EQ(rwlTestLogCount(), int(sizeof expected / sizeof *expected));
    for (int i = 0; i < rwlTestLogCount(); ++i)
        EXPECT_STREQ(rwlTestLogEntry(i), expected[i]);
    rwlTestClearLog();
}

TEST(CallLog, KeepsOnlyTheMostRecentCalls) {
    // A host that renders for hours never reads the log: it must not grow
    // without end. Well over a million calls leave at most a million entries,
    // the last call last.
    rwlTestClearLog();
    RwlNode* node = rwlCreateNode(0, 0);
    // 1,100,000 calls exceed 1 << 20 = 1,048,576, so the log has to drop old entries to stay under
    // the limit.
    for (int i = 0; i < 1100000; ++i)
        rwlNodeGetFlags(node);
    // Destroyed before the log is read, so that a different call ends the log and the order of the
    // newest entries can be checked.
    rwlDestroyNode(node);
    EXPECT_LE(rwlTestLogCount(), 1 << 20);
    // The lower bound of 262,144 leaves room for dropping old entries in large blocks, but not for
    // emptying the log.
    EXPECT_GT(rwlTestLogCount(), 1 << 18);
    EXPECT_STREQ(rwlTestLogEntry(rwlTestLogCount() - 1), "rwlDestroyNode()");
    EXPECT_STREQ(rwlTestLogEntry(rwlTestLogCount() - 2), "rwlNodeGetFlags()");
    rwlTestClearLog();
}

TEST(Node, HugeCapacitiesAreOnlyHints) {
    // Reserving room for 2,147,483,647 vertices and as many polygons could exhaust memory, so
    // creation must succeed without taking the numbers literally.
    RwlNode* node = rwlCreateNode(0x7fffffff, 0x7fffffff);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(rwlNodeAddVertex(node, 1, 2, 3), 1);
    // Only a negative capacity is refused; zero is used throughout for nodes without geometry.
    EXPECT_EQ(rwlCreateNode(-1, 0), nullptr);
    rwlDestroyNode(node);
}
