// The mesh core: construction, counts and their limit, Update (box and face
// normals), triangles, copies, properties 176-179, the archive image,
// vertex normals, appending and per-face material changes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/MaterialChange.h"
#include "core/Matrix4.h"
#include "core/cFaceArray.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "core/cQLOdwordarray.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/cMesh.h"
#include "mesh_fixture.h"
#include "scene/cGroup.h"

using core_test::Catch;
using core_test::Load;
using core_test::Store;
using namespace mesh_test;
using Bytes = std::vector<uint8_t>;

namespace {

// A refused read is recorded with the property's id but does not stop the test; the caller then
// compares whatever the variable holds, which starts as -1.
int32_t IntProperty(cQLOobj& object, int id) {
    int32_t v = -1;
    EXPECT_EQ(object.GetProperty(id, &v, 4), kPropertyOk) << id;
    return v;
}

// The property's value is the pointer itself, so the buffer is a pointer variable and the size is
// that of a pointer. Nothing here checks the class: T must be the class the property really holds.
// The array stays the mesh's own.
template <class T> T* PointerProperty(cQLOobj& object, int id) {
    T* p = nullptr;
    EXPECT_EQ(object.GetProperty(id, &p, int(sizeof p)), kPropertyOk) << id;
    return p;
}

// Passes the address of the parameter, not the object's address, because the property reads a
// pointer out of the buffer. The plain result is returned so that refusals can be tested too.
template <class T> int SetPointer(cQLOobj& object, int id, T* p) {
    return object.SetProperty(id, &p, int(sizeof p));
}

// WriteObject puts the class information ahead of the object's data, which lets LoadMesh create
// the object from the bytes alone. It also means that the mesh's fields do not start at a fixed
// offset; MeshFieldsAt looks for them.
Bytes StoreMesh(cMesh& mesh) {
    return Store([&](CArchive& ar) { ar.WriteObject(&mesh); });
}

// ReadObject allocates the mesh and the pointer takes ownership of it. Passing the runtime class
// makes the archive reject another class, which is what makes the static_cast valid. Archive
// exceptions pass through to the caller.
std::unique_ptr<cMesh> LoadMesh(const Bytes& bytes) {
    std::unique_ptr<cMesh> mesh;
    Load(bytes, [&](CArchive& ar) {
        mesh.reset(static_cast<cMesh*>(ar.ReadObject(RUNTIME_CLASS(cMesh))));
    });
    return mesh;
}

// Whether loading the bytes raises a class-library exception.
bool LoadFails(const Bytes& bytes) {
    // Class-library exceptions are thrown as pointers, so they are caught as pointers and must be
    // released with Delete. If loading succeeds, the temporary result frees the mesh at once.
    try {
        LoadMesh(bytes);
    } catch (CException* e) {
        e->Delete();
        return true;
    }
    return false;
}

// Where the mesh's own fields start in a stored image: after the part's
// texture matrix, whose last element is the identity's 1.0.
size_t MeshFieldsAt(const Bytes& bytes, int32_t version) {
    // The first four bytes are 1.0f in little-endian order and the next four the version word.
    // Looking for both together makes a chance match less likely, and the 4 added to the hit skips
    // the float, so the result points at the version.
    const uint8_t pattern[8] = {0x00, 0x00, 0x80, 0x3F, static_cast<uint8_t>(version), 0, 0, 0};
    // Adding to i, instead of subtracting from the size, keeps the test right for images shorter
    // than eight bytes, where an unsigned subtraction would wrap round.
    for (size_t i = 0; i + sizeof pattern <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], pattern, sizeof pattern) == 0) return i + 4;
    ADD_FAILURE() << "no mesh fields";
    return 0;
}

} // namespace

