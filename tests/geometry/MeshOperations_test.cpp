// The mesh topology operations: welding (first occurrences, the tolerance,
// hash buckets, colliding hashes), unsharing, orienting, reversing,
// splitting at centres with the update after it, the choice by code, and the
// refusals that change nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/MeshOperations.h"
#include "geometry/cMesh.h"

using core_test::Catch;

namespace {

// Builds small meshes, runs one topology operation on each and compares the vertex and face arrays
// with results worked out by hand. Arrays wraps a cMesh and turns its per-component face storage
// into plain corner lists, so that a whole mesh can be compared in one expression. The cube and
// grid builders feed the welding and orienting tests, while the other tests add their few vertices
// and faces directly. Refusals are checked twice over: the exception must come, and the arrays
// must still hold what they held before.
constexpr int kXYZ = 2, kNormal = 8, kUV = 0x10;
constexpr int kCount = 1, kTri = 2, kQuad = 4, kMaterial = 8;

using Corners = std::vector<uint16_t>;

// A mesh built up vertex by vertex and face by face.
struct Arrays {
    // A vpf of 3 or 4 fixes the size of every face. With 0 each face carries its own size in
    // component 0, so the face format then has to include kCount.
    Arrays(int vertexFormat, int faceFormat, int vpf)
        : mesh(std::make_unique<cMesh>(vertexFormat, faceFormat, kNormal, 0, 0)), vpf(vpf) {
        mesh->SetVerticesPerFace(vpf);
    }
    // Asks the mesh each time instead of keeping a reference, so the helpers still read the right
    // array if an operation has replaced it.
    cVertArray& v() const { return *mesh->GetVertices(); }
    cFaceArray& f() const { return *mesh->GetFaces(); }
    int AddVertex(float x, float y, float z) {
        const int i = v().GetCount();
        v().SetSize(i + 1);
        v().SetValue(0, i, x);
        v().SetValue(1, i, y);
        v().SetValue(2, i, z);
        return i;
    }
    // Takes the vertex count as it stands, so SetCounts grows the faces alone. The corners go to
    // components 1 and up, because component 0 is kept for the size: {1, 2, 3, 4} in a mixed mesh
    // is stored as 4, 1, 2, 3, 4.
    int AddFace(const Corners& c) {
        const int i = f().GetCount();
        mesh->SetCounts(v().GetCount(), i + 1);
        if (f().GetComponent(0)) f().SetValue(0, i, static_cast<uint16_t>(c.size()));
        for (size_t k = 0; k < c.size(); ++k)
            f().SetValue(static_cast<int>(k) + 1, i, c[k]);
        return i;
    }
    // Reads as many corners as the fixed size or the face's own count says. A triangle in a mixed
    // mesh therefore comes back with three entries, and its unused fourth component stays out of
    // the comparison.
    Corners Face(int i) const {
        Corners c;
        const int size = vpf ? vpf : f().GetValue(0, i);
        for (int k = 1; k <= size; ++k)
            c.push_back(f().GetValue(k, i));
        return c;
    }
    std::vector<Corners> Faces() const {
        std::vector<Corners> out;
        for (int i = 0; i < f().GetCount(); ++i)
            out.push_back(Face(i));
        return out;
    }
    std::array<float, 3> Pos(int i) const {
        return {v().GetValue(0, i), v().GetValue(1, i), v().GetValue(2, i)};
    }
    std::unique_ptr<cMesh> mesh;
    int vpf;
};

// A cube of 24 vertices (4 per side, each corner repeated) with per-side
// normals and texture coordinates, as quads.
Arrays UnsharedCube() {
    Arrays m(kXYZ | kNormal | kUV, kQuad, 4);
    // The bits of a corner number are its coordinates, x in bit 2, y in bit 1 and z in bit 0, so
    // corner 6 is (1, 1, 0). Each side is listed so that its right-handed normal points outwards,
    // which makes two neighbouring sides run their common edge in opposite directions. The
    // orienting test relies on that.
    const int sides[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                 {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
    for (int s = 0; s < 6; ++s) {
        Corners c;
        for (int k = 0; k < 4; ++k) {
            const int corner = sides[s][k];
            const int i =
                m.AddVertex(static_cast<float>(corner >> 2), static_cast<float>((corner >> 1) & 1),
                            static_cast<float>(corner & 1));
            m.v().SetNormal(i, Vector3(normals[s][0], normals[s][1], normals[s][2]));
            // The first coordinate tells the sides apart and the second the corners within a side.
            // No two of the 24 vertices share both, so the welding test can tell which one
            // survived.
            m.v().SetUV(i, 0.1f * static_cast<float>(s), 0.25f * static_cast<float>(k));
            c.push_back(static_cast<uint16_t>(i));
        }
        m.AddFace(c);
    }
    return m;
}

// A grid of size x size quads over [0, extent]^2 with four vertices of its own per quad.
Arrays UnsharedGrid(int size, float extent) {
    // Indices are 16 bits wide, so 4 * size * size may not pass 65,536, which allows a size of up
    // to 128.
    Arrays m(kXYZ, kQuad, 4);
    m.mesh->SetCounts(4 * size * size, size * size);
    const float step = extent / static_cast<float>(size);
    const int dx[4] = {0, 1, 1, 0}, dy[4] = {0, 0, 1, 1};
    for (int q = 0; q < size * size; ++q)
        for (int k = 0; k < 4; ++k) {
            const int i = 4 * q + k;
            // The lattice number is formed as an integer before the one multiplication. Corners of
            // neighbouring quads that meet at a point thus get identical floats, and their merging
            // does not hang on the tolerance.
            m.v().SetValue(0, i, static_cast<float>(q % size + dx[k]) * step);
            m.v().SetValue(1, i, static_cast<float>(q / size + dy[k]) * step);
            m.f().SetValue(k + 1, q, static_cast<uint16_t>(i));
        }
    return m;
}

TEST(WeldVertices, CubeOfTwentyFourKeepsEightWithTheFirstOccurrencesChannels) {
    Arrays m = UnsharedCube();
    const Arrays before = UnsharedCube();
    m.mesh->WeldVertices();
    ASSERT_EQ(m.v().GetCount(), 8);
    ASSERT_EQ(m.f().GetCount(), 6);
    // Every old corner now names the survivor at its position, which holds
    // the normal and texture coordinates of the first vertex seen there.
    std::map<std::array<float, 3>, int> firstAt;
    // emplace leaves an existing key alone, so the map keeps the lowest vertex index at each
    // position. Exact floats serve as keys because the coordinates are exactly 0 or 1.
    for (int i = 0; i < before.v().GetCount(); ++i)
        firstAt.emplace(before.Pos(i), i);
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 4; ++k) {
            const int old = before.f().GetValue(k + 1, face);
            const int now = m.f().GetValue(k + 1, face);
            EXPECT_EQ(m.Pos(now), before.Pos(old));
            const int first = firstAt.at(before.Pos(old));
            for (int c : {4, 5, 6, 7, 8})
                EXPECT_EQ(m.v().GetValue(c, now), before.v().GetValue(c, first)) << "channel " << c;
        }
    // Survivors keep the order of their first occurrences.
    EXPECT_EQ(m.Face(0), (Corners{0, 1, 2, 3}));
}

// The third vertex repeats the first, so two survivors must give the face {0, 1, 0}. For the
// bucket edge, 103 * 0.0097085 is 0.99998 and truncates to 0, while 103 * 0.0097090 is 1.00003 and
// truncates to 1. Near 1000 adjacent floats are about 6e-5 apart, so there just equal values
// merge.
TEST(WeldVertices, MergesOnlyWithinTheToleranceAndTheSameBucket) {
    // 103 x crosses 1 between x = 0.0097085 and x = 0.0097090: the same
    // distance apart falls into one bucket or two.
    struct Case {
        const char* name;
        float x0, x1;
        int survivors;
    } cases[] = {
        {"5e-7 apart, one bucket", 0.5f, 0.5f + 5e-7f, 1},
        {"5e-7 apart across a bucket edge", 0.0097085f, 0.0097090f, 2},
        {"2e-6 apart", 0.5f, 0.5f + 2e-6f, 2},
        {"2e-6 apart near a cell edge", 4e-6f * 1000.0f - 1e-6f, 4e-6f * 1000.0f + 1e-6f, 2},
        {"9e-7 apart across a cell edge", 4e-6f * 1000.0f - 4.5e-7f, 4e-6f * 1000.0f + 4.5e-7f, 1},
        {"minus and plus zero", -0.0f, 0.0f, 1},
        {"large and exact", 1000.0f, 1000.0f, 1},
        {"large, one float apart", 1000.0f, std::nextafter(1000.0f, 2000.0f), 2},
        {"not a number", NAN, NAN, 3},
    };
    for (const Case& c : cases) {
        Arrays m(kXYZ, kTri, 3);
        m.AddVertex(c.x0, 0.0f, 0.0f);
        m.AddVertex(c.x1, 0.0f, 0.0f);
        m.AddVertex(c.x0, 0.0f, 0.0f);
        m.AddFace({0, 1, 2});
        m.mesh->WeldVertices();
        EXPECT_EQ(m.v().GetCount(), c.survivors) << c.name;
        // With one survivor every corner is 0 and the count has said it all. NaN equals nothing,
        // itself included, so its three vertices stay separate and the {0, 1, 0} pattern does not
        // apply.
        if (c.survivors == 1 || std::isnan(c.x0)) continue;
        EXPECT_EQ(m.Face(0), (Corners{0, 1, 0})) << c.name;
    }
}

// Distances are measured to survivors, so a chain of close vertices does not collapse into one.
// Vertex 2 lies 8e-7 from vertex 1 but 1.6e-6 from vertex 0, and becomes survivor 1. Vertex 3 lies
// 1e-7 from vertex 0 and joins it. Faces that lose a corner this way, such as {0, 0, 1}, are kept.
TEST(WeldVertices, JoinsSurvivorsNotTheVerticesMergedIntoThem) {
    // The second vertex joins the first; the third is near the second's
    // position but not the first's, so it survives on its own.
    Arrays m(kXYZ, kTri, 3);
    m.AddVertex(0.25f, 0.0f, 0.0f);
    m.AddVertex(0.25f + 8e-7f, 0.0f, 0.0f);
    m.AddVertex(0.25f + 1.6e-6f, 0.0f, 0.0f);
    m.AddVertex(0.25f + 1e-7f, 0.0f, 0.0f);
    m.AddFace({0, 1, 2});
    m.AddFace({3, 2, 1});
    m.mesh->WeldVertices();
    EXPECT_EQ(m.v().GetCount(), 2);
    EXPECT_EQ(m.Faces(), (std::vector<Corners>{{0, 0, 1}, {0, 1, 0}}));
}

TEST(WeldVertices, GridsWhoseHashesCollideWeldToTheirLatticePoints) {
    // At unit scale the 10,201 lattice points share about 1,200 hash values.
    for (const float extent : {1.0f, 100.0f}) {
        // 100 x 100 quads bring 40,000 vertices for 101 x 101 distinct points. Points that share a
        // bucket without being close must stay apart, so a weld that trusted the hash alone would
        // leave far fewer.
        Arrays m = UnsharedGrid(100, extent);
        ASSERT_EQ(m.v().GetCount(), 40000);
        m.mesh->WeldVertices();
        EXPECT_EQ(m.v().GetCount(), 101 * 101) << extent;
        // Lattice neighbours along a row are one step apart.
        const float step = extent / 100.0f;
        const std::vector<Corners> faces = m.Faces();
        // Looks at every 97th quad. As 97 and 100 have no common factor, the samples wander over
        // the columns instead of staying in one.
        for (size_t q = 0; q < faces.size(); q += 97) {
            const auto a = m.Pos(faces[q][0]), b = m.Pos(faces[q][1]), c = m.Pos(faces[q][2]);
            EXPECT_NEAR(b[0] - a[0], step, 1e-4f * extent);
            EXPECT_NEAR(c[1] - b[1], step, 1e-4f * extent);
        }
    }
}

// The weights are 103, 1070 and 97 for x, y and z. A sum of -2.1 truncates to -2 and lands in
// bucket 2, where rounding down would give 3. For x = 2^57 the product 103 * 2^57 exceeds the
// signed 64-bit range; its low bits read as (103 - 128) * 2^57, whose magnitude is 25 * 2^57.
// Infinite and NaN sums are expected in bucket 0.
TEST(WeldHashBucket, TruncatesMakesNonNegativeAndNeverOverflows) {
    const uint64_t p57 = uint64_t{1} << 57;
    struct Case {
        const char* name;
        float x, y, z;
        uint32_t buckets;
        uint64_t expect;
    } cases[] = {
        {"sum truncated", 0.01f, 0.001f, 0.0f, 1000, 2}, // 1.03 + 1.07
        {"negative sum", -0.01f, -0.001f, 0.0f, 1000, 2},
        {"z counts", 0.0f, 0.0f, 1.0f, 1000, 97},
        {"modulo the buckets", 10.0f, 0.0f, 0.0f, 333, 1030 % 333},
        {"beyond 32 bits", 0x1p40f, 0.0f, 0.0f, 1000, (103 * (uint64_t{1} << 40)) % 1000},
        {"past 2^63 the low bits read as signed", 0x1p57f, 0.0f, 0.0f, 1000, (25 * p57) % 1000},
        {"the same below zero", -0x1p57f, 0.0f, 0.0f, 1000, (25 * p57) % 1000},
        {"from 2^64 on the low bits are zero", 0x1p64f, 0.0f, 0.0f, 1000, 0},
        {"an overflowing sum", 3e38f, 0.0f, 0.0f, 1000, 0},
        {"infinite", INFINITY, 0.0f, 0.0f, 1000, 0},
        {"not a number", 0.0f, NAN, 0.0f, 1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeldHashBucket(c.x, c.y, c.z, c.buckets), c.expect) << c.name;
}

TEST(UnshareVertices, GivesEveryCornerItsOwnCopy) {
    Arrays m(kXYZ | kUV, kTri, 3);
    for (int i = 0; i < 4; ++i) {
        m.AddVertex(static_cast<float>(i), 0.0f, 0.0f);
        m.v().SetUV(i, 0.5f, static_cast<float>(i));
    }
    m.AddFace({0, 1, 2});
    m.AddFace({1, 3, 2});
    m.mesh->UnshareVertices();
    const cVertArray* v = m.mesh->GetVertices();
    ASSERT_EQ(v->GetCount(), 6);
    EXPECT_EQ(v->GetFormat(), m.v().GetFormat());
    EXPECT_EQ(m.Faces(), (std::vector<Corners>{{0, 1, 2}, {3, 4, 5}}));
    // The old corner lists one after the other: new vertex i is a copy of old vertex from[i]. Old
    // vertices 1 and 2 appear twice because both triangles use them. Channel 8 is the second
    // texture coordinate, set to the old index above, so the copy is shown to cover more than the
    // position.
    const int from[6] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v->GetValue(0, i), static_cast<float>(from[i]));
        EXPECT_EQ(v->GetValue(8, i), static_cast<float>(from[i]));
    }
}

TEST(UnshareVertices, MoreCornersThanIndicesIsRefusedUnchanged) {
    // 16,384 quads have 65,536 corners.
    Arrays m(kXYZ, kQuad, 4);
    for (int i = 0; i < 4; ++i)
        m.AddVertex(static_cast<float>(i), 0.0f, 0.0f);
    m.mesh->SetCounts(4, 16384);
    for (int i = 0; i < 16384; ++i)
        for (int k = 1; k <= 4; ++k)
            m.f().SetValue(k, i, static_cast<uint16_t>(k - 1));
    const cVertArray* before = m.mesh->GetVertices();
    EXPECT_TRUE(Catch<cQLOException>([&] { m.mesh->UnshareVertices(); }));
    // The same pointer means that the refusal came before any new vertex array was put in place.
    EXPECT_EQ(m.mesh->GetVertices(), before);
    EXPECT_EQ(m.Face(16383), (Corners{0, 1, 2, 3}));
    // One quad fewer gives 16,383 * 4 = 65,532 corners, which fit.
    m.mesh->SetCounts(4, 16383);
    m.mesh->UnshareVertices();
    EXPECT_EQ(m.v().GetCount(), 65532);
}

TEST(OrientFaces, TurnsANeighbourThatRunsTheSharedEdgeTheSameWay) {
    Arrays m(kXYZ, kTri, 3);
    for (int i = 0; i < 4; ++i)
        m.AddVertex(static_cast<float>(i), static_cast<float>(i % 2), 0.0f);
    m.AddFace({0, 1, 2});
    m.AddFace({1, 2, 3});
    // Both faces run the edge from 1 to 2, so the second is reversed and then runs it from 2 to 1.
    // Repeating the call must change nothing, since a consistent mesh has no face left to turn.
    m.mesh->OrientFaces();
    EXPECT_EQ(m.Faces(), (std::vector<Corners>{{0, 1, 2}, {3, 2, 1}}));
    m.mesh->OrientFaces();
    EXPECT_EQ(m.Faces(), (std::vector<Corners>{{0, 1, 2}, {3, 2, 1}}));

    // An edge from a vertex to itself reaches the latest face using it.
    Arrays d(kXYZ, kTri, 3);
    for (int i = 0; i < 3; ++i)
        d.AddVertex(static_cast<float>(i), 0.0f, 0.0f);
    // The edge from 0 to 0 is its own reverse, so both faces count as running it the same way and
    // the second is turned.
    d.AddFace({0, 0, 1});
    d.AddFace({2, 0, 0});
    d.mesh->OrientFaces();
    EXPECT_EQ(d.Faces(), (std::vector<Corners>{{0, 0, 1}, {0, 0, 2}}));
}

// Every directed edge is run by at most one face.
bool Consistent(const std::vector<Corners>& faces) {
    // Neighbours that agree use (a, b) and (b, a), which are different pairs. A pair that is
    // already in the set means that two faces run the edge alike. The modulo adds the closing edge
    // from the last corner to the first.
    std::set<std::pair<int, int>> edges;
    for (const Corners& c : faces)
        for (size_t k = 0; k < c.size(); ++k)
            if (!edges.insert({c[k], c[(k + 1) % c.size()]}).second) return false;
    return true;
}

TEST(OrientFaces, MakesEveryConnectedSetConsistentFromItsFirstFace) {
    // A welded cube with three sides turned, and a separate quad strip
    // whose second quad is turned: each set keeps its first face's winding.
    Arrays m = UnsharedCube();
    m.mesh->WeldVertices();
    const Corners first = m.Face(0);
    for (int i = 0; i < 8; ++i)
        m.AddVertex(static_cast<float>(i / 2), static_cast<float>(i % 2), 5.0f);
    m.AddFace({8, 10, 11, 9});
    m.AddFace({10, 11, 13, 12});
    m.AddFace({12, 14, 15, 13});
    m.mesh->ReverseFaces(); // all turned, then three cube sides turned back
    // Swapping components 1 with 4 and 2 with 3 reverses a quad, (a, b, c, d) becoming (d, c, b,
    // a).
    for (int s : {1, 3, 4})
        std::swap(m.f().GetComponent(1)->GetArray().GetData()[s],
                  m.f().GetComponent(4)->GetArray().GetData()[s]),
            std::swap(m.f().GetComponent(2)->GetArray().GetData()[s],
                      m.f().GetComponent(3)->GetArray().GetData()[s]);
    // Makes sure that the input really is inconsistent, since otherwise the check after orienting
    // would prove nothing.
    EXPECT_FALSE(Consistent(m.Faces()));
    m.mesh->OrientFaces();
    EXPECT_TRUE(Consistent(m.Faces()));
    EXPECT_EQ(m.Face(0), (Corners{first[3], first[2], first[1], first[0]}));
    EXPECT_EQ(m.Face(6), (Corners{9, 11, 10, 8}));
}

// Each face is reversed over its own count. Reversing all four components of the triangle would
// bring its unused fourth one to the front.
TEST(ReverseFaces, TurnsEveryFaceAndTwiceRestoresIt) {
    Arrays m(kXYZ, kCount | kQuad, 0);
    for (int i = 0; i < 5; ++i)
        m.AddVertex(static_cast<float>(i), 0.0f, 0.0f);
    m.AddFace({0, 1, 2});
    m.AddFace({1, 2, 3, 4});
    m.mesh->ReverseFaces();
    EXPECT_EQ(m.Faces(), (std::vector<Corners>{{2, 1, 0}, {4, 3, 2, 1}}));
    m.mesh->ReverseFaces();
    EXPECT_EQ(m.Faces(), (std::vector<Corners>{{0, 1, 2}, {1, 2, 3, 4}}));
}

TEST(SplitFacesAtCentre, TriangleBecomesAFanOfThree) {
    Arrays m(kXYZ, kTri, 3);
    m.AddVertex(0.0f, 0.0f, 0.0f);
    m.AddVertex(3.0f, 0.0f, 0.0f);
    m.AddVertex(0.0f, 3.0f, 3.0f);
    m.AddFace({0, 1, 2});
    m.mesh->SplitFacesAtCentre();
    ASSERT_EQ(m.v().GetCount(), 4);
    EXPECT_EQ(m.Pos(3), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    // Each edge is joined to the centre, vertex 3, which keeps the winding of the original face.
    EXPECT_EQ(m.Faces(), (std::vector<Corners>{{0, 1, 3}, {1, 2, 3}, {2, 0, 3}}));
    // The update after it sized and filled the face normals.
    ASSERT_EQ(m.mesh->GetFaceNormals()->GetCount(), 3);
    Vector3 n;
    m.mesh->GetFaceNormals()->GetNormal(2, n);
    EXPECT_EQ(n.x, m.mesh->ComputeFaceNormal(2).x);
    // Two zero normals would also pass the comparison above, so the stored one must have some
    // length.
    EXPECT_NE(n.x * n.x + n.y * n.y + n.z * n.z, 0.0f);
}

TEST(SplitFacesAtCentre, MixedFacesBecomeCountedTrianglesKeepingTheirComponents) {
    Arrays m(kXYZ, kCount | kQuad | kMaterial | 0x10000, 0);
    for (int i = 0; i < 5; ++i)
        m.AddVertex(static_cast<float>(i), static_cast<float>(i * i), 0.0f);
    m.AddFace({0, 1, 2, 3});
    m.AddFace({2, 3, 4});
    m.f().SetValue(10, 0, 7);
    m.f().SetValue(11, 0, 40000);
    m.f().SetValue(10, 1, 9);
    m.mesh->SplitFacesAtCentre();
    ASSERT_EQ(m.v().GetCount(), 7);
    EXPECT_EQ(m.Pos(5), (std::array<float, 3>{1.5f, 3.5f, 0.0f}));
    // The first triangle of each face takes that face's place and the rest are appended face by
    // face. The quad's triangles are thus 0, 2, 3 and 4, and the triangle's are 1, 5 and 6, which
    // gives the order of ids below.
    EXPECT_EQ(m.Faces(),
              (std::vector<Corners>{
                  {0, 1, 5}, {2, 3, 6}, {1, 2, 5}, {2, 3, 5}, {3, 0, 5}, {3, 4, 6}, {4, 2, 6}}));
    const uint16_t ids[7] = {7, 9, 7, 7, 7, 9, 9};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(m.f().GetValue(10, i), ids[i]) << i;
        EXPECT_EQ(m.f().GetValue(11, i), ids[i] == 7 ? 40000 : 0) << i;
    }
}

// A fixed size of 4 makes the split do nothing and raise nothing, although quads in a mixed mesh
// are split. The limit is on vertices, one new centre per face: 3 + 65,532 = 65,535 is accepted.
TEST(SplitFacesAtCentre, QuadMeshesAndOverfullResultsAreLeftAlone) {
    Arrays quads(kXYZ, kQuad, 4);
    for (int i = 0; i < 4; ++i)
        quads.AddVertex(static_cast<float>(i), 0.0f, 0.0f);
    quads.AddFace({0, 1, 2, 3});
    quads.mesh->SplitFacesAtCentre();
    EXPECT_EQ(quads.v().GetCount(), 4);
    EXPECT_EQ(quads.Faces(), (std::vector<Corners>{{0, 1, 2, 3}}));

    // 3 vertices and 65,533 faces would need the 65,536th vertex.
    Arrays full(kXYZ, kTri, 3);
    for (int i = 0; i < 3; ++i)
        full.AddVertex(static_cast<float>(i), 0.0f, 0.0f);
    full.mesh->SetCounts(3, 65533);
    EXPECT_TRUE(Catch<cQLOException>([&] { full.mesh->SplitFacesAtCentre(); }));
    EXPECT_EQ(full.v().GetCount(), 3);
    EXPECT_EQ(full.f().GetCount(), 65533);
    full.mesh->SetCounts(3, 65532);
    full.mesh->SplitFacesAtCentre();
    EXPECT_EQ(full.v().GetCount(), 65535);
}

TEST(MeshOperations, RefuseABadMeshWithoutChangingIt) {
    struct Case {
        const char* name;
        int faceFormat, vpf;
        Corners face;
        uint16_t count; // component 0 when the format has it
    } cases[] = {
        {"index past the vertices", kTri, 3, {0, 1, 3}, 0},
        {"per-face count 5", kCount | kQuad, 0, {0, 1, 2, 0}, 5},
        {"per-face count 2", kCount | kQuad, 0, {0, 1, 2, 0}, 2},
        {"vertices per face 5", kQuad, 5, {0, 1, 2, 0}, 0},
        {"quads without a fourth component", kTri, 4, {0, 1, 2}, 0},
        {"counts without a count component", kQuad, 0, {0, 1, 2, 0}, 0},
    };
    using Operation = void (*)(Arrays&);
    const std::pair<const char*, Operation> operations[] = {
        {"weld", [](Arrays& m) { m.mesh->WeldVertices(); }},
        {"unshare", [](Arrays& m) { m.mesh->UnshareVertices(); }},
        {"orient", [](Arrays& m) { m.mesh->OrientFaces(); }},
        {"reverse", [](Arrays& m) { m.mesh->ReverseFaces(); }},
        {"split", [](Arrays& m) { m.mesh->SplitFacesAtCentre(); }},
    };
    for (const Case& c : cases)
        for (const auto& op : operations) {
            // A new mesh for every pairing, so a change left by one operation cannot show up in
            // the check of another.
            Arrays m(kXYZ, c.faceFormat, c.vpf);
            for (int i = 0; i < 3; ++i)
                m.AddVertex(0.0f, 0.0f, 0.0f); // all coincident: a weld would merge them
            // AddFace would store the true list size as the count, so the face is written by hand
            // to let the count disagree with its corners.
            m.mesh->SetCounts(3, 1);
            for (size_t k = 0; k < c.face.size(); ++k)
                m.f().SetValue(static_cast<int>(k) + 1, 0, c.face[k]);
            if (m.f().GetComponent(0)) m.f().SetValue(0, 0, c.count);
            EXPECT_TRUE(Catch<cQLOException>([&] { op.second(m); })) << c.name << ", " << op.first;
            EXPECT_EQ(m.v().GetCount(), 3) << c.name << ", " << op.first;
            EXPECT_EQ(m.f().GetCount(), 1) << c.name << ", " << op.first;
            // Compares the components directly, because Face would trust the very size that is
            // wrong here and read a fifth corner.
            for (size_t k = 0; k < c.face.size(); ++k)
                EXPECT_EQ(m.f().GetValue(static_cast<int>(k) + 1, 0), c.face[k])
                    << c.name << ", " << op.first;
        }
}

// The two triangles run their shared edge the same way, so orienting has something to turn. The
// five expected results all differ from one another, and a code sent to the wrong operation shows
// up.
TEST(MeshOperations, TheRequestCodeChoosesTheOperation) {
    struct Case {
        int32_t code;
        int vertices;
        std::vector<Corners> faces;
    } cases[] = {
        {MESH_OP_WELD, 4, {{0, 1, 2}, {1, 2, 3}}},
        {MESH_OP_UNSHARE, 6, {{0, 1, 2}, {3, 4, 5}}},
        {MESH_OP_ORIENT, 4, {{0, 1, 2}, {3, 2, 1}}},
        {MESH_OP_REVERSE, 4, {{2, 1, 0}, {3, 2, 1}}},
        {MESH_OP_SPLIT, 6, {{0, 1, 4}, {1, 2, 5}, {1, 2, 4}, {2, 0, 4}, {2, 3, 5}, {3, 1, 5}}},
    };
    for (const Case& c : cases) {
        Arrays m(kXYZ, kTri, 3);
        m.AddVertex(0, 0, 0);
        m.AddVertex(1, 0, 0);
        m.AddVertex(0, 1, 0);
        m.AddVertex(1, 1, 0);
        m.AddFace({0, 1, 2});
        m.AddFace({1, 2, 3});
        MeshOperationRecord request;
        request.code = c.code;
        m.mesh->Operation(request);
        EXPECT_EQ(m.v().GetCount(), c.vertices) << c.code;
        EXPECT_EQ(m.Faces(), c.faces) << c.code;
    }
}

// A surface that rebuilds itself in its Update, as the generated ones do.
class SelfBuildingMesh : public cMesh {
  public:
    SelfBuildingMesh() : cMesh(kXYZ, kTri, kNormal, 0, 0) {}
    // Counts the call and hands it on, which shows whether the split goes through the virtual
    // Update.
    void Update() override {
        ++updates;
        cMesh::Update();
    }
    int updates = 0;
};

TEST(SplitFacesAtCentre, EndsWithTheMeshsOwnUpdate) {
    SelfBuildingMesh mesh;
    mesh.SetCounts(3, 1);
    mesh.GetVertices()->SetPoint(1, Vector3(1.0f, 0.0f, 0.0f));
    mesh.GetVertices()->SetPoint(2, Vector3(0.0f, 1.0f, 0.0f));
    FaceTri t;
    mesh.GetFaces()->SetTri(0, t.Set(0, 1, 2));
    mesh.SplitFacesAtCentre();
    // Exactly one update: neither filling the arrays nor the steps of the split may add another.
    EXPECT_EQ(mesh.updates, 1);
    EXPECT_EQ(mesh.GetFaceCount(), 3);
}

} // namespace
