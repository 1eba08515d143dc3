// Paths: construction, handle properties, flattening, control-point chains,
// measuring, boxes, archive image and the derived polyline.
#include "geometry/cPath.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/cQLOfltarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cCubicBezier.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "scene/cFilmpack.h"
#include "scene/cShaper.h"

IMPLEMENT_SERIAL(cPath, cPart, 100)

namespace {
constexpr int kFormatXYZ = 2;
// The masks test format bits. Format 1 passes this mask but not kMaskZ, so such points have x and
// y only and take their z from a constant.
constexpr int kMaskXY = 7; // formats that hold the x and y channels
constexpr int kMaskZ = 6;  // formats that hold the z channel
// Tolerance, as a strict bound on x and y, for treating points as repeated. It is also half the
// thickness of the box of a path without z.
constexpr float kRepeat = 1e-6f;

const float* ChannelData(const cVertArray* array, int channel) {
    const cQLOfltarray* values = array->GetChannel(channel);
    return values ? values->GetArray().GetData() : nullptr;
}

// The points of an array with x and y channels, z from the array or a constant.
struct PointReader {
    // The channel pointers are borrowed from the array, so a reader must not be used after that
    // array is resized or deleted.
    const float* x = nullptr;
    const float* y = nullptr;
    const float* z = nullptr;
    float zConstant = 0.0f;
    const Matrix4* matrix = nullptr;

    // The index is not checked, and x and y must not be null. The constant z is filled in before
    // the matrix is applied, so it is transformed too.
    Vector3 Get(int i) const {
        const Vector3 p(x[i], y[i], z ? z[i] : zConstant);
        if (!matrix) return p;
        Vector3 out;
        matrix->TransformPoint(p, out);
        return out;
    }
};

// A missing array, or one without x and y, counts as empty, which keeps callers from reading null
// channels.
int PointCount(const cVertArray* array) {
    if (!array || !(array->GetFormat() & kMaskXY)) return 0;
    return array->GetCount();
}

// Sets the output to x, y, z and count points, refusing counts that no
// array can hold; answers the three channels.
struct PointWriter {
    float* x;
    float* y;
    float* z;
    int64_t n = 0;

