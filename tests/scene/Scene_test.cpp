// Scenes: defaults, the standard scene, render dispatch with the GDI passes
// drawing real pixels, hit detection, VRML and archive images.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/core_fixture.h"
#include "platform/classlib/CException.h"
#include "platform/win32/qlowin.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"
#include "scene/cPart.h"
#include "scene/cScene.h"
#include "scene/cShaper.h"
#include "scene_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Byte count passed with properties whose value is a pointer, such as the camera. It follows the
// build's pointer width, while the integer properties pass a plain 4.
constexpr int kPointer = static_cast<int>(sizeof(void*));

// Centred on the origin, so with the fixture's eye at negative z the near face is z = -0.5 and the
// far face z = 0.5.
BoundingBox UnitCube() {
    BoundingBox b;
    b.min = Vector3(-0.5f, -0.5f, -0.5f);
    b.max = Vector3(0.5f, 0.5f, 0.5f);
    return b;
}

// A part whose wireframe is its box's twelve edges, drawn through the view
// (the part class's own wireframe slot).
cPart* CubePart() {
    auto* part = new cPart(1);
    *part->GetBBox() = UnitCube();
    return part;
}

// E is caught by pointer, the way the class library throws. An exception of an unrelated type
// isn't caught here and fails the calling test, so a true result also vouches for the kind of
// exception.
template <class E, class Work> bool Raises(Work&& work) {
    try {
        work();
    } catch (E* e) {
        // The handler owns an exception caught by pointer and has to release it through Delete.
        e->Delete();
        return true;
    }
    return false;
}

// A standard scene with a white material 0 and one cube part, a camera a
// little off the axis, and a view over a black memory bitmap with a window.
class SceneRender : public testing::Test {
  protected:
    void SetUp() override {
        scene.InitStandard();
        CObject* white = new cMaterial(nullptr);
        scene.GetMaterials()->Add(&white);
        cube = new cGroup(1);
        cube->SetPart(CubePart());
        scene.GetRootGroup()->AddChild(cube);
        // Update and UpdateBBox run after the cube is attached, so that the groups' derived state
        // and boxes take it in before a test renders.
        scene.Update();
        scene.GetRootGroup()->UpdateBBox();
        // The offsets stay inside the cube's half-width of 0.5, so the near face is the only one
        // turned towards the eye. They still move the far edges off the near ones on screen. Along
        // z the cube lies 3.5 to 4.5 from the eye, well past the near distance of 0.5.
        const Vector3 eye(0.3f, 0.4f, -4.0f);
        camera.SetProperty(PROPERTY_CAMERA_POSITION, &eye, 12);
        const float nearD = 0.5f;
        camera.SetProperty(PROPERTY_CAMERA_NEAR, &nearD, 4);
        cCamera* held = &camera;
        view.SetProperty(PROPERTY_VIEW_CAMERA, &held, kPointer);
        const int32_t width = 160, height = 120;
        view.SetProperty(PROPERTY_VIEW_WIDTH, &width, 4);
        view.SetProperty(PROPERTY_VIEW_HEIGHT, &height, 4);
        dc = CreateCompatibleDC(0);
        bitmap = CreateCompatibleBitmap(dc, width, height);
        oldBitmap = SelectObject(dc, bitmap);
        // The box passes draw with the pen the host selected.
        hostPen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
        oldPen = SelectObject(dc, hostPen);
        SetInt(PROPERTY_VIEW_DC, static_cast<int32_t>(dc));
        SetInt(PROPERTY_VIEW_WINDOW, 0x51); // any window: progress is not sent here
    }
    // GDI objects must not be deleted while selected into a DC, so each old object goes back in
    // before its replacement is deleted, and the DC goes last.
    void TearDown() override {
        SelectObject(dc, oldPen);
        DeleteObject(hostPen);
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A failed ASSERT in this helper leaves just the helper: the test is marked as failed but
    // carries on.
    void SetInt(int id, int32_t value) { ASSERT_EQ(view.SetProperty(id, &value, 4), kPropertyOk); }
    void Clear() {
        QLOWIN_SURFACE s{};
        qlowinGetDCSurface(dc, &s);
        std::memset(s.pixels, 0, static_cast<size_t>(s.stride) * static_cast<size_t>(s.height));
    }
    // Clearing first means that lit pixels come from this pass alone. The mode and any flags set
    // on the view stay in place for later calls, and an exception from the scene passes through to
    // the caller.
    void Render(int mode, cGroup* group, int recurse = 1) {
        Clear();
        SetInt(PROPERTY_VIEW_RENDER_MODE, mode);
        scene.Render(group, &view, recurse);
    }
    // The mask keeps the three colour bytes, so any colour but black counts as lit, whichever pen
    // drew it.
    bool Lit(int x, int y) const { return (GetPixel(dc, x, y) & 0xFFFFFF) != 0; }
    // Looks at a 3 by 3 block to absorb rounding between the projection and the line drawing: x =
    // 80.7 truncates to 80, and columns 79 to 81 are tried.
    bool LitNear(const Vector3& s) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Lit(static_cast<int>(s.x) + dx, static_cast<int>(s.y) + dy)) return true;
        return false;
    }
    // The limits repeat the width and height given to the bitmap in SetUp and must change with
    // them.
    int LitCount() const {
        int n = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                n += Lit(x, y) ? 1 : 0;
        return n;
    }
    // Where the view puts a point of the cube.
    Vector3 OnScreen(const Vector3& p) {
        // The first matrix takes the point into view space and ProjectPoint turns that into
        // pixels; the second is filled but not needed. The cube's group gets no matrix in these
        // tests, so box coordinates serve directly as scene coordinates.
        Matrix4 m, n;
        view.SetupProjection(m, n);
        Vector3 seen, screen;
        m.TransformPoint(p, seen);
        view.ProjectPoint(seen, screen);
        return screen;
    }
    // The screen points of the twelve edge midpoints, in box-edge order.
    std::vector<Vector3> EdgeMiddles() {
        Vector3 c[8];
        UnitCube().GetCorners(c);
        // Corner index pairs: four edges around corners 0 to 3, four around 4 to 7, then the four
        // joining the two rings. Each corner appears in three pairs.
        constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                       {7, 6}, {6, 4}, {2, 6}, {0, 4}, {1, 5}, {3, 7}};
        std::vector<Vector3> out;
        // The middle is taken in space and then projected. Under perspective it still falls on the
        // drawn line, though not necessarily halfway along it on screen.
        for (const auto& e : kEdges)
            out.push_back(OnScreen((c[e[0]] + c[e[1]]) * 0.5f));
        return out;
    }

    cScene scene{1};
    cGroup* cube = nullptr;
    cCamera camera{1};
    // Declared after the camera, so it is destroyed first, while the camera it points to still
    // exists.
    cFilmpack view;
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ oldBitmap = 0;
    HPEN hostPen = 0;
    HGDIOBJ oldPen = 0;
};

} // namespace

