// The typed-array, vertex-array and face-array exports and the creators:
// what they make, recorded edits and their undo, refused indices, and the
// fixed answers of the exports that do nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/cSession.h"
#include "quilo20.h"

namespace {
// Each test gets its own session. Handles put into made are destroyed when the test ends, so a
// test must not destroy those itself, and must add any object it creates by another route and
// still owns.
class ArrayExports : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
    }
    void TearDown() override {
        // The objects go first because QLO_ObjectDestroy needs the session that QLO_SessionFinish
        // ends.
        for (QLOOBJECT object : made)
            EXPECT_EQ(QLO_ObjectDestroy(session, object), QLO_OK);
        EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
    }
    QLOOBJECT create(int32_t type) {
        QLOOBJECT array = nullptr;
        EXPECT_EQ(QLO_ArrayCreate(session, type, &array), QLO_OK);
        made.push_back(array);
        return array;
    }
    std::string className(QLOOBJECT object) {
        char name[64] = {};
        // Property 6 is the class name, copied into the caller's buffer, which has room for 63
        // characters and the NUL.
        EXPECT_EQ(QLO_ObjectGetProperty(session, object, 6, name, sizeof name), QLO_OK);
        return name;
    }
    int32_t size(QLOOBJECT array) {
        // Starts at -1, which no array size equals, so a call that writes nothing cannot pass for
        // an empty array.
        int32_t n = -1;
        EXPECT_EQ(QLO_ArrayGetSize(session, array, &n), QLO_OK);
        return n;
    }
    std::vector<float> floats(QLOOBJECT array) {
        std::vector<float> values(static_cast<size_t>(size(array)));
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(QLO_ArrayGetAt(session, array, static_cast<int32_t>(i), &values[i]), QLO_OK);
        return values;
    }
    // Each slot's text, or "<none>" for a slot without one.
    std::vector<std::string> texts(QLOOBJECT array) {
        std::vector<std::string> values;
        for (int32_t i = 0; i < size(array); ++i) {
            int32_t bytes = -1;
            EXPECT_EQ(QLO_ArrayGetDataSize(session, array, i, &bytes), QLO_OK);
            // The size of a text counts its NUL, so zero bytes means the slot has no text at all.
            // Such a slot is not read, as text.back() below needs at least one character.
            if (bytes == 0) {
                values.push_back("<none>");
                continue;
            }
            // Filled with 'x' so that a NUL in the last place can only have come from the export.
            std::vector<char> text(static_cast<size_t>(bytes), 'x');
            EXPECT_EQ(QLO_ArrayGetAt(session, array, i, text.data()), QLO_OK);
            EXPECT_EQ(text.back(), '\0');
            values.push_back(text.data());
        }
        return values;
    }
    // The session handle is a cSession pointer, so the tests can count recorded actions directly.
    // Markers count as actions too.
    int32_t actions() { return static_cast<cSession*>(session)->GetActionList().GetCount(); }

    QLOSESSION session = nullptr;
    std::vector<QLOOBJECT> made;
};
} // namespace

TEST_F(ArrayExports, CreateMakesTheArrayOfTheTypeOrNothing) {
    // The position in this table is the type code passed to QLO_ArrayCreate: 0 makes the float
    // array, 4 the object array.
    const char* names[] = {"cQLOfltarray", "cQLOstringarray", "cQLOwordarray", "cQLOdwordarray",
                           "cQLOobarray"};
    for (int32_t type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        QLOOBJECT array = create(type);
        EXPECT_EQ(className(array), names[type]);
        EXPECT_EQ(size(array), 0);
    }
    // The handle starts as its own address, a value that is not null, so the null read back must
    // have been written by the call. Type 5, one past the last, gives QLO_OK with a null handle.
    QLOOBJECT none = &none;
    EXPECT_EQ(QLO_ArrayCreate(session, 5, &none), QLO_OK);
    EXPECT_EQ(none, nullptr);
    // Here the reverse is checked: the refused call must leave the output as it was, still its own
    // address.
    QLOOBJECT untouched = &untouched;
    EXPECT_EQ(QLO_ArrayCreateInit(session, 0, 0, 0, &untouched), QLO_ERR_FAILED);
    EXPECT_EQ(untouched, &untouched);
    EXPECT_EQ(QLO_ArrayFreeExtra(session, nullptr), QLO_ERR_NOT_DONE);
}