    PointWriter(cVertArray* out, int64_t count) {
        if (count > INT_MAX) CMemoryException::Throw();
        out->SetFormat(kFormatXYZ);
        out->SetSize(static_cast<int>(count));
        // The channel pointers are fetched after SetSize because resizing can move the storage.
        // For the same reason the array must not be resized while the writer is still in use.
        x = out->GetChannel(0)->GetArray().GetData();
        y = out->GetChannel(1)->GetArray().GetData();
        z = out->GetChannel(2)->GetArray().GetData();
    }
    // There is no bounds check: the count given to the constructor has to cover every Put.
    void Put(const Vector3& p) {
        x[n] = p.x;
        y[n] = p.y;
        z[n] = p.z;
        ++n;
    }
    // Used for compacting in place. The target never lies after the source, so no point is
    // overwritten before it has been read.
    void Move(int64_t from, int64_t to) {
        x[to] = x[from];
        y[to] = y[from];
        z[to] = z[from];
    }
    // Only x and y are compared, so points that differ in z alone count as repeated.
    bool Near(int64_t a, int64_t b) const {
        return std::fabs(x[a] - x[b]) < kRepeat && std::fabs(y[a] - y[b]) < kRepeat;
    }
};

// An exact comparison, unlike Near: any difference in x or y makes a closed path get its closing
// piece.
bool DiffersXY(const Vector3& a, const Vector3& b) {
    return a.x != b.x || a.y != b.y;
}

// The walk of the flattening over the kind words: sink.Point(i) writes
// point i, sink.Curve(i) samples the curve of points i - 2 .. i + 1.
template <class Sink> void WalkFlatten(const uint16_t* k, int n, Sink& sink) {
    // The first kind is read unconditionally, so n must be at least 1. The variable c is the state
    // of the walk and can differ from k[i], since some steps leave it unchanged. The final point
    // is not reported as a point; the caller writes it.
    int c = k[0];
    int counter = 0; // kept modulo 3
    for (int i = 0; i + 1 < n; ++i) {
        const int next = k[i + 1];
        if (c == PATH_MOVE_LINE || c == PATH_LINE) {
            if (next == PATH_LINE) {
                sink.Point(i);
                counter = 0;
                c = PATH_LINE;
            } else if (next == PATH_CURVE) {
                counter = 1;
                c = PATH_CURVE;
            } else {
                counter = 0;
            }
        } else if (c == PATH_MOVE_CURVE) {
            counter = 1;
            if (next == PATH_CURVE) c = PATH_CURVE;
        } else if (c == PATH_CURVE) {
            // The counter finds the third point of a cubic. For a curve start followed by three
            // curve points it is 1 after i = 0, 2 after i = 1 and 0 at i = 2, where Curve(2)
            // covers points 0 to 3. A second cubic is reported at i = 5 and covers points 3 to 6.
            counter = (counter + 1) % 3;
            // This tests the order of the kind values, so renumbering the constants would change
            // which kinds end a curve here.
            if (next <= PATH_MOVE_CURVE) {
                sink.Point(i);
                c = next;
            } else if (next == PATH_CURVE && counter == 0) {
                sink.Curve(i);
            }
        }
    }
}

// The walk of the control-point chain: sink.Line(i) writes the straight
// segment i to i + 1 as a cubic, sink.Curve(i) the points i - 2 .. i.
template <class Sink> void WalkChain(const uint16_t* k, int n, Sink& sink) {
    // The pieces written share their joints: a piece leaves out its end, which the next piece or
    // the caller's last point supplies. Three points joined by two lines give Line(0) and Line(1),
    // six points, and the last point makes seven. As in WalkFlatten, n must be at least 1.
    int c = k[0];
    int counter = 0; // kept modulo 3
    for (int i = 0; i + 1 < n; ++i) {
        const int next = k[i + 1];
        if (c == PATH_MOVE_LINE || c == PATH_LINE) {
            if (next == PATH_LINE) {
                sink.Line(i);
                c = PATH_LINE;
            } else if (next == PATH_CURVE) {
                counter = 1;
                c = PATH_CURVE;
            }
        } else if (c == PATH_MOVE_CURVE) {
            counter = 1;
            if (next == PATH_CURVE) c = PATH_CURVE;
        } else if (c == PATH_CURVE) {
            counter = (counter + 1) % 3;
            if (next == PATH_LINE) {
                sink.Line(i);
                c = PATH_LINE;
            } else if (next == PATH_CURVE && counter == 0) {
                sink.Curve(i);
            }
        }
    }
}

// Counts what a walk writes: one point, three for a line as a cubic, and
// perCurve for a curve (its samples, or its three control points).
struct Counter {
    // Must equal the number of points the writing sink puts for one curve, or the output array
    // will have the wrong size.
    int64_t perCurve;
    int64_t n = 0;
    void Point(int) { ++n; }
    void Line(int) { n += 3; }
    void Curve(int) { n += perCurve; }
};
} // namespace

// The inner points lie at one and two thirds of the segment, so the cubic is straight and evenly
// paced. From (0, 0, 0) to (3, 0, 0) it writes x of about 0, 1 and 2. The end b is left out
// because it starts the next piece.
void LineToCubic(const Vector3& a, const Vector3& b, Vector3 out[3]) {
    const Vector3 d = b - a;
    out[0] = a;
    out[1] = a + d * 0.33333334f;
    out[2] = a + d * 0.6666667f;
}

// Construction
cPath::cPath() = default;

cPath::cPath(int format) : cPart(1) {
    m_nKind = kPathKind;
    // Both arrays are held by unique_ptr until both exist. If the second allocation fails the
    // first is freed, which the destructor would not do for an unfinished object.
    auto points = std::make_unique<cVertArray>(format, 0);
    auto kinds = std::make_unique<cQLOwordarray>(1);
    m_pPoints = points.release();
    m_pKinds = kinds.release();
}

