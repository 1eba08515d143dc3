// What the generated surfaces share: their fuzz seeds, and VRML that an
// independent reader takes with the surfaces' point and face counts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/cCube.h"
#include "geometry/cCylinder.h"
#include "geometry/cMeshGrid.h"
#include "geometry/cSphere.h"
#include "geometry/cTorus.h"
#include "scene/scene_fixture.h"
#include "surface_fixture.h"

using namespace surface_test;

namespace {

TEST(GeneratedSurfaces, TheFuzzSeedsLoadStoreBackAndUpdate) {
    std::string folder = QUILO_TEST_DATA_DIR;
    // Cuts the path at the last "/tests/", so an outer directory of the same name does no harm.
    // The data directory needs something after "tests" for the slash to match.
    folder = folder.substr(0, folder.rfind("/tests/")) + "/fuzz/seeds/";
    const struct {
        const char* name;
        const CRuntimeClass* type;
        // Counts expected after Update. The sphere's fit a closed surface of triangles with shared
        // points: 2 * 22 - 4 = 40.
        int vertices, faces;
    } seeds[] = {
        {"cSphere", RUNTIME_CLASS(cSphere), 22, 40},
        {"cCylinder", RUNTIME_CLASS(cCylinder), 37, 36},
        {"cCube", RUNTIME_CLASS(cCube), 54, 48},
        {"cTorus", RUNTIME_CLASS(cTorus), 35, 24},
        // A plain grid stored with its points: Update joins them.
        {"cMeshGrid", RUNTIME_CLASS(cMeshGrid), 12, 6},
    };
    for (const auto& seed : seeds)
        for (const char* target : {"fuzz_archive/", "fuzz_mesh/"}) {
            SCOPED_TRACE(std::string(target) + seed.name);
            std::ifstream in(folder + target + seed.name, std::ios::binary);
            // The extra parentheses round the first iterator keep this from being parsed as a
            // function declaration.
            const Bytes bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            // A seed that cannot be opened reads as no bytes. The assertion then ends the whole
            // test, so later seeds are not tried.
            ASSERT_FALSE(bytes.empty());
            // Only the base class is asked for; the stream itself decides which surface is made,
            // which the exact class comparison below checks.
            auto mesh = LoadObject<cMesh>(bytes, RUNTIME_CLASS(cMesh));
            ASSERT_TRUE(mesh);
            EXPECT_EQ(mesh->GetRuntimeClass(), seed.type);
            // The generated surfaces load without points and get them from Update. The plain grid
            // is exempt because its points are in the file.
            if (seed.type != RUNTIME_CLASS(cMeshGrid)) {
                EXPECT_EQ(mesh->GetVertexCount(), 0);
            }
            // Stored again before Update, while the mesh is still just what was loaded; the
            // comparison is byte for byte.
            EXPECT_EQ(StoreObject(*mesh), bytes);
            mesh->Update();
            EXPECT_EQ(mesh->GetVertexCount(), seed.vertices);
            EXPECT_EQ(mesh->GetFaceCount(), seed.faces);
        }
}

// A host (or an image) may hand a surface arrays of other formats; the
// surface adds the channels and components it writes.
TEST(GeneratedSurfaces, ArraysWithoutTheChannelsTheyWriteGainThem) {
    // The torus factory captures this array by reference, so it has to outlive the table of cases.
    const float torusRadii[3] = {2.0f, 0.5f, 0.0f};
    const struct {
        const char* name;
        std::function<std::unique_ptr<cMesh>()> make;
        int vertices;
    } cases[] = {
        {"sphere", [] { return std::make_unique<cSphere>(Vector3(1.0f, 1.0f, 1.0f)); }, 66},
        {"cylinder", [] { return std::make_unique<cCylinder>(Vector3(1.0f, 1.0f, 2.0f)); }, 70},
        {"cube", [] { return std::make_unique<cCube>(Vector3(1.0f, 1.0f, 1.0f)); }, 150},
        {"torus", [&] { return std::make_unique<cTorus>(torusRadii); }, 289},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<cMesh> surface = c.make();
        // The replaced arrays come back to the caller.
        std::unique_ptr<cVertArray> oldVertices(surface->GetVertices());
        // Both old arrays are fetched before the swap, because afterwards the getters return the
        // new ones and the old would leak.
        std::unique_ptr<cFaceArray> oldFaces(surface->GetFaces());
        cVertArray* vertices = new cVertArray(1, 0);
        // The property value is the pointer itself, so its address and the size of a pointer are
        // passed. The test does not delete the new array; the surface keeps it.
        ASSERT_EQ(surface->SetProperty(PROPERTY_MESH_VERTICES, &vertices, int(sizeof vertices)),
                  kPropertyOk);
        cFaceArray* faces = new cFaceArray(1, 0);
        ASSERT_EQ(surface->SetProperty(PROPERTY_MESH_FACES, &faces, int(sizeof faces)),
                  kPropertyOk);
        surface->Update();
        EXPECT_EQ(surface->GetVertexCount(), c.vertices);
        Vector3 p;
        surface->GetVertices()->GetPoint(c.vertices - 1, p);
        // The point count could be right with a coordinate channel missing. A last point off y = 0
        // shows that y was really written.
        EXPECT_NE(p.y, 0.0f);
    }
}

#ifdef QUILO_VRML_READER
TEST(GeneratedSurfaces, AnIndependentReaderCountsTheirPointsAndFaces) {
    const float torusRadii[3] = {2.0f, 0.5f, 0.0f};
    const struct {
        const char* name;
        std::function<std::unique_ptr<cMesh>()> make;
        // Both lines are matched as one piece of text, points directly before faces. The closing
        // newline stops 128 from matching a longer number such as 1280.
        const char* counts;
    } cases[] = {
        {"sphere", [] { return std::make_unique<cSphere>(Vector3(1.0f, 1.0f, 1.0f)); },
         "Coordinate3 66\nIndexedFaceSet 128\n"},
        {"cylinder", [] { return std::make_unique<cCylinder>(Vector3(1.0f, 1.0f, 2.0f)); },
         "Coordinate3 70\nIndexedFaceSet 64\n"},
        {"cube", [] { return std::make_unique<cCube>(Vector3(1.0f, 1.0f, 1.0f)); },
         "Coordinate3 150\nIndexedFaceSet 192\n"},
        {"torus", [&] { return std::make_unique<cTorus>(torusRadii); },
         "Coordinate3 289\nIndexedFaceSet 256\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<cMesh> surface = c.make();
        surface->Update();
        // mkstemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal. It also creates the file; its descriptor is closed because
        // CStdioFile opens the file again by name.
        char path[] = "/tmp/quilo-surface-XXXXXX";
        ::close(::mkstemp(path));
        {
            CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
            // VRML 1.0 text must begin with this header, so it is written before the surface adds
            // its nodes.
            file.WriteString("#VRML V1.0 ascii\n\n");
            surface->OutputVRML(&file, 0, nullptr);
            // Closed before the reader starts, so that buffered text has reached the file.
            file.Close();
        }
        bool ok = false;
        const std::string nodes = scene_test::ReadBack(path, ok, "--counts");
        EXPECT_TRUE(ok) << scene_test::ReadText(path);
        EXPECT_NE(nodes.find(c.counts), std::string::npos) << nodes;
        ::remove(path);
    }
}
#else
// Keeps the same test name, so a build without the reader reports a skip instead of silently
// lacking the test.
TEST(GeneratedSurfaces, AnIndependentReaderCountsTheirPointsAndFaces) {
    GTEST_SKIP() << "no VRML reader: libcoin-dev is not installed";
}
#endif

} // namespace