TEST(Mesh, ConstructionSetsKindArraysAndDefaults) {
    // The first three arguments are the formats of vertices, faces and face normals, and the last
    // two the counts. The 0x10 in the vertex format decides the mapping: with it the mesh starts
    // with generator mapping, without it with spherical mapping, as the plain mesh below shows.
    cMesh mesh(kXYZ | 0x10, kFaceTriangles, kFaceNormals, 5, 2);
    EXPECT_EQ(mesh.GetKind(), kMeshKind);
    EXPECT_EQ(mesh.GetVertexCount(), 5);
    EXPECT_EQ(mesh.GetFaceCount(), 2);
    EXPECT_EQ(mesh.GetFaceNormals()->GetCount(), 2);
    EXPECT_EQ(mesh.GetVerticesPerFace(), 3); // triangle faces
    EXPECT_EQ(IntProperty(mesh, PROPERTY_PART_MAPPING), MAPPING_GENERATOR);
    EXPECT_TRUE(mesh.IsGeometryStored());
    EXPECT_EQ(IntProperty(mesh, PROPERTY_MESH_FLAGS), 0);

    cMesh plain(kXYZ, kFaceCountAndQuads, kFaceNormals, 0, 0);
    // With this face format the faces carry their own corner counts, and the common count is 0.
    // Code that uses GetVerticesPerFace must treat 0 as "ask each face", not as an empty face.
    EXPECT_EQ(plain.GetVerticesPerFace(), 0);
    EXPECT_EQ(IntProperty(plain, PROPERTY_PART_MAPPING), MAPPING_SPHERICAL);
    EXPECT_TRUE(plain.HasOwnHitTest());
    EXPECT_NE(CRuntimeClass::FromName("cMesh"), nullptr);
}

TEST(Mesh, SetCountsResizesAndRefusesTheVertexPastTheLimit) {
    auto mesh = UnitQuad();
    mesh->SetCounts(6, 3);
    EXPECT_EQ(mesh->GetVertexCount(), 6);
    EXPECT_EQ(mesh->GetFaceCount(), 3);
    EXPECT_EQ(mesh->GetFaceNormals()->GetCount(), 3);
    EXPECT_EQ(mesh->GetVertices()->GetValue(0, 5), 0.0f); // new elements are zero
    // The limit itself is allowed and one more is not. The refused call also asks for nine faces,
    // and the face count is still 1 afterwards, which shows that the check comes before either
    // array is resized.
    mesh->SetCounts(kMaxMeshVertices, 1);
    EXPECT_EQ(mesh->GetVertexCount(), kMaxMeshVertices);
    // The 65,536th vertex is refused before anything changes.
    EXPECT_TRUE(Catch<cQLOException>([&] { mesh->SetCounts(kMaxMeshVertices + 1, 9); }));
    EXPECT_EQ(mesh->GetVertexCount(), kMaxMeshVertices);
    EXPECT_EQ(mesh->GetFaceCount(), 1);
    EXPECT_TRUE(Catch<cQLOException>([&] { mesh->SetCounts(-1, 0); }));
}

TEST(Mesh, UpdateSetsTheBoxAndTheFaceNormals) {
    // Without vertices there is nothing to measure, so the box falls back to -1 to 1 on each axis
    // instead of staying inverted or shrinking to a point.
    cMesh empty(kXYZ, kFaceCountAndQuads, kFaceNormals, 0, 0);
    empty.Update();
    ExpectNear(empty.GetBBox()->min, Vector3(-1.0f));
    ExpectNear(empty.GetBBox()->max, Vector3(1.0f));

    // The second face uses vertex 3 three times. It is valid by its indexes but has no area, so
    // Update has to give it a normal without raising.
    auto mesh = MakeMesh({{0, 0, 0}, {0, 2, 0}, {3, 2, 1}, {1, 1, 1}}, {{0, 1, 2}, {3, 3, 3}});
    // A face-normal array of the wrong length is sized to the faces.
    mesh->GetFaceNormals()->SetSize(7);
    mesh->Update();
    ExpectNear(mesh->GetBBox()->min, V(0, 0, 0));
    ExpectNear(mesh->GetBBox()->max, V(3, 2, 1));
    EXPECT_EQ(mesh->GetFaceNormals()->GetCount(), 2);
    Vector3 n;
    mesh->GetFaceNormals()->GetNormal(0, n);
    // (P1 - P0) x (P2 - P1) = (0, 2, 0) x (3, 0, 1)
    Vector3 expect = V(2, 0, -6);
    expect.Normalize();
    ExpectNear(n, expect);
    // A degenerate face gets the unit diagonal.
    mesh->GetFaceNormals()->GetNormal(1, n);
    ExpectNear(n, Vector3(0.57735f));
    // The texture box follows the box.
    BoundingBox texBox;
    mesh->GetProperty(PROPERTY_PART_TEXBOX, &texBox, 24);
    EXPECT_EQ(texBox.max.x, 3.0f);
}