cPath::~cPath() {
    delete m_pPoints;
    delete m_pKinds;
    delete m_pPolyline;
}

// Properties
int cPath::SetProperty(int id, const void* data, int size) {
    // Only the two handles are checked here: null, a wrong class, or points without x and y are
    // refused. Setting the value is left to the part's method.
    if ((id == PROPERTY_PATH_POINTS || id == PROPERTY_PATH_KINDS) &&
        size == static_cast<int>(sizeof(void*))) {
        CObject* object = nullptr;
        std::memcpy(&object, data, sizeof object);
        if (!object) return kPropertyUnknown;
        if (id == PROPERTY_PATH_POINTS &&
            !(object->IsKindOf(RUNTIME_CLASS(cVertArray)) &&
              (static_cast<cVertArray*>(object)->GetFormat() & kMaskXY)))
            return kPropertyUnknown;
        if (id == PROPERTY_PATH_KINDS && !object->IsKindOf(RUNTIME_CLASS(cQLOwordarray)))
            return kPropertyUnknown;
    }
    return cPart::SetProperty(id, data, size);
}

// The part's own properties are tried first. A size that does not match the field gives null, and
// for the two arrays the address is that of the member pointer, not of the array.
void* cPath::GetPropertyAddress(int id, int size) {
    if (void* field = cPart::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_PATH_POINTS:
        return size == static_cast<int>(sizeof m_pPoints) ? &m_pPoints : nullptr;
    case PROPERTY_PATH_KINDS:
        return size == static_cast<int>(sizeof m_pKinds) ? &m_pKinds : nullptr;
    case PROPERTY_PATH_CLOSED:
        return size == 4 ? &m_bClosed : nullptr;
    case PROPERTY_PATH_SEGMENTS:
        return size == 4 ? &m_nSegments : nullptr;
    default:
        return nullptr;
    }
}

// Accessors
void cPath::SetBBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    m_bbox.min.Set(x0, y0, z0);
    m_bbox.max.Set(x1, y1, z1);
}

// Only points and kinds are copied, into arrays this path owns and creates when it has none. An
// array the source lacks leaves this path's own in place. Closed flag, segments, z and polyline
// are not touched, so the polyline is stale until Update.
void cPath::CopyFrom(const cPath& other) {
    if (other.m_pPoints) {
        if (!m_pPoints)
            m_pPoints = std::make_unique<cVertArray>(other.m_pPoints->GetFormat(), 0).release();
        m_pPoints->CopyFrom(*other.m_pPoints);
    }
    if (other.m_pKinds) {
        if (!m_pKinds) m_pKinds = std::make_unique<cQLOwordarray>(1).release();
        m_pKinds->CopyFrom(*other.m_pKinds);
    }
}

bool cPath::Is3D() const {
    return m_pPoints && (m_pPoints->GetFormat() & kMaskZ);
}

int cPath::GetReadCount() const {
    if (!m_pKinds) return 0;
    // Taking the smaller count keeps both arrays in range when their lengths differ: 10 points
    // with 8 kinds are read as 8. If either array is missing the result is 0, and the walks are
    // then skipped.
    const int points = PointCount(m_pPoints);
    const int kinds = m_pKinds->GetSize();
    return points < kinds ? points : kinds;
}

namespace {
PointReader ReaderOf(const cVertArray* points, bool is3D, float z, const Matrix4* matrix) {
    PointReader r;
    r.x = ChannelData(points, 0);
    r.y = ChannelData(points, 1);
    r.z = is3D ? ChannelData(points, 2) : nullptr;
    r.zConstant = z;
    r.matrix = matrix;
    return r;
}
} // namespace

