// The geometry exports: each creator makes its class and registers it, the
// refused arguments leave the out handle, the mesh operation is never
// recorded, and a metafile part is made through the export.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cQLOobarray.h"
#include "geometry/cMesh.h"
#include "geometry/cMeta.h"
#include "geometry/cTorus.h"
#include "platform/win32/win32_metafile.h"
#include "quilo20.h"
#include "scene/cGroup.h"
#include "scene/cScene.h"

namespace {

// Calls the exports that make geometry objects inside a fresh session and checks the class, the
// undo step count and the out handle that come back. An object's life ends in one of two ways: its
// handle is destroyed by the test or by TearDown, or its creation is undone and the history
// cleared, which deletes it. A handle must follow only one of these, so an undone object never
// goes into the list that TearDown destroys. Where a creation is to be undone alone, recording is
// switched on and a marker added before it.
class GeometryExports : public testing::Test {
  protected:
    // An ASSERT that fails here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
    }
    void TearDown() override {
        // Recording stops and the history goes before the handles are destroyed, so no action is
        // left that refers to a destroyed object. The session is finished last because the other
        // calls need it.
        QLO_SessionRecordActions(session, 0);
        QLO_SessionClearActions(session);
        for (QLOOBJECT object : made)
            QLO_ObjectDestroy(session, object);
        EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
    }
    std::string className(QLOOBJECT object) {
        // The zeroed buffer gives an empty name when the call writes nothing, so the comparison
        // with a class name fails as well.
        char name[64] = {};
        EXPECT_EQ(QLO_ObjectGetProperty(session, object, 6, name, sizeof name), QLO_OK);
        return name;
    }
    int32_t undoSteps() {
        // No step count is -1, so a call that leaves n unwritten cannot pass for 0 or 1 steps.
        int32_t n = -1;
        QLO_SessionNumUndo(session, &n);
        return n;
    }
    QLOSESSION session = nullptr;
    // Handles the test still owns when it ends. An object deleted through the history must not be
    // here, or it would be deleted twice.
    std::vector<QLOOBJECT> made;
};

using Creator = int32_t (*)(QLOSESSION, QLOOBJECT*);

const float kVector[3] = {2.0f, 3.0f, 4.0f};

// The name is both the trace text and the class name expected back. A lambda without captures
// converts to the plain function pointer Creator, so the fixed arguments sit inside it; the Bezier
// export has that signature already. cPatch stands twice because two exports make it.
const struct {
    const char* name;
    Creator create;
} kCreators[] = {
    {"cCube", [](QLOSESSION s, QLOOBJECT* o) { return QLO_CubeCreate(s, kVector, o); }},
    {"cCylinder", [](QLOSESSION s, QLOOBJECT* o) { return QLO_CylinderCreate(s, kVector, o); }},
    {"cSOR", [](QLOSESSION s, QLOOBJECT* o) { return QLO_SORCreate(s, 8, 0, o); }},
    {"cSweep", [](QLOSESSION s, QLOOBJECT* o) { return QLO_SweepCreate(s, 8, o); }},
    {"cSphere", [](QLOSESSION s, QLOOBJECT* o) { return QLO_SphereCreate(s, kVector, o); }},
    {"cTorus", [](QLOSESSION s, QLOOBJECT* o) { return QLO_TorusCreate(s, kVector, o); }},
    {"cPatch", [](QLOSESSION s, QLOOBJECT* o) { return QLO_PatchCreate(s, 3, 5, o); }},
    {"cPatch", QLO_PatchCreateBezier},
    {"cParagraph", [](QLOSESSION s, QLOOBJECT* o) { return QLO_ParagraphCreate(s, 1, o); }},
    {"cTrueType", [](QLOSESSION s, QLOOBJECT* o) { return QLO_TrueTypeCreate(s, 'A', o); }},
    {"cExtrusion", [](QLOSESSION s, QLOOBJECT* o) { return QLO_ExtrusionCreate(s, 2, o); }},
    {"cPath", [](QLOSESSION s, QLOOBJECT* o) { return QLO_PathCreate(s, 2, o); }},
    {"cMesh", [](QLOSESSION s, QLOOBJECT* o) { return QLO_MeshCreate(s, 1, 1, 0, o); }},
};

