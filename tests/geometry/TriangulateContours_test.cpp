// The contour triangulator: face shapes of simple regions, winding, exact
// even-odd coverage at sample points (nesting, overlaps, crossings, collinear
// and repeated points), and the refusals that leave the target empty.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/FaceQuad.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/TriangulateContours.h"

#ifdef QUILO_TEST_GLU
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <deque>
#endif

using core_test::Catch;

namespace {

struct Pt {
    float x, y;
};
using Ring = std::vector<Pt>;

// The contours as the object array the triangulator reads, owning them.
struct Contours {
    // Vertex format 1 carries x and y without z. The object array gets bare pointers, which stay
    // valid when the owning vector grows, because that moves the unique_ptrs and not the arrays
    // they point to.
    explicit Contours(const std::vector<Ring>& rings) {
        for (const Ring& r : rings) {
            auto v = std::make_unique<cVertArray>(1, static_cast<int>(r.size()));
            for (size_t i = 0; i < r.size(); ++i) {
                v->SetValue(0, static_cast<int>(i), r[i].x);
                v->SetValue(1, static_cast<int>(i), r[i].y);
            }
            const CObject* o = v.get();
            array.Add(&o);
            owned.push_back(std::move(v));
        }
    }
    cQLOobarray array;
    std::vector<std::unique_ptr<cVertArray>> owned;
};

struct Face {
    int size;
    std::vector<Pt> corners;
};

// The target arrays of a cap, with stale contents that must be replaced.
struct Target {
    Target() : vertices(2, 5), faces(5, 3), normals(8, 3) {}
    // Value 0 of a face is its corner count and values 1 up to that count are vertex indices, so
    // one array can mix triangles and quads.
    std::vector<Face> Faces() const {
        std::vector<Face> out;
        for (int f = 0; f < faces.GetCount(); ++f) {
            Face face{faces.GetValue(0, f), {}};
            for (int k = 1; k <= face.size; ++k) {
                const int v = faces.GetValue(k, f);
                EXPECT_LT(v, vertices.GetCount());
                // Stops at an index past the vertices, after reporting it, so the coordinates are
                // not read out of range.
                if (v >= vertices.GetCount()) return out;
                face.corners.push_back({vertices.GetValue(0, v), vertices.GetValue(1, v)});
            }
            out.push_back(face);
        }
        return out;
    }
    cVertArray vertices;
    cFaceArray faces;
    cVertArray normals;
};

// The contours live only for this call, while the target is returned by value, so the results must
// not depend on them.
Target Triangulate(const std::vector<Ring>& rings, float z = 0.0f) {
    Contours c(rings);
    Target t;
    TriangulateContours(c.array, t.vertices, t.faces, &t.normals, z);
    return t;
}

// Sums the cross products of successive corners, the last one joined to the first. With y upwards
// the result is positive for counter-clockwise corners and negative for clockwise ones: the square
// (0,0), (4,0), (4,4), (0,4) gives 32 / 2 = 16.
double SignedArea(const std::vector<Pt>& p) {
    double a = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt& u = p[i];
        const Pt& v = p[(i + 1) % p.size()];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a * 0.5;
}

// Even-odd membership straight from the contours, by ray crossings.
bool InRegion(const std::vector<Ring>& rings, double x, double y) {
    // Each edge to the right of the point at its height flips the answer, over all rings together.
    // For the 4 x 4 square with the hole from 1 to 3, the point (2, 2) flips at x = 3 and at x = 4
    // and ends up outside.
    bool in = false;
    for (const Ring& r : rings)
        for (size_t i = 0; i < r.size(); ++i) {
            const Pt& u = r[i];
            const Pt& v = r[(i + 1) % r.size()];
            // Comparing with > on both ends counts a corner exactly at this height for one side
            // only. It also skips horizontal edges, so the division below cannot be by zero.
            if ((u.y > y) != (v.y > y) &&
                x < u.x + (y - u.y) * (double(v.x) - u.x) / (double(v.y) - u.y))
                in = !in;
        }
    return in;
}

// Every sample point of the box is covered by exactly one face inside the
// region and by none outside; faces are clockwise (or degenerate). The grid is
// offset so that no sample lies on an edge through lattice points.
void ExpectCoverage(const std::vector<Ring>& rings, const std::vector<Face>& faces, float lo,
                    float hi, int steps = 97) {
    for (const Face& f : faces) {
        EXPECT_TRUE(f.size == 3 || f.size == 4);
        // Clockwise faces have negative area; the small allowance is for slivers whose corners
        // were rounded.
        EXPECT_LE(SignedArea(f.corners), 1e-4);
    }
    // A face is inside by the same crossing rule (a face may repeat a corner
    // or hold two corners a rounding apart).
    std::vector<std::vector<Ring>> faceRings;
    for (const Face& f : faces)
        faceRings.push_back({Ring(f.corners.begin(), f.corners.end())});
    int wrong = 0;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j) {
            const double x = lo + (hi - lo) * (i + 0.5123) / steps;
            const double y = lo + (hi - lo) * (j + 0.4371) / steps;
            // Counting the faces, not just asking whether there is one, also catches faces that
            // overlap each other.
            int covered = 0;
            for (const std::vector<Ring>& f : faceRings)
                covered += InRegion(f, x, y);
            const int expected = InRegion(rings, x, y) ? 1 : 0;
            // The counter goes up for every wrong sample, but only the first five are printed; the
            // check at the end still sees the full number.
            if (covered != expected && ++wrong <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << ") covered " << covered << " times, "
                              << "expected " << expected;
        }
    EXPECT_EQ(wrong, 0);
}

const Ring kSquare = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
// The hole runs in the same direction as the square around it. It is a hole because of the
// even-odd rule, not because of its winding.
const Ring kHole = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};

