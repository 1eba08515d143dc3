// The group exports with the undo history: child edits and matrix changes
// recorded and undone, refused calls that leave no action, and a graph that
// saves, loads and writes the same VRML text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/cSession.h"
#include "core/MaterialChange.h"
#include "core/Matrix4.h"
#include "core/TransformRecord.h"
#include "core/cQLOdwordarray.h"
#include "quilo20.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"

namespace {
// Edits a small group tree through the exports and compares the tree, the matrices, the material
// ids and the action count before and after undo and redo. The fixture builds a root with the
// children a and b while nothing is recorded, so an undo in a test never reaches the tree's own
// construction. Tests change state through the exports but often read it straight from the classes
// behind the handles. What root holds at the end goes with root; anything else a test makes must
// be put in loose, which TearDown destroys first.
class GroupExports : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
        root = group();
        a = group();
        b = group();
        ASSERT_EQ(QLO_GroupAddChild(session, root, a), QLO_OK);
        ASSERT_EQ(QLO_GroupAddChild(session, root, b), QLO_OK);
    }
    void TearDown() override {
        // The history is dropped while the groups its actions refer to still exist; only then are
        // the groups destroyed.
        QLO_SessionClearActions(session);
        // The range is evaluated before the loop variable comes into scope, so the second loose is
        // the member and the first a single handle.
        for (QLOOBJECT loose : loose)
            EXPECT_EQ(QLO_ObjectDestroy(session, loose), QLO_OK);
        EXPECT_EQ(QLO_ObjectDestroy(session, root), QLO_OK);
        EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. A failed creation gives null.
    QLOOBJECT group() {
        QLOOBJECT g = nullptr;
        EXPECT_EQ(QLO_GroupCreate(session, &g), QLO_OK);
        return g;
    }
    // Lists the children in order and checks on the way that each one's parent link points back,
    // so a comparison of two lists covers both directions of the link.
    std::vector<QLOOBJECT> children(QLOOBJECT of) {
        std::vector<QLOOBJECT> found;
        const int count = static_cast<cGroup*>(of)->GetChildCount();
        for (int i = 0; i < count; ++i) {
            QLOOBJECT child = nullptr;
            EXPECT_EQ(QLO_GroupGetChild(session, of, i, &child), QLO_OK);
            EXPECT_EQ(static_cast<cGroup*>(child)->GetParent(), of);
            found.push_back(child);
        }
        return found;
    }
    // Counts the entries of the action list itself, so it shows an action that a refused call left
    // behind.
    int32_t actions() { return static_cast<cSession*>(session)->GetActionList().GetCount(); }

    QLOSESSION session = nullptr;
    QLOOBJECT root = nullptr, a = nullptr, b = nullptr;
    std::vector<QLOOBJECT> loose; // groups held by no group at the end
};
using Groups = std::vector<QLOOBJECT>;
} // namespace

TEST_F(GroupExports, RecordedChildEditsUndoAndRedo) {
    // Made before recording starts, so that undoing the add takes c out of root but does not undo
    // its creation.
    QLOOBJECT c = group();
    struct Case {
        const char* name;
        std::function<int32_t()> edit;
        Groups after;
    };
    // The edits all start from the children a, b. That holds because each round ends with an undo,
    // so a new case must be undoable to this state as well.
    const Case cases[] = {
        {"add", [&] { return QLO_GroupAddChild(session, root, c); }, {a, b, c}},
        {"remove by index", [&] { return QLO_GroupRemoveChild(session, root, 0); }, {b}},
        {"remove by name", [&] { return QLO_GroupRemoveChildName(session, root, b); }, {a}},
    };
    QLO_SessionRecordActions(session, 1);
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // Without its own marker an edit would not be a step of its own, and the undo could take
        // back more than this edit.
        QLO_SessionAddMarker(session, 1);
        ASSERT_EQ(cs.edit(), QLO_OK);
        EXPECT_EQ(children(root), cs.after);
        QLO_SessionUndo(session);
        // The order counts: after index 0 is removed, the undo must put a back in front of b, not
        // at the end.
        EXPECT_EQ(children(root), (Groups{a, b}));
        QLO_SessionRedo(session);
        EXPECT_EQ(children(root), cs.after);
        QLO_SessionUndo(session);
    }
    // After the last undo no group holds c, so the test has to pass it to loose.
    EXPECT_EQ(static_cast<cGroup*>(c)->GetParent(), nullptr);
    loose.push_back(c);
}