TEST_F(ArrayExports, AStringReadsBackWithItsNulWhateverTheSizeArgument) {
    QLOOBJECT strings = create(QLO_ARRAY_STRING);
    // The size argument, 99, is far longer than the text. The stored size is still 4: three
    // letters and the NUL.
    ASSERT_EQ(QLO_ArrayAdd(session, strings, "abc", 99), QLO_OK);
    int32_t bytes = 0;
    ASSERT_EQ(QLO_ArrayGetDataSize(session, strings, 0, &bytes), QLO_OK);
    EXPECT_EQ(bytes, 4);
    char text[8];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(QLO_ArrayGetAt(session, strings, 0, text), QLO_OK);
    // Compares five characters: "abc", the NUL, and one 'x' from the fill. The surviving 'x' shows
    // that the read wrote 4 bytes and did not go past the NUL.
    EXPECT_EQ(std::string(text, 5), std::string("abc\0x", 5));
}

TEST_F(ArrayExports, RecordedEditsUndoAndRedo) {
    QLOOBJECT numbers = create(QLO_ARRAY_FLOAT);
    for (float f : {1.0f, 2.0f, 3.0f})
        QLO_ArrayAdd(session, numbers, &f, 4);
    const float nine = 9.0f;
    struct Case {
        const char* name;
        int32_t (*edit)(QLOSESSION, QLOOBJECT, const float*);
        std::vector<float> after;
    };
    // Every case starts from {1, 2, 3} and names the array expected after its one edit. Insertion
    // at index 3, the current size, is allowed and appends, while a set changes a slot without
    // moving the others.
    const Case cases[] = {
        {"add",
         [](QLOSESSION s, QLOOBJECT a, const float* v) { return QLO_ArrayAdd(s, a, v, 4); },
         {1, 2, 3, 9}},
        {"set",
         [](QLOSESSION s, QLOOBJECT a, const float* v) { return QLO_ArraySetAt(s, a, 1, v, 4); },
         {1, 9, 3}},
        {"insert",
         [](QLOSESSION s, QLOOBJECT a, const float* v) { return QLO_ArrayInsertAt(s, a, 0, v, 4); },
         {9, 1, 2, 3}},
        {"insert at the end",
         [](QLOSESSION s, QLOOBJECT a, const float* v) { return QLO_ArrayInsertAt(s, a, 3, v, 4); },
         {1, 2, 3, 9}},
        {"remove",
         [](QLOSESSION s, QLOOBJECT a, const float*) { return QLO_ArrayRemoveAt(s, a, 0); },
         {2, 3}},
    };
    // Recording starts only after the three values are in, so undo goes back to {1, 2, 3} and not
    // to an empty array.
    QLO_SessionRecordActions(session, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker opens a new step, so the undo below takes back this case's edit alone.
        QLO_SessionAddMarker(session, 1);
        ASSERT_EQ(c.edit(session, numbers, &nine), QLO_OK);
        EXPECT_EQ(floats(numbers), c.after);
        QLO_SessionUndo(session);
        EXPECT_EQ(floats(numbers), (std::vector<float>{1, 2, 3}));
        QLO_SessionRedo(session);
        EXPECT_EQ(floats(numbers), c.after);
        // Undone a second time to give the next case its {1, 2, 3} again.
        QLO_SessionUndo(session);
    }
}

TEST_F(ArrayExports, RecordedStringEditsKeepTheirTextsAndMissingOnes) {
    QLOOBJECT strings = create(QLO_ARRAY_STRING);
    QLO_ArraySetSize(session, strings, 2); // two slots without text
    // The size argument is 0, yet the whole text is stored: a string's length comes from its NUL.
    QLO_ArraySetAt(session, strings, 0, "first", 0);
    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    // This edit and the next follow one marker, so a single undo must reverse both. The slot
    // removed has no text and must come back that way, not as an empty string. The new text for
    // slot 0 is longer than "first", so undo has to restore a text of another length.
    ASSERT_EQ(QLO_ArrayRemoveAt(session, strings, 1), QLO_OK);
    ASSERT_EQ(QLO_ArraySetAt(session, strings, 0, "a much longer text", 0), QLO_OK);
    EXPECT_EQ(texts(strings), (std::vector<std::string>{"a much longer text"}));
    QLO_SessionUndo(session);
    EXPECT_EQ(texts(strings), (std::vector<std::string>{"first", "<none>"}));
    QLO_SessionRedo(session);
    EXPECT_EQ(texts(strings), (std::vector<std::string>{"a much longer text"}));
}