struct ShapeCase {
    const char* name;
    std::vector<Ring> rings;
    int vertices, triangles, quads; // vertices -1: any count
};

struct RegionCase {
    const char* name;
    std::vector<Ring> rings;
};

// The expected counts follow from cutting the region at the heights of its points and crossings.
// The square with a hole is cut at y = 1 and y = 3 into one quad below, two beside the hole and
// one above, 4 in all. Points inside a horizontal edge add no vertices.
TEST(TriangulateContours, SimpleShapesGiveTheirFaces) {
    const ShapeCase cases[] = {
        {"square", {kSquare}, 4, 0, 1},
        {"square_repeating_its_first_point", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}}, 4, 0, 1},
        {"square_counter_order", {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}, 4, 0, 1},
        {"triangle_on_horizontal_base", {{{0, 0}, {4, 0}, {2, 3}}}, 3, 1, 0},
        {"square_with_square_hole", {kSquare, kHole}, -1, 0, 4},
        {"bow_tie", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}, -1, 4, 0},
        {"three_collinear_points_at_one_y", {{{0, 1}, {2, 1}, {5, 1}}}, 0, 0, 0},
        {"two_points", {{{0, 0}, {1, 1}}}, 0, 0, 0},
        {"horizontal_middle_points",
         {{{0, 0}, {1, 0}, {2, 0}, {4, 0}, {4, 4}, {2, 4}, {0, 4}}},
         4,
         0,
         1},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A height other than 0 shows that z is really written to the vertices.
        const Target t = Triangulate(c.rings, 2.5f);
        const std::vector<Face> faces = t.Faces();
        int tris = 0, quads = 0;
        for (const Face& f : faces)
            ++(f.size == 3 ? tris : quads);
        if (c.vertices >= 0) {
            EXPECT_EQ(t.vertices.GetCount(), c.vertices);
        }
        EXPECT_EQ(tris, c.triangles);
        EXPECT_EQ(quads, c.quads);
        // There is one normal for each face, not for each vertex.
        EXPECT_EQ(t.normals.GetCount(), t.faces.GetCount());
        for (int v = 0; v < t.vertices.GetCount(); ++v)
            EXPECT_EQ(t.vertices.GetValue(2, v), 2.5f);
        ExpectCoverage(c.rings, faces, -1.0f, 6.0f);
    }
}