TEST_F(GroupExports, RefusedChildEditsLeaveNoActionAndNoChange) {
    QLOOBJECT stranger = group();
    loose.push_back(stranger);
    QLOOBJECT child = nullptr;
    // The refusals are tried without and with recording, since only a recorded call could leave an
    // action.
    for (int recording : {0, 1}) {
        SCOPED_TRACE(recording);
        QLO_SessionRecordActions(session, recording);
        const int32_t before = actions();
        EXPECT_EQ(QLO_GroupAddChild(session, root, a), QLO_ERR_FAILED);    // held already
        EXPECT_EQ(QLO_GroupAddChild(session, a, root), QLO_ERR_FAILED);    // an ancestor
        EXPECT_EQ(QLO_GroupAddChild(session, root, root), QLO_ERR_FAILED); // itself
        // With two children the valid indices are 0 and 1, so 2 is the first one past the end.
        EXPECT_EQ(QLO_GroupRemoveChild(session, root, 2), QLO_ERR_FAILED);
        EXPECT_EQ(QLO_GroupRemoveChild(session, root, -1), QLO_ERR_FAILED);
        EXPECT_EQ(QLO_GroupRemoveChildName(session, root, stranger), QLO_ERR_FAILED);
        EXPECT_EQ(QLO_GroupGetChild(session, root, 2, &child), QLO_ERR_FAILED);
        EXPECT_EQ(actions(), before);
        EXPECT_EQ(children(root), (Groups{a, b}));
    }
}

TEST_F(GroupExports, UndoingAMatrixChangeRestoresMatrixInverseAndTransform) {
    TransformRecord first;
    // A start that is not the identity, set before recording, so the undo has to bring back real
    // values and not just reset the group.
    first.translation = Vector3(1.0f, 2.0f, 3.0f);
    first.scale = Vector3(2.0f);
    ASSERT_EQ(QLO_GroupSetMatrix(session, a, QLO_MATRIX_REPLACE, &first), QLO_OK);
    struct Saved {
        Matrix4 matrix, inverse;
        TransformRecord transform;
    };
    auto read = [&] {
        Saved s;
        QLO_ObjectGetProperty(session, a, PROPERTY_GROUP_MATRIX, &s.matrix, 64);
        QLO_ObjectGetProperty(session, a, PROPERTY_GROUP_INVERSE, &s.inverse, 64);
        QLO_ObjectGetProperty(session, a, PROPERTY_GROUP_TRANSFORM, &s.transform, 40);
        return s;
    };
    // Compares bytes, so the undo has to restore the very values. A matrix worked out again by
    // multiplying with an inverse could differ in the last bits, and 0.0 and -0.0 count as
    // different.
    auto same = [](const Saved& x, const Saved& y) {
        return std::memcmp(&x.matrix, &y.matrix, 64) == 0 &&
               std::memcmp(&x.inverse, &y.inverse, 64) == 0 &&
               std::memcmp(&x.transform, &y.transform, 40) == 0;
    };
    const Saved before = read();
    Matrix4 turn;
    turn.SetRotation(Vector3(0.0f, 0.0f, 1.0f), 0.5f);
    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    ASSERT_EQ(QLO_GroupSet4x4Matrix(session, a, QLO_MATRIX_POST, turn.m), QLO_OK);
    const Saved after = read();
    // Makes sure the rotation changed something; otherwise the undo check below would pass without
    // an undo.
    EXPECT_FALSE(same(before, after));
    QLO_SessionUndo(session);
    EXPECT_TRUE(same(read(), before));
    QLO_SessionRedo(session);
    EXPECT_TRUE(same(read(), after));
}

TEST_F(GroupExports, EmbeddingInfoWritesSixtyFourBytesWhateverTheType) {
    Matrix4 identity;
    identity.SetIdentity();
    uint8_t buffer[80];
    // The filler shows how far the export writes: bytes 0 to 63 must change, and byte 64 must
    // still be 0xCD. Neither a and root has been moved, so the world matrix is the identity.
    std::memset(buffer, 0xCD, sizeof buffer);
    ASSERT_EQ(QLO_GroupGetEmbeddingInfo(session, a, 3, buffer), QLO_OK); // world matrix
    EXPECT_EQ(std::memcmp(buffer, identity.m, 64), 0);
    EXPECT_EQ(buffer[64], 0xCD);
    // Filled again so that the zeros found below come from the second call and not from the first.
    std::memset(buffer, 0xCD, sizeof buffer);
    ASSERT_EQ(QLO_GroupGetEmbeddingInfo(session, a, 99, buffer), QLO_OK); // unknown: zeros
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 64), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(buffer[64], 0xCD);
}