TEST_F(ArrayExports, ObjectHandlesAreRecordedLikeOtherElements) {
    QLOOBJECT objects = create(QLO_ARRAY_OBJECT);
    QLOOBJECT element = create(QLO_ARRAY_FLOAT);
    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    // An object array's element is the handle itself, so the address of the handle is passed, just
    // as the address of a float is for a float array.
    ASSERT_EQ(QLO_ArrayAdd(session, objects, &element, 0), QLO_OK);
    QLOOBJECT read = nullptr;
    ASSERT_EQ(QLO_ArrayGetAt(session, objects, 0, &read), QLO_OK);
    EXPECT_EQ(read, element);
    // Undo takes the handle out of the array but leaves the element alive, as TearDown still
    // destroys it through made.
    QLO_SessionUndo(session);
    EXPECT_EQ(size(objects), 0);
}

TEST_F(ArrayExports, ResizingAndEmptyingAreRefusedWhileRecording) {
    QLOOBJECT numbers = create(QLO_ARRAY_FLOAT);
    const float one = 1.0f;
    QLO_ArrayAdd(session, numbers, &one, 4);
    QLO_SessionRecordActions(session, 1);
    // Taken after recording is switched on, so a difference later could only come from the refused
    // calls.
    const int32_t before = actions();
    EXPECT_EQ(QLO_ArraySetSize(session, numbers, 5), QLO_ERR_FAILED);
    EXPECT_EQ(QLO_ArrayRemoveAll(session, numbers), QLO_ERR_FAILED);
    EXPECT_EQ(floats(numbers), std::vector<float>{1});
    EXPECT_EQ(actions(), before);
    // The same two calls succeed once recording is off, which shows that recording was the reason
    // for the refusal and not the arguments.
    QLO_SessionRecordActions(session, 0);
    EXPECT_EQ(QLO_ArraySetSize(session, numbers, 3), QLO_OK);
    EXPECT_EQ(size(numbers), 3);
    EXPECT_EQ(QLO_ArrayRemoveAll(session, numbers), QLO_OK);
    EXPECT_EQ(size(numbers), 0);
}

TEST_F(ArrayExports, IndicesOutsideTheArrayAreRefusedAndLeaveNoAction) {
    QLOOBJECT numbers = create(QLO_ARRAY_FLOAT);
    const float one = 1.0f;
    QLO_ArrayAdd(session, numbers, &one, 4);
    float read = 0;
    int32_t bytes = 0;
    // Runs with recording off, then on, since the index must be refused on both paths, and a
    // refused edit must not leave an action that undo would later try to reverse.
    for (int recording : {0, 1}) {
        SCOPED_TRACE(recording);
        QLO_SessionRecordActions(session, recording);
        const int32_t before = actions();
        EXPECT_EQ(QLO_ArraySetAt(session, numbers, 1, &one, 4), QLO_ERR_FAILED);
        EXPECT_EQ(QLO_ArraySetAt(session, numbers, -1, &one, 4), QLO_ERR_FAILED);
        // The array holds one element, so insertion may go to index 0 or 1 and 2 is the first
        // refused. Set, get and remove need an existing slot, so for them 1 is already outside.
        EXPECT_EQ(QLO_ArrayInsertAt(session, numbers, 2, &one, 4), QLO_ERR_FAILED);
        EXPECT_EQ(QLO_ArrayRemoveAt(session, numbers, 1), QLO_ERR_FAILED);
        EXPECT_EQ(QLO_ArrayGetAt(session, numbers, 1, &read), QLO_ERR_FAILED);
        EXPECT_EQ(QLO_ArrayGetDataSize(session, numbers, -1, &bytes), QLO_ERR_FAILED);
        EXPECT_EQ(actions(), before);
        EXPECT_EQ(floats(numbers), std::vector<float>{1});
    }
}

