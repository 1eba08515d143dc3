// Swept surfaces: the capped sweep's counts and cap windings, the tube of a
// closed path, the frames (straight paths and the along-y fallback), the
// facing kept by a reversed profile, degenerate input, properties, the
// archive image and VRML read by an independent reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/cPatch.h"
#include "geometry/cSOR.h"
#include "geometry/cSweep.h"
#include "mesh_fixture.h"
#include "profile_fixture.h"
#include "scene/scene_fixture.h"

using core_test::Catch;
using core_test::Load;
using core_test::Store;
using mesh_test::ExpectNear;
using mesh_test::Face;
using mesh_test::Faces;
using mesh_test::V;
using profile_test::Reversed;
using profile_test::SignedVolume;
using profile_test::XY;

namespace {

const std::vector<XY> kSquare = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
const std::vector<Vector3> kAlongZ = {V(0, 0, 0), V(0, 0, 5), V(0, 0, 10)};

std::unique_ptr<cSweep> MakeSweep(const std::vector<XY>& profile, const std::vector<Vector3>& path,
                                  int steps) {
    auto sweep = std::make_unique<cSweep>(steps);
    profile_test::FillProfile(*sweep->GetProfile(), profile);
    cVertArray* q = sweep->GetPath();
    q->SetSize(static_cast<int>(path.size()));
    for (size_t i = 0; i < path.size(); ++i)
        q->SetPoint(static_cast<int>(i), path[i]);
    sweep->Update();
    return sweep;
}

} // namespace

TEST(Sweep, ConstructionAndProperties) {
    cSweep sweep(7);
    EXPECT_EQ(sweep.GetKind(), kSweepKind);
    int32_t steps = 0, mapping = 0;
    ASSERT_EQ(sweep.GetProperty(PROPERTY_SWEEP_STEPS, &steps, 4), kPropertyOk);
    ASSERT_EQ(sweep.GetProperty(PROPERTY_PART_MAPPING, &mapping, 4), kPropertyOk);
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(mapping, MAPPING_GENERATOR);
    EXPECT_EQ(sweep.Duplicate(), nullptr);

    auto set = [&](int id, CObject* p) { return sweep.SetProperty(id, &p, int(sizeof p)); };
    cVertArray xy(1, 3), xyz(2, 3);
    EXPECT_EQ(set(PROPERTY_SWEEP_PATH, &xy), kPropertyUnknown); // a path needs z
    EXPECT_EQ(set(PROPERTY_SWEEP_PROFILE, nullptr), kPropertyUnknown);
    EXPECT_EQ(set(PROPERTY_SWEEP_PROFILE, sweep.GetPath()), kPropertyUnknown);
    cVertArray* oldPath = sweep.GetPath();
    auto path = std::make_unique<cVertArray>(2, 0);
    ASSERT_EQ(set(PROPERTY_SWEEP_PATH, path.get()), kPropertyOk);
    EXPECT_EQ(sweep.GetPath(), path.release());
    delete oldPath; // the replaced path is the caller's
}

