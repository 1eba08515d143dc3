#include "geometry/TriangulateContours.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/FaceQuad.h"
#include "core/FaceTri.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "geometry/cMesh.h"
#include "platform/classlib/TryScope.h"

namespace {

constexpr float kTopsCoincide = 0.0001f; // spans narrower than this close in a point
constexpr double kSideBand = 1e-6;       // line values within this count as on the line

// One contour point, or a point where two edges cross. An edge runs from a
// contour node to its next node and is named by its start node's index.
struct SweepNode {
    float x = 0.0f, y = 0.0f;
    int32_t prev = -1, next = -1; // ring neighbours (contour nodes only)
    int32_t vertex = -1;          // last vertex written for the edge starting here
    float edgeX = 0.0f;           // that edge's x at the current sweep line
    int32_t active = 0;           // how many of this node's two edges are active
    bool crossing = false;        // made where edges edgeA and edgeB cross
    int32_t edgeA = -1, edgeB = -1;
    bool cut = false;  // the edge's trapezoid ends at the current sweep line
    int32_t slot = -1; // the edge's slot in the table planned for after the batch
};

struct OutFace {
    uint16_t size = 0;
    uint16_t index[4] = {0, 0, 0, 0};
};

int Sign(double v) {
    return v < -kSideBand ? -1 : (v > kSideBand ? 1 : 0);
}

// The sweep over all rings: the event queue holds node indices ordered by y,
// then x, then arrival; the active-edge table holds edge ids sorted from left
// to right between events, slots 0-1, 2-3, ... bounding the filled spans.
class Sweep {
  public:
    explicit Sweep(std::vector<SweepNode>& nodes) : m_nodes(nodes) {}

    void Run(size_t ringNodes);

    std::vector<float> xs, ys;
    std::vector<OutFace> faces;

  private:
    const SweepNode& End(int32_t edge) const { return m_nodes[m_nodes[edge].next]; }
    float XAtY(int32_t edge, float y) const;
    float Top(int32_t edge) const { return std::max(m_nodes[edge].y, End(edge).y); }
    bool HasEndAt(int32_t edge, float y) const { return m_nodes[edge].y == y || End(edge).y == y; }
    bool Before(int32_t a, int32_t b) const; // queue order of two nodes
    int Compare(int32_t a, int32_t b, float y) const;
    void SortTable(std::vector<int32_t>& t, size_t lo, size_t hi, float y) const;
    int32_t AheadNeighbour(int32_t node, float y) const;
    int FindSpan(float x) const;
    std::vector<int32_t> PlanTable(const std::vector<int32_t>& batch, float y);
    int32_t Write(float x, float y);
    void Face(std::initializer_list<int32_t> corners);
    void EmitTrapezoids(const std::vector<int32_t>& batch, const std::vector<int32_t>& next,
                        float y);
    void Apply(int32_t node, float y);
    void FindCrossings(float y);

