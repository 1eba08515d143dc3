// Mesh work against peers timed in the same run:
// - welding the 40,000 corners of an unshared 100 x 100 quad grid over the
//   unit square (where the position hashes collide heavily) and over
//   [0, 100]^2, against meshoptimizer's vertex remap of the same positions;
// - triangulating a strip with a column of 16, 64 or 160 64-gon holes
//   (1,028 to 10,244 points) and a 12 x 12 field of them, against GLU's
//   tessellator with the odd winding rule and a triangle list out.
// The counter ratio_to_peer is our time over the peer's; ns_per_point the
// triangulator's time per contour point. BM_TriangulateColumnScaling times
// the smallest and largest column in one iteration and reports the time per
// point of the largest over that of the smallest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "bench/PeerTiming.h"
#include "core/cFaceArray.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "geometry/TriangulateContours.h"
#include "geometry/cMesh.h"

#ifdef QUILO_BENCH_MESHOPT
#include <meshoptimizer.h>
#endif
#ifdef QUILO_BENCH_GLU
#include <GL/glu.h>
#endif

namespace {
using bench::Clock;
using bench::Seconds;
const auto Report = bench::ReportPeer;

// Welding

constexpr int kGrid = 100;

// The corners of kGrid x kGrid quads over [0, extent]^2, four of their own per quad.
void FillUnsharedGrid(float extent, cVertArray& v, cFaceArray& f) {
    // Extent 1 gives a step of 0.01 and extent 100 a step of 1. The offsets dx and dy walk a quad
    // counter-clockwise from its lower left corner.
    const float step = extent / static_cast<float>(kGrid);
    const int dx[4] = {0, 1, 1, 0}, dy[4] = {0, 0, 1, 1};
    for (int q = 0; q < kGrid * kGrid; ++q)
        for (int k = 0; k < 4; ++k) {
            // Quad q owns vertices 4q to 4q + 3. The last index is 39,999, which still fits the
            // 16-bit face entries.
            const int i = 4 * q + k;
            // The whole-number corner is formed before the multiplication, so quads that meet
            // compute bit-identical positions: corner 1 of quad 0 and corner 0 of quad 1 are both
            // 1 * step. Adding a rounded offset to a rounded origin could make them differ and
            // spoil the exact count checked after the weld.
            v.SetValue(0, i, static_cast<float>(q % kGrid + dx[k]) * step);
            v.SetValue(1, i, static_cast<float>(q / kGrid + dy[k]) * step);
            v.SetValue(2, i, 0.0f);
            f.SetValue(k + 1, q, static_cast<uint16_t>(i));
        }
}

// Times WeldVertices on a freshly filled mesh in each iteration, while the peer reads one packed
// copy of the positions taken before the first weld. Refilling and the peer's work stay out of the
// reported iteration time.
void BM_WeldGrid(benchmark::State& state) {
    const float extent = static_cast<float>(state.range(0));
    cMesh mesh(2, 4, 8, 0, 0);
    mesh.SetVerticesPerFace(4);
    mesh.SetCounts(4 * kGrid * kGrid, kGrid * kGrid);
    FillUnsharedGrid(extent, *mesh.GetVertices(), *mesh.GetFaces());
    std::vector<float> positions(3 * 4 * kGrid * kGrid);
    for (int i = 0; i < mesh.GetVertexCount(); ++i)
        for (int a = 0; a < 3; ++a)
            positions[3 * static_cast<size_t>(i) + a] = mesh.GetVertices()->GetValue(a, i);
    std::vector<unsigned int> remap(positions.size() / 3);
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        // The weld shrinks the mesh in place, so counts and contents are restored before each
        // timing. Without this a second iteration would weld an already welded grid.
        mesh.SetCounts(4 * kGrid * kGrid, kGrid * kGrid);
        FillUnsharedGrid(extent, *mesh.GetVertices(), *mesh.GetFaces());
        const auto t0 = Clock::now();
        mesh.WeldVertices();
        const auto t1 = Clock::now();
        ours += Seconds(t0, t1);
        // A full weld leaves one vertex per grid point, 101 x 101 = 10,201 of the 40,000. Any
        // other count stops the program, so no time is reported for a wrong result.
        if (mesh.GetVertexCount() != (kGrid + 1) * (kGrid + 1)) std::abort();
#ifdef QUILO_BENCH_MESHOPT
        const auto t2 = Clock::now();
        // The null index pointer makes meshoptimizer treat the input as unindexed, one index per
        // vertex. The stride of 12 bytes is three packed floats, matching how positions was
        // filled. Only the remap table is built here; no vertices are moved.
        const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, remap.size(),
                                                          positions.data(), remap.size(), 12);
        peer += Seconds(t2, Clock::now());
        benchmark::DoNotOptimize(unique);
#endif
        state.SetIterationTime(Seconds(t0, t1));
    }
    // Without QUILO_BENCH_MESHOPT the peer's total is still 0 at this point.
    Report(state, ours, peer);
}

