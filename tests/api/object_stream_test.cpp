// Object streams through the exports: sizes, saving to memory and to a
// descriptor, loading, refusals that leak nothing, and loading as an
// undoable creation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "api/cSession.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobj.h"
#include "platform/classlib/classlib.h"
#include "quilo20.h"

// A model object that counts how many of its kind are alive; it loads by name.
class cCountedStreamObj : public cQLOobj {
    // With IMPLEMENT_SERIAL below, this registers the class under its name, so an archive that
    // meets the name can make an object through the default constructor. That constructor is
    // therefore the one that counts.
    DECLARE_SERIAL(cCountedStreamObj)
  public:
    cCountedStreamObj() : cQLOobj(0) { ++live; }
    ~cCountedStreamObj() override { --live; }
    // Counts the objects on a test's stack as well as the loaded ones, so the expected numbers
    // include the originals.
    static int live;
};
// 100 is the schema number written with the class and compared on loading.
IMPLEMENT_SERIAL(cCountedStreamObj, cQLOobj, 100)
int cCountedStreamObj::live = 0;

namespace {
using Bytes = std::vector<uint8_t>;

// Holds a session and one object, named, that is a plain member and not made by an export. Its
// address serves as a handle for saving, and it must never be passed to QLO_ObjectDestroy.
class ObjectStream : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
        const int32_t value = 41;
        // The length 7 takes in the closing zero of the six letters.
        named.SetProperty(PROPERTY_NAME, "teapot", 7);
        named.SetProperty(PROPERTY_INT3, &value, 4);
    }
    void TearDown() override { EXPECT_EQ(QLO_SessionFinish(session), QLO_OK); }

    // Gives the save exactly the size the export reported. As a buffer that is too short is
    // refused, this also checks that the reported size is enough.
    Bytes save(QLOOBJECT object) {
        int32_t size = 0;
        EXPECT_EQ(QLO_ObjectGetSize(session, object, &size), QLO_OK);
        Bytes bytes(static_cast<size_t>(size));
        EXPECT_EQ(QLO_ObjectSaveMem(session, object, bytes.data(), size), QLO_OK);
        return bytes;
    }
    // The header, then an archive of the objects given.
    static Bytes stream(const std::vector<CObject*>& elements, uint32_t version = 100) {
        // Builds a stream by hand, so tests can give it a wrong version, no elements, null
        // elements or objects that the save export would not write.
        CMemFile file(256);
        {
            // The archive buffers what it writes, and its destructor flushes it. The inner block
            // ends it before the file's bytes are copied.
            CArchive ar(&file, CArchive::store, 512);
            ar << version;
            const uint8_t reserved[80] = {};
            ar.Write(reserved, sizeof reserved);
            // A CObArray does not delete its elements, so the caller's objects outlive it.
            CObArray wrapper;
            for (CObject* element : elements)
                wrapper.Add(element);
            ar.WriteObject(&wrapper);
        }
        return Bytes(file.GetData(), file.GetData() + file.GetLength());
    }
    // After a successful load the caller owns the object returned, unless recording has put its
    // creation in the history.
    QLOOBJECT load(const Bytes& bytes, int32_t expectStatus = QLO_OK) {
        QLOOBJECT out = &named; // a refused load leaves it as it was
        EXPECT_EQ(
            QLO_ObjectLoadMem(session, bytes.data(), static_cast<int32_t>(bytes.size()), &out),
            expectStatus);
        if (expectStatus != QLO_OK) {
            EXPECT_EQ(out, &named);
        }
        return out;
    }
    static std::string nameOf(QLOOBJECT object) {
        char name[32] = {};
        static_cast<cQLOobj*>(object)->GetProperty(PROPERTY_NAME, name, sizeof name);
        return name;
    }

    QLOSESSION session = nullptr;
    cQLOobj named{0};
};
} // namespace