    std::vector<SweepNode>& m_nodes;
    std::vector<int32_t> m_queue;
    size_t m_head = 0;
    std::vector<int32_t> m_table;
    std::unordered_set<uint64_t> m_crossed; // edge pairs already given a crossing
};

float Sweep::XAtY(int32_t edge, float y) const {
    const SweepNode& a = m_nodes[edge];
    const SweepNode& b = End(edge);
    if (y == a.y || a.y == b.y) return a.x;
    if (y == b.y) return b.x;
    return a.x + (b.x - a.x) / (b.y - a.y) * (y - a.y);
}

bool Sweep::Before(int32_t a, int32_t b) const {
    const SweepNode& p = m_nodes[a];
    const SweepNode& q = m_nodes[b];
    return p.y < q.y || (p.y == q.y && p.x < q.x);
}

// -1 when b lies right of a at y; within the coincidence width the two are
// compared halfway up to the lower of their tops. Never 0.
int Sweep::Compare(int32_t a, int32_t b, float y) const {
    const float xa = XAtY(a, y), xb = XAtY(b, y);
    if (std::fabs(xa - xb) >= kTopsCoincide) return xb > xa ? -1 : 1;
    const float m = std::min(Top(a), Top(b));
    const float y2 = y + (m - y) * 0.5f;
    return XAtY(b, y2) > XAtY(a, y2) ? -1 : 1;
}

// In-place quicksort of table slots lo..hi (inclusive). The comparison may
// disagree with itself for coincident edges, so both cursors are kept inside
// the range and a range whose left part comes out empty moves its pivot to
// the front and goes on without it.
void Sweep::SortTable(std::vector<int32_t>& t, size_t lo, size_t hi, float y) const {
    while (lo < hi) {
        if (hi - lo == 1) {
            if (Compare(t[lo], t[hi], y) == 1) std::swap(t[lo], t[hi]);
            return;
        }
        const size_t mid = lo + (hi - lo) / 2;
        const size_t pivotSlot = Compare(t[mid], t[mid + 1], y) == 1 ? mid : mid + 1;
        const int32_t pivot = t[pivotSlot];
        size_t i = lo, j = hi + 1; // j is one past the right cursor
        for (;;) {
            while (i <= hi && Compare(t[i], pivot, y) == -1)
                ++i;
            while (j > lo && Compare(t[j - 1], pivot, y) != -1)
                --j;
            if (j == 0 || j - 1 < i) break;
            std::swap(t[i], t[j - 1]);
        }
        // Slots lo..i-1 compare below the pivot, i..hi not.
        if (i == lo) {
            const auto at = std::find(t.begin() + static_cast<std::ptrdiff_t>(lo),
                                      t.begin() + static_cast<std::ptrdiff_t>(hi) + 1, pivot);
            std::swap(t[lo], *at);
            ++lo;
            continue;
        }
        SortTable(t, lo, i - 1, y);
        lo = i;
    }
}

int32_t Sweep::AheadNeighbour(int32_t node, float y) const {
    const SweepNode& s = m_nodes[node];
    const SweepNode& p = m_nodes[s.prev];
    const SweepNode& n = m_nodes[s.next];
    if (p.y == y) return n.y >= y ? s.next : s.prev;
    if (n.y == y) return p.y > y ? s.prev : s.next;
    return n.y > y ? s.next : s.prev;
}

int Sweep::FindSpan(float x) const {
    if (m_table.empty() || x < m_nodes[m_table.front()].edgeX || x > m_nodes[m_table.back()].edgeX)
        return -1;
    for (size_t i = 0; i + 1 < m_table.size(); i += 2) {
        if (!(m_nodes[m_table[i + 1]].edgeX < x))
            return m_nodes[m_table[i]].edgeX <= x ? static_cast<int>(i) : -1;
    }
    return -1;
}

namespace {
void RemoveEdge(std::vector<int32_t>& t, int32_t edge) {
    const auto at = std::find(t.begin(), t.end(), edge);
    if (at != t.end()) t.erase(at);
}
void ReplaceEdge(std::vector<int32_t>& t, int32_t old, int32_t edge) {
    const auto at = std::find(t.begin(), t.end(), old);
    if (at != t.end()) *at = edge;
}
} // namespace

// The table as it will be after the batch, sorted at y: edges enter where
// both of a node's edges start, continue where one ends, and leave where both
// end. The activity counts move as the batch moves them and are restored.
std::vector<int32_t> Sweep::PlanTable(const std::vector<int32_t>& batch, float y) {
    std::vector<int32_t> t = m_table;
    std::vector<std::pair<int32_t, int32_t>> saved; // node, count before the batch
    auto raise = [&](int32_t n) {
        saved.emplace_back(n, m_nodes[n].active);
        ++m_nodes[n].active;
    };
    for (const int32_t node : batch) {
        const SweepNode& s = m_nodes[node];
        if (s.crossing) continue;
        if (s.active == 0) {
            t.push_back(node);
            t.push_back(s.prev);
            raise(s.next);
            raise(s.prev);
        } else if (s.active == 1) {
            const int32_t ahead = AheadNeighbour(node, y);
            if (ahead == s.next)
                ReplaceEdge(t, s.prev, node);
            else
                ReplaceEdge(t, node, s.prev);
            raise(ahead);
        } else {
            RemoveEdge(t, node);
            RemoveEdge(t, s.prev);
        }
    }
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        m_nodes[it->first].active = it->second;
    if (t.size() > 1) SortTable(t, 0, t.size() - 1, y);
    return t;
}

int32_t Sweep::Write(float x, float y) {
    // Face indices are 16-bit: the vertex that would not fit is refused.
    if (xs.size() >= static_cast<size_t>(kMaxTriangulationVertices)) ThrowException();
    xs.push_back(x);
    ys.push_back(y);
    return static_cast<int32_t>(xs.size() - 1);
}

void Sweep::Face(std::initializer_list<int32_t> corners) {
    OutFace f;
    for (const int32_t c : corners) {
        if (c < 0) return; // an edge that never took a vertex closes nothing
        f.index[f.size++] = static_cast<uint16_t>(c);
    }
    faces.push_back(f);
}

void Sweep::EmitTrapezoids(const std::vector<int32_t>& batch, const std::vector<int32_t>& next,
                           float y) {
    if (m_table.empty()) return;
    for (const int32_t e : m_table) {
        m_nodes[e].edgeX = XAtY(e, y);
        m_nodes[e].slot = -1;
    }
    for (size_t i = 0; i < next.size(); ++i)
        m_nodes[next[i]].slot = static_cast<int32_t>(i);
    for (const int32_t n : batch) {
        SweepNode& s = m_nodes[n];
        if (s.crossing) {
            m_nodes[s.edgeA].cut = m_nodes[s.edgeB].cut = true;
        } else if (s.active == 0) {
            const int span = FindSpan(s.x);
            if (span >= 0) m_nodes[m_table[span]].cut = m_nodes[m_table[span + 1]].cut = true;
        } else if (s.active == 2) {
            s.cut = m_nodes[s.prev].cut = true;
        }
    }
    for (size_t i = 0; i + 1 < m_table.size(); i += 2) {
        SweepNode& L = m_nodes[m_table[i]];
        SweepNode& R = m_nodes[m_table[i + 1]];
        // A span whose two edges will not bound one span after the batch ends
        // here too: an edge entering or leaving elsewhere (a horizontal one
        // reaching across it) changes the pairing.
        const bool kept = L.slot >= 0 && L.slot % 2 == 0 && R.slot == L.slot + 1;
        if (kept && !(L.cut || R.cut || HasEndAt(m_table[i], y) || HasEndAt(m_table[i + 1], y)))
            continue;
        const int32_t a = L.vertex, b = R.vertex;
        const bool coincide = std::fabs(L.edgeX - R.edgeX) < kTopsCoincide;
        if (a == b) {
            const int32_t l = Write(L.edgeX, y), r = Write(R.edgeX, y);
            if (!coincide) Face({a, l, r});
            L.vertex = l;
            R.vertex = r;
        } else if (coincide) {
            const int32_t t = Write(L.edgeX, y);
            Face({b, a, t});
            L.vertex = R.vertex = t;
        } else {
            const int32_t l = Write(L.edgeX, y), r = Write(R.edgeX, y);
            Face({b, a, l, r});
            L.vertex = l;
            R.vertex = r;
        }
    }
    // Marks left on edges outside any span (an odd last slot, edges leaving
    // now) must not cut a later batch.
    for (const int32_t n : batch) {
        SweepNode& s = m_nodes[n];
        if (s.crossing) {
            m_nodes[s.edgeA].cut = m_nodes[s.edgeB].cut = false;
        } else {
            s.cut = m_nodes[s.prev].cut = false;
        }
    }
    for (const int32_t e : m_table)
        m_nodes[e].cut = false;
}

void Sweep::Apply(int32_t node, float y) {
    SweepNode& s = m_nodes[node];
    if (s.crossing) return;
    SweepNode& p = m_nodes[s.prev];
    SweepNode& n = m_nodes[s.next];
    if (s.active == 0) {
        const int32_t v = Write(s.x, s.y);
        s.vertex = p.vertex = v;
        if (n.y == s.y && n.active == 0) s.vertex = Write(n.x, n.y);
        if (p.y == s.y && p.active == 0) p.vertex = Write(p.x, p.y);
        ++n.active;
        ++p.active;
    } else if (s.active == 1) {
        const int32_t ahead = AheadNeighbour(node, y);
        if (ahead == s.next)
            s.vertex = p.vertex;
        else
            p.vertex = s.vertex;
        SweepNode& h = m_nodes[ahead];
        if (h.y == y && h.active == 0) {
            const int32_t v = Write(h.x, y);
            h.vertex = s.vertex = v;
        }
        ++h.active;
    }
}

void Sweep::FindCrossings(float y) {
    for (size_t i = 0; i + 1 < m_table.size(); ++i) {
        const int32_t e1 = m_table[i], e2 = m_table[i + 1];
        const SweepNode& p1 = m_nodes[e1];
        const SweepNode& p2 = End(e1);
        const SweepNode& p3 = m_nodes[e2];
        const SweepNode& p4 = End(e2);
        const int32_t n1 = p1.next, n2 = p3.next;
        if (e1 == e2 || e1 == n2 || n1 == e2 || n1 == n2) continue;
        if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x) ||
            std::max(p3.x, p4.x) < std::min(p1.x, p2.x))
            continue;
        const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
        const double x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
        const double a1 = y2 - y1, b1 = x1 - x2, c1 = x2 * y1 - x1 * y2;
        const double a2 = y4 - y3, b2 = x3 - x4, c2 = x4 * y3 - x3 * y4;
        const int s3 = Sign(a1 * x3 + b1 * y3 + c1), s4 = Sign(a1 * x4 + b1 * y4 + c1);
        if (s3 == s4 && s3 != 0) continue;
        const int s1 = Sign(a2 * x1 + b2 * y1 + c2), s2 = Sign(a2 * x2 + b2 * y2 + c2);
        if (s1 == s2) continue;
        double cx, cy;
        if (a1 == 0.0) {
            cy = -c1 / b1;
            cx = -(b2 * cy + c2) / a2;
        } else {
            const double k = a2 / a1;
            cy = (k * c1 - c2) / (b2 - k * b1);
            cx = -(b1 * cy + c1) / a1;
        }
        if (!(cy > y)) continue;
        // The crossing's y is rounded up to a float, never down, so that the
        // two edges have swapped where the crossing is applied.
        const float fx = static_cast<float>(cx);
        float fy = static_cast<float>(cy);
        if (static_cast<double>(fy) < cy) fy = std::nextafter(fy, INFINITY);
        if (!std::isfinite(fx) || !std::isfinite(fy)) continue;
        const uint64_t key = (static_cast<uint64_t>(std::min(e1, e2)) << 32) |
                             static_cast<uint32_t>(std::max(e1, e2));
        if (!m_crossed.insert(key).second) continue;
        SweepNode c;
        c.x = fx;
        c.y = fy;
        c.crossing = true;
        c.edgeA = e1;
        c.edgeB = e2;
        m_nodes.push_back(c);
        const int32_t id = static_cast<int32_t>(m_nodes.size() - 1);
        const auto at =
            std::upper_bound(m_queue.begin() + static_cast<std::ptrdiff_t>(m_head), m_queue.end(),
                             id, [this](int32_t a, int32_t b) { return Before(a, b); });
        m_queue.insert(at, id);
    }
}