TEST(TriangulateContours, SquareQuadIsClockwiseFromItsLowerRight) {
    const Target t = Triangulate({kSquare});
    ASSERT_EQ(t.faces.GetCount(), 1);
    const std::vector<Face> f = t.Faces();
    ASSERT_EQ(f[0].size, 4);
    // The full 4 x 4 area with a negative sign: one clockwise quad covers the whole square.
    EXPECT_DOUBLE_EQ(SignedArea(f[0].corners), -16.0);
    EXPECT_EQ(f[0].corners[0].x, 4.0f); // (b, a, l, r): right bottom first
    EXPECT_EQ(f[0].corners[0].y, 0.0f);
}

TEST(TriangulateContours, BowTieFacesMeetAtTheCrossing) {
    const Target t = Triangulate({{{0, 0}, {4, 4}, {4, 0}, {0, 4}}});
    // The diagonals cross at (2, 2). Cutting there splits the left and the right half into two
    // triangles each, and all four have a corner at that point.
    int atCrossing = 0;
    for (const Face& f : t.Faces())
        for (const Pt& p : f.corners)
            atCrossing += std::fabs(p.x - 2.0f) < 1e-5f && std::fabs(p.y - 2.0f) < 1e-5f;
    EXPECT_EQ(atCrossing, 4);
}

// Regions whose faces must cover exactly the even-odd region.
std::vector<RegionCase> RegionCases() {
    // The expected result comes from the even-odd rule alone: the innermost of three nested
    // squares is filled again, and a square given twice is crossed twice everywhere inside, so no
    // face may cover it.
    return {
        {"overlapping_squares",
         {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {4, 1}, {4, 4}, {1, 4}}}},
        {"nested_three_deep",
         {kSquare, kHole, {{1.5f, 1.5f}, {2.5f, 1.5f}, {2.5f, 2.5f}, {1.5f, 2.5f}}}},
        {"pentagram", {{{2, 0}, {3.2f, 3.8f}, {0, 1.5f}, {4, 1.5f}, {0.8f, 3.8f}}}},
        {"diamond", {{{2, 0}, {4, 2}, {2, 4}, {0, 2}}}},
        {"concave_comb", {{{0, 0}, {4, 0}, {4, 4}, {3, 1}, {2, 4}, {1, 1}, {0, 4}}}},
        {"repeated_inner_points", {{{0, 0}, {4, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 4}, {0, 4}}}},
        {"collinear_slanted_points", {{{0, 0}, {2, 2}, {4, 4}, {0, 4}}}},
        {"touching_squares", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}}},
        {"same_square_twice_cancels", {kSquare, kSquare}},
        {"hole_touching_outer_edge", {kSquare, {{0, 1}, {2, 1}, {2, 3}, {0, 3}}}},
        // Two edges meet less than a float step above a crossing the sweep
        // stops at: their swap must not be lost (a twisted quad would follow).
        {"crossing_closer_than_a_float_step",
         {{{0.35f, 6.88f}, {7.4f, 7.82f}, {7.16f, 6.89f}},
          {{5.67f, 3.87f},
           {1.77f, 0.02f},
           {0.24f, 2.45f},
           {6.39f, 3.18f},
           {5.03f, 5.48f},
           {5.67f, 4.99f},
           {2.02f, 0.65f},
           {3.52f, 3.43f},
           {2.9f, 2.71f}},
          {{1.9f, 2.84f},
           {4.67f, 3.53f},
           {5.02f, 2.99f},
           {0.32f, 3.17f},
           {4.56f, 1.18f},
           {3.06f, 7.4f}}}},
        {"crossing_triangles", {{{0, 0}, {4, 0.5f}, {2, 4}}, {{0, 3}, {4, 3.5f}, {2, -0.5f}}}},
    };
}

TEST(TriangulateContours, CoversTheEvenOddRegion) {
    for (const RegionCase& c : RegionCases()) {
        SCOPED_TRACE(c.name);
        const Target t = Triangulate(c.rings);
        ExpectCoverage(c.rings, t.Faces(), -1.0f, 5.0f);
    }
}

