// Meshes as VRML 1.0: the text of a small mesh, the faces a level of detail
// keeps, texture coordinates and their index list, inline files, and an
// independent reader taking what is written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/core_fixture.h"
#include "mesh_fixture.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"
#include "scene/scene_fixture.h"

using core_test::Catch;
using namespace mesh_test;
using scene_test::VRMLText;

namespace {

// The search resumes one character after each hit, not after the whole match, so overlapping
// occurrences are counted separately.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Returns void because ASSERT_EQ needs a function without a result. A refused property ends only
// this helper; the calling test is marked failed but runs on with the old value.
void SetInt(cQLOobj& o, int id, int32_t value) {
    ASSERT_EQ(o.SetProperty(id, &value, 4), kPropertyOk);
}

} // namespace

TEST(MeshVRML, ASmallMeshWritesItsPointsAndFaces) {
    // A quad and a triangle share one mesh, so each index row has to end at its own corner count:
    // four indexes and -1 for the first, three and -1 for the second.
    auto mesh =
        MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0.5f}}, {{0, 1, 2, 3}, {0, 2, 3}});
    mesh->Update();
    // The second argument is the indentation level, so at 1 every line starts one tab deeper than
    // at 0. Numbers have three decimals, and the last row of each list keeps its comma, which a
    // line-by-line comparison would notice if it changed.
    EXPECT_EQ(VRMLText(*mesh, 1), "\tSeparator  { \n"
                                  "\t\tShapeHints { \n"
                                  "\t\t\tvertexOrdering  CLOCKWISE  \n"
                                  "\t\t\tshapeType  SOLID  \n"
                                  "\t\t} \n"
                                  "\t\tCoordinate3  { \n"
                                  "\t\t\tpoint  [ \n"
                                  "\t\t\t0.000 0.000 0.000,\n"
                                  "\t\t\t0.000 1.000 0.000,\n"
                                  "\t\t\t1.000 1.000 0.000,\n"
                                  "\t\t\t1.000 0.000 0.500,\n"
                                  "\t\t\t] \n"
                                  "\t\t} \n"
                                  "\t\tIndexedFaceSet  { \n"
                                  "\t\t\tcoordIndex  [ \n"
                                  "\t\t\t0, 1, 2, 3, -1,\n"
                                  "\t\t\t0, 2, 3, -1,\n"
                                  "\t\t\t] \n"
                                  "\t\t} \n"
                                  "\t} \n");
    // A malformed mesh writes nothing.
    auto bad = MakeMesh({{0, 0, 0}}, {{0, 0, 1}});
    // The mesh has one point, index 0, and its face names index 1. The writer has to find this by
    // itself, since Update was not called on the mesh.
    EXPECT_TRUE(Catch<cQLOException>([&] { VRMLText(*bad, 0); }));
}

TEST(MeshVRML, TheLevelOfDetailStepsOverFaces) {
    std::vector<P> points;
    std::vector<Face> faces;
    // No two triangles share a point, so the indexes in a row identify the face that wrote it:
    // face f is 3f, 3f+1, 3f+2, and face 6 reads 18, 19, 20.
    for (int i = 0; i < 11; ++i) {
        points.push_back({float(i), 0, 0});
        points.push_back({float(i), 1, 0});
        points.push_back({float(i) + 1, 1, 0});
        faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    auto mesh = MakeMesh(points, faces);
    mesh->Update();
    struct Case {
        int lod;
        std::vector<int> written;
    };
    // At 50 the writer steps by six faces: 0, 6, and then 12, which is past the last face, 10. At
    // 100 only face 0 is left, and a negative level gives the same result instead of writing all
    // or none.
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {50, {0, 6}}, {100, {0}}, {-1, {0}}};
    for (const Case& c : cases) {
        mesh->SetLOD(c.lod);
        const std::string text = VRMLText(*mesh, 0);
        std::string expect;
        for (int f : c.written)
            expect += "\t\t" + std::to_string(3 * f) + ", " + std::to_string(3 * f + 1) + ", " +
                      std::to_string(3 * f + 2) + ", -1,\n";
        // The comparison covers everything between the line after "coordIndex" and the closing
        // bracket, so a surplus face fails as surely as a lost one. The search respects case, so
        // it would not stop at "textureCoordIndex".
        const size_t from = text.find("coordIndex");
        ASSERT_NE(from, std::string::npos);
        const size_t start = text.find('\n', from) + 1;
        EXPECT_EQ(text.substr(start, text.find("\t\t] ", start) - start), expect) << c.lod;
    }
}