void Sweep::Run(size_t ringNodes) {
    xs.reserve(6 * ringNodes);
    ys.reserve(6 * ringNodes);
    faces.reserve(4 * ringNodes);
    m_queue.resize(ringNodes);
    for (size_t i = 0; i < ringNodes; ++i)
        m_queue[i] = static_cast<int32_t>(i);
    std::stable_sort(m_queue.begin(), m_queue.end(),
                     [this](int32_t a, int32_t b) { return Before(a, b); });
    std::vector<int32_t> batch;
    while (m_head < m_queue.size()) {
        const float y = m_nodes[m_queue[m_head]].y;
        batch.clear();
        while (m_head < m_queue.size() && m_nodes[m_queue[m_head]].y <= y)
            batch.push_back(m_queue[m_head++]);
        std::vector<int32_t> next = PlanTable(batch, y);
        EmitTrapezoids(batch, next, y);
        for (const int32_t n : batch)
            Apply(n, y);
        m_table.swap(next);
        FindCrossings(y);
    }
}

// Appends one contour's ring to the nodes, without the repeated closing point
// and without middle points of horizontal runs; false when fewer than 3 remain.
bool AddRing(const cVertArray& contour, std::vector<SweepNode>& nodes) {
    const cQLOfltarray* cx = contour.GetChannel(0);
    const cQLOfltarray* cy = contour.GetChannel(1);
    if (!cx || !cy) return false;
    int n = std::min(cx->GetSize(), cy->GetSize());
    const float* x = cx->GetArray().GetData();
    const float* y = cy->GetArray().GetData();
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) ThrowException();
    if (n >= 2 && x[n - 1] == x[0] && y[n - 1] == y[0]) --n;
    if (n < 3) return false;
    const size_t base = nodes.size();
    for (int i = 0; i < n; ++i) {
        const size_t m = nodes.size() - base;
        if (m >= 2 && nodes[nodes.size() - 2].y == y[i] && nodes.back().y == y[i]) nodes.pop_back();
        SweepNode s;
        s.x = x[i];
        s.y = y[i];
        nodes.push_back(s);
    }
    // The two windows across the ring's start: (last two, first) and (last, first two).
    auto flat = [&](size_t a, size_t b, size_t c) {
        return nodes[a].y == nodes[b].y && nodes[b].y == nodes[c].y;
    };
    if (nodes.size() - base >= 3 && flat(nodes.size() - 2, nodes.size() - 1, base))
        nodes.pop_back();
    if (nodes.size() - base >= 3 && flat(nodes.size() - 1, base, base + 1))
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(base));
    const size_t m = nodes.size() - base;
    if (m < 3) {
        nodes.resize(base);
        return false;
    }
    for (size_t i = 0; i < m; ++i) {
        nodes[base + i].prev = static_cast<int32_t>(base + (i + m - 1) % m);
        nodes[base + i].next = static_cast<int32_t>(base + (i + 1) % m);
    }
    return true;
}