// Triangulation

struct Point {
    float x, y;
};
using Ring = std::vector<Point>;

// The points run counter-clockwise from (cx + r, cy), and the first is not repeated at the end.
// With 4 sides and r = 1 around the origin they are (1, 0), (0, 1), (-1, 0) and (0, -1), up to
// rounding.
Ring Polygon(float cx, float cy, float r, int sides) {
    Ring ring;
    for (int i = 0; i < sides; ++i) {
        const double a = 6.283185307179586 * i / sides;
        ring.push_back(
            {cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a))});
    }
    return ring;
}

// A strip of columns x rows cells of side 2, each with a 64-gon hole.
std::vector<Ring> HoleStrip(int columns, int rows) {
    // Hole centres lie at odd coordinates, so a radius of 0.75 leaves 0.25 to the cell's border
    // and 0.5 between neighbouring holes. No rings touch or cross. The outer ring winds the same
    // way as the holes, so it is the odd rule that makes them holes in GLU: a point inside one is
    // enclosed twice.
    const float w = 2.0f * static_cast<float>(columns), h = 2.0f * static_cast<float>(rows);
    std::vector<Ring> rings{{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            rings.push_back(Polygon(2.0f * static_cast<float>(c) + 1.0f,
                                    2.0f * static_cast<float>(r) + 1.0f, 0.75f, 64));
    return rings;
}

size_t PointCount(const std::vector<Ring>& rings) {
    size_t n = 0;
    for (const Ring& r : rings)
        n += r.size();
    return n;
}

// The rings as the triangulator reads them, with the target arrays.
struct OurTriangulation {
    // Each ring becomes its own heap-allocated array. The unique_ptr moves into owned without
    // moving the array itself, so the object pointers given to contours stay valid while owned
    // grows.
    explicit OurTriangulation(const std::vector<Ring>& rings)
        : vertices(2, 0), faces(5, 0), normals(8, 0) {
        for (const Ring& r : rings) {
            auto v = std::make_unique<cVertArray>(1, static_cast<int>(r.size()));
            for (size_t i = 0; i < r.size(); ++i) {
                v->SetValue(0, static_cast<int>(i), r[i].x);
                v->SetValue(1, static_cast<int>(i), r[i].y);
            }
            const CObject* o = v.get();
            contours.Add(&o);
            owned.push_back(std::move(v));
        }
    }
    // Later runs write into the same target arrays as the first. The check for an empty result
    // comes after the clock is read, so it costs no measured time.
    double Run() {
        const auto t0 = Clock::now();
        TriangulateContours(contours, vertices, faces, &normals, 0.0f);
        const double s = Seconds(t0, Clock::now());
        if (faces.GetCount() == 0) std::abort();
        return s;
    }
    cQLOobarray contours;
    // Keeps alive the arrays that contours refers to; it must not be cleared while Run may still
    // be called.
    std::vector<std::unique_ptr<cVertArray>> owned;
    cVertArray vertices;
    cFaceArray faces;
    cVertArray normals;
};

#ifdef QUILO_BENCH_GLU
// GLU's tessellator, odd winding, edge flags on so that it writes a plain
// triangle list (the vertex pointers, three per triangle).
class GluTriangulation {
  public:
    // The points are widened to double triples here because GLU takes doubles, which keeps the
    // conversion out of Run's timing.
    explicit GluTriangulation(const std::vector<Ring>& rings) : m_tess(gluNewTess()) {
        for (const Ring& r : rings) {
            std::vector<std::array<double, 3>> c;
            for (const Point& p : r)
                c.push_back({p.x, p.y, 0.0});
            m_rings.push_back(std::move(c));
        }
        gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        // Giving the normal spares GLU from working out a plane from the points; the contours lie
        // in z = 0.
        gluTessNormal(m_tess, 0.0, 0.0, 1.0);
        // The _DATA callbacks receive the pointer passed to gluTessBeginPolygon, which is how
        // these static functions reach the object.
        gluTessCallback(m_tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Begin));
        gluTessCallback(m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Vertex));
        gluTessCallback(m_tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&EdgeFlag));
        gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Combine));
    }
    ~GluTriangulation() { gluDeleteTess(m_tess); }
    // The tessellator handle is a raw owned pointer, so a copy would delete it twice.
    GluTriangulation(const GluTriangulation&) = delete;
    GluTriangulation& operator=(const GluTriangulation&) = delete;

    double Run() {
        // The corners may point into m_combined, so both are emptied together, before the clock
        // starts.
        m_corners.clear();
        m_combined.clear();
        const auto t0 = Clock::now();
        gluTessBeginPolygon(m_tess, this);
        for (auto& ring : m_rings) {
            gluTessBeginContour(m_tess);
            // Each point is passed twice: as the coordinates to read and as the pointer handed
            // back to Vertex. m_corners therefore points into m_rings, which must not be resized
            // between a run and the use of its result.
            for (auto& c : ring)
                gluTessVertex(m_tess, c.data(), c.data());
            gluTessEndContour(m_tess);
        }
        gluTessEndPolygon(m_tess);
        const double s = Seconds(t0, Clock::now());
        if (m_corners.empty()) std::abort();
        return s;
    }

  private:
    static void Begin(GLenum, void*) {}
    static void EdgeFlag(GLboolean, void*) {}
    static void Vertex(void* vertex, void* self) {
        static_cast<GluTriangulation*>(self)->m_corners.push_back(
            static_cast<const double*>(vertex));
    }
    // GLU calls this when it needs a vertex that was not in the input, such as at a crossing. The
    // new point must outlive the call, since its address comes back later through Vertex.
    static void Combine(double coords[3], void* [4], float[4], void** out, void* self) {
        auto& combined = static_cast<GluTriangulation*>(self)->m_combined;
        combined.push_back({coords[0], coords[1], coords[2]});
        *out = combined.back().data();
    }

    GLUtesselator* m_tess;
    std::vector<std::vector<std::array<double, 3>>> m_rings;
    // A deque because push_back leaves the addresses of its elements unchanged; a growing vector
    // would invalidate pointers GLU already holds.
    std::deque<std::array<double, 3>> m_combined;
    std::vector<const double*> m_corners;
};
#endif