// Random self-crossing polygons and overlapping rings, on a coarse lattice
// (shared y values, collinear runs and coincident crossings are common) and on
// a fine one (crossings close together and close to other events).
TEST(TriangulateContours, CoversRandomCrossingContours) {
    // The fixed seed repeats the same shapes from run to run with the same standard library.
    std::mt19937 rng(30);
    std::uniform_int_distribution<int> count(3, 9), rings(1, 3);
    for (const int steps : {8, 800}) {
        std::uniform_int_distribution<int> coord(0, steps);
        // Both lattices span 0 to 8: 8 steps are 1 apart, 800 steps 0.01 apart.
        const float scale = 8.0f / float(steps);
        for (int trial = 0; trial < 150; ++trial) {
            std::vector<Ring> shape(static_cast<size_t>(rings(rng)));
            std::string desc = "lattice " + std::to_string(steps) + ":";
            for (Ring& r : shape) {
                r.resize(static_cast<size_t>(count(rng)));
                desc += " /";
                for (Pt& p : r) {
                    // Braces evaluate their values from left to right, so x is drawn before y. In
                    // a plain function call that order would be open, and the shapes could differ
                    // between compilers.
                    p = {float(coord(rng)) * scale, float(coord(rng)) * scale};
                    desc += " " + std::to_string(p.x) + "," + std::to_string(p.y);
                }
            }
            // Puts the full list of points into a failure message, so a failing shape can be
            // rebuilt as a fixed case.
            SCOPED_TRACE(desc);
            const Target t = Triangulate(shape);
            // Takes 41 * 41 = 1681 samples per shape instead of the default 9409, because 300
            // shapes are checked.
            ExpectCoverage(shape, t.Faces(), -0.5f, 8.5f, 41);
            // Stops at the first failing shape, which keeps its report from being buried under
            // later ones.
            if (HasFailure()) return;
        }
    }
}

// A strip with a column of many-sided holes: the region's area comes out
// right and the output stays within the index range.
TEST(TriangulateContours, StripWithAColumnOfHoles) {
    std::vector<Ring> shape = {{{0, 0}, {4, 0}, {4, 64}, {0, 64}}};
    double area = 4.0 * 64.0;
    // Hole h is centred at y = 4h + 2 with radius 1.5. It reaches from 4h + 0.5 to 4h + 3.5, so
    // the holes stay clear of one another and of the sides, and their areas can simply be
    // subtracted.
    for (int h = 0; h < 16; ++h) {
        Ring hole;
        for (int k = 0; k < 64; ++k) {
            const double a = 2.0 * M_PI * k / 64.0;
            hole.push_back({float(2.0 + 1.5 * std::cos(a)), float(h * 4 + 2 + 1.5 * std::sin(a))});
        }
        // Subtracts the area of the 64-sided polygon itself, since that of a true circle would be
        // too large.
        area -= std::fabs(SignedArea(hole));
        shape.push_back(hole);
    }
    const Target t = Triangulate(shape);
    // The faces are clockwise and their signed areas negative, so subtracting them adds up the
    // covered area.
    double covered = 0.0;
    for (const Face& f : t.Faces())
        covered -= SignedArea(f.corners);
    EXPECT_NEAR(covered, area, 1e-3);
}

TEST(TriangulateContours, EmptyContourArrayChangesNothing) {
    Contours c({});
    Target t;
    TriangulateContours(c.array, t.vertices, t.faces, &t.normals, 0.0f);
    // The old counts of 5 and 3 remain. This differs from contours that enclose nothing, which
    // replace the old contents with 0 vertices and 0 faces.
    EXPECT_EQ(t.vertices.GetCount(), 5);
    EXPECT_EQ(t.faces.GetCount(), 3);
}

TEST(TriangulateContours, OtherObjectsInTheArrayAreSkipped) {
    Contours c({kSquare});
    // Neither an object of another class nor a null entry may stop the run or add to the result:
    // the square alone gives the one quad.
    cFaceArray notAContour(5, 2);
    const CObject* o = &notAContour;
    c.array.Add(&o);
    const CObject* none = nullptr;
    c.array.Add(&none);
    Target t;
    // The normals are optional, so null is a valid argument here.
    TriangulateContours(c.array, t.vertices, t.faces, nullptr, 0.0f);
    EXPECT_EQ(t.faces.GetCount(), 1);
    EXPECT_EQ(t.normals.GetCount(), 3); // not given: untouched
}

