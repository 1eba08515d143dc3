// The drawing interface of a view: projection set-up, out-codes and line
// clipping, outline and polyline clipping into the batch, the batch itself,
// far planes, box picks and real pixels in a memory device context.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "platform/classlib/CDC.h"
#include "platform/win32/qlowin.h"
#include "scene/BoxPick.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"
#include "scene/cPart.h"

namespace {

struct P {
    float x, y, z;
};
Vector3 V(const P& p) {
    return Vector3(p.x, p.y, p.z);
}

BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundingBox b;
    b.min = Vector3(x0, y0, z0);
    b.max = Vector3(x1, y1, z1);
    return b;
}

Matrix4 Identity() {
    Matrix4 m;
    m.SetIdentity();
    return m;
}

// A memory device context over a black bitmap with a white pen selected,
// attached to a wrapper that a view draws through.
class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(0);
        bitmap_ = CreateCompatibleBitmap(dc_, width, height);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        pen_ = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        oldPen_ = SelectObject(dc_, pen_);
        wrapper_.Attach(dc_);
    }
    ~Canvas() {
        wrapper_.Detach();
        SelectObject(dc_, oldPen_);
        DeleteObject(pen_);
        SelectObject(dc_, oldBitmap_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }
    CDC* wrapper() { return &wrapper_; }
    bool Lit(int x, int y) const { return (GetPixel(dc_, x, y) & 0xFFFFFF) != 0; }
    // Lit at the point or one of its eight neighbours.
    bool LitNear(float x, float y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Lit(static_cast<int>(x) + dx, static_cast<int>(y) + dy)) return true;
        return false;
    }
    int LitCount() const {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                n += Lit(x, y) ? 1 : 0;
        return n;
    }

  private:
    int width_, height_;
    HDC dc_ = 0;
    HBITMAP bitmap_ = 0;
    HGDIOBJ oldBitmap_ = 0;
    HPEN pen_ = 0;
    HGDIOBJ oldPen_ = 0;
    CDC wrapper_;
};

// A view with a fixed projection (screen = 100 (x, y) / z + (100, 100)),
// near 1 and far 48384.
void FixedView(cFilmpack& v) {
    v.SetProjection(100, 100, 100, 100);
    v.SetClipDistances(1.0f, kMinimumFarDistance);
}

template <class Work> bool RaisesModelException(Work&& work) {
    try {
        work();
    } catch (cQLOException* e) {
        e->Delete();
        return true;
    }
    return false;
}

} // namespace