// Flattening: count what the walk writes, write it, then merge repeated
// points in one pass (a point goes when the next one repeats it in x and y).
void cPath::Flatten(cVertArray* out, const Matrix4* matrix) const {
    const int n = GetReadCount();
    if (n == 0) {
        // Building a writer for no points still sets the format and empties the output, so old
        // contents do not survive.
        PointWriter none(out, 0);
        return;
    }
    const uint16_t* k = m_pKinds->GetArray().GetData();
    const int segments = m_nSegments < 0 ? 0 : m_nSegments;
    // With no segments a curve still yields one sample, its start, and so becomes a straight
    // chord. This number has to agree with the steps taken in the sink's Curve.
    const int64_t samples = segments == 0 ? 1 : segments;
    Counter count{samples};
    WalkFlatten(k, n, count);
    const PointReader r = ReaderOf(m_pPoints, Is3D(), m_fZ, matrix);
    const Vector3 first = r.Get(0);
    const Vector3 last = r.Get(n - 1);
    // Only the value 1 closes the path. The ends are compared after the matrix has been applied,
    // and an end that already meets the start gets no extra point.
    const bool close = m_bClosed == 1 && DiffersXY(last, first);
    // The walk leaves out the last point, hence the 1; a closing point adds another.
    PointWriter w(out, count.n + 1 + (close ? 1 : 0));

    struct Sink {
        const PointReader& r;
        PointWriter& w;
        int segments;
        void Point(int i) { w.Put(r.Get(i)); }
        void Curve(int i) {
            cCubicBezier curve;
            curve.SetPoints(r.Get(i - 2), r.Get(i - 1), r.Get(i), r.Get(i + 1));
            const int steps = segments == 0 ? 1 : segments;
            const float divisor = segments == 0 ? 1.0f : static_cast<float>(segments);
            // The parameter stops short of 1, since the curve's end is written by the next piece
            // or as the last point. Four segments sample at 0, 0.25, 0.5 and 0.75.
            for (int j = 0; j < steps; ++j) {
                Vector3 p;
                curve.PointAt(static_cast<float>(j) / divisor, p);
                w.Put(p);
            }
        }
    } sink{r, w, segments};
    WalkFlatten(k, n, sink);
    w.Put(last);
    if (close) w.Put(first);

    int64_t kept = 0;
    // Of a run of repeated points the last one stays: A, A, B keeps the second A and B. Comparing
    // entries i and i + 1 is sound because moves only write at or before i. The final point has no
    // successor and is always kept.
    for (int64_t i = 0; i < w.n; ++i) {
        if (i + 1 < w.n && w.Near(i, i + 1)) continue;
        if (kept != i) w.Move(i, kept);
        ++kept;
    }
    out->SetSize(static_cast<int>(kept));
}