TEST(Sweep, CappedSquareAlongZ) {
    auto sweep = MakeSweep(kSquare, kAlongZ, 4);
    EXPECT_EQ(sweep->GetVertexCount(), 33);
    EXPECT_EQ(sweep->GetFaceCount(), 34);
    EXPECT_EQ(sweep->GetVerticesPerFace(), 0);
    EXPECT_EQ(sweep->GetFaceSize(0), 4);
    EXPECT_EQ(sweep->GetFaceSize(1), 4);
    EXPECT_EQ(sweep->GetFaceSize(2), 3);
    // The caps lie at the path's ends; the end cap winds against the start's.
    Vector3 p;
    for (int i = 0; i < 4; ++i) {
        sweep->GetVertices()->GetPoint(i, p);
        EXPECT_FLOAT_EQ(p.z, 0.0f);
        sweep->GetVertices()->GetPoint(4 + i, p);
        EXPECT_FLOAT_EQ(p.z, 10.0f);
    }
    const std::vector<Face> faces = Faces(*sweep);
    const Face& s = faces[0];
    EXPECT_EQ(faces[1], (Face{s[1] + 4, s[0] + 4, s[3] + 4, s[2] + 4}));
    // Along z the frame's N is up: profile x runs along y, profile y along -x.
    sweep->GetVertices()->GetPoint(8 + 2 * 5 + 2, p); // point (1, 1) at z = 5
    ExpectNear(p, V(-1, 1, 5));
    // The sides close no more than the profile does: a 4-point profile
    // leaves the side from its last point to its first open.
    auto open = MakeSweep({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, kAlongZ, 4);
    EXPECT_EQ(open->GetFaceCount(), 2 * 1 + 2 * 4 * 3);
}

TEST(Sweep, ClosedPathIsATubeWhoseLastRingIsTheFirst) {
    const std::vector<Vector3> loop = {V(5, 0, 0), V(0, 0, 5), V(-5, 0, 0), V(0, 0, -5),
                                       V(5, 0, 0)};
    auto sweep = MakeSweep(kSquare, loop, 8);
    EXPECT_EQ(sweep->GetVerticesPerFace(), 3);
    EXPECT_EQ(sweep->GetVertexCount(), 9 * 5);
    EXPECT_EQ(sweep->GetFaceCount(), 2 * 8 * 4);
    for (int e = 0; e < 5; ++e) {
        Vector3 first, last;
        sweep->GetVertices()->GetPoint(e * 9, first);
        sweep->GetVertices()->GetPoint(e * 9 + 8, last);
        ExpectNear(first, last, 0.0f);
    }
}

TEST(Sweep, StraightPathFrames) {
    const std::vector<Vector3> z = {V(0, 0, 0), V(0, 0, 1), V(0, 0, 2)};
    const std::vector<Vector3> y = {V(0, 0, 0), V(0, 1, 0), V(0, 2, 0)};
    const SweepFrameAxes alongZ = SweepFrame(z, 2, 1, 0);
    ExpectNear(alongZ.n, V(0, 1, 0), 0.0f);
    ExpectNear(alongZ.t, V(0, 0, 1), 0.0f);
    // Along y no part of up lies across the path: N falls back to x.
    const SweepFrameAxes alongY = SweepFrame(y, 2, 1, 0);
    ExpectNear(alongY.n, V(1, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(alongY.b.Length(), 1.0f);

    // So a sweep along y keeps the profile's full width.
    auto sweep = MakeSweep(kSquare, {V(0, 0, 0), V(0, 5, 0), V(0, 10, 0)}, 4);
    sweep->Update();
    const BoundingBox* box = sweep->GetBBox();
    EXPECT_FLOAT_EQ(box->max.x - box->min.x, 2.0f);
    EXPECT_FLOAT_EQ(box->max.z - box->min.z, 2.0f);
    EXPECT_FLOAT_EQ(box->max.y - box->min.y, 10.0f);
}

TEST(Sweep, ReversedProfileKeepsTheFacing) {
    auto forward = MakeSweep(kSquare, kAlongZ, 4);
    auto backward = MakeSweep(Reversed(kSquare), kAlongZ, 4);
    const double a = SignedVolume(*forward), b = SignedVolume(*backward);
    EXPECT_NEAR(std::fabs(a), 40.0, 1e-3);
    EXPECT_NEAR(a, b, 1e-3);
}

TEST(Sweep, InputBelowTheDataModelLeavesAnEmptyMesh) {
    struct Case {
        const char* name;
        std::vector<XY> profile;
        std::vector<Vector3> path;
        int steps;
    } cases[] = {
        {"one profile point", {{0, 0}}, kAlongZ, 4}, {"one path point", kSquare, {V(0, 0, 0)}, 4},
        {"one step", kSquare, kAlongZ, 1},           {"no steps", kSquare, kAlongZ, 0},
        {"negative steps", kSquare, kAlongZ, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sweep = MakeSweep(c.profile, c.path, c.steps);
        EXPECT_EQ(sweep->GetVertexCount(), 0);
        EXPECT_EQ(sweep->GetFaceCount(), 0);
    }
    // Too many vertices are refused, leaving no geometry.
    auto sweep = MakeSweep(kSquare, kAlongZ, 4);
    sweep->SetSteps(20000);
    EXPECT_TRUE(Catch<cQLOException>([&] { sweep->Update(); }));
    EXPECT_EQ(sweep->GetVertexCount(), 0);
    sweep->SetSteps(0x7FFFFFFF);
    EXPECT_TRUE(Catch<cQLOException>([&] { sweep->Update(); }));
    // A flat profile gives caps of no height: coordinates stay finite.
    auto flat = MakeSweep({{-1, 0}, {1, 0}, {0, 0}, {-1, 0}}, kAlongZ, 2);
    for (int i = 0; i < flat->GetVertexCount(); ++i)
        EXPECT_TRUE(std::isfinite(flat->GetVertices()->GetValue(kMeshChannelU + 1, i)));
}

TEST(Sweep, ArchiveKeepsProfilePathAndSteps) {
    auto sweep = MakeSweep(kSquare, kAlongZ, 4);
    const auto bytes = Store([&](CArchive& ar) { ar.WriteObject(sweep.get()); });
    std::unique_ptr<cSweep> loaded;
    Load(bytes, [&](CArchive& ar) {
        loaded.reset(static_cast<cSweep*>(ar.ReadObject(RUNTIME_CLASS(cSweep))));
    });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetVertexCount(), 0);
    EXPECT_EQ(loaded->GetSteps(), 4);
    loaded->Update();
    EXPECT_EQ(loaded->GetVertexCount(), 33);
    EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteObject(loaded.get()); }), bytes);

    std::unique_ptr<cPart> copy(sweep->CreateMesh());
    EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(cMesh));
    EXPECT_EQ(static_cast<cMesh*>(copy.get())->GetFaceCount(), 32 + 4);
}