TEST_F(ObjectStream, SizeIsTheArchiveLengthPlusTheHeaderAndWhatBothSavesWrite) {
    cQLOfltarray floats(0);
    for (float f : {1.5f, -2.0f, 3.25f})
        floats.Add(&f);
    for (cQLOobj* object : std::vector<cQLOobj*>{&named, &floats}) {
        int32_t size = 0;
        ASSERT_EQ(QLO_ObjectGetSize(session, object, &size), QLO_OK);
        // The 84 bytes are the version, 4 bytes, and the reserved part, 80 bytes.
        EXPECT_EQ(static_cast<uint32_t>(size),
                  static_cast<cSession*>(session)->GetActionList().GetSize(object) + 84);
        const Bytes memory = save(object);
        EXPECT_EQ(memory[0], 100);
        // The version 100 is stored low byte first as 64 00 00 00. Its three upper bytes and the
        // 80 reserved ones make the 83 zeros.
        EXPECT_EQ(Bytes(memory.begin() + 1, memory.begin() + 84), Bytes(83, 0));

        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(QLO_ObjectSaveFile(session, fileno(file), object), QLO_OK);
        EXPECT_EQ(lseek(fileno(file), 0, SEEK_CUR), size);
        // One byte more than expected: a file that is too long would make pread return size + 1.
        // pread also leaves the descriptor's position alone.
        Bytes written(static_cast<size_t>(size) + 1);
        EXPECT_EQ(pread(fileno(file), written.data(), written.size(), 0), size);
        written.pop_back();
        EXPECT_EQ(written, memory);
        std::fclose(file);
    }
}

TEST_F(ObjectStream, LoadingGivesANewObjectOfTheClassWithItsFieldsEachTime) {
    const Bytes bytes = save(&named);
    QLOOBJECT first = load(bytes), second = load(bytes);
    ASSERT_NE(first, nullptr);
    // Two equal handles would be destroyed twice in the loop below, so the test stops here if they
    // are.
    ASSERT_NE(first, second);
    for (QLOOBJECT object : {first, second}) {
        EXPECT_EQ(nameOf(object), "teapot");
        int32_t value = 0;
        EXPECT_EQ(QLO_ObjectGetProperty(session, object, PROPERTY_INT3, &value, 4), QLO_OK);
        EXPECT_EQ(value, 41);
        EXPECT_EQ(QLO_ObjectDestroy(session, object), QLO_OK);
    }
}

TEST_F(ObjectStream, ReservedHeaderBytesAreNotRead) {
    Bytes bytes = save(&named);
    // Starts after the 4 bytes of the version, which is checked on loading.
    std::memset(bytes.data() + 4, 0xAB, 80);
    QLOOBJECT object = load(bytes);
    EXPECT_EQ(nameOf(object), "teapot");
    QLO_ObjectDestroy(session, object);
}

TEST_F(ObjectStream, SavingIntoAShortBufferFailsWithTheStreamsFirstBytes) {
    const Bytes whole = save(&named);
    Bytes buffer(whole.size(), 0xEE);
    const int32_t shorter = static_cast<int32_t>(whole.size()) - 3;
    EXPECT_EQ(QLO_ObjectSaveMem(session, &named, buffer.data(), shorter), QLO_ERR_FAILED);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end() - 3, buffer.begin()));
    // The last three bytes lie past the length passed in, so they must keep the filler.
    EXPECT_EQ(Bytes(buffer.end() - 3, buffer.end()), Bytes(3, 0xEE));
    EXPECT_EQ(QLO_ObjectSaveMem(session, &named, buffer.data(), 0), QLO_ERR_FAILED);
}

// Every refusal answers -10000, leaves the out pointer alone and deletes
// whatever the load made (the sanitizer build sees leaks; the counted class
// sees the objects of the model).
TEST_F(ObjectStream, MalformedStreamsAreRefusedAndLeakNothing) {
    cCountedStreamObj counted;
    // An object that an archive can store but that is not a cQLOobj, for the case of an element
    // outside the model.
    CDWordArray words;
    const Bytes good = stream({&counted});
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 40)},
        {"header alone", Bytes(good.begin(), good.begin() + 84)},
        {"version 99", stream({&counted}, 99)},
        {"version 101", stream({&counted}, 101)},
        {"no element", stream({})},
        {"null element 0", stream({nullptr, &counted})},
        {"element 0 outside the model", stream({&words, &counted})},
        {"cut in the element", Bytes(good.begin(), good.end() - 5)},
    };
    {
        // An archive whose object is not an object array.
        CMemFile file(256);
        {
            CArchive ar(&file, CArchive::store, 512);
            // The first byte is 100 and the rest are zero, which makes a valid header. The refusal
            // then has to come from the object that follows it.
            const uint8_t header[84] = {100};
            ar.Write(header, sizeof header);
            ar.WriteObject(&counted);
        }
        cases.push_back(
            {"not an object array", Bytes(file.GetData(), file.GetData() + file.GetLength())});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.bytes, QLO_ERR_FAILED);
        // The one left is counted itself; anything a refused load made must be gone again.
        EXPECT_EQ(cCountedStreamObj::live, 1);
    }
    EXPECT_EQ(QLO_ObjectLoadMem(session, good.data(), -1, nullptr), QLO_ERR_FAILED);
}