void TriangulateAgainstGlu(benchmark::State& state, const std::vector<Ring>& rings) {
    OurTriangulation ours(rings);
#ifdef QUILO_BENCH_GLU
    GluTriangulation glu(rings);
#endif
    double mine = 0.0, peer = 0.0;
    for (auto _ : state) {
        const double s = ours.Run();
        mine += s;
#ifdef QUILO_BENCH_GLU
        peer += glu.Run();
#endif
        state.SetIterationTime(s);
    }
    const double points = static_cast<double>(PointCount(rings));
    state.counters["points"] = points;
    // The mean time of one run, in nanoseconds, over the contour points. For example, 0.002 s over
    // 2 iterations with 1,028 points gives about 973.
    state.counters["ns_per_point"] = 1e9 * mine / static_cast<double>(state.iterations()) / points;
    Report(state, mine, peer);
}

void BM_TriangulateColumn(benchmark::State& state) {
    TriangulateAgainstGlu(state, HoleStrip(1, static_cast<int>(state.range(0))));
}

// 4 + 144 * 64 = 9,220 points, close to the 10,244 of the tallest column but spread over both
// axes.
void BM_TriangulateField(benchmark::State& state) {
    TriangulateAgainstGlu(state, HoleStrip(12, 12));
}

void BM_TriangulateColumnScaling(benchmark::State& state) {
    const std::vector<Ring> small = HoleStrip(1, 16), large = HoleStrip(1, 160);
    OurTriangulation a(small), b(large);
    double ta = 0.0, tb = 0.0;
    for (auto _ : state) {
        const double sa = a.Run(), sb = b.Run();
        ta += sa;
        tb += sb;
        state.SetIterationTime(sa + sb);
    }
    // Both totals cover the same number of iterations, so that factor cancels in the ratio. Linear
    // growth gives 1; quadratic growth would give about 10,244 / 1,028, or 10.
    const double perSmall = ta / static_cast<double>(PointCount(small));
    const double perLarge = tb / static_cast<double>(PointCount(large));
    state.counters["large_over_small_per_point"] = perSmall > 0 ? perLarge / perSmall : 0;
}

} // namespace