TEST(Sweep, VRMLIsBracketedByItsComments) {
    auto sweep = MakeSweep(kSquare, kAlongZ, 4);
    const std::string text = scene_test::VRMLText(*sweep, 0);
    EXPECT_EQ(text.rfind("# swept surface begin\n", 0), 0u) << text;
    EXPECT_NE(text.find("# swept surface end\n"), std::string::npos) << text;
}

#ifdef QUILO_VRML_READER
TEST(Sweep, AnIndependentReaderCountsItsPointsAndFaces) {
    auto sweep = MakeSweep(kSquare, kAlongZ, 4);
    char path[] = "/tmp/quilo-sweep-XXXXXX";
    ::close(::mkstemp(path));
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.WriteString("#VRML V1.0 ascii\n\n");
        sweep->OutputVRML(&file, 0, nullptr);
        file.Close();
    }
    bool ok = false;
    const std::string nodes = scene_test::ReadBack(path, ok, "--counts");
    EXPECT_TRUE(ok) << scene_test::ReadText(path);
    EXPECT_NE(nodes.find("Coordinate3 33\nIndexedFaceSet 34\n"), std::string::npos) << nodes;
    ::remove(path);
}
#else
TEST(Sweep, AnIndependentReaderCountsItsPointsAndFaces) {
    GTEST_SKIP() << "no VRML reader: libcoin-dev is not installed";
}
#endif

TEST(GeneratedSurfaceSeeds, TheFuzzSeedsAreImagesThatUpdate) {
    // The seeds were stored once from the surfaces built as the tests here
    // build them: a quarter-turned square, a square swept along z, a bulging
    // patch. Each loads, stores back byte for byte and updates.
    std::string folder = QUILO_TEST_DATA_DIR;
    folder = folder.substr(0, folder.rfind("/tests/")) + "/fuzz/seeds/";
    struct Seed {
        const char* path;
        const CRuntimeClass* type;
        int vertices;
    } seeds[] = {
        {"fuzz_mesh/cSOR", RUNTIME_CLASS(cSOR), 5 * 9 + 8},
        {"fuzz_mesh/cSweep", RUNTIME_CLASS(cSweep), 33},
        {"fuzz_archive/cPatch", RUNTIME_CLASS(cPatch), 0},
    };
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.path);
        std::ifstream in(folder + seed.path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        std::unique_ptr<CObject> object;
        Load(bytes, [&](CArchive& ar) { object.reset(ar.ReadObject(seed.type)); });
        ASSERT_TRUE(object);
        EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteObject(object.get()); }), bytes);
        static_cast<cQLOobj*>(object.get())->Update();
        if (seed.type != RUNTIME_CLASS(cPatch)) {
            EXPECT_EQ(static_cast<cMesh*>(object.get())->GetVertexCount(), seed.vertices);
        }
    }
}