// Made and registered: with recording on, undoing the step and clearing the
// history deletes the part (the sanitizer build checks it is deleted once).
TEST_F(GeometryExports, CreatorsMakeTheirClassesAndRegisterThem) {
    for (const auto& c : kCreators) {
        SCOPED_TRACE(c.name);
        QLOOBJECT object = nullptr;
        // The round before left recording on; without this the creation and the destruction below
        // would be recorded too.
        QLO_SessionRecordActions(session, 0);
        ASSERT_EQ(c.create(session, &object), QLO_OK);
        EXPECT_EQ(className(object), c.name);
        EXPECT_EQ(undoSteps(), 0);
        EXPECT_EQ(QLO_ObjectDestroy(session, object), QLO_OK);

        QLO_SessionRecordActions(session, 1);
        // The marker starts a step that holds just this creation, so a single undo takes back the
        // object and nothing else.
        QLO_SessionAddMarker(session, 1);
        ASSERT_EQ(c.create(session, &object), QLO_OK);
        EXPECT_EQ(undoSteps(), 1);
        EXPECT_EQ(QLO_SessionUndo(session), QLO_OK);
        QLO_SessionClearActions(session); // deletes the undone creation
    }
}

// Recording with a marker before it, undo purges the cube: after the undo
// the history has a step to redo, and clearing it deletes the cube (the
// sanitizer build sees it deleted once and not again at the session's end).
TEST_F(GeometryExports, UndoneCubeIsDeletedByClearing) {
    QLO_SessionRecordActions(session, 1);
    ASSERT_EQ(QLO_SessionAddMarker(session, 1), QLO_OK);
    QLOOBJECT cube = nullptr;
    ASSERT_EQ(QLO_CubeCreate(session, kVector, &cube), QLO_OK);
    EXPECT_EQ(className(cube), "cCube");
    ASSERT_EQ(QLO_SessionUndo(session), QLO_OK);
    int32_t redo = 0;
    QLO_SessionNumRedo(session, &redo);
    EXPECT_EQ(redo, 1);
    // From here on the cube's handle is dead, which is why it is never added to made.
    EXPECT_EQ(QLO_SessionClearActions(session), QLO_OK);
    QLO_SessionNumRedo(session, &redo);
    EXPECT_EQ(redo, 0);
}

TEST_F(GeometryExports, BezierPatchIsAFourByFourPatch) {
    QLOOBJECT bezier = nullptr, patch = nullptr;
    ASSERT_EQ(QLO_PatchCreateBezier(session, &bezier), QLO_OK);
    ASSERT_EQ(QLO_PatchCreate(session, 4, 4, &patch), QLO_OK);
    made = {bezier, patch};
    int32_t a = 0, b = 0;
    QLO_ObjectGetSize(session, bezier, &a);
    QLO_ObjectGetSize(session, patch, &b);
    // The lengths of the saved streams are compared, not the control points, so the test does not
    // depend on where the two creators place them.
    EXPECT_EQ(a, b);
}