TEST_F(ObjectStream, ElementsAfterTheFirstAreDeleted) {
    {
        cCountedStreamObj a, b;
        const Bytes bytes = stream({&a, &b});
        QLOOBJECT loaded = load(bytes);
        // The originals a and b and the first loaded object. The load also made a second one and
        // has already deleted it.
        EXPECT_EQ(cCountedStreamObj::live, 3);
        QLO_ObjectDestroy(session, loaded);
    }
    EXPECT_EQ(cCountedStreamObj::live, 0);
}

TEST_F(ObjectStream, ALoadLeavesTheDescriptorJustAfterTheStream) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    cQLOobj other(0);
    other.SetProperty(PROPERTY_NAME, "second", 7);
    ASSERT_EQ(QLO_ObjectSaveFile(session, fd, &named), QLO_OK);
    // The end of the first stream and the start of the second; the first load must stop exactly
    // here.
    const off_t between = lseek(fd, 0, SEEK_CUR);
    ASSERT_EQ(QLO_ObjectSaveFile(session, fd, &other), QLO_OK);
    ASSERT_EQ(write(fd, "tail", 4), 4);
    lseek(fd, 0, SEEK_SET);
    QLOOBJECT first = nullptr, second = nullptr;
    ASSERT_EQ(QLO_ObjectLoadFile(session, fd, &first), QLO_OK);
    // An archive reads in blocks. If the load left the descriptor where the last block ended, the
    // next load would start in the middle of a stream.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), between);
    ASSERT_EQ(QLO_ObjectLoadFile(session, fd, &second), QLO_OK);
    // Only four bytes are in the file, without a closing zero; the fifth byte here supplies it.
    char tail[5] = {};
    EXPECT_EQ(read(fd, tail, 4), 4);
    EXPECT_STREQ(tail, "tail");
    EXPECT_EQ(nameOf(first), "teapot");
    EXPECT_EQ(nameOf(second), "second");
    QLO_ObjectDestroy(session, first);
    QLO_ObjectDestroy(session, second);
    std::fclose(file);
}

TEST_F(ObjectStream, UndoingALoadPurgesTheObjectAndDroppingTheStepDeletesIt) {
    cCountedStreamObj original;
    const Bytes bytes = stream({&original});
    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    // The returned object is not destroyed by the test, because the recorded creation takes care
    // of it.
    load(bytes);
    EXPECT_EQ(cCountedStreamObj::live, 2);
    QLO_SessionUndo(session);
    // The undone object stays alive, since a redo would need it back.
    EXPECT_EQ(cCountedStreamObj::live, 2);
    // A new marker drops the steps that could be redone, and the undone object goes with its step.
    // Only original is left.
    QLO_SessionAddMarker(session, 2);
    EXPECT_EQ(cCountedStreamObj::live, 1);
}