TEST(Mesh, MalformedFacesAreRefusedByUpdate) {
    struct Case {
        const char* name;
        std::vector<Face> faces;
        int perFace;
    };
    // The mesh below has vertices 0 to 3, so index 4 is the first bad one. A common count of five
    // exceeds the four corners a face can hold, two corners enclose nothing, and a common count of
    // four needs a fourth index component.
    const Case cases[] = {
        {"index past the vertices", {{0, 1, 4}}, 0},
        {"five corners", {{0, 1, 2, 3}}, 5},
        {"two corners", {{0, 1}}, 0},
        {"quads without a fourth component", {{0, 1, 2}}, 4},
    };
    for (const Case& c : cases) {
        // Only the quad case uses the triangle format, which has no room for a fourth index.
        // Setting four corners on it afterwards makes the count and the components disagree.
        const int format = c.perFace == 4 ? kFaceTriangles : kFaceCountAndQuads;
        auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, c.faces, kXYZ, format);
        if (c.perFace) mesh->SetVerticesPerFace(c.perFace);
        EXPECT_TRUE(Catch<cQLOException>([&] { mesh->Update(); })) << c.name;
        EXPECT_FALSE(mesh->IsFaceValid(0)) << c.name;
    }
    // Faces over a vertex array without positions.
    cMesh noPositions(8, kFaceCountAndQuads, kFaceNormals, 3, 0);
    EXPECT_TRUE(Catch<cQLOException>([&] { noPositions.Update(); }));
}

TEST(Mesh, ArraysOfUnequalChannelsAreRefusedBeforeAnyPass) {
    // The host shortened one channel of the vertex array, or the id component.
    Matrix4 m;
    m.SetIdentity();
    cQLOdwordarray ids(0);
    // The collector writes into the local array through this pointer, so the array has to outlive
    // each run of the ChangeMaterial step.
    MaterialChange collect(kMaterialCollect, 0, 0);
    collect.ids = &ids;
    struct Step {
        const char* name;
        std::function<void(cMesh&)> run;
    };
    // Each step enters the mesh by a different method, and each must check the arrays for itself,
    // since none can count on Update having run. In the append step the damaged mesh is the
    // source, so the target's own check would not be enough.
    const Step steps[] = {
        {"Update", [](cMesh& mesh) { mesh.Update(); }},
        {"Duplicate", [](cMesh& mesh) { delete mesh.Duplicate(); }},
        {"TransformVertices", [&](cMesh& mesh) { mesh.TransformVertices(m); }},
        {"SaveVertices", [](cMesh& mesh) { mesh.SaveVertices(); }},
        {"ChangeMaterial", [&](cMesh& mesh) { mesh.ChangeMaterial(collect, nullptr); }},
        {"AppendMesh", [](cMesh& mesh) { UnitQuad()->AppendMesh(mesh, 4, 1, 4, 1); }},
    };
    for (const Step& step : steps)
        for (const bool shortIds : {false, true}) {
            // A fresh mesh for each of the twelve runs, six steps with two kinds of damage, so
            // that no step meets what an earlier one left behind.
            auto mesh = UnitQuad(kXYZNormal);
            // The ids have to exist before they can be cut short, and they are what ChangeMaterial
            // reads. In the other case the y channel keeps two of its four values while x and z
            // stay whole.
            SetMaterialIds(*mesh, {3});
            if (shortIds)
                mesh->GetFaces()->GetComponent(kMeshComponentMaterial)->SetSize(0);
            else
                mesh->GetVertices()->GetChannel(1)->SetSize(2);
            EXPECT_TRUE(Catch<cQLOException>([&] { step.run(*mesh); }))
                << step.name << (shortIds ? " short ids" : " short y");
        }
}