BENCHMARK(BM_WeldGrid)
    ->Arg(1)
    ->Arg(100)
    ->ArgName("extent")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateColumn)
    ->Arg(16)
    ->Arg(64)
    ->Arg(160)
    ->ArgName("holes")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriangulateField)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriangulateColumnScaling)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Vertex normals of a 254 x 254 quad grid (65,025 vertices, a gentle bump so
// that the normals differ) through cMesh::ComputeVertexNormals, against a
// plain loop on raw arrays doing the same sums: face normal by the cross
// product of the first three corners, added to every corner, averaged and
// normalised. ratio_to_peer is our time over the plain loop's.

namespace {

// Gives 255 x 255 vertices, the last with index 65,024. Face entries are 16 bits wide, so 256
// quads a side, with 66,049 vertices, would overflow them.
constexpr int kNormalGrid = 254;

float BumpHeight(int x, int y) {
    return 0.1f * std::sin(0.05f * static_cast<float>(x)) * std::cos(0.07f * static_cast<float>(y));
}

std::unique_ptr<cMesh> NormalGrid() {
    const int side = kNormalGrid + 1;
    auto mesh = std::make_unique<cMesh>(2 | 8, 1 | 4, 8, side * side, kNormalGrid * kNormalGrid);
    cVertArray* v = mesh->GetVertices();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            v->SetPoint(y * side + x,
                        Vector3(static_cast<float>(x), static_cast<float>(y), BumpHeight(x, y)));
    cFaceArray* f = mesh->GetFaces();
    for (int y = 0; y < kNormalGrid; ++y)
        for (int x = 0; x < kNormalGrid; ++x) {
            const int q = y * kNormalGrid + x, a = y * side + x;
            // Quad 0 has corners 0, 255, 256 and 1, clockwise seen from +z. On flat ground the
            // edges are (0, 1, 0) and (1, 0, 0), whose cross product has z = -1, so the normals
            // point down.
            const int corners[4] = {a, a + side, a + side + 1, a + 1};
            // Component 0 holds the face's corner count, and the corner indices follow from
            // component 1.
            f->SetValue(0, q, 4);
            for (int k = 0; k < 4; ++k)
                f->SetValue(1 + k, q, static_cast<uint16_t>(corners[k]));
        }
    return mesh;
}

// The plain loop over raw arrays.
struct RawGrid {
    std::vector<float> position, normal;
    std::vector<uint16_t> corners; // four per quad
    // How many quads touch each vertex: 1 at a grid corner, 2 along a border, 4 inside. It serves
    // only to skip unused vertices; dividing by it would not change the direction of the
    // normalised sum.
    std::vector<uint32_t> uses;

    explicit RawGrid(const cMesh& mesh) {
        const int n = mesh.GetVertexCount(), faces = mesh.GetFaceCount();
        position.resize(3 * static_cast<size_t>(n));
        normal.resize(position.size());
        uses.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a)
                position[3 * static_cast<size_t>(i) + a] = mesh.GetVertices()->GetValue(a, i);
        for (int q = 0; q < faces; ++q)
            for (int k = 0; k < 4; ++k)
                corners.push_back(mesh.GetFaces()->GetValue(1 + k, q));
    }
    void Compute() {
        // The sums below are added in place, so leftovers from the previous call must go first.
        std::fill(normal.begin(), normal.end(), 0.0f);
        std::fill(uses.begin(), uses.end(), 0u);
        const float* p = position.data();
        // q is the position of a quad's first corner in the list, not the quad's number.
        for (size_t q = 0; q < corners.size(); q += 4) {
            const float* a = p + 3 * corners[q];
            const float* b = p + 3 * corners[q + 1];
            const float* c = p + 3 * corners[q + 2];
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Normalising before the sum gives every face the same weight whatever its area. A
            // face without area gets 0.57735 in each component, roughly a unit vector, instead of
            // a division by zero.
            for (float& value : n)
                value = length > 0.0f ? value / length : 0.57735f;
            for (size_t k = 0; k < 4; ++k) {
                float* out = normal.data() + 3 * corners[q + k];
                out[0] += n[0];
                out[1] += n[1];
                out[2] += n[2];
                ++uses[corners[q + k]];
            }
        }
        for (size_t i = 0; i < uses.size(); ++i) {
            // A vertex that no quad uses keeps its zero normal.
            if (uses[i] == 0) continue;
            float* out = normal.data() + 3 * i;
            const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
            for (int a = 0; a < 3; ++a)
                out[a] = length > 0.0f ? out[a] / length : 0.57735f;
        }
    }
};

void BM_VertexNormals(benchmark::State& state) {
    std::unique_ptr<cMesh> mesh = NormalGrid();
    RawGrid raw(*mesh);
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        mesh->ComputeVertexNormals();
        const auto t1 = Clock::now();
        raw.Compute();
        const auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        peer += Seconds(t1, t2);
        benchmark::DoNotOptimize(raw.normal.data());
        state.SetIterationTime(Seconds(t0, t1));
    }
    // Both give the same normals.
    Vector3 n;
    // Vertex 12,345 is x = 105, y = 48, an inner one shared by four quads. Only its z is compared,
    // as a spot check outside the timing.
    mesh->GetVertices()->GetNormal(12345, n);
    if (std::fabs(n.z - raw.normal[3 * 12345 + 2]) > 1e-5f) std::abort();
    Report(state, ours, peer);
}

} // namespace

BENCHMARK(BM_VertexNormals)->UseManualTime()->Unit(benchmark::kMillisecond);