void Fill(const cQLOobarray& contours, cVertArray& vertices, cFaceArray& faces,
          cVertArray* faceNormals, float z) {
    if (!vertices.GetChannel(0) || !vertices.GetChannel(1) || !vertices.GetChannel(2) ||
        !faces.GetComponent(0) || !faces.GetComponent(1) || !faces.GetComponent(2) ||
        !faces.GetComponent(3) || !faces.GetComponent(4))
        ThrowException();
    const CObArray& list = contours.GetArray();
    size_t points = 0;
    for (int i = 0; i < list.GetSize(); ++i) {
        const CObject* o = list.GetAt(i);
        if (o && o->IsKindOf(RUNTIME_CLASS(cVertArray)))
            points += static_cast<size_t>(static_cast<const cVertArray*>(o)->GetCount());
    }
    if (points > static_cast<size_t>(kMaxTriangulationVertices)) ThrowException();
    std::vector<SweepNode> nodes;
    nodes.reserve(points);
    for (int i = 0; i < list.GetSize(); ++i) {
        const CObject* o = list.GetAt(i);
        if (o && o->IsKindOf(RUNTIME_CLASS(cVertArray)))
            AddRing(*static_cast<const cVertArray*>(o), nodes);
    }
    Sweep sweep(nodes);
    sweep.Run(nodes.size());

    const int vc = static_cast<int>(sweep.xs.size());
    const int fc = static_cast<int>(sweep.faces.size());
    vertices.SetSize(vc);
    for (int i = 0; i < vc; ++i) {
        vertices.SetValue(0, i, sweep.xs[static_cast<size_t>(i)]);
        vertices.SetValue(1, i, sweep.ys[static_cast<size_t>(i)]);
        vertices.SetValue(2, i, z);
    }
    faces.SetSize(fc);
    for (int i = 0; i < fc; ++i) {
        const OutFace& f = sweep.faces[static_cast<size_t>(i)];
        faces.SetValue(0, i, f.size);
        if (f.size == 3) {
            FaceTri t;
            faces.SetTri(i, t.Set(f.index[0], f.index[1], f.index[2]));
        } else {
            FaceQuad q;
            faces.SetQuad(i, q.Set(f.index[0], f.index[1], f.index[2], f.index[3]));
        }
    }
    if (faceNormals) faceNormals->SetSize(fc);
}

} // namespace

void TriangulateContours(const cQLOobarray& contours, cVertArray& vertices, cFaceArray& faces,
                         cVertArray* faceNormals, float z) {
    if (contours.GetSize() == 0) return;
    // Any failure leaves the target empty; an allocation failure goes on as
    // the class library's out-of-memory exception.
    TryWithCleanup([&] { Fill(contours, vertices, faces, faceNormals, z); },
                   [&] {
                       vertices.SetSize(0);
                       faces.SetSize(0);
                       if (faceNormals) faceNormals->SetSize(0);
                   });
}

void TriangulateContours(const cQLOobarray& contours, cMesh& mesh, float z) {
    if (!mesh.GetVertices() || !mesh.GetFaces()) ThrowException();
    TriangulateContours(contours, *mesh.GetVertices(), *mesh.GetFaces(), mesh.GetFaceNormals(), z);
    if (contours.GetSize() > 0) mesh.SetVerticesPerFace(0);
}