TEST(Mesh, TrianglesOfQuadsInTheListAndFromCreateMesh) {
    // Ten quads count twenty triangles.
    std::vector<P> points;
    std::vector<Face> faces;
    for (int i = 0; i < 11; ++i) {
        points.push_back({float(i), 0.0f, 0.0f});
        points.push_back({float(i), 1.0f, 0.0f});
    }
    for (int i = 0; i < 10; ++i)
        faces.push_back({2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2});
    auto strip = MakeMesh(points, faces);
    EXPECT_EQ(strip->GetTriangleCount(), 20);
    // Switches from each face's own count to a common count of four. The two ways of counting must
    // agree, each giving two triangles per quad.
    strip->SetVerticesPerFace(4);
    EXPECT_EQ(strip->GetTriangleCount(), 20);

    auto mixed = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2, 3}, {0, 1, 2}});
    EXPECT_EQ(mixed->GetTriangleCount(), 3);
    std::unique_ptr<cMesh> triangles(static_cast<cMesh*>(mixed->CreateMesh()));
    // The quad's first half keeps the quad's place, the old triangle keeps index 1, and the second
    // half 0, 2, 3 goes to the end. Faces that need no split therefore keep their numbers.
    EXPECT_EQ(Faces(*triangles), (std::vector<Face>{{0, 1, 2}, {0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(triangles->GetVerticesPerFace(), 3);
    EXPECT_EQ(triangles->GetFaces()->GetFormat() & 1, 0); // the size component goes
    EXPECT_EQ(triangles->GetFaceNormals()->GetCount(), 3);
    EXPECT_EQ(mixed->GetFaceCount(), 2); // the source is untouched
}

TEST(Mesh, TriangulateKeepsAQuadsMaterialInBothTriangles) {
    auto mesh = UnitQuad();
    SetMaterialIds(*mesh, {5});
    // This format bit adds a component that is addressed as number 11. The mesh gives it no
    // meaning of its own, so it shows whether a split copies whatever a face carries or only the
    // components it knows.
    mesh->GetFaces()->SetFormat(mesh->GetFaces()->GetFormat() | 0x10000); // a user component
    mesh->GetFaces()->SetValue(11, 0, 77);
    mesh->Triangulate();
    ASSERT_EQ(mesh->GetFaceCount(), 2);
    EXPECT_EQ(mesh->GetFaces()->GetValue(kMeshComponentMaterial, 0), 5);
    EXPECT_EQ(mesh->GetFaces()->GetValue(kMeshComponentMaterial, 1), 5);
    // Face 1 is the second half of the quad, and it has to carry the value that was set on face 0
    // before the split.
    EXPECT_EQ(mesh->GetFaces()->GetValue(11, 1), 77);
}

TEST(Mesh, DuplicateCopiesTheGeometryAndStoresIt) {
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}}, kXYZNormal);
    mesh->GetVertices()->SetNormal(2, V(0, 0, 1));
    mesh->SetMeshFlags(0x55);
    mesh->SetSingleNormal(V(0, 1, 0));
    // The source is marked as not stored, while its copy must be stored. With the mark copied, the
    // copy's saved image would hold only the formats and its vertices would be lost on loading.
    mesh->SetGeometryStored(false); // as a generated surface keeps it
    const int32_t material = 9;
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &material, 4);
    std::unique_ptr<cMesh> copy(static_cast<cMesh*>(mesh->Duplicate()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(Faces(*copy), Faces(*mesh));
    Vector3 n;
    copy->GetVertices()->GetNormal(2, n);
    ExpectNear(n, V(0, 0, 1));
    EXPECT_EQ(copy->GetMeshFlags(), 0x55);
    EXPECT_TRUE(copy->HasSingleNormal());
    ExpectNear(copy->GetSingleNormal(), V(0, 1, 0));
    EXPECT_TRUE(copy->IsGeometryStored());
    // The source has material 9 and the copy has 0: the duplicate takes over the geometry, the
    // flags and the single normal, but not the part's settings. A caller who wants the material
    // has to set it again.
    EXPECT_EQ(copy->GetMaterialId(), 0); // part fields of a new part
    EXPECT_NE(copy->GetVertices(), mesh->GetVertices());

    // A saved copy keeps its vertices.
    std::unique_ptr<cMesh> loaded = LoadMesh(StoreMesh(*copy));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetVertexCount(), 3);
    EXPECT_EQ(Faces(*loaded), Faces(*mesh));
}