TEST(WireframeDrawing, OutCodes) {
    cFilmpack v;
    v.SetClipDistances(1.0f, 100.0f);
    const struct {
        const char* name;
        P p;
        int code;
    } cases[] = {
        {"inside", {0, 0, 10}, 0},
        {"on the planes x = z, y = -z", {10, -10, 10}, 0},
        {"on the near plane", {0, 0, 1}, 0},
        {"left and top", {-11, -11, 10}, OUT_LEFT | OUT_TOP},
        {"right and bottom", {11, 11, 10}, OUT_RIGHT | OUT_BOTTOM},
        {"behind the eye", {0, 0, -1}, OUT_NEAR | OUT_LEFT | OUT_TOP},
        {"beyond far", {0, 0, 101}, OUT_FAR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(v.OutCode(c.p.x, c.p.y, c.p.z), c.code) << c.name;
}

TEST(WireframeDrawing, LineClipping) {
    const struct {
        const char* name;
        float nearD, farD;
        P a, b;
        int answer;
        P clippedA, clippedB; // when visible
    } cases[] = {
        {"cut at the far plane", 1, 48384, {0, 0, 1}, {0, 0, 100000}, 0, {0, 0, 1}, {0, 0, 48384}},
        {"inside stays", 1, 100, {1, 2, 10}, {-3, 4, 20}, 0, {1, 2, 10}, {-3, 4, 20}},
        {"both ends left of x = -z", 1, 100, {-20, 0, 10}, {-30, 5, 10}, 1, {}, {}},
        {"cut at the near plane", 1, 100, {0, 0, -10}, {0, 0, 10}, 0, {0, 0, 1}, {0, 0, 10}},
        {"cut at x = z", 1, 100, {0, 0, 10}, {20, 0, 10}, 0, {0, 0, 10}, {10, 0, 10}},
        {"more than nine steps", 1, 100, {15.5f, -200, 147}, {50, 180, -120}, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cFilmpack v;
        v.SetClipDistances(c.nearD, c.farD);
        P a = c.a, b = c.b;
        ASSERT_EQ(v.ClipLine(a.x, a.y, a.z, b.x, b.y, b.z), c.answer);
        if (c.answer != 0) continue;
        for (const auto& [got, want] : {std::pair<P, P>{a, c.clippedA}, {b, c.clippedB}}) {
            EXPECT_NEAR(got.x, want.x, 1e-3f);
            EXPECT_NEAR(got.y, want.y, 1e-3f);
            EXPECT_NEAR(got.z, want.z, 1e-3f);
        }
    }
}

// What reaches the batch from a clipped outline or polyline: runs of
// visible edges, each a polyline through the ends of its edges.
TEST(WireframeDrawing, OutlineAndPolylineClipping) {
    const struct {
        const char* name;
        std::vector<P> points;
        int kind; // 3 triangle, 4 quad, 0 open polyline
        uint32_t polylines, points_;
    } cases[] = {
        {"triangle wholly inside", {{0, 0, 10}, {5, 0, 10}, {0, 5, 10}}, 3, 1, 6},
        {"one corner out, every edge partly seen", {{0, 0, 10}, {30, 0, 10}, {0, 5, 10}}, 3, 1, 6},
        {"only P1P2 wholly out", {{0, 0, 10}, {30, 0, 10}, {30, 5, 10}}, 3, 2, 4},
        {"only P0P1 wholly out", {{30, 0, 10}, {30, 5, 10}, {0, 0, 10}}, 3, 1, 4},
        {"only P2P0 wholly out", {{30, 0, 10}, {0, 0, 10}, {30, 5, 10}}, 3, 1, 4},
        {"triangle behind the eye", {{0, 0, -10}, {5, 0, -10}, {0, 5, -10}}, 3, 0, 0},
        {"quad wholly inside", {{0, 0, 10}, {5, 0, 10}, {5, 5, 10}, {0, 5, 10}}, 4, 1, 8},
        {"middle segment behind the eye",
         {{0, 0, 10}, {1, 0, 10}, {1, 0, -10}, {2, 0, -10}, {2, 0, 10}, {3, 0, 10}},
         0,
         2,
         8},
        {"a single point", {{0, 0, 10}}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cFilmpack v;
        FixedView(v);
        std::vector<Vector3> p;
        for (const P& q : c.points)
            p.push_back(V(q));
        if (c.kind == 3)
            v.DrawTriangleClipped({p[0], p[1], p[2]});
        else if (c.kind == 4)
            v.DrawQuadClipped({p[0], p[1], p[2], p[3]});
        else
            v.DrawPolylineClipped(p.data(), static_cast<int>(p.size()));
        EXPECT_EQ(v.GetBatch().GetPolylineCount(), c.polylines);
        EXPECT_EQ(v.GetBatch().GetPointCount(), c.points_);
    }
}

TEST(WireframeDrawing, UnclippedOutlinesAreClosedPolylines) {
    cFilmpack v;
    FixedView(v);
    v.DrawTriangle({Vector3(0.f, 0.f, 10.f), Vector3(5.f, 0.f, 10.f), Vector3(0.f, 5.f, 10.f)});
    EXPECT_EQ(v.GetBatch().GetPointCount(), 4u);
    v.DrawQuad({Vector3(0.f, 0.f, 10.f), Vector3(5.f, 0.f, 10.f), Vector3(5.f, 5.f, 10.f),
                Vector3(0.f, 5.f, 10.f)});
    EXPECT_EQ(v.GetBatch().GetPointCount(), 9u);
    EXPECT_EQ(v.GetBatch().GetPolylineCount(), 2u);
}

TEST(WireframeDrawing, TheBatchFlushesAHundredPolylinesInOneCall) {
    Canvas canvas(200, 120);
    PolylineBatch batch;
    batch.SetDC(canvas.dc());
    // A hundred short rows, one a pixel row.
    for (int i = 0; i < 100; ++i) {
        const POINT row[2] = {{10, i}, {20, i}};
        batch.Add(row, 2);
    }
    EXPECT_EQ(batch.GetPolylineCount(), 100u);
    EXPECT_EQ(canvas.LitCount(), 0); // nothing drawn before a flush
    const POINT last[2] = {{10, 110}, {20, 110}};
    batch.Add(last, 2);
    EXPECT_EQ(batch.GetPolylineCount(), 1u);
    EXPECT_EQ(canvas.LitCount(), 100 * 10);
    EXPECT_FALSE(canvas.Lit(12, 110));
    batch.Flush();
    EXPECT_TRUE(canvas.Lit(12, 110));
    EXPECT_EQ(batch.GetPointCount(), 0u);
}

TEST(WireframeDrawing, ALongPolylineIsDrawnAtOnceAfterAFlush) {
    Canvas canvas(400, 20);
    PolylineBatch batch;
    batch.SetDC(canvas.dc());
    const POINT first[2] = {{0, 10}, {5, 10}};
    batch.Add(first, 2);
    std::vector<POINT> along;
    for (int i = 0; i < 301; ++i)
        along.push_back(POINT{i, 2});
    batch.Add(along.data(), 301);
    EXPECT_EQ(batch.GetPolylineCount(), 0u);
    EXPECT_EQ(batch.GetPointCount(), 0u);
    EXPECT_TRUE(canvas.Lit(2, 10)); // the first, flushed
    EXPECT_TRUE(canvas.Lit(150, 2));
    // Exactly 300 points fill an empty batch alone; the next addition flushes.
    batch.Add(along.data(), 300);
    EXPECT_EQ(batch.GetPointCount(), 300u);
    batch.Add(first, 2);
    EXPECT_EQ(batch.GetPolylineCount(), 1u);
    EXPECT_EQ(batch.GetPointCount(), 2u);
    // Without a device context a flush only empties the batch.
    batch.SetDC(0);
    batch.Flush();
    EXPECT_EQ(batch.GetPolylineCount(), 0u);
}

TEST(WireframeDrawing, ProjectionFromTheCamera) {
    cCamera camera(1);
    cFilmpack v;
    Matrix4 view, normals;
    EXPECT_TRUE(RaisesModelException([&] { v.SetupProjection(view, normals); })); // no camera
    cCamera* held = &camera;
    v.SetProperty(PROPERTY_VIEW_CAMERA, &held, static_cast<int>(sizeof held));
    const int32_t width = 200, height = 100, crop[4] = {10, 20, 0, 0};
    v.SetProperty(PROPERTY_VIEW_WIDTH, &width, 4);
    v.SetProperty(PROPERTY_VIEW_HEIGHT, &height, 4);
    v.SetProperty(PROPERTY_VIEW_CROP, crop, 16);
    const float two = 2.0f;
    v.SetProperty(PROPERTY_VIEW_ASPECT_X, &two, 4);
    v.SetupProjection(view, normals);
    // The x scale is half the y scale with horizontal aspect 2.
    EXPECT_NEAR(std::fabs(view.m[0]) * 2.0f, std::fabs(view.m[5]), 1e-5f);
    EXPECT_EQ(v.GetNearDistance(), 384.0f);
    EXPECT_EQ(v.GetFarDistance(), 100000.0f);
    // The target projects to the screen centre shifted by the crop's corner.
    Vector3 seen, screen;
    view.TransformPoint(Vector3(0.f, 0.f, 0.f), seen);
    v.ProjectPoint(seen, screen);
    EXPECT_NEAR(screen.x, 110.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 70.0f, 1e-3f);
    // A field of view of 0 and a vertical aspect of 0 are refused.
    const float zero = 0.0f;
    camera.SetProperty(PROPERTY_CAMERA_FOV, &zero, 4);
    EXPECT_TRUE(RaisesModelException([&] { v.SetupProjection(view, normals); }));
    const float fov = 45.0f;
    camera.SetProperty(PROPERTY_CAMERA_FOV, &fov, 4);
    v.SetProperty(PROPERTY_VIEW_ASPECT_Y, &zero, 4);
    EXPECT_TRUE(RaisesModelException([&] { v.SetupProjection(view, normals); }));
}

TEST(WireframeDrawing, FarPlanes) {
    cFilmpack v;
    const BoundingBox box = Box(-1, -1, -1, 1, 1, 1);
    EXPECT_EQ(v.ComputeFarPlane(box), kMinimumFarDistance); // no camera
    cCamera camera(1);
    cCamera* held = &camera;
    v.SetProperty(PROPERTY_VIEW_CAMERA, &held, static_cast<int>(sizeof held));
    // The default camera stands 16384 before the origin: the box ends closer
    // than the floor.
    EXPECT_EQ(v.ComputeFarPlane(box), kMinimumFarDistance);
    EXPECT_NEAR(v.ComputeFarPlane(Box(0, 0, 0, 1, 1, 40000)), 56384.0f, 1e-1f);
    const float farD = 500.0f;
    const int32_t fixed = 1;
    camera.SetProperty(PROPERTY_CAMERA_FAR, &farD, 4);
    camera.SetProperty(PROPERTY_CAMERA_FIXED_FAR, &fixed, 4);
    EXPECT_EQ(v.ComputeFarPlane(box), 500.0f);
    EXPECT_EQ(v.ComputeFarPlaneFor(Identity(), box), 500.0f);
}

TEST(WireframeDrawing, PickingAHorizontalEdge) {
    cFilmpack v;
    FixedView(v);
    // At depth 10 the edge (0..1, 0) lands on screen x 100..110 at y 100.
    const BoundingBox edge = Box(0, 0, 10, 1, 0, 10);
    const struct {
        const char* name;
        float x, y;
        int hit;
    } cases[] = {
        {"3 pixels above", 105, 97, 1},
        {"3.5 pixels above", 105, 96.5f, 0},
        {"beyond the end", 114, 100, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitTestBoxEdges(edge, &v, Identity(), Vector3(c.x, c.y, 0.f)), c.hit) << c.name;
    // Seen end-on, every edge collapses to the point it projects to.
    const BoundingBox endOn = Box(0, 0, 5, 0, 0, 10);
    EXPECT_EQ(HitTestBoxEdges(endOn, &v, Identity(), Vector3(100.f, 100.f, 0.f)), 0);
}

TEST(WireframeDrawing, PickingTheProjectedRectangle) {
    cFilmpack v;
    FixedView(v);
    const struct {
        const char* name;
        BoundingBox box;
        float x, y;
        int hit;
    } cases[] = {
        {"inside", Box(0, 0, 10, 1, 1, 11), 105, 105, 1},
        {"on the bound", Box(0, 0, 10, 1, 1, 11), 110, 110, 1},
        {"outside", Box(0, 0, 10, 1, 1, 11), 111, 105, 0},
        {"the eye inside the box", Box(-5, -5, -5, 5, 5, 5), 3, 190, 1},
        // Corners behind the eye would project mirrored onto the pick.
        {"behind the eye", Box(-2, -2, -20, -1, -1, -10), 115, 115, 0},
        {"reaching behind the eye", Box(1, 1, -10, 2, 2, 10), 80, 80, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitTestBoxProjectedRect(c.box, &v, Identity(), Vector3(c.x, c.y, 0.f)), c.hit)
            << c.name;
    // Edges behind the eye are cut at the near plane before projection.
    EXPECT_EQ(
        HitTestBoxEdges(Box(-2, -2, -20, -1, -1, -10), &v, Identity(), Vector3(115.f, 115.f, 0.f)),
        0);
}

// A pick in area mode reaches the children of a group whose box holds the eye.
TEST(WireframeDrawing, AreaPickWithTheEyeInsideTheRootsBox) {
    cFilmpack v;
    FixedView(v);
    cGroup root(1);
    auto* around = new cPart(1);
    *around->GetBBox() = Box(-100, -100, -100, 100, 100, 100);
    root.SetPart(around);
    auto* child = new cGroup(1);
    auto* ahead = new cPart(1);
    *ahead->GetBBox() = Box(0, 0, 10, 1, 1, 11);
    child->SetPart(ahead);
    root.AddChild(child);
    root.UpdateBBox();
    cQLOobarray hits(1);
    v.ClearShapers();
    root.HitTest(&v, POINT{105, 105}, Identity(), Identity(), &hits);
    std::vector<cGroup*> listed;
    for (int i = 0; i < hits.GetSize(); ++i) {
        cGroup* g = nullptr;
        hits.GetAt(i, &g);
        listed.push_back(g);
    }
    EXPECT_EQ(listed, (std::vector<cGroup*>{&root, child}));
}

// Real pixels: a unit cube drawn through the camera has its twelve edges
// where the projection puts them, and nothing at the middle of its face.
TEST(WireframeDrawing, ACubesEdgesLandWhereTheProjectionPutsThem) {
    Canvas canvas(160, 120);
    cCamera camera(1);
    const Vector3 eye(0.3f, 0.4f, -4.0f);
    camera.SetProperty(PROPERTY_CAMERA_POSITION, &eye, 12);
    const float nearD = 0.5f;
    camera.SetProperty(PROPERTY_CAMERA_NEAR, &nearD, 4);
    cFilmpack v;
    cCamera* held = &camera;
    v.SetProperty(PROPERTY_VIEW_CAMERA, &held, static_cast<int>(sizeof held));
    const int32_t width = 160, height = 120;
    v.SetProperty(PROPERTY_VIEW_WIDTH, &width, 4);
    v.SetProperty(PROPERTY_VIEW_HEIGHT, &height, 4);
    Matrix4 view, normals;
    v.SetupProjection(view, normals);
    v.SetPassState(canvas.wrapper(), nullptr);
    const BoundingBox cube = Box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    v.ComputeFarPlaneFor(view, cube);
    v.DrawBox(cube, &view);
    Vector3 c[8];
    cube.GetCorners(c);
    constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                   {7, 6}, {6, 4}, {2, 6}, {0, 4}, {1, 5}, {3, 7}};
    for (const auto& e : kEdges) {
        Vector3 mid = (c[e[0]] + c[e[1]]) * 0.5f, seen, screen;
        view.TransformPoint(mid, seen);
        v.ProjectPoint(seen, screen);
        EXPECT_TRUE(canvas.LitNear(screen.x, screen.y)) << e[0] << "-" << e[1];
    }
    Vector3 face(0.0f, 0.0f, -0.5f), seen, screen;
    view.TransformPoint(face, seen);
    v.ProjectPoint(seen, screen);
    EXPECT_FALSE(canvas.LitNear(screen.x, screen.y));
}

// A pen switch flushes the batch first: what was gathered keeps the pen it
// was drawn for. Ids without a material with a pen select nothing.
TEST(WireframeDrawing, MaterialPensFlushWhatWasGatheredFirst) {
    Canvas canvas(40, 40);
    cFilmpack v;
    FixedView(v);
    cQLOobarray materials(1);
    auto red = std::make_unique<cMaterial>(nullptr);
    const ColorRGBA colour{1.0f, 0.0f, 0.0f, 1.0f};
    red->SetProperty(PROPERTY_MATERIAL_COLOUR, &colour, 16);
    red->Update();
    CObject* entries[2] = {red.get(), nullptr};
    materials.Add(&entries[0]);
    materials.Add(&entries[1]);
    v.SetPassState(canvas.wrapper(), &materials);
    v.GetBatch().SetDC(canvas.dc());
    for (int id : {-1, 1, 2})
        EXPECT_EQ(v.SelectMaterialPen(id), 0u) << id;
    const POINT white[2] = {{2, 5}, {30, 5}};
    v.GetBatch().Add(white, 2);
    const HGDIOBJ previous = v.SelectMaterialPen(0);
    EXPECT_NE(previous, 0u);
    EXPECT_EQ(v.GetBatch().GetPolylineCount(), 0u);
    EXPECT_EQ(GetPixel(canvas.dc(), 10, 5), RGB(255, 255, 255));
    const POINT inRed[2] = {{2, 9}, {30, 9}};
    v.GetBatch().Add(inRed, 2);
    v.RestorePen(previous);
    EXPECT_EQ(GetPixel(canvas.dc(), 10, 9), RGB(255, 0, 0));
    v.GetBatch().SetDC(0);
    materials.RemoveAll();
}

TEST(WireframeDrawing, ShaperStackEmptyBeforeAndAfter) {
    cFilmpack v;
    EXPECT_EQ(v.GetTopShaper(), nullptr);
    cShaper* first = v.PushShaper();
    EXPECT_EQ(v.GetTopShaper(), first);
    v.ClearShapers();
    EXPECT_EQ(v.GetTopShaper(), nullptr);
    for (int i = 0; i < kShaperStackDepth; ++i)
        v.PushShaper();
    EXPECT_TRUE(RaisesModelException([&] { v.PushShaper(); }));
}
