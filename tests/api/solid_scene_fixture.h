// A small real-time scene for the tests of render modes 4 and 5: parts that
// build a cube of polygons through the engine as a mesh does, a composite
// part that builds a group of its own inside itself, and a session with a
// lit scene seen through a view over a memory bitmap the size of the
// shared screen camera.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/SharedCamera.h"
#include "core/cQLOobarray.h"
#include "platform/classlib/TryScope.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/qlowin.h"
#include "quilo20.h"
#include "scene/SolidBoxNode.h"
#include "scene/SolidNode.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cLight.h"
#include "scene/cMaterial.h"
#include "scene/cPart.h"
#include "scene/cScene.h"

namespace solid_test {

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr int32_t kPointer = static_cast<int32_t>(sizeof(void*));

// A cube around a centre, in the material its id names; it counts what its
// group asks of it.
class SolidCube : public cPart {
  public:
    explicit SolidCube(float half = 1.0f, Vector3 centre = Vector3(0.0f)) : cPart(1) {
        m_bbox.min = centre - Vector3(half);
        m_bbox.max = centre + Vector3(half);
    }
    RwlNodeRec* BuildSolid(cScene* scene, cGroup*) override {
        ++builds;
        cMaterial* material = scene->GetMaterial(m_nMaterialId);
        return CreateSolidBoxNode(m_bbox, material ? material->GetSolidMaterial() : nullptr);
    }
    void UpdateSolid(RwlNodeRec*, cScene*, int, cGroup*) override { ++updates; }
    void ReleaseSolid() override { ++releases; }

    int builds = 0, updates = 0, releases = 0;
};

// A part that holds a group of its own (owned, with a cube in it) and builds
// that group's nodes inside its own node, as the composite parts do.
class CompositeCube : public cPart {
  public:
    CompositeCube() : cPart(1), m_inner(std::make_unique<cGroup>(1)) {
        m_inner->SetPart(new SolidCube);
        m_inner->SetOwner(this);
    }
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override {
        RwlNode* node = CreateSolidNode(0, 0);
        if (!node) return nullptr;
        TryWithCleanup([&] { m_inner->BuildSolid(node, scene, 0, latticeGroup); },
                       [&]() noexcept { rwlDestroyNode(node); });
        return node;
    }
    cGroup* Inner() const { return m_inner.get(); }

  private:
    std::unique_ptr<cGroup> m_inner;
};

inline cLight* NewLight(LightType type, Vector3 direction = Vector3(0.0f, 0.0f, -1.0f)) {
    LightRecord record{};
    record.SetInt(light_field::kType, type);
    for (unsigned i = 0; i < 3; ++i)
        record.SetFloat(light_field::kColour + 4 * i, 1.0f);
    record.SetInt(light_field::kFlags, 0);
    record.SetFloat(light_field::kInfiniteDirection, direction.x);
    record.SetFloat(light_field::kInfiniteDirection + 4, direction.y);
    record.SetFloat(light_field::kInfiniteDirection + 8, direction.z);
    return new cLight(record);
}

// A view over its own memory bitmap of the camera's size.
struct SolidView {
    explicit SolidView(cCamera* camera, int32_t mode = 4) {
        dc = CreateCompatibleDC(0);
        bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
        previous = SelectObject(dc, bitmap);
        view = std::make_unique<cFilmpack>();
        view->SetProperty(PROPERTY_VIEW_CAMERA, &camera, kPointer);
        SetInt(PROPERTY_VIEW_WIDTH, kWidth);
        SetInt(PROPERTY_VIEW_HEIGHT, kHeight);
        SetInt(PROPERTY_VIEW_RENDER_MODE, mode);
        SetInt(PROPERTY_VIEW_DC, static_cast<int32_t>(dc));
        SetInt(PROPERTY_VIEW_WINDOW, 0x51); // any window: the engine only names it
        // Square pixels, so that the wireframe projection matches the engine's.
        const float aspect[2] = {float(kWidth), float(kHeight)};
        view->SetProperty(PROPERTY_VIEW_ASPECT_X, &aspect[0], 4);
        view->SetProperty(PROPERTY_VIEW_ASPECT_Y, &aspect[1], 4);
        const ColorRGBA blue{0.0f, 0.0f, 1.0f, 0.0f};
        view->SetProperty(PROPERTY_VIEW_BACKGROUND, &blue, 16);
    }
    ~SolidView() {
        view.reset();
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    SolidView(const SolidView&) = delete;
    SolidView& operator=(const SolidView&) = delete;
    void SetInt(int id, int32_t value) { ASSERT_EQ(view->SetProperty(id, &value, 4), 0) << id; }
    COLORREF Pixel(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
    void Blacken() const { BitBlt(dc, 0, 0, kWidth, kHeight, 0, 0, 0, BLACKNESS); }

    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ previous = 0;
    std::unique_ptr<cFilmpack> view;
};

inline int Red(COLORREF c) {
    return static_cast<int>(c & 0xFF);
}
inline int Green(COLORREF c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline int Blue(COLORREF c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

// A session, a scene with a red material 0 and one cube group lit by an
// infinite light from the eye, a camera on the -z axis and one view; the
// screen, and so the shared camera, is the view's size.
class SolidScene : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SharedCameraHandle(), nullptr);
        rwlTestClearFailures();
        qlowinSetScreenSize(kWidth, kHeight);
        ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
        scene = std::make_unique<cScene>(1);
        CObject* red = new cMaterial(nullptr);
        SurfaceRecord surface;
        surface.red = 1.0f;
        surface.ambient = 0.2f;
        surface.diffuse = 0.8f;
        surface.specular = 0.0f;
        static_cast<cMaterial*>(red)->SetSurface(surface);
        scene->GetMaterials()->Add(&red);
        cube = new cGroup(1);
        cubePart = new SolidCube;
        cube->SetPart(cubePart);
        cube->AddLight(NewLight(LIGHT_INFINITE));
        scene->GetRootGroup()->AddChild(cube);
        scene->Update();
        camera = std::make_unique<cCamera>(1);
        const Vector3 eye(0.0f, 0.0f, -10.0f);
        camera->SetProperty(PROPERTY_CAMERA_POSITION, &eye, 12);
        one = std::make_unique<SolidView>(camera.get());
        rwlTestClearLog(); // the calls counted are the test's own
    }
    void TearDown() override {
        one.reset();
        scene.reset();
        camera.reset();
        DestroySharedCamera();
        rwlTestClearFailures();
        qlowinSetScreenSize(1024, 768);
        EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
    }
    // The export's status for a render of the group (the root by default).
    int32_t Render(SolidView& view, cGroup* group = nullptr) {
        return QLO_SceneRender(session, scene.get(), group ? group : scene->GetRootGroup(),
                               view.view.get(), 0);
    }
    // The engine calls a render made, by name.
    int Calls(const std::string& name) const {
        int n = 0;
        for (int i = 0; i < rwlTestLogCount(); ++i)
            n += std::string(rwlTestLogEntry(i)).rfind(name + "(", 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> CallsNamed(const std::string& name) const {
        std::vector<std::string> found;
        for (int i = 0; i < rwlTestLogCount(); ++i)
            if (std::string(rwlTestLogEntry(i)).rfind(name + "(", 0) == 0)
                found.push_back(rwlTestLogEntry(i));
        return found;
    }

    QLOSESSION session = nullptr;
    std::unique_ptr<cScene> scene;
    cGroup* cube = nullptr;
    SolidCube* cubePart = nullptr;
    std::unique_ptr<cCamera> camera;
    std::unique_ptr<SolidView> one;
};

} // namespace solid_test