TEST(Mesh, ArrayPropertiesTakeOnlyAFreshArrayOfTheirClass) {
    auto mesh = UnitQuad();
    cVertArray* vertices = PointerProperty<cVertArray>(*mesh, PROPERTY_MESH_VERTICES);
    EXPECT_EQ(vertices, mesh->GetVertices());
    EXPECT_EQ(PointerProperty<cFaceArray>(*mesh, PROPERTY_MESH_FACES), mesh->GetFaces());
    EXPECT_EQ(PointerProperty<cVertArray>(*mesh, PROPERTY_MESH_FACE_NORMALS),
              mesh->GetFaceNormals());

    // The replaced array goes back to the caller, who deletes it.
    auto replacement = std::make_unique<cVertArray>(kXYZ, 2);
    EXPECT_EQ(SetPointer(*mesh, PROPERTY_MESH_VERTICES, replacement.get()), kPropertyOk);
    // After the accepted call the mesh owns the new array, so the unique_ptr has to let go of it;
    // otherwise both would delete it. The old array now belongs to the test.
    EXPECT_EQ(mesh->GetVertices(), replacement.release());
    std::unique_ptr<cVertArray> old(vertices);
    EXPECT_EQ(old->GetCount(), 4);

    // Both arrays live on the stack, so the mesh must not take either of them: it would later
    // delete memory that was not allocated for it.
    cFaceArray faces(1, 0);
    cVertArray tooMany(kXYZ, kMaxMeshVertices + 1);
    struct Refusal {
        const char* name;
        int id;
        CObject* value;
    };
    // The two swapped cases offer arrays of the right class that the mesh already holds in its
    // other slot. Accepting one would leave a single array with two owners inside the mesh.
    const Refusal refusals[] = {
        {"null", PROPERTY_MESH_VERTICES, nullptr},
        {"a face array as vertices", PROPERTY_MESH_VERTICES, &faces},
        {"vertices as faces", PROPERTY_MESH_FACES, old.get()},
        {"the face normals as vertices", PROPERTY_MESH_VERTICES, mesh->GetFaceNormals()},
        {"the vertices as face normals", PROPERTY_MESH_FACE_NORMALS, mesh->GetVertices()},
        {"too many vertices", PROPERTY_MESH_VERTICES, &tooMany},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(SetPointer(*mesh, r.id, r.value), kPropertyUnknown) << r.name;
    // The wrong size is refused; the flags are a word.
    int32_t word = 0;
    // Four bytes are the size of the flags but not of a pointer on a 64-bit platform. The refusal
    // prevents half a pointer from being written into the word.
    EXPECT_EQ(mesh->GetProperty(PROPERTY_MESH_VERTICES, &word, 4), kPropertyUnknown);
    const int32_t flags = 0x1234;
    EXPECT_EQ(mesh->SetProperty(PROPERTY_MESH_FLAGS, &flags, 4), kPropertyOk);
    EXPECT_EQ(mesh->GetMeshFlags(), 0x1234);
}

TEST(Mesh, ArchiveImageIsByteExactAndReadsOlderVersions) {
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 2}}, {{0, 1, 2, 3}, {0, 2, 3}},
                         kXYZNormal);
    mesh->SetMeshFlags(3);
    mesh->SetSingleNormal(V(0, 0, 1));
    const Bytes bytes = StoreMesh(*mesh);
    std::unique_ptr<cMesh> loaded = LoadMesh(bytes);
    ASSERT_TRUE(loaded);
    // Storing the loaded mesh again has to give the same bytes, so a field that is read but not
    // written back, or is changed on loading, shows up here without being named.
    EXPECT_EQ(StoreMesh(*loaded), bytes);
    EXPECT_EQ(loaded->GetFaceNormals()->GetCount(), 2);
    EXPECT_EQ(loaded->GetFaceNormals()->GetFormat(), kFaceNormals);
    EXPECT_TRUE(loaded->HasSingleNormal());
    EXPECT_EQ(loaded->GetMeshFlags(), 3);

    // Version 2 with the flag clear still holds both arrays.
    Bytes v2 = bytes;
    // The result is the offset of the version word. The word after it is the stored flag, and
    // changing the first byte of each is enough, since both hold small little-endian numbers.
    const size_t at = MeshFieldsAt(v2, kMeshVersion);
    v2[at] = 2;
    v2[at + 4] = 0;
    std::unique_ptr<cMesh> fromV2 = LoadMesh(v2);
    ASSERT_TRUE(fromV2);
    EXPECT_EQ(Faces(*fromV2), Faces(*mesh));
    // The flag is read as it stands in the image, although the arrays were present and loaded.
    // Storing this mesh again would therefore keep only the formats.
    EXPECT_FALSE(fromV2->IsGeometryStored());

    // Version 1 has no flag and reads as stored.
    Bytes v1 = bytes;
    v1[at] = 1;
    // Removes the four bytes of the flag, so that the arrays follow the version word directly as
    // they do in version 1.
    v1.erase(v1.begin() + static_cast<long>(at) + 4, v1.begin() + static_cast<long>(at) + 8);
    std::unique_ptr<cMesh> fromV1 = LoadMesh(v1);
    ASSERT_TRUE(fromV1);
    EXPECT_EQ(fromV1->GetVertexCount(), 4);
    EXPECT_TRUE(fromV1->IsGeometryStored());

    // A generated surface's image keeps only the formats.
    mesh->SetGeometryStored(false);
    std::unique_ptr<cMesh> formats = LoadMesh(StoreMesh(*mesh));
    ASSERT_TRUE(formats);
    // The arrays come back empty but with their formats, so the owner of a generated surface can
    // fill them again without choosing the channels anew.
    EXPECT_EQ(formats->GetVertexCount(), 0);
    EXPECT_EQ(formats->GetVertices()->GetFormat(), kXYZNormal);
    EXPECT_EQ(formats->GetFaces()->GetFormat(), kFaceCountAndQuads);

    // Every shorter image is refused with an archive error, never read past.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_TRUE(LoadFails(cut)) << n;
    }
}