TEST(Scene, NewSceneDefaults) {
    cScene scene(1);
    EXPECT_EQ(scene.GetKind(), kSceneKind);
    ASSERT_NE(scene.GetRootGroup(), nullptr);
    EXPECT_EQ(scene.GetRootGroup()->GetChildCount(), 0);
    ASSERT_NE(scene.GetMaterials(), nullptr);
    EXPECT_EQ(scene.GetMaterials()->GetSize(), 0);
    RenderSettings defaults, got;
    defaults.SetDefaults();
    EXPECT_EQ(scene.GetProperty(PROPERTY_SCENE_RENDER_SETTINGS, &got, 356), kPropertyOk);
    EXPECT_EQ(std::memcmp(&got, &defaults, sizeof got), 0);
    EXPECT_EQ(scene.GetPropertySize(PROPERTY_SCENE_SEARCH_PATH), 1);
    EXPECT_EQ(scene.GetMaterial(0), nullptr);
    // Without the constructor argument no root group is made. The archive test reads into a scene
    // built this way.
    cScene empty;
    EXPECT_EQ(empty.GetRootGroup(), nullptr);
}

TEST(Scene, InitStandardNamesTheScene) {
    cScene scene(1);
    EXPECT_EQ(scene.InitStandard(), 0);
    char name[32] = {};
    scene.GetProperty(PROPERTY_NAME, name, sizeof name);
    EXPECT_STREQ(name, "Standard Scene");
}

TEST_F(SceneRender, WireframeDrawsTheCubesTwelveEdgesWhereTheProjectionPutsThem) {
    Render(3, scene.GetRootGroup());
    const std::vector<Vector3> middles = EdgeMiddles();
    for (size_t i = 0; i < middles.size(); ++i)
        EXPECT_TRUE(LitNear(middles[i])) << "edge " << i;
    // An unlit face centre shows that the face is neither filled nor crossed by a diagonal.
    EXPECT_FALSE(LitNear(OnScreen(Vector3(0.0f, 0.0f, -0.5f)))); // middle of the near face
    // The line may run one pixel right of or below the truncated position, so three pixels are
    // ORed: black adds nothing and one white pixel gives white. The host's green pen alone could
    // not produce this value.
    EXPECT_EQ(GetPixel(dc, static_cast<int>(middles[0].x), static_cast<int>(middles[0].y)) |
                  GetPixel(dc, static_cast<int>(middles[0].x) + 1, static_cast<int>(middles[0].y)) |
                  GetPixel(dc, static_cast<int>(middles[0].x), static_cast<int>(middles[0].y) + 1),
              RGB(255, 255, 255)); // material 0's white pen
}