// A graph saved to a file loads back with the same names and matrices and
// writes the same VRML text.
TEST_F(GroupExports, ASavedGraphLoadsBackAndWritesTheSameVRML) {
    // The length counts the closing zero: four letters and one byte.
    QLO_ObjectSetProperty(session, a, PROPERTY_NAME, "left", 5);
    TransformRecord shift;
    shift.translation = Vector3(4.0f, 0.0f, -1.0f);
    QLO_GroupSetMatrix(session, b, QLO_MATRIX_REPLACE, &shift);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(QLO_ObjectSaveFile(session, fileno(file), root), QLO_OK);
    // Saving left the descriptor at the end of the stream, and loading starts at the descriptor's
    // current position.
    std::rewind(file);
    QLOOBJECT loaded = nullptr;
    ASSERT_EQ(QLO_ObjectLoadFile(session, fileno(file), &loaded), QLO_OK);
    std::fclose(file);
    // The loaded root has no parent, so nothing else would destroy it.
    loose.push_back(loaded);

    auto vrml = [&](QLOOBJECT g) {
        FILE* out = std::tmpfile();
        EXPECT_EQ(QLO_ObjectOutputVRML(session, out, 0, g, nullptr), QLO_OK);
        // The position after writing is the text's length, so it has to be read before the rewind.
        std::string text(static_cast<size_t>(std::ftell(out)), '\0');
        std::rewind(out);
        EXPECT_EQ(std::fread(&text[0], 1, text.size(), out), text.size());
        std::fclose(out);
        return text;
    };
    // Two empty texts would be equal too, so the text is first checked to hold something.
    EXPECT_FALSE(vrml(root).empty());
    EXPECT_EQ(vrml(loaded), vrml(root));
    // Saving keeps the order of the children, so kids[0] is compared with a and kids[1] with b.
    const Groups kids = children(loaded);
    ASSERT_EQ(kids.size(), 2u);
    char name[16] = {};
    QLO_ObjectGetProperty(session, kids[0], PROPERTY_NAME, name, sizeof name);
    EXPECT_STREQ(name, "left");
    Matrix4 original, copy;
    QLO_ObjectGetProperty(session, b, PROPERTY_GROUP_MATRIX, &original, 64);
    QLO_ObjectGetProperty(session, kids[1], PROPERTY_GROUP_MATRIX, &copy, 64);
    EXPECT_EQ(std::memcmp(&original, &copy, 64), 0);
}

// Parts below a group take the material change; undo gives each its old id
// back from what the change saved, also after a redo.
TEST_F(GroupExports, RecordedMaterialChangeRestoresTheSavedIds) {
    // Two different ids, so an undo that gave both parts the same id would be noticed.
    const int32_t ids[2] = {3, 5};
    QLOOBJECT parts[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        auto* part = new cPart(1);
        part->SetProperty(PROPERTY_PART_MATERIAL_ID, &ids[i], 4);
        static_cast<cGroup*>(parts[i])->SetPart(part);
    }
    auto idsNow = [&] {
        return std::vector<int32_t>{static_cast<cGroup*>(a)->GetPart()->GetMaterialId(),
                                    static_cast<cGroup*>(b)->GetPart()->GetMaterialId()};
    };
    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    // The -1 matches any old id: 3 and 5 both become 9.
    const MaterialChange everyIdToNine(kMaterialReplace, -1, 9);
    ASSERT_EQ(QLO_GroupChangeMaterial(session, root, &everyIdToNine), QLO_OK);
    EXPECT_EQ(idsNow(), (std::vector<int32_t>{9, 9}));
    QLO_SessionUndo(session);
    EXPECT_EQ(idsNow(), (std::vector<int32_t>{3, 5}));
    QLO_SessionRedo(session);
    EXPECT_EQ(idsNow(), (std::vector<int32_t>{9, 9}));
    // The second undo must still find 3 and 5. Had the redo saved the ids after changing them, it
    // would give 9 and 9.
    QLO_SessionUndo(session);
    EXPECT_EQ(idsNow(), (std::vector<int32_t>{3, 5}));

    // A collect and a restore without saved ids leave no action.
    QLOOBJECT list = nullptr;
    ASSERT_EQ(QLO_ArrayCreate(session, QLO_ARRAY_DWORD, &list), QLO_OK);
    // Taken after the list is made, because recording is still on and that creation must not count
    // against the calls below.
    const int32_t before = actions();
    MaterialChange collect(kMaterialCollect, 0, 0);
    // The handle is untyped, so it is first taken as cQLOobj and then cast down, which lets the
    // compiler adjust the address if the two differ.
    collect.ids = static_cast<cQLOdwordarray*>(static_cast<cQLOobj*>(list));
    EXPECT_EQ(QLO_GroupChangeMaterial(session, root, &collect), QLO_OK);
    int32_t count = 0;
    QLO_ArrayGetSize(session, list, &count);
    // One id from each of the two parts, found by walking down from root.
    EXPECT_EQ(count, 2);
    const MaterialChange restore(kMaterialRestore, 0, 0);
    EXPECT_EQ(QLO_GroupChangeMaterial(session, root, &restore), QLO_ERR_FAILED);
    EXPECT_EQ(actions(), before);
    EXPECT_EQ(idsNow(), (std::vector<int32_t>{3, 5}));
    QLO_SessionRecordActions(session, 0);
    loose.push_back(list);
}

TEST_F(GroupExports, ViewsAreMadeByTheExportAndSelectionHandlesAreRefused) {
    QLOOBJECT view = nullptr;
    ASSERT_EQ(QLO_FilmpackCreate(session, &view), QLO_OK);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(actions(), 0);
    EXPECT_EQ(QLO_FilmpackDrawSelectionHandles(session, view, nullptr, nullptr), QLO_ERR_FAILED);
    loose.push_back(view);
}