TEST(Mesh, VertexNormalsAverageTheFacesThatUseThem) {
    // Two triangles folded along the shared edge 1-2; vertex 4 is unused.
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}},
                         {{0, 1, 2}, {1, 0, 3}}, kXYZNormal);
    // The unused vertex starts with a normal of its own, so the zero expected below proves that
    // old values are cleared and not merely left at their default.
    mesh->GetVertices()->SetNormal(4, V(1, 1, 1));
    MeshOperationRecord request;
    request.code = MESH_OP_VERTEX_NORMALS;
    mesh->Operation(request);
    Vector3 n0, n2, n4, shared;
    mesh->GetVertices()->GetNormal(0, n0);
    mesh->GetVertices()->GetNormal(2, n2);
    mesh->GetVertices()->GetNormal(4, n4);
    ExpectNear(n2, V(0, 0, -1));
    shared = V(-1, 0, -1);
    shared.Normalize();
    ExpectNear(n0, shared);
    ExpectNear(n4, V(0, 0, 0)); // no face uses it
    // The face normals were refreshed on the way.
    Vector3 f1;
    mesh->GetFaceNormals()->GetNormal(1, f1);
    ExpectNear(f1, V(-1, 0, 0));

    // Without normal channels nothing happens; a malformed mesh is refused.
    auto plain = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});
    // Called directly this time. The request for normals does not create the channels, so a caller
    // who wants them must first give the vertices a format that has them.
    plain->ComputeVertexNormals();
    EXPECT_EQ(plain->GetVertices()->GetChannel(kMeshChannelNormal), nullptr);
    auto bad = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 7}}, kXYZNormal);
    EXPECT_TRUE(Catch<cQLOException>([&] { bad->ComputeVertexNormals(); }));
}

TEST(Mesh, UnknownOperationCodesChangeNothing) {
    for (int code : {5, 6, 8, 99, -1}) {
        auto mesh = UnitQuad(kXYZNormal);
        MeshOperationRecord request;
        request.code = code;
        mesh->Operation(request);
        EXPECT_EQ(Faces(*mesh), (std::vector<Face>{{0, 1, 2, 3}})) << code;
        EXPECT_EQ(mesh->GetVertexCount(), 4) << code;
        Vector3 n;
        mesh->GetVertices()->GetNormal(0, n);
        // The normals start at zero, so one that is still zero shows that an unknown code did not
        // fall through to the vertex-normal operation.
        ExpectNear(n, V(0, 0, 0));
    }
}