TEST_F(SceneRender, BoxPassesDrawTheStartingGroupsBoxOnlyWithTheBoundsFlag) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SetInt(PROPERTY_VIEW_BOUNDS_FLAG, 0);
        Render(mode, cube);
        EXPECT_EQ(LitCount(), 0);
        SetInt(PROPERTY_VIEW_BOUNDS_FLAG, 1);
        Render(mode, cube);
        EXPECT_GT(LitCount(), 0);
    }
    // Straight ahead the culled pass keeps the near face and leaves out the
    // far face's edges, which the plain pass draws.
    const Vector3 farEdge = OnScreen(Vector3(-0.5f, 0.0f, 0.5f));
    // The bounds flag is still 1 from the loop. Seen from x = 0.3, this far edge lies at -0.8 /
    // 4.5 = -0.18 and the near one at -0.8 / 3.5 = -0.23, so they fall in different columns and
    // can be told apart.
    Render(1, cube);
    EXPECT_TRUE(LitNear(farEdge));
    Render(2, cube);
    EXPECT_FALSE(LitNear(farEdge));
    EXPECT_TRUE(LitNear(OnScreen(Vector3(-0.5f, 0.0f, -0.5f))));
}

TEST_F(SceneRender, AHiddenGroupDrawsNothing) {
    cube->SetHidden(true);
    Render(3, scene.GetRootGroup());
    EXPECT_EQ(LitCount(), 0);
}

TEST_F(SceneRender, WireframeNeedsAWindowAndTheBoxPassDoesNot) {
    SetInt(PROPERTY_VIEW_WINDOW, 0);
    EXPECT_TRUE(Raises<cQLOException>([&] { Render(3, scene.GetRootGroup()); }));
    SetInt(PROPERTY_VIEW_BOUNDS_FLAG, 1);
    Render(1, cube);
    EXPECT_GT(LitCount(), 0);
    // A pass without a camera is refused.
    cCamera* none = nullptr;
    view.SetProperty(PROPERTY_VIEW_CAMERA, &none, kPointer);
    // The same call succeeded just above, so the missing camera is the one difference.
    EXPECT_TRUE(Raises<cQLOException>([&] { Render(1, cube); }));
}

TEST_F(SceneRender, DispatchByMode) {
    const int32_t vector[3] = {1, 2, 3};
    // These modes draw nothing but still reset the render vector. It is set to nonzero values on
    // each round so that the reset shows, and the 9s in the read buffer would expose a read that
    // wrote nothing.
    for (int mode : {0, 12}) {
        SCOPED_TRACE(mode);
        scene.SetProperty(PROPERTY_SCENE_RENDER_VECTOR, vector, 12);
        Render(mode, scene.GetRootGroup());
        EXPECT_EQ(LitCount(), 0);
        int32_t got[3] = {9, 9, 9};
        scene.GetProperty(PROPERTY_SCENE_RENDER_VECTOR, got, 12);
        EXPECT_EQ(std::vector<int32_t>(got, got + 3), (std::vector<int32_t>{0, 0, 0}));
    }
    // Neither the shared real-time camera nor the high-quality path is linked
    // into this test.
    for (int mode : {4, 5, 6, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(Raises<CNotSupportedException>([&] { Render(mode, scene.GetRootGroup()); }));
    }
}

TEST_F(SceneRender, HitDetection) {
    const Vector3 centre = OnScreen(Vector3(0.0f, 0.0f, 0.0f));
    const POINT inside{static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y)};
    // The caller owns the returned list, hence the unique_ptr. Its entries are groups, so the
    // cube's group is expected rather than its part.
    std::unique_ptr<cQLOobarray> hits(scene.HitDetect(&view, inside));
    ASSERT_NE(hits, nullptr);
    cGroup* first = nullptr;
    hits->GetAt(0, &first);
    EXPECT_EQ(first, cube);
    EXPECT_EQ(scene.HitDetect(&view, POINT{1, 1}), nullptr); // nothing hit: no empty list
    cCamera* none = nullptr;
    view.SetProperty(PROPERTY_VIEW_CAMERA, &none, kPointer);
    // Without a camera hit detection returns null, where a render pass raises an exception.
    EXPECT_EQ(scene.HitDetect(&view, inside), nullptr);
}