namespace {
// FNV-1a over a stream's bytes: a short fingerprint that any changed byte moves.
uint64_t Fingerprint(const Bytes& bytes) {
    // The constants are the 64-bit offset basis and prime of FNV-1a. The product wraps modulo
    // 2^64, as unsigned arithmetic defines, so the result is the same on any platform.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// A group graph with matrices, names, shared-class back-references and a
// grandchild: a root, three children (one turned and moved), one grandchild.
QLOOBJECT MakeFixedGraph(QLOSESSION session) {
    // The names, the values and the order of the calls below go into the saved bytes. Changing any
    // of them changes the size or fingerprint expected for this graph.
    QLOOBJECT root = nullptr;
    QLO_GroupCreate(session, &root);
    QLO_ObjectSetProperty(session, root, PROPERTY_NAME, "root", 5);
    for (int i = 0; i < 3; ++i) {
        QLOOBJECT child = nullptr;
        QLO_GroupCreate(session, &child);
        // A quarter turn about z with the translation in the last row. Only the child with i = 1
        // gets it, so the stored translation is 1, 2.5, -3.
        const float matrix[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, float(i), 2.5f, -3, 1};
        if (i == 1) QLO_GroupSet4x4Matrix(session, child, QLO_MATRIX_REPLACE, matrix);
        QLO_GroupAddChild(session, root, child);
        if (i == 2) {
            QLOOBJECT grandchild = nullptr;
            QLO_GroupCreate(session, &grandchild);
            QLO_ObjectSetProperty(session, grandchild, PROPERTY_NAME, "leaf", 5);
            QLO_GroupAddChild(session, child, grandchild);
        }
    }
    return root;
}

// A vertex array of five points in x, y, z.
QLOOBJECT MakeFixedVertices(QLOSESSION session) {
    QLOOBJECT vertices = nullptr;
    QLO_VertexArrayCreate(session, 7, &vertices);
    QLO_VertexArraySetSize(session, vertices, 5);
    for (int i = 0; i < 5; ++i) {
        // Point 2 is 2, 0.5, -3. These values are exact in binary, so no rounding can alter the
        // bytes. The z of point 0 is -0.0, whose sign bit is stored too.
        const float p[3] = {float(i), float(i) * 0.25f, -1.5f * float(i)};
        QLO_VertexArraySetPt(session, vertices, i, p);
    }
    return vertices;
}

// A face array of two triangles and a quad.
QLOOBJECT MakeFixedFaces(QLOSESSION session) {
    QLOOBJECT faces = nullptr;
    QLO_FaceArrayCreate(session, 31, &faces);
    QLO_FaceArraySetSize(session, faces, 3);
    // The corner numbers are plain data here; no vertices are attached to the array.
    const uint16_t tri[3] = {0, 1, 2}, other[3] = {2, 3, 0}, quad[4] = {4, 5, 6, 7};
    QLO_FaceArraySetTri(session, faces, 0, tri);
    QLO_FaceArraySetTri(session, faces, 1, other);
    QLO_FaceArraySetQuad(session, faces, 2, 4, quad);
    return faces;
}

// A string array and a float array.
QLOOBJECT MakeFixedStrings(QLOSESSION session) {
    QLOOBJECT strings = nullptr;
    QLO_ArrayCreate(session, QLO_ARRAY_STRING, &strings);
    // The lengths count the closing zero, so the three letters give 4.
    QLO_ArrayAdd(session, strings, "abc", 4);
    QLO_ArrayAdd(session, strings, "", 1);
    QLO_ArrayAdd(session, strings, "longer text", 12);
    return strings;
}
QLOOBJECT MakeFixedFloats(QLOSESSION session) {
    QLOOBJECT floats = nullptr;
    QLO_ArrayCreate(session, QLO_ARRAY_FLOAT, &floats);
    // Values that a detour through text or a sign test could alter: a negative zero, a very small
    // number and a very large one.
    for (float f : {1.5f, -0.0f, 3.0e-20f, 1.0e30f}) {
        QLO_ArrayAdd(session, floats, &f, 4);
    }
    return floats;
}
// A float array without elements: its run is empty.
QLOOBJECT MakeEmptyFloats(QLOSESSION session) {
    QLOOBJECT floats = nullptr;
    QLO_ArrayCreate(session, QLO_ARRAY_FLOAT, &floats);
    return floats;
}
} // namespace

// The bytes of saved streams are the format: faster saving or loading must
// leave every one of them as it is, and a loaded object saves the same bytes.
TEST_F(ObjectStream, SavedStreamsKeepTheirBytesAndSurviveARoundTrip) {
    // The sizes can be checked against each other: the float array has four elements of 4 bytes,
    // and its 174 bytes are 16 more than the 158 of the empty one. A mismatch here means that
    // streams saved earlier no longer match what is written now.
    const struct {
        const char* name;
        QLOOBJECT (*make)(QLOSESSION);
        size_t size;
        uint64_t fingerprint;
    } cases[] = {
        {"group graph", MakeFixedGraph, 2253, 0x1c06d8644860c2efull},
        {"vertex array", MakeFixedVertices, 478, 0x0177206c517d94c2ull},
        {"face array", MakeFixedFaces, 485, 0x3d48b7f0966d7422ull},
        {"string array", MakeFixedStrings, 180, 0xa999a44f17e11223ull},
        {"float array", MakeFixedFloats, 174, 0x3eac8c01db10c2e3ull},
        {"empty float array", MakeEmptyFloats, 158, 0x1a90ad3d64208653ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLOOBJECT object = c.make(session);
        ASSERT_NE(object, nullptr);
        const Bytes bytes = save(object);
        // The size comes first because a changed length says more about what went wrong than a
        // changed fingerprint.
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(Fingerprint(bytes), c.fingerprint);
        QLOOBJECT loaded = load(bytes);
        // Saving the loaded object shows that loading lost nothing the format stores, which the
        // fingerprint alone cannot tell.
        EXPECT_EQ(save(loaded), bytes);
        EXPECT_EQ(QLO_ObjectDestroy(session, loaded), QLO_OK);
        EXPECT_EQ(QLO_ObjectDestroy(session, object), QLO_OK);
    }
}