TEST(Mesh, AppendMeshOffsetsTrianglesAndGrowsTheArrays) {
    auto target = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}}, kXYZNormal);
    auto source = MakeMesh({{5, 0, 0}, {5, 1, 0}, {6, 1, 0}}, {{2, 1, 0}});
    // The first two numbers say where the source starts in the target and the last two how much of
    // it is taken. Starting at vertex 3, the source face 2, 1, 0 becomes 5, 4, 3, with its corner
    // order kept.
    target->AppendMesh(*source, 3, 1, 3, 1);
    EXPECT_EQ(target->GetVertexCount(), 6);
    EXPECT_EQ(Faces(*target), (std::vector<Face>{{0, 1, 2}, {5, 4, 3}}));
    EXPECT_EQ(target->GetFaceNormals()->GetCount(), 2);
    Vector3 p, n;
    target->GetVertices()->GetPoint(3, p);
    ExpectNear(p, V(5, 0, 0));
    target->GetVertices()->GetNormal(3, n); // the source has no normals
    ExpectNear(n, V(0, 0, 0));

    // Past the vertex limit nothing changes.
    EXPECT_TRUE(Catch<cQLOException>([&] { target->AppendMesh(*source, 65534, 2, 3, 1); }));
    EXPECT_EQ(target->GetVertexCount(), 6);
    EXPECT_EQ(target->GetFaceCount(), 2);
    // A source corner past the copied vertices would leave a malformed mesh.
    EXPECT_TRUE(Catch<cQLOException>([&] { target->AppendMesh(*source, 6, 2, 2, 1); }));
    EXPECT_EQ(target->GetVertexCount(), 6);
}

TEST(Mesh, TransformVerticesUsesTheAffinePart) {
    auto mesh = MakeMesh({{1, 2, 3}}, {});
    Matrix4 m;
    m.SetIdentity();
    // The matrix is stored by rows, with the translation in elements 3, 7 and 11. The point (1, 2,
    // 3) becomes 1 * 2 + 10 = 12, 2, and 3 - 1 = 2. Dividing by the last row's 5 * 1 + 1 = 6 would
    // have given an x of 2.
    m.m[0] = 2.0f;
    m.m[3] = 10.0f;
    m.m[11] = -1.0f;
    m.m[12] = 5.0f; // a projective row is not divided by
    mesh->TransformVertices(m);
    Vector3 p;
    mesh->GetVertices()->GetPoint(0, p);
    ExpectNear(p, V(12, 2, 2));
}

TEST(Mesh, PerFaceMaterialChanges) {
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
    SetMaterialIds(*mesh, {7, 3, 7});
    cQLOdwordarray ids(0);
    MaterialChange collect(kMaterialCollect, 0, 0);
    collect.ids = &ids;
    mesh->ChangeMaterial(collect, nullptr);
    // Three faces give two ids: the repeated 7 is collected once, and the result is in ascending
    // order, not in the order of the faces.
    ASSERT_EQ(ids.GetArray().GetSize(), 2);
    EXPECT_EQ(ids.GetArray().GetAt(0), 3u);
    EXPECT_EQ(ids.GetArray().GetAt(1), 7u);

    // Any 16-bit id is collected.
    SetMaterialIds(*mesh, {40000, 3, 7});
    mesh->ChangeMaterial(collect, nullptr);
    ASSERT_EQ(ids.GetArray().GetSize(), 3);
    EXPECT_EQ(ids.GetArray().GetAt(2), 40000u);

    // Replace 7 by 2, saving the ids, then restore them.
    cMaterialRecord record;
    // By now only face 2 carries 7, because the step above gave face 0 the id 40000. Passing a
    // record makes the replacement save the old ids in it before it overwrites them.
    mesh->ChangeMaterial(MaterialChange(kMaterialReplace, 7, 2), &record);
    EXPECT_EQ(mesh->GetFaces()->GetValue(kMeshComponentMaterial, 2), 2);
    EXPECT_EQ(mesh->GetFaces()->GetValue(kMeshComponentMaterial, 0), 40000);
    EXPECT_EQ(mesh->GetMaterialId(), 0); // the part's own id is left alone
    // Saving leaves the record positioned behind the block it wrote, so it has to be rewound
    // before the restore can read that block.
    record.Rewind();
    mesh->ChangeMaterial(MaterialChange(kMaterialRestore, 0, 0), &record);
    EXPECT_EQ(mesh->GetFaces()->GetValue(kMeshComponentMaterial, 2), 7);

    // A block saved from a mesh of another face count is refused.
    record.Rewind();
    // The saved block holds ids for three faces and the mesh now has two. Restoring has to compare
    // the counts, not copy as many ids as happen to fit.
    mesh->SetCounts(3, 2);
    EXPECT_TRUE(Catch<cQLOException>(
        [&] { mesh->ChangeMaterial(MaterialChange(kMaterialRestore, 0, 0), &record); }));

    // Without per-face ids the part's id changes.
    auto plain = UnitQuad();
    // The quad's own id was never set to -1, yet this replacement takes effect, so an old id of -1
    // acts as a match for any id.
    plain->ChangeMaterial(MaterialChange(kMaterialReplace, -1, 4), nullptr);
    EXPECT_EQ(plain->GetMaterialId(), 4);
}