// Refused input raises cQLOException and leaves both counts 0.
TEST(TriangulateContours, RefusalsLeaveTheTargetEmpty) {
    // A zigzag between x = 0 and x = 1 whose number of points alone is over the limit.
    Ring big;
    for (int i = 0; i < kMaxTriangulationVertices + 1; ++i) // one point too many
        big.push_back({float(i % 2), float(i)});
    const float inf = INFINITY, nan = NAN;
    struct RefusalCase {
        const char* name;
        std::vector<Ring> rings;
        int vertexFormat, faceFormat;
    };
    const RefusalCase cases[] = {
        {"more_points_than_indices", {big}, 2, 5},
        {"infinite_coordinate", {{{0, 0}, {inf, 0}, {1, 1}}}, 2, 5},
        {"nan_coordinate", {kSquare, {{0, 0}, {1, nan}, {1, 1}}}, 2, 5},
        {"vertices_without_z", {kSquare}, 1, 5},
        {"faces_without_quad_indices", {kSquare}, 2, 3},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Contours contours(c.rings);
        // All three arrays start with a count above 0, so the zeros checked below prove that a
        // refusal empties them and does not just leave them alone.
        cVertArray vertices(c.vertexFormat, 5);
        cFaceArray faces(c.faceFormat, 3);
        cVertArray normals(8, 3);
        EXPECT_TRUE(Catch<cQLOException>(
            [&] { TriangulateContours(contours.array, vertices, faces, &normals, 0.0f); }));
        EXPECT_EQ(vertices.GetCount(), 0);
        EXPECT_EQ(faces.GetCount(), 0);
        EXPECT_EQ(normals.GetCount(), 0);
    }
}

// Fewer points than the limit can still need more vertices than indices can
// name: a tall strip whose sides have their points at alternating heights
// cuts its one span at every point, writing two vertices each. Refused, never
// wrapped.
TEST(TriangulateContours, TooManyWrittenVerticesAreRefused) {
    // Two sides of 16500 points make 33000 different heights. At two vertices for each, the output
    // needs about 66000, although the number of input points is within the limit.
    const int perSide = 16500;
    Ring strip;
    for (int i = 0; i < perSide; ++i)
        strip.push_back({10.0f, float(i) + 0.5f});
    // The left side is added from top to bottom, so the ring goes round the strip without crossing
    // itself.
    for (int i = perSide - 1; i >= 0; --i)
        strip.push_back({0.0f, float(i)});
    Contours contours({strip});
    Target t;
    EXPECT_TRUE(Catch<cQLOException>(
        [&] { TriangulateContours(contours.array, t.vertices, t.faces, &t.normals, 0.0f); }));
    EXPECT_EQ(t.vertices.GetCount(), 0);
    EXPECT_EQ(t.faces.GetCount(), 0);

    // A quarter of it fits, and fills the strip.
    strip.clear();
    // With 4125 points a side there are 8250 heights and about 16500 vertices, which the indices
    // can name.
    for (int i = 0; i < perSide / 4; ++i)
        strip.push_back({10.0f, float(i) + 0.5f});
    for (int i = perSide / 4 - 1; i >= 0; --i)
        strip.push_back({0.0f, float(i)});
    const Target fits = Triangulate({strip});
    double covered = 0.0;
    for (const Face& f : fits.Faces())
        covered -= SignedArea(f.corners);
    // The strip's area is 10 * 4124 = 41240, so even this wider tolerance is a strict one.
    EXPECT_NEAR(covered, std::fabs(SignedArea(strip)), 1e-2);
}