TEST_F(GeometryExports, RefusedArgumentsLeaveTheOutHandle) {
    // An address that is only compared, never followed. Being non-null, it tells a handle left
    // alone from one set to null.
    QLOOBJECT marker = reinterpret_cast<QLOOBJECT>(uintptr_t(0x5A5A));
    const struct {
        const char* name;
        Creator create;
    } cases[] = {
        {"negative contour count",
         [](QLOSESSION s, QLOOBJECT* o) { return QLO_ExtrusionCreate(s, -1, o); }},
        {"path format without x and y",
         [](QLOSESSION s, QLOOBJECT* o) { return QLO_PathCreate(s, 8, o); }},
        {"null sphere vector",
         [](QLOSESSION s, QLOOBJECT* o) { return QLO_SphereCreate(s, nullptr, o); }},
        {"null cube vector",
         [](QLOSESSION s, QLOOBJECT* o) { return QLO_CubeCreate(s, nullptr, o); }},
        {"null cylinder vector",
         [](QLOSESSION s, QLOOBJECT* o) { return QLO_CylinderCreate(s, nullptr, o); }},
        {"null torus values",
         [](QLOSESSION s, QLOOBJECT* o) { return QLO_TorusCreate(s, nullptr, o); }},
        {"null metafile record",
         [](QLOSESSION s, QLOOBJECT* o) { return QLO_MetaCreate(s, nullptr, o); }},
        {"metafile record without a flag",
         [](QLOSESSION s, QLOOBJECT* o) {
             // Empty braces zero the record, so kMetaFromMetafile is not set.
             MetaCreateRecord record{};
             return QLO_MetaCreate(s, &record, o);
         }},
    };
    QLO_SessionRecordActions(session, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLOOBJECT out = marker;
        EXPECT_EQ(c.create(session, &out), QLO_ERR_FAILED);
        EXPECT_EQ(out, marker);
    }
    // Checked once after all eight refused calls, so a step left by any of them would show.
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(GeometryExports, TorusCopiesItsFloats) {
    auto values = std::make_unique<float[]>(3);
    values[0] = 10.0f;
    values[1] = 2.0f;
    values[2] = 99.0f;
    QLOOBJECT torus = nullptr;
    ASSERT_EQ(QLO_TorusCreate(session, values.get(), &torus), QLO_OK);
    made.push_back(torus);
    // The source array is freed before the radii are read. A torus that kept the pointer would now
    // read freed memory, which the heap allocation lets a sanitizer report.
    values.reset();
    auto* t = static_cast<cTorus*>(torus);
    EXPECT_EQ(t->GetMajorRadius(), 10.0f);
    EXPECT_EQ(t->GetMinorRadius(), 2.0f);
}

TEST_F(GeometryExports, MeshOperationIsNeverRecorded) {
    QLOOBJECT mesh = nullptr;
    ASSERT_EQ(QLO_MeshCreate(session, 1, 1, 0, &mesh), QLO_OK);
    made.push_back(mesh);
    QLO_SessionRecordActions(session, 1);
    // Recording began after the mesh was made, so its creation is not in this count and only the
    // operation could change it.
    const int32_t before = undoSteps();
    MeshOperationRecord request;
    request.code = MESH_OP_REVERSE;
    EXPECT_EQ(QLO_MeshOperation(session, mesh, &request), QLO_OK);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(QLO_MeshOperation(session, mesh, nullptr), QLO_ERR_FAILED);
}

// A metafile part through the export: made and registered, its colour in the
// scene; a refused metafile leaves the handle, the scene and the history.
TEST_F(GeometryExports, MetaCreatePlaysAMetafile) {
    // An enhanced metafile as 32-bit words. Its five records take 108, 24, 12, 24 and 20 bytes:
    // the header, a brush made as object 1 with the colour 0x0000FF, its selection, one rectangle
    // and the end record. A change to the records must keep their sizes and the header's count of
    // 5 in step.
    const uint32_t words[] = {
        EMR_HEADER,
        108,
        0,
        0,
        10,
        10,
        0,
        0,
        264,
        264,
        ENHMETA_SIGNATURE,
        0x10000,
        0,
        5,
        4,
        0,
        0,
        0,
        1024,
        768,
        320,
        240,
        0,
        0,
        0,
        320000,
        240000,
        EMR_CREATEBRUSHINDIRECT,
        24,
        1,
        0,
        0x0000FF,
        0,
        EMR_SELECTOBJECT,
        12,
        1,
        EMR_RECTANGLE,
        24,
        1,
        1,
        5,
        5,
        EMR_EOF,
        20,
        0,
        16,
        20,
    };
    std::vector<uint8_t> bytes;
    // Low byte first, whatever the host's byte order: 108 becomes 6C 00 00 00.
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(w >> (8 * i)));
    // The header holds the file's total length at offset 48, left 0 in the table. The 47 words
    // make 188 bytes, which fits the low byte; from 256 bytes on the next byte would have to be
    // written too.
    bytes[48] = uint8_t(bytes.size());
    QLOOBJECT scene = nullptr;
    ASSERT_EQ(QLO_SceneCreate(session, &scene), QLO_OK);
    made.push_back(scene);
    auto* s = static_cast<cScene*>(scene);
    // A count taken beforehand, so the check does not depend on how many materials a new scene
    // has.
    const int materials = s->GetMaterials()->GetSize();

    MetaCreateRecord record{};
    record.flags = kMetaFromMetafile;
    HENHMETAFILE metafile = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
    ASSERT_NE(metafile, 0u);
    record.object = reinterpret_cast<void*>(uintptr_t(metafile));
    record.u.scene = scene;
    // Switched on after the scene is made, so the undo below concerns the metafile part and not
    // the scene, which TearDown destroys.
    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    QLOOBJECT meta = nullptr;
    ASSERT_EQ(QLO_MetaCreate(session, &record, &meta), QLO_OK);
    EXPECT_EQ(className(meta), "cMeta");
    EXPECT_EQ(s->GetMaterials()->GetSize(), materials + 1);
    // The metafile draws one rectangle, which becomes one child of the part's internal group.
    EXPECT_EQ(static_cast<cMeta*>(meta)->GetInternalGroup()->GetChildCount(), 1);
    // Read now because the undo and the clearing below change the count; it is checked at the end.
    const int32_t steps = undoSteps();
    QLO_SessionUndo(session);
    QLO_SessionClearActions(session);

    // The same bytes with the brush's colour in no scene: refused.
    HENHMETAFILE again = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
    record.object = reinterpret_cast<void*>(uintptr_t(again));
    record.u.scene = nullptr;
    QLOOBJECT out = nullptr;
    EXPECT_EQ(QLO_MetaCreate(session, &record, &out), QLO_ERR_FAILED);
    EXPECT_EQ(out, nullptr);
    // A refused creation does not take the metafile over: the handle is still valid, and the test
    // has to delete it.
    EXPECT_EQ(DeleteEnhMetaFile(again), TRUE);
    EXPECT_EQ(steps, 1);
}

} // namespace