TEST_F(ArrayExports, VertexArraysStartEmptyAndTakePointsIntoTheirChannels) {
    QLOOBJECT vertices = nullptr;
    // Mask 7 gives the array its channels 0 to 2, which the loop below reads. Channel 4 is not in
    // the mask, so asking for it succeeds with a null handle.
    ASSERT_EQ(QLO_VertexArrayCreate(session, 7, &vertices), QLO_OK);
    made.push_back(vertices);
    int32_t count = -1;
    EXPECT_EQ(QLO_VertexArrayGetSize(session, vertices, &count), QLO_OK);
    EXPECT_EQ(count, 0);
    QLOOBJECT absent = &absent;
    EXPECT_EQ(QLO_VertexArrayGetComponent(session, vertices, 4, &absent), QLO_OK);
    EXPECT_EQ(absent, nullptr);
    ASSERT_EQ(QLO_VertexArraySetSize(session, vertices, 2), QLO_OK);
    const float point[3] = {1.5f, -2.0f, 4.0f};
    // A point is split over three float arrays at the same index: slot 1 of channel 0 gets 1.5, of
    // channel 1 gets -2, of channel 2 gets 4.
    ASSERT_EQ(QLO_VertexArraySetPt(session, vertices, 1, point), QLO_OK);
    for (int32_t channel = 0; channel < 3; ++channel) {
        QLOOBJECT component = nullptr;
        ASSERT_EQ(QLO_VertexArrayGetComponent(session, vertices, channel, &component), QLO_OK);
        float value = 0;
        ASSERT_EQ(QLO_ArrayGetAt(session, component, 1, &value), QLO_OK);
        EXPECT_EQ(value, point[channel]);
    }
    // With a size of 2 the last valid index is 1.
    EXPECT_EQ(QLO_VertexArraySetPt(session, vertices, 2, point), QLO_ERR_FAILED);
    QLOOBJECT normals = nullptr;
    // Mask 0 makes no point channels, so the point is refused although index 0 lies within the
    // size.
    ASSERT_EQ(QLO_VertexArrayCreate(session, 0, &normals), QLO_OK);
    made.push_back(normals);
    QLO_VertexArraySetSize(session, normals, 2);
    EXPECT_EQ(QLO_VertexArraySetPt(session, normals, 0, point), QLO_ERR_FAILED);
}

TEST_F(ArrayExports, FaceComponentZeroTakesTheVertexCountOnlyWhenPresent) {
    struct Case {
        const char* name;
        int32_t mask;
        bool quad;
        int32_t expectedCount; // -1: no component 0
    };
    // The mask chooses the components: 1 adds the counts in component 0, 2 the first three vertex
    // indices, and 4 the fourth index that a quad needs. So 6 is a quad without counts and 3 a
    // triangle with them.
    const Case cases[] = {
        {"quad without counts", 6, true, -1},
        {"quad with counts", 7, true, 5},
        {"triangle without counts", 2, false, -1},
        {"triangle with counts", 3, false, 3},
    };
    const uint16_t indices[4] = {10, 11, 12, 13};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLOOBJECT faces = nullptr;
        ASSERT_EQ(QLO_FaceArrayCreate(session, c.mask, &faces), QLO_OK);
        made.push_back(faces);
        ASSERT_EQ(QLO_FaceArraySetSize(session, faces, 2), QLO_OK);
        // The quad is given a count of 5, not 4, to show that the caller's number is stored
        // unchanged. QLO_FaceArraySetTri takes no count, and 3 is stored for it.
        ASSERT_EQ(c.quad ? QLO_FaceArraySetQuad(session, faces, 1, 5, indices)
                         : QLO_FaceArraySetTri(session, faces, 1, indices),
                  QLO_OK);
        // Vertex indices begin at component 1, because component 0 is kept for the counts. For
        // face 1, component 1 holds 10 and component 4, on a quad, holds 13.
        for (int32_t i = 1; i <= (c.quad ? 4 : 3); ++i) {
            QLOOBJECT component = nullptr;
            ASSERT_EQ(QLO_FaceArrayGetComponent(session, faces, i, &component), QLO_OK);
            uint16_t value = 0;
            ASSERT_EQ(QLO_ArrayGetAt(session, component, 1, &value), QLO_OK);
            EXPECT_EQ(value, indices[i - 1]);
        }
        QLOOBJECT counts = nullptr;
        // A missing component is not an error: the call succeeds and the handle stays null.
        ASSERT_EQ(QLO_FaceArrayGetComponent(session, faces, 0, &counts), QLO_OK);
        if (c.expectedCount < 0) {
            EXPECT_EQ(counts, nullptr);
        } else {
            uint16_t value = 0;
            ASSERT_EQ(QLO_ArrayGetAt(session, counts, 1, &value), QLO_OK);
            EXPECT_EQ(value, c.expectedCount);
        }
        // There are two faces, so index 2 is one past the end.
        EXPECT_EQ(QLO_FaceArraySetTri(session, faces, 2, indices), QLO_ERR_FAILED);
    }
    QLOOBJECT triangles = nullptr;
    ASSERT_EQ(QLO_FaceArrayCreate(session, 2, &triangles), QLO_OK);
    made.push_back(triangles);
    QLO_FaceArraySetSize(session, triangles, 1);
    // Mask 2 has no component for the fourth index, so a quad is refused even though face 0
    // exists.
    EXPECT_EQ(QLO_FaceArraySetQuad(session, triangles, 0, 4, indices), QLO_ERR_FAILED);
}