#ifdef QUILO_TEST_GLU
// GLU's tessellator with the odd winding rule, as a list of triangles.
class GluOddTriangles {
  public:
    // Does the whole tessellation during construction; afterwards only the collected corners are
    // needed, three for each triangle.
    explicit GluOddTriangles(const std::vector<Ring>& rings) {
        GLUtesselator* tess = gluNewTess();
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        // Giving the normal fixes the plane, so GLU does not have to work it out from the points.
        gluTessNormal(tess, 0.0, 0.0, 1.0);
        gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&Ignore));
        // The callback does nothing, but its presence matters: with an edge flag callback set, GLU
        // sends separate triangles and no fans or strips, and Area relies on that when it reads
        // the corners in threes.
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(&Ignore));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Vertex));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Combine));
        // GLU keeps the pointers given to gluTessVertex until the polygon ends, so the coordinates
        // are completely filled in beforehand and the vectors must not grow while it runs.
        std::vector<std::vector<std::array<double, 3>>> coords;
        for (const Ring& r : rings) {
            coords.emplace_back();
            for (const Pt& p : r)
                coords.back().push_back({p.x, p.y, 0.0});
        }
        // The object passed here comes back as the last argument of the callbacks with DATA in
        // their names; that is how the static functions reach their instance.
        gluTessBeginPolygon(tess, this);
        for (auto& ring : coords) {
            gluTessBeginContour(tess);
            for (auto& c : ring)
                gluTessVertex(tess, c.data(), c.data());
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
    }
    // The sum of the triangles' areas.
    double Area() const {
        double a = 0.0;
        for (size_t i = 0; i + 2 < corners.size(); i += 3)
            a += std::fabs(SignedArea({corners[i], corners[i + 1], corners[i + 2]}));
        return a;
    }
    std::vector<Pt> corners;

  private:
    static void Ignore() {}
    static void Vertex(void* vertex, void* self) {
        const auto* c = static_cast<const double*>(vertex);
        static_cast<GluOddTriangles*>(self)->corners.push_back(
            {static_cast<float>(c[0]), static_cast<float>(c[1])});
    }
    // Called where contours cross or points coincide and GLU needs a new vertex. The coordinates
    // are stored in the object and their address is handed back, to arrive later in Vertex like
    // that of an input point.
    static void Combine(double coords[3], void* [4], float[4], void** out, void* self) {
        auto& combined = static_cast<GluOddTriangles*>(self)->m_combined;
        combined.push_back({coords[0], coords[1], coords[2]});
        *out = combined.back().data();
    }
    // A deque leaves its elements in place when it grows at the end, so the addresses already
    // given to GLU stay valid. A vector could move them.
    std::deque<std::array<double, 3>> m_combined;
};
#endif

// The faces' area is GLU's for the same contours, crossings included.
TEST(TriangulateContours, AreaMatchesGlusOddWindingTessellation) {
#ifndef QUILO_TEST_GLU
    // Without GLU at build time the test is reported as skipped, not as passed.
    GTEST_SKIP() << "GLU (libglu1-mesa-dev) is not installed";
#else
    std::vector<RegionCase> cases = RegionCases();
    // The holes have radius 0.75 in a strip 2 wide, with centres 2 apart. That leaves 0.25 to each
    // side and 0.5 between neighbours.
    RegionCase column{"column_of_64_gon_holes", {{{0, 0}, {2, 0}, {2, 32}, {0, 32}}}};
    for (int h = 0; h < 16; ++h) {
        Ring hole;
        for (int k = 0; k < 64; ++k) {
            const double a = 2.0 * M_PI * k / 64.0;
            hole.push_back(
                {float(1.0 + 0.75 * std::cos(a)), float(2 * h + 1 + 0.75 * std::sin(a))});
        }
        column.rings.push_back(hole);
    }
    cases.push_back(column);
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> count(3, 9), coord(0, 800);
    for (int trial = 0; trial < 40; ++trial) {
        // Each random case has two rings of 3 to 9 points on a 0.01 lattice from 0 to 8, so the
        // rings can cross themselves and each other.
        RegionCase c{
            "random",
            {Ring(static_cast<size_t>(count(rng))), Ring(static_cast<size_t>(count(rng)))}};
        for (Ring& r : c.rings)
            for (Pt& p : r)
                p = {float(coord(rng)) * 0.01f, float(coord(rng)) * 0.01f};
        cases.push_back(c);
    }
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        double ours = 0.0;
        // Faces returns a vector of its own, so the loop does not depend on the temporary target
        // it was made from.
        for (const Face& f : Triangulate(c.rings).Faces())
            ours -= SignedArea(f.corners);
        const double glu = GluOddTriangles(c.rings).Area();
        // The tolerance grows with the area but does not fall below 1e-4, so tiny regions are not
        // held to less than rounding allows.
        EXPECT_NEAR(ours, glu, 1e-4 * std::max(1.0, glu));
        // Makes sure the agreement is not just two empty results. The doubled square is left out
        // because its area really is 0.
        if (std::string(c.name) != "same_square_twice_cancels") {
            EXPECT_GT(glu, 0.1);
        }
    }
#endif
}

} // namespace