// Control-point chain: count, write, then drop in one pass every segment
// whose three later points repeat its start in x and y.
void cPath::GetCubicControlPoints(cVertArray* out, const Matrix4* matrix) const {
    const int n = GetReadCount();
    if (n == 0) {
        PointWriter none(out, 0);
        return;
    }
    const uint16_t* k = m_pKinds->GetArray().GetData();
    Counter count{3};
    WalkChain(k, n, count);
    const PointReader plain = ReaderOf(m_pPoints, Is3D(), m_fZ, nullptr);
    const Vector3 first = plain.Get(0);
    const Vector3 last = plain.Get(n - 1);
    const bool close = m_bClosed == 1 && DiffersXY(last, first);
    // The chain has 3 points for a piece plus one final end. Closing adds 3 more, so the length
    // keeps the form 3 s + 1 that MeasureCurves reads.
    PointWriter w(out, count.n + 1 + (close ? 3 : 0));

    // Straight segments are interpolated before the matrix is applied.
    auto put = [&](const Vector3& p) {
        if (!matrix) return w.Put(p);
        Vector3 t;
        matrix->TransformPoint(p, t);
        w.Put(t);
    };
    struct Sink {
        const PointReader& r;
        decltype(put)& emit;
        void Line(int i) {
            Vector3 cubic[3];
            LineToCubic(r.Get(i), r.Get(i + 1), cubic);
            for (const Vector3& p : cubic)
                emit(p);
        }
        // The fourth control point, i + 1, is left out because the next piece starts with it or it
        // is written as the last point.
        void Curve(int i) {
            emit(r.Get(i - 2));
            emit(r.Get(i - 1));
            emit(r.Get(i));
        }
    } sink{plain, put};
    WalkChain(k, n, sink);
    put(last);
    if (close) {
        Vector3 cubic[3];
        LineToCubic(last, first, cubic);
        // The first point of the closing cubic is skipped: it equals the last point, which was
        // just written.
        put(cubic[1]);
        put(cubic[2]);
        put(first);
    }

    int64_t kept = 0;
    int64_t g = 0;
    // Steps over whole segments, where g is a start and g + 3 the start of the next. With 7 points
    // whose first segment has collapsed, points 3 to 5 move to the front and the final end
    // follows, leaving 4.
    for (; g + 3 < w.n; g += 3) {
        // All three later points must repeat the start. A loop that returns to its start but has
        // handles elsewhere is kept.
        if (w.Near(g + 1, g) && w.Near(g + 2, g) && w.Near(g + 3, g)) continue;
        for (int j = 0; j < 3; ++j)
            w.Move(g + j, kept + j);
        kept += 3;
    }
    // Copies what remains after the last whole segment, which is the chain's final end point.
    for (; g < w.n; ++g)
        w.Move(g, kept++);
    out->SetSize(static_cast<int>(kept));
}

float cPath::MeasureCurves(const cVertArray* chain, cQLOfltarray* lengths) const {
    const int n = PointCount(chain);
    // A chain of 7 points holds 2 cubics, as neighbours share an end. Points beyond the last whole
    // cubic are ignored, and fewer than 4 points give no lengths and a total of 0.
    const int m = n > 0 ? (n - 1) / 3 : 0;
    lengths->SetSize(m);
    if (m == 0) return 0.0f;
    const PointReader r = ReaderOf(chain, (chain->GetFormat() & kMaskZ) != 0, 0.0f, nullptr);
    const unsigned chords = m_nSegments < 0 ? 0u : static_cast<unsigned>(m_nSegments);
    float* out = lengths->GetArray().GetData();
    float total = 0.0f;
    for (int g = 0; g < m; ++g) {
        cCubicBezier curve;
        curve.SetPoints(r.Get(3 * g), r.Get(3 * g + 1), r.Get(3 * g + 2), r.Get(3 * g + 3));
        total += curve.ArcLength(chords);
        // Entries are running totals, not single lengths: curves of length 2 and 3 are stored as 2
        // and 5. The last entry equals the value returned.
        out[g] = total;
    }
    return total;
}

// The box encloses the control points, not the flattened points. A cubic Bezier curve lies within
// the hull of its control points, so the box also covers the curve, though it may be larger.
void cPath::ComputeBBox(BoundingBox& out) const {
    out.SetEmpty();
    if (!m_pPoints) return;
    const bool is3D = Is3D();
    const int n = GetReadCount();
    const PointReader r = ReaderOf(m_pPoints, is3D, 0.0f, nullptr);
    for (int i = 0; i < n; ++i)
        out.ExtendByPoint(r.Get(i));
    if (!is3D) {
        // A path without z gets a thin slab around its constant z in place of the 0 the reader
        // supplied, so the box has some depth.
        out.min.z = m_fZ - kRepeat;
        out.max.z = m_fZ + kRepeat;
    }
}

// Derived polyline
void cPath::Update() {
    // The old polyline is dropped and its pointer cleared first. If flattening throws, the path is
    // left without a polyline, which DrawWire and HitTest accept, and not with a dangling pointer.
    delete m_pPolyline;
    m_pPolyline = nullptr;
    auto polyline = std::make_unique<cVertArray>(kFormatXYZ, 0);
    Flatten(polyline.get(), nullptr);
    BoundingBox box;
    ComputeBBox(box);
    m_bbox = box;
    m_pPolyline = polyline.release();
}