TEST(Mesh, TheFuzzSeedsAreMeshImagesThatUpdate) {
    // The source tree's root, from where this folder's data would lie.
    std::string folder = QUILO_TEST_DATA_DIR;
    // Cuts the path at its last "/tests/", which leaves the root even when a parent folder has the
    // same name.
    folder = folder.substr(0, folder.rfind("/tests/")) + "/fuzz/seeds/fuzz_mesh/";
    struct Seed {
        const char* name;
        int vertices, faces;
    };
    for (const Seed& seed :
         {Seed{"cMesh-mixed", 6, 3}, Seed{"cMesh-triangles", 4, 2}, Seed{"cMesh-formats", 0, 0}}) {
        std::ifstream in(folder + seed.name, std::ios::binary);
        // The extra parentheses round the first iterator keep the line from being parsed as a
        // function declaration. A file that cannot be opened gives an empty vector, which the next
        // line reports under the seed's name.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << seed.name;
        std::unique_ptr<cMesh> mesh = LoadMesh(bytes);
        ASSERT_TRUE(mesh) << seed.name;
        mesh->Update();
        EXPECT_EQ(mesh->GetVertexCount(), seed.vertices) << seed.name;
        EXPECT_EQ(mesh->GetFaceCount(), seed.faces) << seed.name;
        // The comparison is made after Update, so recomputing the box and normals must not change
        // the image, and the seeds have to be in the current version's form. A change to the
        // archive format needs new seeds.
        EXPECT_EQ(StoreMesh(*mesh), bytes) << seed.name;
    }
}

TEST(Mesh, AGroupMergesItsMeshesThroughTheHooksTheModuleRegistered) {
    cGroup top(1);
    // The group takes over the released mesh, as the child does below, and the top group takes the
    // child. The test therefore deletes none of them and owns only the merged part.
    top.SetPart(UnitQuad().release());
    auto* child = new cGroup(1);
    child->SetPart(MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}).release());
    // Moves the child by 10 along x, with unit scale and no rotation. Its third vertex (1, 0, 0)
    // therefore ends up at (11, 0, 0), the point checked last.
    child->SetMatrix(TransformRecord{V(10, 0, 0), V(1, 1, 1), V(0, 0, 1), 0}, MATRIX_REPLACE);
    top.AddChild(child);
    std::unique_ptr<cPart> merged(top.CreateMesh());
    ASSERT_TRUE(merged && merged->IsKindOf(RUNTIME_CLASS(cMesh)));
    const auto& mesh = static_cast<const cMesh&>(*merged);
    EXPECT_EQ(mesh.GetVertexCount(), 7);
    // The quad is split into two triangles on the way. The child's vertices follow the quad's
    // four, so its face 0, 1, 2 becomes 4, 5, 6.
    EXPECT_EQ(Faces(mesh), (std::vector<Face>{{0, 1, 2}, {0, 2, 3}, {4, 5, 6}}));
    Vector3 p;
    mesh.GetVertices()->GetPoint(6, p);
    ExpectNear(p, V(11, 0, 0));
    EXPECT_TRUE(mesh.IsGeometryStored());
}