TEST(MeshVRML, TexturedMaterialsWriteCoordinatesIndexedLikeTheFaces) {
    MaterialScene s;
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2, 3}, {3, 2, 1}},
                         kXYZ | 0x10);
    // Both values are chosen to change on the way out. The v coordinate is written as 1 - v, so
    // 0.25 becomes 0.750 and the untouched 0 of vertex 0 becomes 1.000; the u of 1.5 is held to
    // 1.000.
    mesh->GetVertices()->SetUV(1, 1.5f, 0.25f);
    SetInt(*mesh, PROPERTY_PART_MATERIAL_ID, 1);
    mesh->Update();
    mesh->SetLOD(100); // only the first face
    const std::string text = VRMLText(*mesh, 0, &s.scene);
    EXPECT_NE(text.find("\tTextureCoordinate2  { \n\t\tpoint  [ \n\t\t0.000 1.000,\n"
                        "\t\t1.000 0.750,\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\ttextureCoordIndex  [ \n\t\t0, 1, 2, 3, -1,\n\t\t] \n"),
              std::string::npos)
        << text;
    // One match is the face's row in coordIndex and the other its row in textureCoordIndex. Both
    // lists must drop the same faces, or a reader would pair corners with the wrong coordinates.
    EXPECT_EQ(Count(text, "0, 1, 2, 3, -1,"), 2u);
    // Writing and updating a textured mesh must not add normal channels to vertices that came
    // without them.
    EXPECT_EQ(mesh->GetVertices()->GetChannel(kMeshChannelNormal), nullptr);

    // Vertices without coordinates leave both out.
    auto bare = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}});
    SetInt(*bare, PROPERTY_PART_MATERIAL_ID, 1);
    // Needed because a mesh without the 0x10 channels starts with spherical mapping, which
    // computes coordinates and would write them. Generator mapping takes them from the vertices,
    // and these have none.
    SetInt(*bare, PROPERTY_PART_MAPPING, MAPPING_GENERATOR);
    bare->Update();
    const std::string plain = VRMLText(*bare, 0, &s.scene);
    EXPECT_EQ(plain.find("TextureCoordinate2"), std::string::npos);
    EXPECT_EQ(plain.find("textureCoordIndex"), std::string::npos);
    EXPECT_NE(plain.find("Material"), std::string::npos); // the material writes itself
}

using MeshVRMLFiles = scene_test::PrivateFolderTest;

TEST_F(MeshVRMLFiles, AnInlineMeshWritesItsBoxAndAFileOfItsOwn) {
    // The points span 0 to 4, 0 to 2 and 0 to 1, so the written size is 4 2 1 and the centre is
    // half of each, 2 1 0.5. The box comes from Update, which therefore runs before the text is
    // made.
    auto mesh = MakeMesh({{0, 0, 0}, {0, 2, 0}, {4, 2, 1}}, {{0, 1, 2}});
    mesh->Update();
    SetInt(*mesh, PROPERTY_VRML_INLINE, 1);
    const char name[] = "part.wrl";
    ASSERT_EQ(mesh->SetProperty(PROPERTY_VRML_INLINE_FILE, name, sizeof name), kPropertyOk);
    EXPECT_EQ(VRMLText(*mesh, 1), "\tWWWInline  { \n"
                                  "\t\tname  \"part.wrl\"\n"
                                  "\t\tbboxSize  4.000 2.000 1.000\n"
                                  "\t\tbboxCenter  2.000 1.000 0.500\n"
                                  "\t} \n");
    const std::string file = scene_test::ReadText(folder_ + "/part.wrl");
    // A reverse search limited to position 0 can match only there, so this asks whether the file
    // begins with the header. The separator starts without a tab: the inline file has its own
    // indentation, not the level 1 of the outer text.
    EXPECT_EQ(file.rfind("#VRML V1.0 ascii\n\n \nSeparator  { \n", 0), 0u) << file;
    EXPECT_NE(file.find("\t\t0, 1, 2, -1,\n"), std::string::npos) << file;

    const char escape[] = "../outside.wrl";
    // Setting the property accepts a name that climbs out of the folder; the refusal comes when
    // the mesh is written. A caller that checks only the property's result will not learn of it.
    ASSERT_EQ(mesh->SetProperty(PROPERTY_VRML_INLINE_FILE, escape, sizeof escape), kPropertyOk);
    EXPECT_TRUE(Catch<cQLOException>([&] { VRMLText(*mesh, 0); }));
}

#ifdef QUILO_VRML_READER
TEST_F(MeshVRMLFiles, AnIndependentReaderTakesTheMesh) {
    MaterialScene s;
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}},
                         {{0, 1, 2, 3}, {3, 2, 4}}, kXYZ);
    SetInt(*mesh, PROPERTY_PART_MATERIAL_ID, 1); // textured, spherical mapping
    mesh->Update();
    const std::string path = folder_ + "/mesh.wrl";
    {
        // The block closes the file before the reader opens the same path, so the reader sees the
        // full text and not what is still buffered.
        CStdioFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.WriteString("#VRML V1.0 ascii\n\n");
        mesh->OutputVRML(&file, 0, &s.scene);
        file.Close();
    }
    bool ok = false;
    const std::string nodes = scene_test::ReadBack(path, ok);
    EXPECT_TRUE(ok) << scene_test::ReadText(path);
    // The order matters as much as the names: in VRML 1.0 a property node acts on the shapes after
    // it, so material, texture coordinates, hints and points must all precede the face set.
    EXPECT_EQ(nodes, "Material\nTextureCoordinate2\nShapeHints\nCoordinate3\nIndexedFaceSet\n")
        << scene_test::ReadText(path);
}
#else
// The same test name is used in both builds, so a build without the reader reports a skipped test
// instead of silently having one fewer.
TEST(MeshVRML, AnIndependentReaderTakesTheMesh) {
    GTEST_SKIP() << "no VRML reader: libcoin-dev is not installed";
}
#endif