// Drawing and picking
Vector3 cPath::ViewPoint(int i, const cShaper* lattice, const Matrix4& matrix) const {
    Vector3 p;
    // The polyline must exist, which both callers check. A lattice takes the place of the matrix:
    // the point goes to it untransformed, together with the path's box.
    m_pPolyline->GetPoint(i, p);
    Vector3 out;
    if (lattice)
        lattice->DeformPoint(p, m_bbox, out);
    else
        matrix.TransformPoint(p, out);
    return out;
}

void cPath::DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4&) {
    if (!m_pPolyline) return;
    const int n = m_pPolyline->GetCount();
    if (n == 0) return;
    // The whole box is tested once to choose between the plain and the clipped drawing call.
    const bool inside = view->IsBoxInside(m_bbox, matrix) != 0;
    const cShaper* lattice = view->GetTopShaper();
    std::vector<Vector3> points;
    try {
        points.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        // Turns the standard library's allocation failure into the class library's memory
        // exception, as PointWriter throws for counts that are too large.
        CMemoryException::Throw();
    }
    for (int i = 0; i < n; ++i)
        points[static_cast<size_t>(i)] = ViewPoint(i, lattice, matrix);
    if (inside)
        view->DrawPolyline(points.data(), n);
    else
        view->DrawPolylineClipped(points.data(), n);
}

int cPath::HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix, const Matrix4&,
                   cQLOobarray*) {
    if (!m_pPolyline) return 0;
    const int n = m_pPolyline->GetCount();
    const cShaper* lattice = view->GetTopShaper();
    const float tolerance = view->GetPickTolerance();
    const Vector3 pick(static_cast<float>(point.x), static_cast<float>(point.y), 0.0f);
    Vector3 previous;
    for (int i = 0; i < n; ++i) {
        Vector3 screen;
        view->ProjectPoint(ViewPoint(i, lattice, matrix), screen);
        // A segment needs two projected points, so testing starts at the second one and a polyline
        // of a single point is never hit. The first segment within tolerance ends the search.
        if (i > 0 && pick.IsNearSegment2D(previous, screen, tolerance)) return 1;
        previous = screen;
    }
    return 0;
}

// Archive image: after the part, version 1, closed flag, segments, the
// points and the kind words as objects. The version is not checked; the z
// and the polyline wait for the next Update.
void cPath::Serialize(CArchive& ar) {
    cPart::Serialize(ar);
    if (ar.IsStoring()) {
        // The reading branch takes these values and the two objects in the same order, so a change
        // here must be made there too.
        ar << kPathVersion << m_bClosed << m_nSegments;
        ar.WriteObject(m_pPoints);
        ar.WriteObject(m_pKinds);
        return;
    }
    int32_t version = 0, closed = 0, segments = 0;
    ar >> version >> closed >> segments;
    // Both arrays are read into local owners before the old ones are deleted. If reading throws,
    // the path keeps its previous arrays and whatever was already read is freed.
    std::unique_ptr<cVertArray> points(
        static_cast<cVertArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cVertArray))));
    std::unique_ptr<cQLOwordarray> kinds(
        static_cast<cQLOwordarray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cQLOwordarray))));
    m_bClosed = closed;
    m_nSegments = segments;
    delete m_pPoints;
    delete m_pKinds;
    delete m_pPolyline;
    m_pPoints = points.release();
    m_pKinds = kinds.release();
    // Cleared because the old polyline has just been deleted. Until Update builds a new one,
    // nothing is drawn and HitTest answers 0.
    m_pPolyline = nullptr;
    m_fZ = 0.0f;
}

CArchive& operator>>(CArchive& ar, cPath*& path) {
    path = static_cast<cPath*>(ar.ReadObject(RUNTIME_CLASS(cPath)));
    return ar;
}