// Created objects are registered: undoing their step and adding a marker
// deletes them (the sanitizer build checks that each is deleted once).
TEST_F(ArrayExports, CreatorsMakeTheirClassesAndRegisterThem) {
    // One buffer serves all the creators that read a record, so it must be at least as large as
    // the biggest of them.
    const uint8_t record[1024] = {};
    struct Case {
        const char* name;
        int32_t (*create)(QLOSESSION, const void*, QLOOBJECT*);
    };
    // Each name is both the label of the case and the class name the new object must report.
    // Creators with another signature are wrapped in lambdas, which ignore the record and pass
    // mask 7 where one is needed.
    const Case cases[] = {
        {"cMaterial", QLO_MaterialCreate},
        {"cSimpleMaterial", QLO_SimpleMaterialCreate},
        {"cLight", QLO_LightCreate},
        {"cTemporal",
         [](QLOSESSION s, const void*, QLOOBJECT* o) { return QLO_TemporalCreate(s, o); }},
        {"cTemporalSegment", QLO_TemporalSegmentCreate},
        {"cTemporalMotor", QLO_TemporalMotorCreate},
        {"cShaper", [](QLOSESSION s, const void*, QLOOBJECT* o) { return QLO_ShaperCreate(s, o); }},
        {"cVertArray",
         [](QLOSESSION s, const void*, QLOOBJECT* o) { return QLO_VertexArrayCreate(s, 7, o); }},
        {"cFaceArray",
         [](QLOSESSION s, const void*, QLOOBJECT* o) { return QLO_FaceArrayCreate(s, 7, o); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLOOBJECT object = nullptr;
        // With recording off the creation leaves no action, so the object belongs to the test,
        // which destroys it itself.
        QLO_SessionRecordActions(session, 0);
        ASSERT_EQ(c.create(session, record, &object), QLO_OK);
        EXPECT_EQ(className(object), c.name);
        EXPECT_EQ(actions(), 0);
        EXPECT_EQ(QLO_ObjectDestroy(session, object), QLO_OK);

        QLO_SessionRecordActions(session, 1);
        QLO_SessionAddMarker(session, 1);
        ASSERT_EQ(c.create(session, record, &object), QLO_OK);
        // The two actions are the marker and the creation.
        EXPECT_EQ(actions(), 2);
        QLO_SessionUndo(session);
        // The undone object must not be destroyed here or put into made, as the session deletes
        // it.
        QLO_SessionAddMarker(session, 2); // deletes the undone creation
        // Empties the list, since the next case expects a count of 0 before it records anything.
        QLO_SessionClearActions(session);
    }
}

TEST_F(ArrayExports, ACameraIsNeverRegistered) {
    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    QLOOBJECT camera = nullptr;
    ASSERT_EQ(QLO_CameraCreate(session, &camera), QLO_OK);
    EXPECT_EQ(className(camera), "cCamera");
    // The one action is the marker, so the camera added none.
    EXPECT_EQ(actions(), 1);
    // The same undo and marker that delete a registered object leave the camera alone, so it must
    // be destroyed through made or it would leak.
    QLO_SessionUndo(session);
    QLO_SessionAddMarker(session, 2);
    QLO_SessionRecordActions(session, 0);
    made.push_back(camera); // still the host's
}

TEST_F(ArrayExports, ArraysWriteNoVRMLAndMakeNoCopies) {
    QLOOBJECT numbers = create(QLO_ARRAY_FLOAT);
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(QLO_ObjectOutputVRML(session, out, 2, numbers, nullptr), QLO_OK);
    // The file is new, so a position of 0 means nothing was written, although the call reports
    // success.
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
    // Starts as a non-null value to show that a failed duplicate sets the handle to null, unlike
    // QLO_ArrayCreateInit, which leaves it untouched.
    QLOOBJECT copy = &copy;
    EXPECT_EQ(QLO_ObjectDuplicate(session, numbers, &copy), QLO_ERR_FAILED);
    EXPECT_EQ(copy, nullptr);
}