TEST(Scene, VRMLMirrorsXAndAnEmptyInlineWritesOnlyTheFrame) {
    cScene scene(1);
    const std::string text = scene_test::VRMLText(scene, 0);
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("# scene contents begin\nSeparator  {  \n\tMatrixTransform", 0), 0u)
        << text;
    EXPECT_NE(text.find("-1.000 "), std::string::npos);
    EXPECT_NE(text.find("# scene contents end\n"), std::string::npos);
    const int32_t on = 1;
    scene.SetProperty(PROPERTY_VRML_INLINE, &on, 4);
    const std::string framed = scene_test::VRMLText(scene, 0);
    EXPECT_EQ(framed.find("group"), std::string::npos) << framed;
    EXPECT_NE(framed.find("} \n# scene contents end\n"), std::string::npos) << framed;
    // An inline name with a directory part is refused and nothing is written.
    const char bad[] = "../scene.wrl";
    scene.SetProperty(PROPERTY_VRML_INLINE_FILE, bad, sizeof bad);
    EXPECT_TRUE(Raises<cQLOException>([&] { scene_test::VRMLText(scene, 0); }));
}

TEST(Scene, ArchiveKeepsTheGraphTheMaterialsAndTheHostsRecords) {
    cScene scene(1);
    CObject* material = new cMaterial(nullptr);
    scene.GetMaterials()->Add(&material);
    scene.GetRootGroup()->AddChild(new cGroup(1));
    const int32_t word = 42;
    scene.SetProperty(PROPERTY_SCENE_WORD19, &word, 4);
    const char path[] = "textures more";
    scene.SetProperty(PROPERTY_SCENE_SEARCH_PATH, path, sizeof path);
    // WriteObject stores the class along with the data, which lets ReadObject create the scene
    // itself. The version check further down calls Serialize directly and gets the bare data.
    const Bytes image = core_test::Store([&](CArchive& ar) { ar.WriteObject(&scene); });
    std::unique_ptr<cScene> read;
    core_test::Load(image, [&](CArchive& ar) {
        read.reset(static_cast<cScene*>(ar.ReadObject(RUNTIME_CLASS(cScene))));
    });
    ASSERT_NE(read, nullptr);
    cScene& loaded = *read;
    ASSERT_NE(loaded.GetRootGroup(), nullptr);
    EXPECT_EQ(loaded.GetRootGroup()->GetChildCount(), 1);
    EXPECT_EQ(loaded.GetRootGroup()->GetParent(), nullptr);
    ASSERT_NE(loaded.GetMaterial(0), nullptr);
    int32_t got = 0;
    loaded.GetProperty(PROPERTY_SCENE_WORD19, &got, 4);
    EXPECT_EQ(got, 42);
    EXPECT_EQ(loaded.GetSearchPath(), "textures more");
    // A version the format does not define is refused.
    const size_t versionAt = [] {
        cQLOobj base(1);
        return core_test::Store([&](CArchive& ar) { base.Serialize(ar); }).size();
    }();
    Bytes other = core_test::Store([&](CArchive& ar) { scene.Serialize(ar); });
    other[versionAt] = 2;
    cScene refused;
    EXPECT_TRUE(Raises<CArchiveException>(
        [&] { core_test::Load(other, [&](CArchive& ar) { refused.Serialize(ar); }); }));
}

// A box pass started below a lattice group draws through the lattices of
// that group and of the groups between: the starting group's box comes out
// as the lattice's curves, not as twelve straight edges.
TEST(Scene, ABoxPassBelowALatticeDrawsThroughIt) {
    cScene scene(1);
    auto* latticed = new cGroup(1);
    latticed->SetShaper(new cShaper(1));
    auto* between = new cGroup(1);
    auto* start = new cGroup(1);
    start->SetPart(CubePart());
    between->AddChild(start);
    latticed->AddChild(between);
    scene.GetRootGroup()->AddChild(latticed);
    scene.GetRootGroup()->UpdateBBox();
    cCamera camera(1);
    scene_test::RecordingView view;
    cCamera* held = &camera;
    view.SetProperty(PROPERTY_VIEW_CAMERA, &held, kPointer);
    const int32_t one = 1;
    view.SetProperty(PROPERTY_VIEW_RENDER_MODE, &one, 4);
    view.SetProperty(PROPERTY_VIEW_BOUNDS_FLAG, &one, 4);
    // Rendering begins at the innermost group, so the lattice two levels up has to be found
    // through the parents.
    scene.Render(start, &view, 1);
    // Each of the 12 box edges becomes a curve of 3 segments, giving 36.
    EXPECT_EQ(view.GetSegments().size(), 36u);
    // Lattices pushed for the pass must be popped again, or they would bend whatever the view
    // draws next.
    EXPECT_EQ(view.GetShaperDepth(), 0);
    EXPECT_EQ(view.GetTopShaper(), nullptr);
    // Outside the lattice the same pass draws the plain box.
    std::unique_ptr<cShaper> dropped(latticed->GetShaper());
    latticed->SetShaper(nullptr);
    // The recording view adds to its list, so the earlier 36 segments must go before the 12
    // straight edges are counted.
    view.ClearSegments();
    scene.Render(start, &view, 1);
    EXPECT_EQ(view.GetSegments().size(), 12u);
}
